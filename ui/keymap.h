// Keys to screen events: the event classes, logical keys, the two keymaps
// and the process's keyboard modifier byte.
//
// A screen event is 16 bits: the low byte its class, the high byte a
// parameter (a button, item or field number). Keys reach the screen runtime
// as events through the keymap chosen by _KEYMAP.
#pragma once

#include <array>
#include <cstdint>

namespace mq::ui {

using ScreenEvent = std::uint16_t;

// Event classes.
namespace ev {
inline constexpr std::uint8_t NextField = 1;
inline constexpr std::uint8_t PrevField = 2;
inline constexpr std::uint8_t PopupItem = 15;
inline constexpr std::uint8_t MenuItem = 16;
inline constexpr std::uint8_t MainClose = 17;
inline constexpr std::uint8_t FieldLookup = 18;
inline constexpr std::uint8_t F1 = 19;
inline constexpr std::uint8_t F2 = 20;
inline constexpr std::uint8_t Escape = 21;
inline constexpr std::uint8_t CtrlEnd = 22;
inline constexpr std::uint8_t SerialData = 23;
inline constexpr std::uint8_t ScannerDone = 24;
inline constexpr std::uint8_t Button = 25;
inline constexpr std::uint8_t ScreenClose = 28;
inline constexpr std::uint8_t Down = 31;
inline constexpr std::uint8_t Up = 32;
inline constexpr std::uint8_t Grid = 43;
inline constexpr std::uint8_t Lines = 44;
inline constexpr std::uint8_t FocusIn = 91;     // '['
inline constexpr std::uint8_t FocusOut = 92;    // '\'
inline constexpr std::uint8_t ComboOk = 94;     // '^'
inline constexpr std::uint8_t FirstFocus = 95;  // '_'
}  // namespace ev

// Button parameters of the accept command and its companion.
inline constexpr std::uint8_t kButtonAccept = 100;
inline constexpr std::uint8_t kButtonCompanion = 101;

[[nodiscard]] constexpr ScreenEvent MakeEvent(std::uint8_t cls, std::uint8_t param = 0) {
    return static_cast<ScreenEvent>((param << 8) | cls);
}
[[nodiscard]] constexpr std::uint8_t EventClass(ScreenEvent e) { return static_cast<std::uint8_t>(e & 0xFF); }
[[nodiscard]] constexpr std::uint8_t EventParam(ScreenEvent e) { return static_cast<std::uint8_t>(e >> 8); }

// Logical keys.
namespace lk {
inline constexpr std::uint8_t Enter = 0;
inline constexpr std::uint8_t Escape = 3;
inline constexpr std::uint8_t None = 4;  // the control handles the key itself
inline constexpr std::uint8_t Special = 6;
inline constexpr std::uint8_t ShiftTab = 8;
inline constexpr std::uint8_t Tab = 9;
inline constexpr std::uint8_t F1 = 11;
inline constexpr std::uint8_t F11 = 21;
inline constexpr std::uint8_t Up = 22;
inline constexpr std::uint8_t PageUp = 23;
inline constexpr std::uint8_t Down = 28;
inline constexpr std::uint8_t PageDown = 29;
inline constexpr std::uint8_t CtrlEnd = 32;
}  // namespace lk
inline constexpr int kLogicalKeys = 33;

// The logical key of a virtual key (4 for keys the control handles).
[[nodiscard]] std::uint8_t LogicalKey(unsigned vk);

// The event of a logical key in keymap 0 or 1; 0 for no event, for a key
// beyond the table or for another keymap number.
[[nodiscard]] ScreenEvent KeymapEvent(int keymap, unsigned logical);
// The event through the keymap _KEYMAP chooses. A keymap number other than
// 0 and 1 is not valid and reads as keymap 0.
[[nodiscard]] ScreenEvent KeyEvent(unsigned logical);

// The keyboard modifier byte.
inline constexpr std::uint8_t kHeldShift = 1;
inline constexpr std::uint8_t kHeldCtrl = 2;
inline constexpr std::uint8_t kScannerInput = 4;
[[nodiscard]] std::uint8_t Modifiers();
void SetModifiers(std::uint8_t bits);
void ModifierSet(std::uint8_t bit, bool on);

}  // namespace mq::ui
