// Screen windows: the parameter list with which a record window opens a
// screen, the field controls of a loaded screen, and a window that shows a
// screen file with the first record of its data file.
//
// The record windows (maintenance and document windows) open their screens
// from the same parameter list and build on the field controls made here.
#pragma once

#include <cstdint>

#include "core/strdesc.h"
#include "platform/win/window.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;
using platform::Hwnd;

// The parameter list of a screen window: "file,screen,x,y,data file,index,
// flags,name,focus,max rows". Every item but the first may be left out.
struct ScreenWindowParams {
    StrDesc file{};                 // 1: the screen file pair's base name
    std::uint16_t screen = 1;       // 2: the screen number in the pair (default 1)
    std::uint16_t x = 0, y = 0;     // 3, 4: window placement, passed to window creation
    std::uint16_t data_file = 0;    // 5: the window's data file (0: the screen's own)
    std::uint16_t index = 0;        // 6: the index to start on (0: the screen's INDEX%)
    std::uint16_t flags = 0;        // 7: window flags (0: the verb's default)
    StrDesc name{};                 // 8: the name the screen is kept under (default: item 1)
    StrDesc focus{};                // 9: a focus instruction for the first focus event
    std::uint16_t max_rows = 0;     // 10: stored in _WMAXROW before the window is made
};
inline constexpr int kScreenWindowItems = 10;

// Splits a parameter list (items trimmed and unquoted, views into the text
// or the area). 163 for a list without a file name or with a number item
// that is not a number.
[[nodiscard]] Status ParseScreenWindowParams(StrDesc text, ScreenWindowParams& out);

// Window flags read here (the record windows define the others).
namespace wflag {
inline constexpr std::uint16_t NoControls = 0x01;  // no field controls
inline constexpr std::uint16_t OnBuffer = 0x20;    // show the record in the buffer: no initial read
}  // namespace wflag
// The flags of a window opened by the menu verb that shows a screen.
inline constexpr std::uint16_t kViewWindowFlags = 0x56;

// The width of the control of a field n cells wide, in pixels:
// n x cell width - (q - 1) x (cell width div 2), q = n div 10, plus one
// when the remainder is above 5; at least 15 pixels.
[[nodiscard]] int FieldControlWidth(std::uint16_t cells);

// Creates the field controls of the current screen in the top window: one
// edit control per field that is not hidden (control number 1999 + field),
// read-only for edit order 0 and the initial field, masked for P, right
// aligned for numbers, limited to the input length. Mode bit 1 only empties
// string list 38 and creates nothing. 163 without a current screen or top
// window.
[[nodiscard]] Status ScreenSetWin(std::uint16_t mode);

// Opens a screen window from a parameter list: the window (with title,
// placement and _WMAXROW), the screen loaded into it, its field controls,
// the first record of its data file shown, the focus on the first editable
// field. The instance is released when the window is destroyed. The
// status of the first failing step; the window is destroyed then.
[[nodiscard]] Status OpenScreenWindow(StrDesc params, std::uint16_t default_flags = kViewWindowFlags);

}  // namespace mq::ui
