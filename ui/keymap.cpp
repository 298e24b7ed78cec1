// Logical keys and the two keymaps.
#include "ui/keymap.h"

#include "lang/variables.h"
#include "platform/win/consts.h"

namespace mq::ui {
namespace {

using namespace mq::platform;

// A button event whose parameter is the button number n.
constexpr ScreenEvent B(std::uint8_t n) { return MakeEvent(ev::Button, n); }

using Keymap = std::array<ScreenEvent, kLogicalKeys>;

// Index = logical key. Both maps differ only in F3, F4 and F11.
constexpr Keymap MakeKeymap(ScreenEvent f3, ScreenEvent f4, ScreenEvent f11) {
    // Entries not set here stay 0, meaning no event.
    Keymap m{};
    m[lk::Enter] = ev::NextField;
    m[lk::Escape] = ev::Escape;
    m[lk::ShiftTab] = ev::PrevField;
    m[lk::Tab] = ev::NextField;
    // Indices 11 to 21 are F1 to F11; F5 to F10 are buttons in both maps.
    m[11] = ev::F1;
    m[12] = ev::F2;
    m[13] = f3;
    m[14] = f4;
    m[15] = B(17);
    m[16] = B(7);
    m[17] = B(14);
    m[18] = B(10);
    m[19] = B(9);
    m[20] = B(16);
    m[21] = f11;
    m[lk::Up] = ev::Up;
    m[lk::PageUp] = B(3);
    m[lk::Down] = ev::Down;
    m[lk::PageDown] = B(5);
    m[lk::CtrlEnd] = ev::CtrlEnd;
    return m;
}

// In keymap 1 F4 produces no event, and F3 and F11 both produce button 15.
constexpr std::array<Keymap, 2> kKeymaps = {MakeKeymap(B(13), B(12), B(16)), MakeKeymap(B(15), 0, B(15))};
static_assert(kKeymaps[0].size() == 33 && kKeymaps.size() == 2);

std::uint8_t g_modifiers = 0;

}  // namespace

std::uint8_t LogicalKey(unsigned vk) {
    switch (vk) {
        case VK_RETURN: return lk::Enter;
        case VK_TAB: return lk::Tab;
        case VK_ESCAPE: return lk::Escape;
        case VK_UP: return lk::Up;
        case VK_PRIOR: return lk::PageUp;
        case VK_DOWN: return lk::Down;
        case VK_NEXT: return lk::PageDown;
        case 0xEF: return lk::Special;
        default: break;
    }
    // F1 to F11 become logical keys 11 to 21 (VK_F3 gives 13); F12 and above are left to the
    // control.
    if (vk >= VK_F1 && vk < VK_F1 + 11) return static_cast<std::uint8_t>(lk::F1 + (vk - VK_F1));
    return lk::None;
}

ScreenEvent KeymapEvent(int keymap, unsigned logical) {
    // A negative or out-of-range keymap or key yields 0, no event.
    if (keymap < 0 || keymap > 1 || logical >= kLogicalKeys) return 0;
    return kKeymaps[static_cast<std::size_t>(keymap)][logical];
}

ScreenEvent KeyEvent(unsigned logical) {
    const int keymap = lang::SysGet(lang::sys::KEYMAP);
    // Any _KEYMAP value other than 1 selects keymap 0.
    return KeymapEvent(keymap == 1 ? 1 : 0, logical);
}

std::uint8_t Modifiers() { return g_modifiers; }
void SetModifiers(std::uint8_t bits) { g_modifiers = bits; }
void ModifierSet(std::uint8_t bit, bool on) {
    // Only the given bit changes; the other modifier bits are kept.
    g_modifiers = static_cast<std::uint8_t>(on ? (g_modifiers | bit) : (g_modifiers & ~bit));
}

}  // namespace mq::ui
