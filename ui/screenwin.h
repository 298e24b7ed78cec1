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
#include "ui/screens.h"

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

// Placement flags of a field control: placed over a grid (the line grid
// makes the controls of its line fields with them).
namespace placeflag {
inline constexpr std::uint16_t OverGrid = 2;
inline constexpr std::uint16_t OverGridRow = 4;
}  // namespace placeflag

// Creates the control of field n of the current screen in `window` at a
// pixel position (the field's cell position, normally): an edit control,
// or a check box for a logical field while _AUXSTAT has bit 16. Read-only
// for edit order 0 and the initial field, masked for P (which is text from
// then on), right aligned for numbers, limited to the input length,
// subclassed so its keys become screen events. Without placement flags it
// starts a quarter cell to the left and has a client edge; over a grid it
// is an eighth of a cell lower and topmost. A hidden field gets none (0).
// 179 when the control cannot be made.
[[nodiscard]] Status CreateFieldControl(Hwnd window, std::uint16_t n, int x, int y, std::uint16_t flags,
                                        Hwnd* made = nullptr);

// Creates the field controls of the current screen in the top window
// (control number 1999 + field), except those of the lines block, whose
// grid makes them. Mode bit 1 only empties string list 38 and creates
// nothing. Asserts ("ScreenSetWin") that a screen is current; 163 without a
// top window.
[[nodiscard]] Status ScreenSetWin(std::uint16_t mode);

// Opens a screen window from a parameter list: the window (with title,
// placement and _WMAXROW), the screen loaded into it, its field controls,
// the first record of its data file shown; the screen runtime drives it
// with `action` (ScreenViewAction when null), so its first activation puts
// the focus on the first editable field. The instance is released when the
// window is destroyed. The status of the first failing step; the window is
// destroyed then.
[[nodiscard]] Status OpenScreenWindow(StrDesc params, std::uint16_t default_flags = kViewWindowFlags,
                                      ScreenActionFn action = nullptr);

}  // namespace mq::ui
