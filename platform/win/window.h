// Window objects of our own window system: classes by name, creation and
// destruction, geometry in logical pixels, visibility, enabling, text,
// control ids, subclassing, focus and scroll information.
//
// Handles carry a generation, so a handle kept after its window died is
// recognised as stale and every operation on it fails softly (last error
// ERROR_INVALID_WINDOW_HANDLE) instead of touching another window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/consts.h"

namespace mq::platform {

using Hwnd = std::uint32_t;  // 0 = no window
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using WindowProc = LResult (*)(Hwnd, unsigned msg, WParam, LParam);

struct Point {
    int x = 0;
    int y = 0;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    [[nodiscard]] int width() const { return right - left; }
    [[nodiscard]] int height() const { return bottom - top; }
    [[nodiscard]] bool contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    bool operator==(const Rect&) const = default;
};

// What WM_CREATE receives in lParam.
struct CreateInfo {
    std::string_view class_name;
    std::string_view text;
    std::uint32_t style;
    std::uint32_t ex_style;
    Rect rect;  // in the parent's client coordinates (the screen for top-level windows)
    Hwnd parent;
    std::uintptr_t menu_or_id;
    void* param;
};

// The last-error register of the window system (ERROR_* codes).
[[nodiscard]] unsigned WinLastError();
void WinSetLastError(unsigned code);

// --- Classes -----------------------------------------------------------------

// Registers a class by name (case-insensitive). A null procedure means the
// default procedure. False with ERROR_CLASS_ALREADY_EXISTS when the name is
// taken, ERROR_INVALID_PARAMETER for an empty or over-long name.
[[nodiscard]] bool RegisterWindowClass(std::string_view name, WindowProc proc,
                                       std::uint32_t class_style = 0);
[[nodiscard]] bool WindowClassExists(std::string_view name);
// The class's procedure (null when the class does not exist).
[[nodiscard]] WindowProc WindowClassProc(std::string_view name);
[[nodiscard]] std::string WindowClassName(Hwnd h);

// --- Creation and destruction ------------------------------------------------

// Creates a window of a registered class. Children (WS_CHILD) take the
// parent's client coordinates and `menu_or_id` as their control id;
// top-level windows take screen coordinates, `parent` as their owner and
// `menu_or_id` as their menu bar (0 = none). CW_USEDEFAULT in x or width
// places or sizes a top-level window by itself. WM_CREATE is sent before the
// window is shown; a result of -1 destroys it again. Returns 0 on failure
// with the last error: unknown class, stale parent, a child without parent,
// or the window table full.
[[nodiscard]] Hwnd WindowCreate(std::uint32_t ex_style, std::string_view class_name,
                                std::string_view text, std::uint32_t style, int x, int y,
                                int width, int height, Hwnd parent,
                                std::uintptr_t menu_or_id, void* param = nullptr);

// Destroys a window: the windows it owns first (each completely), then the
// window itself. WM_DESTROY reaches the window before its children (so a
// parent's handler still sees them), WM_NCDESTROY reaches the children
// before the parent; then every handle of the tree turns stale. A focus
// inside the tree is taken away first (WM_KILLFOCUS). Destroying a window
// that is already being destroyed does nothing. False for a stale handle.
bool WindowDestroy(Hwnd h);

// True for a handle of a living window (also during its WM_DESTROY).
[[nodiscard]] bool WindowExists(Hwnd h);
// Number of living windows (tests use it to find leaks).
[[nodiscard]] std::size_t WindowCount();

// --- Relations and ids -------------------------------------------------------

[[nodiscard]] Hwnd WindowParent(Hwnd h);
[[nodiscard]] Hwnd WindowOwner(Hwnd h);
// The top-level window that contains h (h itself when it is top-level).
[[nodiscard]] Hwnd WindowTopLevel(Hwnd h);
// Children in creation order.
[[nodiscard]] std::vector<Hwnd> WindowChildren(Hwnd h);
// Top-level windows from the bottom to the top of the z-order.
[[nodiscard]] std::vector<Hwnd> TopLevelWindows();
[[nodiscard]] int WindowControlId(Hwnd h);
// The first direct child with the id, or 0.
[[nodiscard]] Hwnd ChildById(Hwnd parent, int id);
// The menu bar of a top-level window (0 = none).
[[nodiscard]] std::uintptr_t WindowMenu(Hwnd h);
void WindowSetMenu(Hwnd h, std::uintptr_t menu);

// --- Styles and data ---------------------------------------------------------

[[nodiscard]] std::uint32_t WindowStyle(Hwnd h);
[[nodiscard]] std::uint32_t WindowExStyle(Hwnd h);
// Replaces the style bits and returns the old ones (WS_VISIBLE and
// WS_DISABLED are kept as they are: use WindowShow and WindowEnable).
std::uint32_t WindowSetStyle(Hwnd h, std::uint32_t style);
[[nodiscard]] std::intptr_t WindowUserData(Hwnd h);
std::intptr_t WindowSetUserData(Hwnd h, std::intptr_t value);

// --- Geometry (logical pixels) -----------------------------------------------

// Cell metrics: one character cell of the display in logical pixels.
struct CellSize {
    int width = 12;
    int height = 24;
};
[[nodiscard]] CellSize CellMetrics();
void SetCellMetrics(CellSize size);

// The frame a top-level window of the style gets around its client area:
// a caption row on top, one cell of border on the other sides, one more row
// for a menu bar. Child windows draw no frame. Scroll bars are not counted.
struct FrameInsets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
[[nodiscard]] FrameInsets FrameFor(std::uint32_t style, std::uint32_t ex_style, bool has_menu);
// The window rectangle whose client area is `client`.
[[nodiscard]] Rect AdjustFrameRect(Rect client, std::uint32_t style, bool has_menu,
                                   std::uint32_t ex_style = 0);

// The window rectangle in screen coordinates (empty for a stale handle).
[[nodiscard]] Rect WindowRect(Hwnd h);
// The client rectangle: origin 0,0, the frame and scroll bars taken off.
[[nodiscard]] Rect ClientRect(Hwnd h);
[[nodiscard]] Point ClientToScreen(Hwnd h, Point p);
[[nodiscard]] Point ScreenToClient(Hwnd h, Point p);
// Moves and sizes a window (the parent's client coordinates for a child).
// Sends WM_MOVE and WM_SIZE when they change. SWP_NOMOVE and SWP_NOSIZE
// keep what they name.
bool WindowSetPos(Hwnd h, int x, int y, int width, int height, unsigned flags = 0);
// The desktop work area: the display size in cells times the cell metrics.
[[nodiscard]] Rect WorkArea();
// The deepest visible window at a screen point, or 0.
[[nodiscard]] Hwnd WindowFromPoint(Point screen);

// --- Visibility, enabling, text ----------------------------------------------

// Shows (SW_SHOW, SW_SHOWNORMAL, SW_SHOWMAXIMIZED: the work area) or hides.
// Returns whether the window was visible before; sends WM_SHOWWINDOW when
// the state changes.
bool WindowShow(Hwnd h, int command);
// True when the window and all its ancestors are visible.
[[nodiscard]] bool WindowIsVisible(Hwnd h);
// Enables or disables; returns whether it was disabled before. Sends
// WM_ENABLE when the state changes; a disabled window loses the focus.
bool WindowEnable(Hwnd h, bool enable);
// True when the window and all its ancestors are enabled.
[[nodiscard]] bool WindowIsEnabled(Hwnd h);
// Text through WM_SETTEXT / WM_GETTEXT, so that subclasses see the change.
bool WindowSetText(Hwnd h, std::string_view text);
[[nodiscard]] std::string WindowText(Hwnd h);

// --- Procedures --------------------------------------------------------------

// Subclassing: installs a new procedure, returns the old one (null for a
// stale handle or a null procedure, nothing changed).
WindowProc WindowSetProc(Hwnd h, WindowProc proc);
[[nodiscard]] WindowProc WindowProcOf(Hwnd h);
// Calls a (saved) procedure for a window, as a subclass passes a message on.
LResult CallProc(WindowProc proc, Hwnd h, unsigned msg, WParam w, LParam l);
// What a window does with a message it does not handle itself: WM_CLOSE
// destroys it, WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH work on its text,
// WM_SETFONT / WM_GETFONT keep its font; everything else answers 0.
LResult DefaultProc(Hwnd h, unsigned msg, WParam w, LParam l);

// --- Focus -------------------------------------------------------------------

// Moves the keyboard focus: WM_KILLFOCUS (wParam = the new window) to the
// old one, then WM_SETFOCUS (wParam = the old window) to the new one, whose
// top-level window comes to the top. Returns the previous focus; 0 with
// nothing changed for a stale, hidden-by-destruction or disabled window.
// FocusSet(0) takes the focus away.
Hwnd FocusSet(Hwnd h);
[[nodiscard]] Hwnd FocusGet();
// The top-level window at the top of the z-order that is visible (0: none).
[[nodiscard]] Hwnd ActiveWindow();
// Puts a top-level window on top of the others (topmost ones stay above).
bool WindowBringToTop(Hwnd h);

// --- Scroll bars -------------------------------------------------------------

struct ScrollInfo {
    unsigned mask = SIF_ALL;
    int min = 0;
    int max = 0;
    unsigned page = 0;
    int pos = 0;
    int track_pos = 0;
};
// Sets the parts named in mask (SIF_RANGE, SIF_PAGE, SIF_POS); the position
// is kept inside the range. Returns the new position.
int ScrollInfoSet(Hwnd h, int bar, const ScrollInfo& info);
// Reads a bar's state; track_pos is where the thumb is being dragged to
// while button 1 holds it, else the position.
[[nodiscard]] bool ScrollInfoGet(Hwnd h, int bar, ScrollInfo& info);
// Shows or hides a window's scroll bar (WS_HSCROLL / WS_VSCROLL).
bool ScrollBarShow(Hwnd h, int bar, bool show);
// Moves every child of a window by (dx, dy), as scrolling its contents does.
void ScrollChildren(Hwnd h, int dx, int dy);

// --- Fonts and text metrics --------------------------------------------------

// Text metrics of the display font: what start-up derives the cell size
// from (average width + 1 = cell width, height + 3 = cell height).
struct TextMetrics {
    int ave_char_width;
    int height;
};
[[nodiscard]] TextMetrics DisplayTextMetrics();

// --- Whole system ------------------------------------------------------------

// Destroys every window, empties the queue and the timers, forgets the
// focus and the key state; registered classes stay. Tests call it between
// cases, the program at exit.
void WinReset();

}  // namespace mq::platform
