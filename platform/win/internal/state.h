// Private state of the window system, shared by its source files: the
// window table, the classes, the z-order, the focus and the queue.
//
// One process-wide record, touched only from the interface thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/queue.h"
#include "platform/win/surface.h"
#include "platform/win/window.h"

namespace mq::platform::internal {

struct WindowRec;
// Draws a window's client area; `client` is its client rectangle in cells
// on the surface, `clip` what may be drawn.
using PaintFn = void (*)(Hwnd h, WindowRec& w, CellSurface& s, const CellRect& client,
                         const CellRect& clip);

struct ClassRec {
    std::string name;
    WindowProc proc = nullptr;
    std::uint32_t style = 0;
    PaintFn paint = nullptr;  // built-in controls draw themselves
};

// One column of a list view.
struct ListColumn {
    std::string title;
    int width = 0;  // pixels
    int align = 0;  // 0 left, 1 right, 2 centre
};

// State of the built-in controls, one record for all kinds (only the part
// of a window's kind is used).
struct ControlData {
    // edit
    int sel_start = 0;
    int sel_end = 0;
    int limit = 30000;
    int scroll = 0;  // first character shown (multi-line: first column)
    // multi-line edit: where each line starts, and the longest line
    std::vector<std::size_t> line_starts;
    int longest = 0;
    // button, check box
    unsigned state = 0;  // BST_CHECKED | BST_PUSHED | BST_FOCUS
    // list box, combo box, list view
    std::vector<std::string> items;
    std::vector<std::vector<std::string>> sub_items;  // list view: per row, columns 1..
    std::vector<std::intptr_t> item_data;
    std::vector<unsigned> item_state;  // list view item states
    int cur_sel = -1;
    int caret = 0;
    int top = 0;
    bool dropped = false;
    int drop_sel = -1;
    std::vector<ListColumn> columns;
    std::uint32_t lv_ex_style = 0;
    std::uint32_t colours[3] = {0, 0, 0};
    // progress bar
    int range_min = 0;
    int range_max = 100;
    int pos = 0;
    int step = 10;
    // image static
    std::intptr_t image = 0;
};

struct WindowRec {
    std::uint16_t generation = 1;
    bool live = false;
    bool destroying = false;
    int class_index = -1;
    WindowProc proc = nullptr;
    Hwnd parent = 0;
    Hwnd owner = 0;
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    Rect rect;  // parent's client coordinates (screen for top-level)
    std::string text;
    int id = 0;
    std::uintptr_t menu = 0;
    std::vector<Hwnd> children;
    ScrollInfo scroll[2];
    std::intptr_t user_data = 0;
    std::intptr_t font = 0;
    ControlData ctl;
};

struct Timer {
    Hwnd hwnd = 0;
    unsigned id = 0;
    unsigned period = 0;
    std::uint64_t due = 0;
    TimerProc proc = nullptr;
};

// A scroll-bar thumb held with button 1: the window, its bar (SB_HORZ or
// SB_VERT), the bar's length in cells, and the position the thumb was last
// dragged to. hwnd 0: no drag.
struct ThumbDrag {
    Hwnd hwnd = 0;
    int bar = 0;
    int length = 0;
    int track = 0;
    bool moved = false;
};

struct WinState {
    std::vector<WindowRec> windows;  // slot i has handle index i + 1
    std::vector<std::uint32_t> free_slots;
    std::size_t live_count = 0;
    std::vector<ClassRec> classes;
    bool builtins_registered = false;
    std::vector<Hwnd> z_order;  // top-level windows, bottom to top
    Hwnd focus = 0;
    unsigned last_error = 0;
    CellSize cell;
    int send_depth = 0;
    int modal_depth = 0;
    std::deque<Msg> queue;
    std::vector<Timer> timers;
    bool key_down[256] = {};
    bool dirty = true;
    CellSurface surface;
    CellSurface presented;
    // A click or resize taken from the backend but not yet routed.
    InputEvent held_input;
    bool has_held_input = false;
    ThumbDrag drag;
    // Clicks on a frame, caption or menu bar (menus install it).
    void (*nonclient_click)(Hwnd top, Point screen, int button) = nullptr;
    // Draws a window's menu bar into one row of cells (menus install it).
    void (*paint_menu_bar)(Hwnd top, CellSurface& s, const CellRect& row, const CellRect& clip) = nullptr;
    // WM_SYSCOMMAND SC_KEYMENU / SC_MOUSEMENU reaching the default
    // procedure of a top-level window (menus install it).
    void (*menu_command)(Hwnd top, WParam command, LParam param) = nullptr;
};

[[nodiscard]] WinState& St();
// The record of a living window, or null (last error set) for a stale handle.
[[nodiscard]] WindowRec* Find(Hwnd h);
[[nodiscard]] WindowRec* FindQuiet(Hwnd h);
[[nodiscard]] ClassRec* ClassOf(const WindowRec& w);
// Registers the built-in control classes once (controls.cpp).
void RegisterBuiltinClasses();
// Paints the non-client part and the client of one window and its children.
void PaintWindowTree(Hwnd h, CellSurface& s, const CellRect& clip);
// Removes a window's timers (queue.cpp).
void DropTimersOf(Hwnd h);
// Input event -> messages (queue.cpp).
void RouteInput(const InputEvent& ev);

// The cell of a scroll bar's track (1..inner, the arrows excluded) that the
// thumb is drawn on for a position; and the position a thumb dragged to
// cell k (clamped to the track) stands for: the smallest one drawn there,
// kept inside the range the position may take.
[[nodiscard]] int ThumbCell(const ScrollInfo& info, int pos, int inner);
[[nodiscard]] int PositionAtCell(const ScrollInfo& info, int k, int inner);
// The position a window's bar is drawn with: the dragged one while its
// thumb is held, else its position.
[[nodiscard]] int ShownPosition(Hwnd h, int bar, const ScrollInfo& info);

// A screen rectangle in logical pixels as the cells it covers: each edge
// goes to the nearest cell boundary, and a rectangle with any extent keeps
// at least one cell.
[[nodiscard]] CellRect ToCells(const Rect& screen);

inline bool IsChild(const WindowRec& w) { return (w.style & WS_CHILD) != 0; }

}  // namespace mq::platform::internal
