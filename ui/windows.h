// Window kinds and window creation: class names and style sets by kind,
// class registration on demand, creation with the top window as owner and
// the modal flag, screen windows sized and placed from the cell layout, and
// resizing, titles and item texts of the top window.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/strdesc.h"
#include "platform/win/window.h"
#include "ui/geometry.h"

namespace mq::ui {

using core::StrDesc;
using platform::WindowProc;

// Window kinds.
inline constexpr std::uint16_t kKindMain = 0;
inline constexpr std::uint16_t kKindLineMant = 1;
inline constexpr std::uint16_t kKindMant = 2;
inline constexpr std::uint16_t kKindMantDialog = 3;
inline constexpr std::uint16_t kKindGrid = 4;
inline constexpr std::uint16_t kKindDialog = 5;
inline constexpr std::uint16_t kKindDeviceSelect = 6;
inline constexpr std::uint16_t kKindProgress = 7;
inline constexpr std::uint16_t kKindMaximised = 11;
inline constexpr std::uint16_t kKindCount = 12;

// The layer's modal flag inside a style: the new window disables the top one.
inline constexpr std::uint32_t kModalFlag = 0x80;
// Style sets A (main windows), B and C (popup dialogs), D (overlapped).
inline constexpr std::uint32_t kStyleA = 0x00CA0000;
inline constexpr std::uint32_t kStyleB = 0x80C80080;
inline constexpr std::uint32_t kStyleC = 0x80C80080;
inline constexpr std::uint32_t kStyleD = 0;
// Room for a scroll bar, in pixels.
inline constexpr int kScrollBarPixels = 24;
// Flags of CreateScreenWindow: place beside the focused control.
inline constexpr std::uint16_t kPlaceBesideFocus = 0x40;

// Class name items by kind + 1.
inline constexpr std::string_view kKindClassNames = ",LnMant,Mant,MantDlg,Grid,Dialogx,DevSel,Progress";

// Control identifier ranges inside a window.
namespace ctl {
inline constexpr int MenuBase = 1500;
inline constexpr int MenuLast = 1699;
inline constexpr int PopupBase = 1700;
inline constexpr int PopupLast = 1949;
inline constexpr int FieldBase = 1999;  // + field number
inline constexpr int ButtonBase = 3000;
inline constexpr int ButtonLast = 3020;
inline constexpr int Accept = 3100;
inline constexpr int Companion = 3101;
inline constexpr int ListBase = 3350;
inline constexpr int GridBase = 3600;
inline constexpr int LinesBase = 3650;
inline constexpr int LabelBase = 4000;
}  // namespace ctl

// The style set of a kind (kStyleA for a kind above 11).
[[nodiscard]] std::uint32_t KindStyle(std::uint16_t kind);
// The class name of a kind: its item of kKindClassNames, else the
// application name up to its first ":" (trimmed), else `fallback`. Empty
// when none of them gives a name.
[[nodiscard]] std::string KindClassName(std::uint16_t kind, std::string_view fallback = {});

// Registers the class once (an existing class is kept with its first
// procedure), disables the top window for a style with the modal flag,
// creates the window owned by the top window with WS_EX_DLGMODALFRAME and
// pushes it with tag 0xFFFF. Width or height 0xFFFF is the system default.
// Returns 0 on failure: a failed registration creates nothing; a failed
// creation records 179 with the class and the window system's error code
// as detail (and enables the top window again).
[[nodiscard]] Hwnd CreateAppWindow(std::string_view class_name, std::string_view title, std::uint32_t style,
                                   int x, int y, int width, int height, std::uintptr_t menu, WindowProc proc);

// Creates a window of a kind for `columns` by `rows` cells of the layout in
// force (0xFFFF = the layout's full size): fitted into the work area,
// centred (first window), cascaded (100, 60 from the top window) or beside
// the focused control (flags 0x40), with scroll bars when the content does
// not fit. Kind 11 is stored as shown maximised. A kind above 11, or no
// class name at all, fails with 163 (recorded) and creates nothing.
[[nodiscard]] Hwnd CreateScreenWindow(std::uint16_t kind, std::uint16_t flags, std::string_view title,
                                      std::uintptr_t menu, std::uint16_t columns, std::uint16_t rows,
                                      WindowProc proc, std::string_view class_name = {});

// The position and size CreateScreenWindow chooses (without creating).
struct Placement {
    int x = 0;
    int y = 0;
    Size size;      // the fitted outer size (what is shown)
    Size content;   // the outer size the cells need
    std::uint32_t scroll_style = 0;  // WS_HSCROLL / WS_VSCROLL when needed
};
[[nodiscard]] Placement PlaceScreenWindow(std::uint16_t kind, std::uint16_t flags, bool has_menu,
                                          std::uint16_t columns, std::uint16_t rows);

// Shows the scroll bars a window needs for `content` shown in `visible`
// and sets their ranges (0 .. N - V).
void SetUpScrollBars(Hwnd h, Size content, Size visible);

// Moves and sizes the top window in pixels: width 0xFFFF keeps the size,
// x 0 centres it in the work area, x 0xFFFF keeps the position (moved back
// into the work area when needed). Scroll bars are set up for the new size.
void ResizeTopWindow(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height);

// The window's title (nothing for 0).
void SetWindowTitle(Hwnd h, StrDesc text);
// The text of control `id` of the top window; false when there is none.
bool SetItemText(int id, StrDesc text);

// Forgets the stored content sizes (tests).
void WindowsReset();

}  // namespace mq::ui
