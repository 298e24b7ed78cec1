// Menus: the menu table with stale-handle detection, drawing of menu bars
// and popups, and the tracking loop shared by popups and the menu bar.
//
// Open popups are top-most windows of an internal class, so the normal
// drawing puts them above everything; the tracking loop takes keys and
// clicks before they are dispatched.
#include "platform/win/menu.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/win/internal/state.h"
#include "platform/win/queue.h"

namespace mq::platform {

using namespace internal;

namespace {

constexpr const char* kPopupClass = "#MenuPopup";
// OpenLevel refuses to push another level once this many are open, so a deeper submenu simply
// stays closed.
constexpr int kMaxLevels = 16;  // nested popups open at once
// NewMenu fails with ERROR_NOT_ENOUGH_MEMORY once the table holds this many slots and none is
// free; the slot index must fit the low 16 bits of a handle.
constexpr std::size_t kMaxMenus = 60000;

// One menu entry. MenuInsert keeps only the grayed, disabled, popup and separator bits in flags;
// id holds the command for plain items and -1 for popup items; popup holds the submenu handle, or
// 0.
struct Item {
    std::string text;
    unsigned flags = 0;
    int id = 0;
    Hmenu popup = 0;
};

// A slot of g_menus. MenuDestroy bumps generation so that handles issued earlier no longer match.
// MenuInsert sets parent when the menu is attached as a popup, and a menu with a parent cannot be
// attached again.
struct MenuRec {
    std::uint16_t generation = 1;
    bool live = false;
    bool bar = false;
    Hmenu parent = 0;  // the menu holding this one as a popup
    std::vector<Item> items;
};

// Slot i answers to handles whose index part is i + 1; slots are reused by NewMenu but never
// removed.
std::vector<MenuRec> g_menus;

// A handle packs a 1-based slot index in its low 16 bits and the generation in the high 16 bits.
// For example, 0x00020003 names slot g_menus[2] and matches only while that slot is live with
// generation 2. A handle of 0 has index 0 and is rejected.
MenuRec* FindMenu(Hmenu h) {
    const std::size_t index = h & 0xFFFF;
    const auto gen = static_cast<std::uint16_t>((h >> 16) & 0xFFFF);
    if (index == 0 || index > g_menus.size()) return nullptr;
    MenuRec& m = g_menus[index - 1];
    return m.live && m.generation == gen ? &m : nullptr;
}

// Used by the public calls so that a stale handle also sets the last error.
MenuRec* FindOrFail(Hmenu h) {
    MenuRec* m = FindMenu(h);
    if (!m) WinSetLastError(ERROR_INVALID_PARAMETER);
    return m;
}

// --- Tracking state: one menu is tracked at a time ---------------------------

struct Level {
    // The popup window showing this level; sel indexes the menu's items, and cells is the popup's
    // place and size in screen cells.
    Hmenu menu = 0;
    Hwnd win = 0;
    int sel = -1;
    CellRect cells;
    int top = 0;  // first item shown (a popup taller than the screen scrolls)
};

// Set up by StartTracking and reset wholesale by FinishTracking. levels is a stack whose back is
// the innermost popup, which keys act on. switch_to is consumed by RunTracking. chosen is the
// chosen command id, or 0 when nothing was chosen.
struct Tracking {
    bool active = false;
    std::vector<Level> levels;
    Hwnd bar_top = 0;  // the window whose bar is tracked (0: a popup alone)
    int bar_sel = -1;
    int switch_to = -1;  // a bar item clicked while tracking
    bool done = false;
    int chosen = 0;
};

// Only one instance exists, so StartTracking refuses to begin while a menu is already tracked.
Tracking g_track;

// Separators, grayed items and disabled items cannot be selected by keys, clicks or mnemonics.
bool Selectable(const Item& it) { return !(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// The width of a popup's text column.
int TextWidth(const MenuRec& m, bool& any_popup) {
    // Measures the display text with mnemonic markers removed, so "&File" counts as 4.
    int width = 0;
    any_popup = false;
    for (const Item& it : m.items) {
        width = std::max(width, static_cast<int>(MenuDisplayText(it.text).size()));
        any_popup = any_popup || it.popup != 0;
    }
    return width;
}

// --- Drawing -----------------------------------------------------------------

// A popup taller than the screen shows a window of its items from ctl.top
// (kept around the selection by SetSel), with an arrow in the top or bottom
// frame while items lie above or below.
void PaintPopup(Hwnd, WindowRec& w, CellSurface& s, const CellRect& r, const CellRect& clip) {
    // OpenLevel stores the menu handle in user_data; with a stale handle only an empty frame is
    // drawn.
    const MenuRec* m = FindMenu(static_cast<Hmenu>(w.user_data));
    s.Fill(r, U' ', CellRole::Menu, clip);
    s.Frame(r, CellRole::Menu, clip);
    if (!m) return;
    // inner leaves out the two frame columns, and shown leaves out the top and bottom frame rows.
    const int inner = r.cols - 2;
    const int shown = std::max(0, r.rows - 2);
    // For example, with 30 items and a 12-row popup, shown is 10 and first is clamped to 0..20.
    const int first = std::clamp(w.ctl.top, 0, std::max(0, static_cast<int>(m->items.size()) - shown));
    if (first > 0) s.Put(r.col + r.cols / 2, r.row, s.ascii_lines ? U'^' : U'\u25B2', CellRole::Menu, clip);
    if (first + shown < static_cast<int>(m->items.size()))
        s.Put(r.col + r.cols / 2, r.row + r.rows - 1, s.ascii_lines ? U'v' : U'\u25BC', CellRole::Menu, clip);
    for (std::size_t i = static_cast<std::size_t>(first); i < m->items.size() && static_cast<int>(i) < first + shown; ++i) {
        const Item& it = m->items[i];
        const int row = r.row + 1 + static_cast<int>(i) - first;
        if (it.flags & MF_SEPARATOR) {
            for (int x = 1; x <= inner; ++x) s.Put(r.col + x, row, s.LineChar(Line::Horizontal), CellRole::Menu, clip);
            continue;
        }
        // The highlight comes from ctl.cur_sel, which SetSel and ScrollLevel keep in step with
        // Level::sel.
        const bool selected = static_cast<int>(i) == w.ctl.cur_sel;
        const CellRole role = selected ? CellRole::MenuSelected
                              : Selectable(it) ? CellRole::Menu
                                               : CellRole::MenuDisabled;
        s.Fill(CellRect{r.col + 1, row, inner, 1}, U' ', role, clip);
        s.Text(r.col + 2, row, MenuDisplayText(it.text), role, clip);
        // The '>' goes in the column reserved by the extra 2 cells that OpenLevel adds when any
        // item has a submenu.
        if (it.popup) s.Put(r.col + r.cols - 3, row, U'>', role, clip);
    }
}

// The bar items' columns: item i starts at starts[i] and is widths[i] wide.
void BarLayout(const MenuRec& m, int first_col, std::vector<int>& starts, std::vector<int>& widths) {
    // Each item is padded by one space on either side, so "&Edit" takes 6 cells. The bar's width
    // is ignored here; callers clip against it.
    int x = first_col;
    for (const Item& it : m.items) {
        const int w = static_cast<int>(MenuDisplayText(it.text).size()) + 2;
        starts.push_back(x);
        widths.push_back(w);
        x += w;
    }
}

// The bar's row and first column on the screen, in cells.
bool BarCells(Hwnd top, int& row, int& col, int& cols) {
    // The bar row is the cell row just above the client area's origin. The outputs are filled even
    // when the window has no menu; the return value reports whether it has one.
    const Rect client = ClientRect(top);
    const Point origin = ClientToScreen(top, Point{0, 0});
    const CellSize cell = CellMetrics();
    const CellRect inner = ToCells(Rect{origin.x, origin.y, origin.x + client.width(), origin.y + client.height()});
    row = ToCells(Rect{origin.x, origin.y - cell.height, origin.x + 1, origin.y}).row;
    col = inner.col;
    cols = inner.cols;
    return WindowMenu(top) != 0;
}

// Installed as the paint_menu_bar hook. The row is cleared even when the window has no live menu.
void PaintBar(Hwnd top, CellSurface& s, const CellRect& row, const CellRect& clip) {
    s.Fill(row, U' ', CellRole::Menu, clip);
    const MenuRec* m = FindMenu(WindowMenu(top));
    if (!m) return;
    std::vector<int> starts, widths;
    BarLayout(*m, row.col, starts, widths);
    const CellRect bar_clip = Intersect(row, clip);
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        // An item is highlighted only while this very window's bar is tracked.
        const bool selected = g_track.active && g_track.bar_top == top && g_track.bar_sel == static_cast<int>(i);
        const CellRole role = selected ? CellRole::MenuSelected
                              : Selectable(it) ? CellRole::Menu
                                               : CellRole::MenuDisabled;
        // Text is clipped to the bar row, so items past the bar's right end are cut off.
        s.Text(starts[i], row.row, " " + MenuDisplayText(it.text) + " ", role, bar_clip);
    }
}

// The bar item at a screen point, or -1.
int BarItemAt(Hwnd top, Point p) {
    // Pixels become cells by integer division; with cells 8 pixels wide, x = 37 falls in column 4.
    const MenuRec* m = FindMenu(WindowMenu(top));
    int row = 0, col = 0, cols = 0;
    if (!m || !BarCells(top, row, col, cols)) return -1;
    const CellSize cell = CellMetrics();
    const int pc = p.x / std::max(1, cell.width);
    const int pr = p.y / std::max(1, cell.height);
    if (pr != row) return -1;
    std::vector<int> starts, widths;
    BarLayout(*m, col, starts, widths);
    for (std::size_t i = 0; i < starts.size(); ++i)
        if (pc >= starts[i] && pc < starts[i] + widths[i] && pc < col + cols) return static_cast<int>(i);
    return -1;
}

// --- Tracking ----------------------------------------------------------------

void EnsurePopupClass();

// Starts one step away from `from` and wraps, so from = -1 with step 1 tries item 0 first, and
// from = 0 with step -1 tries the last item first. Each item is visited at most once, and `from`
// itself comes last. Returns -1 when the menu is empty or nothing is selectable.
int NextSelectable(const MenuRec& m, int from, int step) {
    const int n = static_cast<int>(m.items.size());
    if (n == 0) return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        // The double modulo keeps the index non-negative for backward steps: with n = 5, i = 0 and
        // step -1 give (-1 % 5 + 5) % 5 = 4.
        i = ((i + step) % n + n) % n;
        if (Selectable(m.items[static_cast<std::size_t>(i)])) return i;
    }
    return -1;
}

// Selects an item and scrolls a popup taller than the screen so that the
// item can be seen.
void SetSel(Level& lv, int sel) {
    // With shown 10, top 0 and sel 12, top becomes 3, so item 12 sits on the last visible row. A
    // sel of -1 leaves the scroll position as it is.
    lv.sel = sel;
    if (WindowRec* w = FindQuiet(lv.win)) {
        w->ctl.cur_sel = sel;
        const int shown = std::max(1, lv.cells.rows - 2);
        if (sel >= 0 && sel < w->ctl.top) w->ctl.top = sel;
        if (sel >= w->ctl.top + shown) w->ctl.top = sel - shown + 1;
        lv.top = w->ctl.top;
    }
    // Repaints so that the moved highlight shows.
    InvalidateDisplay();
}

// Scrolls a popup by `step` items without moving the selection out of view.
void ScrollLevel(Level& lv, int step) {
    // top is clamped to 0..count-shown. If the selection leaves the view, it moves to the edge the
    // scroll brings in. For example, with shown 10 and top 3, a step of -1 gives top 2, and a
    // selection of 13 becomes 11.
    const MenuRec* m = FindMenu(lv.menu);
    WindowRec* w = FindQuiet(lv.win);
    if (!m || !w) return;
    const int shown = std::max(1, lv.cells.rows - 2);
    const int count = static_cast<int>(m->items.size());
    w->ctl.top = std::clamp(w->ctl.top + step, 0, std::max(0, count - shown));
    lv.top = w->ctl.top;
    if (lv.sel >= 0 && (lv.sel < lv.top || lv.sel >= lv.top + shown)) {
        const int into = step < 0 ? lv.top + shown - 1 : lv.top;
        lv.sel = into;
        w->ctl.cur_sel = into;
    }
    InvalidateDisplay();
}

// Opens a popup as a new level with its top-left cell at (col, row), or
// with its bottom edge at row when bottom_align; kept on the screen.
bool OpenLevel(Hmenu menu, int col, int row, bool bottom_align, Hwnd owner) {
    // Fails on a stale or empty menu, or when kMaxLevels popups are already open.
    const MenuRec* m = FindMenu(menu);
    if (!m || m->items.empty() || static_cast<int>(g_track.levels.size()) >= kMaxLevels) return false;
    EnsurePopupClass();
    bool any_popup = false;
    // The 4 extra cells are the two frame columns and a space on each side of the text; 2 more
    // make room for the '>' marker. A longest text of 4 with a submenu gives 10 columns.
    const int cols = TextWidth(*m, any_popup) + 4 + (any_popup ? 2 : 0);
    int screen_cols = 0, screen_rows = 0;
    CurrentBackend().Size(screen_cols, screen_rows);
    // At most the screen's height: a longer menu scrolls.
    const int rows = std::min(static_cast<int>(m->items.size()) + 2, std::max(3, screen_rows));
    // With bottom_align, the given row is the popup's bottom edge, and the popup takes the rows
    // above it.
    if (bottom_align) row -= rows;
    // Shifts the popup back onto the screen; a popup wider than the screen starts at column 0.
    col = std::clamp(col, 0, std::max(0, screen_cols - cols));
    row = std::clamp(row, 0, std::max(0, screen_rows - rows));
    const CellSize cell = CellMetrics();
    // The window's pixel geometry is its cell geometry times the cell size.
    const Hwnd win = WindowCreate(WS_EX_TOPMOST, kPopupClass, "", WS_POPUP | WS_VISIBLE, col * cell.width,
                                  row * cell.height, cols * cell.width, rows * cell.height, owner, 0);
    if (!win) return false;
    (void)WindowSetUserData(win, static_cast<std::intptr_t>(menu));
    Level lv{menu, win, -1, CellRect{col, row, cols, rows}};
    g_track.levels.push_back(lv);
    // The first selectable item starts selected, or none (-1) when no item is selectable.
    SetSel(g_track.levels.back(), NextSelectable(*m, -1, 1));
    return true;
}

// Keeps the first `keep` levels and destroys the popup windows innermost first; a value of 0
// closes every level.
void CloseLevelsFrom(std::size_t keep) {
    while (g_track.levels.size() > keep) {
        (void)WindowDestroy(g_track.levels.back().win);
        g_track.levels.pop_back();
    }
    InvalidateDisplay();
}

// Opens the submenu of the top level's selected item beside it.
bool OpenSubmenu(Hwnd owner) {
    // Taken as a copy because OpenLevel's push_back may reallocate levels, which would leave a
    // reference dangling.
    const Level lv = g_track.levels.back();
    const MenuRec* m = FindMenu(lv.menu);
    if (!m || lv.sel < 0) return false;
    const Item& it = m->items[static_cast<std::size_t>(lv.sel)];
    if (!it.popup || !Selectable(it)) return false;
    const MenuRec* sub = FindMenu(it.popup);
    if (!sub || sub->items.empty()) return false;
    bool any_popup = false;
    const int cols = TextWidth(*sub, any_popup) + 4 + (any_popup ? 2 : 0);
    int screen_cols = 0, screen_rows = 0;
    CurrentBackend().Size(screen_cols, screen_rows);
    // The submenu opens to the right, overlapping the parent's right frame by one column. If that
    // would pass the screen's edge, it opens to the left, overlapping the left frame. A parent at
    // column 10 with 12 columns puts the submenu at column 21.
    int col = lv.cells.col + lv.cells.cols - 1;
    if (col + cols > screen_cols) col = lv.cells.col - cols + 1;
    // The submenu's top frame goes on the row above the selected item, so its first item lines up
    // with that item.
    return OpenLevel(it.popup, col, lv.cells.row + lv.sel - lv.top, false, owner);
}

// Opens the popup of bar item `index` (a plain command on the bar is
// chosen at once).
void OpenBarItem(int index, bool choose_plain) {
    // Closes every popup first, so moving between bar items never stacks popups. A stale bar or a
    // bad index ends tracking. A disabled item is highlighted but opens nothing.
    CloseLevelsFrom(0);
    const MenuRec* bar = FindMenu(WindowMenu(g_track.bar_top));
    if (!bar || index < 0 || index >= static_cast<int>(bar->items.size())) {
        g_track.done = true;
        return;
    }
    g_track.bar_sel = index;
    InvalidateDisplay();
    const Item& it = bar->items[static_cast<std::size_t>(index)];
    if (!Selectable(it)) return;
    if (!it.popup) {
        if (choose_plain) {
            g_track.chosen = it.id;
            g_track.done = true;
        }
        return;
    }
    int row = 0, col = 0, cols = 0;
    (void)BarCells(g_track.bar_top, row, col, cols);
    std::vector<int> starts, widths;
    BarLayout(*bar, col, starts, widths);
    (void)OpenLevel(it.popup, starts[static_cast<std::size_t>(index)], row + 1, false, g_track.bar_top);
}

// Passes choose_plain as false, so arrowing across plain bar commands only highlights them.
void MoveOnBar(int step) {
    const MenuRec* bar = FindMenu(WindowMenu(g_track.bar_top));
    if (!bar) return;
    const int next = NextSelectable(*bar, g_track.bar_sel, step);
    if (next >= 0) OpenBarItem(next, false);
}

// Chooses or opens the selected item of the top level.
void Activate(Hwnd owner) {
    // With no popup open during bar tracking, Enter on a highlighted plain bar command chooses it.
    if (g_track.levels.empty()) {
        if (g_track.bar_top) OpenBarItem(g_track.bar_sel, true);
        return;
    }
    const Level& lv = g_track.levels.back();
    const MenuRec* m = FindMenu(lv.menu);
    if (!m || lv.sel < 0) return;
    const Item& it = m->items[static_cast<std::size_t>(lv.sel)];
    if (!Selectable(it)) return;
    // An item with a submenu opens it instead of being chosen; if the submenu cannot open, nothing
    // changes.
    if (it.popup) {
        (void)OpenSubmenu(owner);
        return;
    }
    // Setting done stops RunTracking, and FinishTracking then hands back chosen.
    g_track.chosen = it.id;
    g_track.done = true;
}

void HandleKey(unsigned vk, Hwnd owner) {
    // With no popup and no bar, any key ends tracking.
    if (g_track.levels.empty() && !g_track.bar_top) {
        g_track.done = true;
        return;
    }
    Level* lv = g_track.levels.empty() ? nullptr : &g_track.levels.back();
    const MenuRec* m = lv ? FindMenu(lv->menu) : nullptr;
    switch (vk) {
        case VK_UP:
        case VK_DOWN:
            // With no selection, Down starts the search from -1 and lands on the first selectable
            // item, while Up starts from 0 and wraps to the last. On a bar with no popup open, Up
            // and Down open the highlighted item's popup without choosing it.
            if (lv && m) SetSel(*lv, NextSelectable(*m, lv->sel < 0 ? (vk == VK_DOWN ? -1 : 0) : lv->sel, vk == VK_DOWN ? 1 : -1));
            else if (g_track.bar_top) OpenBarItem(g_track.bar_sel, false);
            return;
        case VK_HOME:
            if (lv && m) SetSel(*lv, NextSelectable(*m, -1, 1));
            return;
        case VK_END:
            if (lv && m) SetSel(*lv, NextSelectable(*m, 0, -1));
            return;
        case VK_RIGHT:
            // Right opens the selected item's submenu; failing that, it moves to the next bar
            // item, which closes the open popups.
            if (!OpenSubmenu(owner) && g_track.bar_top) MoveOnBar(1);
            return;
        case VK_LEFT:
            // Left closes the innermost submenu when popups are nested; at the first level of a
            // bar menu, it moves to the previous bar item.
            if (g_track.levels.size() > 1) CloseLevelsFrom(g_track.levels.size() - 1);
            else if (g_track.bar_top) MoveOnBar(-1);
            return;
        case VK_RETURN:
        case VK_SPACE:
            Activate(owner);
            return;
        case VK_ESCAPE:
            // Escape at the first level ends tracking with no choice, even when a bar is tracked.
            if (g_track.levels.size() > 1) CloseLevelsFrom(g_track.levels.size() - 1);
            else g_track.done = true;
            return;
        default:
            break;
    }
    // A letter or digit chooses the item it marks.
    if (!((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) return;
    // Virtual-key codes for letters are uppercase, while MenuMnemonic returns lowercase, so the
    // key is lowered before comparing.
    const char want = static_cast<char>(std::tolower(static_cast<int>(vk)));
    // With no popup open, the bar's mnemonics are searched; a match is chosen or opened.
    if (!lv) {
        const MenuRec* bar = FindMenu(WindowMenu(g_track.bar_top));
        if (!bar) return;
        for (std::size_t i = 0; i < bar->items.size(); ++i)
            if (Selectable(bar->items[i]) && MenuMnemonic(bar->items[i].text) == want) {
                OpenBarItem(static_cast<int>(i), true);
                return;
            }
        return;
    }
    if (!m) return;
    const int n = static_cast<int>(m->items.size());
    // The search starts just after the selection and wraps, so repeated presses cycle through
    // items that share a letter. With n = 4 and sel 1, it checks items 2, 3, 0 and 1; with sel -1,
    // it checks 0 to 3.
    for (int k = 1; k <= n; ++k) {
        const int i = (lv->sel + k + n) % n;
        const Item& it = m->items[static_cast<std::size_t>(i)];
        if (Selectable(it) && MenuMnemonic(it.text) == want) {
            SetSel(*lv, i);
            Activate(owner);
            return;
        }
    }
}

// A press inside one of the open popups chooses (or opens) the item under
// it; a press anywhere else ends the menu.
void HandlePress(const Msg& m, Hwnd owner) {
    // A press in level k first closes every deeper level.
    for (std::size_t k = 0; k < g_track.levels.size(); ++k) {
        if (g_track.levels[k].win != m.hwnd) continue;
        CloseLevelsFrom(k + 1);
        Level& lv = g_track.levels[k];
        // The press's y coordinate is taken from the high word of lparam; row 0 is the top frame.
        const int y = static_cast<int>(HiWord(static_cast<std::uintptr_t>(m.lparam)));
        const int at_row = y / std::max(1, CellMetrics().height);
        // A press on the top or bottom frame of a scrolled popup scrolls it.
        if (at_row == 0 && lv.top > 0) {
            ScrollLevel(lv, -1);
            return;
        }
        // A press on the bottom frame always scrolls; ScrollLevel's clamp makes this a no-op at
        // the end of the list.
        if (at_row == lv.cells.rows - 1) {
            ScrollLevel(lv, 1);
            return;
        }
        // Row 1 shows item top, so with top 3, row 2 is item 4.
        const int item = at_row - 1 + lv.top;
        const MenuRec* menu = FindMenu(lv.menu);
        if (!menu || item < 0 || item >= static_cast<int>(menu->items.size())) return;
        if (!Selectable(menu->items[static_cast<std::size_t>(item)])) return;
        SetSel(lv, item);
        Activate(owner);
        return;
    }
    // A press outside every open popup ends the menu.
    g_track.done = true;
}

// The loop: runs until a choice, a cancel, a quit or the end of input.
void RunTracking(Hwnd owner) {
    // A pending bar switch is handled first: the clicked bar item is opened, or chosen if it is a
    // plain command.
    while (!g_track.done) {
        if (g_track.switch_to >= 0) {
            const int to = g_track.switch_to;
            g_track.switch_to = -1;
            OpenBarItem(to, true);
            continue;
        }
        Msg m;
        if (!PeekMsg(m)) {
            // Polling may have routed a click on the bar or elsewhere.
            if (g_track.switch_to >= 0 || g_track.done) continue;
            // Idle: the owner hears of it (and may post work), then the
            // loop sleeps until input comes.
            const Hwnd shown = g_track.levels.empty() ? 0 : g_track.levels.back().win;
            // The owner, or else the bar's window, gets WM_ENTERIDLE with the innermost popup's
            // window as lparam.
            const Hwnd told = owner ? owner : g_track.bar_top;
            if (told) (void)SendMsg(told, WM_ENTERIDLE, MSGF_MENU, static_cast<LParam>(shown));
            // Anything the owner posted is handled before the loop waits.
            if (QueuedMessageCount() > 0) continue;
            // Ends the loop without a choice; FinishTracking still closes the popups.
            if (InputExhausted() || !WaitMsg(-1)) break;
            continue;
        }
        switch (m.message) {
            case WM_QUIT:
                // The quit is posted again so that the enclosing message loop sees it after the
                // menu closes.
                PostQuit(static_cast<int>(m.wparam));
                g_track.done = true;
                break;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                HandleKey(static_cast<unsigned>(m.wparam), owner);
                break;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDOWN:
                HandlePress(m, owner);
                break;
            // These are swallowed: windows receive no key-up, character, button-up or mouse-move
            // messages while a menu is tracked.
            case WM_KEYUP:
            case WM_SYSKEYUP:
            case WM_CHAR:
            case WM_LBUTTONUP:
            case WM_RBUTTONUP:
            case WM_MOUSEMOVE:
                break;
            default:
                // Other messages are dispatched as usual, so windows keep handling them during
                // tracking.
                DispatchMsg(m);
                break;
        }
        // Tracking ends if the bar's window or the owner is destroyed meanwhile.
        if ((g_track.bar_top && !WindowExists(g_track.bar_top)) || (owner && !WindowExists(owner)))
            g_track.done = true;
    }
}

// Non-client clicks: while a menu is tracked a click on the same bar
// switches to that item and any other ends the menu; otherwise a click on
// a bar item opens it (through WM_SYSCOMMAND, as the window may want it).
void OnNonClientClick(Hwnd target, Point p, int) {
    const Hwnd top = WindowTopLevel(target);
    const int item = top ? BarItemAt(top, p) : -1;
    if (g_track.active) {
        if (top == g_track.bar_top && item >= 0) g_track.switch_to = item;
        else g_track.done = true;
        return;
    }
    // Posts the item index with SC_MOUSEMENU; OnMenuCommand turns that into MenuBarTrack.
    if (item >= 0) (void)PostMsg(top, WM_SYSCOMMAND, SC_MOUSEMENU, item);
}

void OnMenuCommand(Hwnd top, WParam command, LParam param) {
    const MenuRec* bar = FindMenu(WindowMenu(top));
    // Ignored for windows without a live bar and for disabled windows.
    if (!bar || !WindowIsEnabled(top)) return;
    if (command == SC_MOUSEMENU) {
        (void)MenuBarTrack(top, static_cast<int>(param));
        return;
    }
    // For any command other than SC_MOUSEMENU, the low byte of param is taken as a key and matched
    // against the bar's mnemonics; with no match, nothing happens.
    const char want = static_cast<char>(std::tolower(static_cast<int>(param & 0xFF)));
    for (std::size_t i = 0; i < bar->items.size(); ++i)
        if (Selectable(bar->items[i]) && MenuMnemonic(bar->items[i].text) == want) {
            (void)MenuBarTrack(top, static_cast<int>(i));
            return;
        }
}

// Popups take no messages of their own; drawing goes through PaintPopup on the class record.
LResult PopupProc(Hwnd h, unsigned msg, WParam w, LParam l) { return DefaultProc(h, msg, w, l); }

// Installs the three hooks on every call and registers the class only once. Because NewMenu and
// OpenLevel both call it, the hooks are in place before any menu exists.
void EnsurePopupClass() {
    WinState& st = St();
    st.paint_menu_bar = PaintBar;
    st.nonclient_click = OnNonClientClick;
    st.menu_command = OnMenuCommand;
    // Returns before touching the class list when the class is already registered.
    if (WindowClassExists(kPopupClass)) return;
    if (RegisterWindowClass(kPopupClass, PopupProc))
        for (ClassRec& c : st.classes)
            if (c.name == kPopupClass) c.paint = PaintPopup;
}

// Reuses the first dead slot, keeping the generation MenuDestroy bumped, so that the new handle
// differs from old ones. Slot 3 after one destroy yields (2 << 16) | 3.
Hmenu NewMenu(bool bar) {
    EnsurePopupClass();
    std::size_t index = 0;
    for (std::size_t i = 0; i < g_menus.size(); ++i)
        if (!g_menus[i].live) {
            index = i + 1;
            break;
        }
    if (index == 0) {
        if (g_menus.size() >= kMaxMenus) {
            WinSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        g_menus.emplace_back();
        index = g_menus.size();
    }
    MenuRec& m = g_menus[index - 1];
    m.live = true;
    m.bar = bar;
    m.parent = 0;
    m.items.clear();
    return (static_cast<Hmenu>(m.generation) << 16) | index;
}

// True when `candidate` is `menu` or holds it somewhere below.
bool Contains(Hmenu candidate, Hmenu menu, int depth = 0) {
    // A stale candidate counts as not containing the menu, while nesting deeper than 64 levels
    // counts as containing it, which makes MenuInsert refuse.
    if (candidate == menu) return true;
    const MenuRec* m = FindMenu(candidate);
    if (!m || depth > 64) return depth > 64;
    for (const Item& it : m->items)
        if (it.popup && Contains(it.popup, menu, depth + 1)) return true;
    return false;
}

unsigned StartTracking(Hwnd bar_top, Hwnd owner) {
    // Fails when a menu is already tracked or ModalEnter refuses; a successful call must be paired
    // with FinishTracking.
    if (g_track.active || !ModalEnter()) {
        WinSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    g_track.active = true;
    g_track.bar_top = bar_top;
    g_track.done = false;
    g_track.chosen = 0;
    g_track.switch_to = -1;
    (void)owner;
    return 1;
}

// Reads chosen before resetting the state, then leaves the modal state entered by StartTracking.
int FinishTracking() {
    CloseLevelsFrom(0);
    const int chosen = g_track.chosen;
    g_track = Tracking{};
    InvalidateDisplay();
    ModalLeave();
    return chosen;
}

}  // namespace

Hmenu MenuCreateBar() { return NewMenu(true); }
Hmenu MenuCreatePopup() { return NewMenu(false); }

// False for 0, for a destroyed menu and for an old handle to a reused slot.
bool MenuExists(Hmenu menu) { return FindMenu(menu) != nullptr; }

// The submenu handles are gathered before the items are cleared. Then each submenu still live is
// destroyed recursively, and every item in other live menus that points at this menu is removed.
bool MenuDestroy(Hmenu menu) {
    MenuRec* m = FindOrFail(menu);
    if (!m) return false;
    std::vector<Hmenu> popups;
    for (const Item& it : m->items)
        if (it.popup) popups.push_back(it.popup);
    m->live = false;
    m->items.clear();
    ++m->generation;
    // The generation wraps from 65535 to 1, skipping 0.
    if (m->generation == 0) m->generation = 1;
    for (const Hmenu p : popups)
        if (FindMenu(p)) (void)MenuDestroy(p);
    for (MenuRec& other : g_menus)
        if (other.live)
            std::erase_if(other.items, [menu](const Item& it) { return it.popup == menu; });
    InvalidateDisplay();
    return true;
}

// Without MF_BYPOSITION, the item is appended and position is ignored; with it, position is
// clamped to the end. A popup must be a live menu with no parent, and it must not contain the
// target, which keeps the menu graph free of cycles.
bool MenuInsert(Hmenu menu, unsigned position, unsigned flags, std::uintptr_t id_or_popup, std::string_view text) {
    MenuRec* m = FindOrFail(menu);
    if (!m) return false;
    if (m->items.size() >= static_cast<std::size_t>(kMaxMenuItems)) {
        WinSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Item it;
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR);
    // Separators keep no text.
    if (!(flags & MF_SEPARATOR)) it.text = std::string(text);
    if (flags & MF_POPUP) {
        MenuRec* sub = FindMenu(id_or_popup);
        if (!sub || sub->parent || Contains(id_or_popup, menu)) {
            WinSetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        sub->parent = menu;
        it.popup = id_or_popup;
        it.id = -1;
    } else if (!(flags & MF_SEPARATOR)) {
        // Only the low 16 bits become the id, so 0x12345 gives 0x2345.
        it.id = static_cast<int>(id_or_popup & 0xFFFF);
    }
    const std::size_t at = (flags & MF_BYPOSITION) ? std::min<std::size_t>(position, m->items.size()) : m->items.size();
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
    InvalidateDisplay();
    return true;
}

bool MenuAppend(Hmenu menu, unsigned flags, std::uintptr_t id_or_popup, std::string_view text) {
    // Clearing MF_BYPOSITION always puts the item at the end.
    return MenuInsert(menu, 0, flags & ~MF_BYPOSITION, id_or_popup, text);
}

int MenuItemCount(Hmenu menu) {
    const MenuRec* m = FindOrFail(menu);
    // -1 for a stale handle, kept distinct from 0 for an empty menu.
    return m ? static_cast<int>(m->items.size()) : -1;
}

namespace {
// Returns null for a stale handle, which also sets the last error, and for an out-of-range
// position, which does not.
const Item* ItemAt(Hmenu menu, int position) {
    const MenuRec* m = FindOrFail(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
    return &m->items[static_cast<std::size_t>(position)];
}
}  // namespace

int MenuItemId(Hmenu menu, int position) {
    const Item* it = ItemAt(menu, position);
    // Popup items report -1 and separators report 0.
    return it ? it->id : -1;
}

std::string MenuItemText(Hmenu menu, int position) {
    const Item* it = ItemAt(menu, position);
    return it ? it->text : std::string();
}

Hmenu MenuSubMenu(Hmenu menu, int position) {
    const Item* it = ItemAt(menu, position);
    return it ? it->popup : 0;
}

bool MenuEnableItem(Hmenu menu, int position, unsigned flags) {
    MenuRec* m = FindOrFail(menu);
    if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return false;
    Item& it = m->items[static_cast<std::size_t>(position)];
    // Only the grayed and disabled bits are replaced; the popup and separator bits are kept.
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    InvalidateDisplay();
    return true;
}

unsigned MenuTrackPopup(Hmenu menu, unsigned flags, int x, int y, Hwnd owner) {
    const MenuRec* m = FindOrFail(menu);
    if (!m || m->items.empty() || (owner && !WindowExists(owner))) {
        WinSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!StartTracking(0, owner)) return 0;
    const CellSize cell = CellMetrics();
    // The point to the nearest cell boundary (a bottom edge for TPM_BOTTOMALIGN).
    const int col = std::max(0, x) / std::max(1, cell.width);
    // With cells 16 pixels high, y = 25 gives row (25 + 8) / 16 = 2, while x simply truncates.
    const int row = (std::max(0, y) + cell.height / 2) / std::max(1, cell.height);
    // FinishTracking runs even when the popup failed to open, so the modal state is always left.
    if (OpenLevel(menu, col, row, (flags & TPM_BOTTOMALIGN) != 0, owner)) RunTracking(owner);
    const int chosen = FinishTracking();
    // TPM_RETURNCMD returns the command instead of posting it; otherwise WM_COMMAND goes to the
    // owner, and the call returns 1 when an item was chosen.
    if (flags & TPM_RETURNCMD) return chosen > 0 ? static_cast<unsigned>(chosen) : 0;
    if (chosen > 0 && owner) (void)PostMsg(owner, WM_COMMAND, MakeWParam(static_cast<unsigned>(chosen), 0), 0);
    return chosen > 0 ? 1 : 0;
}

unsigned MenuBarTrack(Hwnd top, int position) {
    const MenuRec* bar = FindMenu(WindowMenu(top));
    if (!bar || position < 0 || position >= static_cast<int>(bar->items.size())) {
        WinSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The window itself is the owner, so it receives WM_ENTERIDLE and the resulting WM_COMMAND.
    if (!StartTracking(top, top)) return 0;
    OpenBarItem(position, true);
    RunTracking(top);
    const int chosen = FinishTracking();
    // WM_COMMAND is posted only if the window survived tracking; the id is returned either way.
    if (chosen > 0 && WindowExists(top))
        (void)PostMsg(top, WM_COMMAND, MakeWParam(static_cast<unsigned>(chosen), 0), 0);
    return chosen > 0 ? static_cast<unsigned>(chosen) : 0;
}

// A single '&' is dropped, "&&" becomes '&', and a tab becomes a space. "&Save\tCtrl+S" shows as
// "Save Ctrl+S", and a trailing lone '&' disappears.
std::string MenuDisplayText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += c == '\t' ? ' ' : c;
    }
    return out;
}

// Returns the lowercased character after the first single '&', skipping "&&" pairs, so "Save &As"
// gives 'a'. Without a marker, it falls back to the first character that is neither a space nor
// '&': "&&Print" gives 'p'. Empty text gives 0.
char MenuMnemonic(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    for (const char c : text)
        if (c != ' ' && c != '&') return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return 0;
}

}  // namespace mq::platform
