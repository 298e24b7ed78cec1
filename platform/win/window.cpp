// Window objects: the handle table, classes, creation and destruction,
// geometry, visibility, enabling, text, subclassing, focus, scroll info.
//
// Records live in a deque so that a record stays where it is while window
// procedures create more windows; a handle is the slot number plus one in
// its low 16 bits and the slot's generation in its high 16 bits.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/win/backend.h"
#include "platform/win/internal/state.h"
#include "platform/win/window.h"

namespace mq::platform {
namespace internal {

namespace {
// Slots beyond this many windows are refused (ERROR_NOT_ENOUGH_MEMORY).
constexpr std::size_t kMaxWindows = 16384;
// RegisterWindowClass refuses names longer than this with ERROR_INVALID_PARAMETER.
constexpr std::size_t kMaxClassName = 255;

// Slots are reused, never erased, so the deque only grows, up to kMaxWindows entries.
std::deque<WindowRec>& Records() {
    static std::deque<WindowRec> records;
    return records;
}
}  // namespace

// This one WinState, built on first use, holds the classes, z-order, focus, queue and counters
// that every function here reads.
WinState& St() {
    static WinState state;
    return state;
}

// The low 16 bits minus one pick the slot, and the high 16 bits must equal that slot's generation.
// For example, 0x00030005 names slot 4 at generation 3. Low bits of 0 are never valid, and this
// lookup leaves last_error alone.
WindowRec* FindQuiet(Hwnd h) {
    const std::uint32_t index = h & 0xFFFF;
    auto& recs = Records();
    if (index == 0 || index > recs.size()) return nullptr;
    WindowRec& w = recs[index - 1];
    if (!w.live || w.generation != (h >> 16)) return nullptr;
    return &w;
}

// Failure sets ERROR_INVALID_WINDOW_HANDLE, but success leaves any earlier last_error in place.
WindowRec* Find(Hwnd h) {
    WindowRec* w = FindQuiet(h);
    if (!w) St().last_error = ERROR_INVALID_WINDOW_HANDLE;
    return w;
}

ClassRec* ClassOf(const WindowRec& w) {
    auto& classes = St().classes;
    if (w.class_index < 0 || static_cast<std::size_t>(w.class_index) >= classes.size())
        return nullptr;
    return &classes[static_cast<std::size_t>(w.class_index)];
}

namespace {

// The comparison ignores case for ASCII letters only, so "Button" matches "BUTTON", while bytes of
// 0x80 and above must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        const auto la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb) return false;
    }
    return true;
}

// Built-in classes are registered before each lookup, so they can be found and cannot be
// registered twice. Scanning in order returns the first case-insensitive match.
int ClassIndex(std::string_view name) {
    RegisterBuiltinClasses();
    const auto& classes = St().classes;
    for (std::size_t i = 0; i < classes.size(); ++i)
        if (SameName(classes[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Adding one to the slot keeps the low half nonzero, so no handle is 0. Slot 4 at generation 3
// gives 0x00030005.
Hwnd HandleOf(std::size_t slot, std::uint16_t generation) {
    return (static_cast<Hwnd>(generation) << 16) | static_cast<Hwnd>(slot + 1);
}

// The most recently freed slot is reused first; otherwise a slot is appended. At the limit the
// result is 0. The record is reset but keeps its generation, which FreeWindow has already moved
// past every stale handle.
Hwnd AllocateSlot() {
    WinState& st = St();
    auto& recs = Records();
    std::size_t slot;
    if (!st.free_slots.empty()) {
        slot = st.free_slots.back();
        st.free_slots.pop_back();
    } else {
        if (recs.size() >= kMaxWindows) return 0;
        recs.emplace_back();
        slot = recs.size() - 1;
    }
    WindowRec& w = recs[slot];
    const std::uint16_t generation = w.generation;
    w = WindowRec{};
    w.generation = generation;
    w.live = true;
    ++st.live_count;
    return HandleOf(slot, generation);
}

// A stale handle counts as not topmost.
bool IsTopmost(Hwnd h) {
    const WindowRec* w = FindQuiet(h);
    return w && (w->ex_style & WS_EX_TOPMOST);
}

// Back is top. The handle is removed first so it never appears twice. Topmost windows go to the
// very end; others go just below the first topmost entry. For example, with [A, B, T] and T
// topmost, inserting C gives [A, B, C, T].
void ZInsert(Hwnd h) {
    auto& z = St().z_order;
    z.erase(std::remove(z.begin(), z.end(), h), z.end());
    if (IsTopmost(h)) {
        z.push_back(h);
        return;
    }
    auto at = z.begin();
    while (at != z.end() && !IsTopmost(*at)) ++at;
    z.insert(at, h);
}

// Every window of the tree below (and with) h, parents before children.
void CollectTree(Hwnd h, std::vector<Hwnd>& out) {
    // Stale handles add nothing, so a child that no longer resolves drops out of the list with its
    // subtree.
    const WindowRec* w = FindQuiet(h);
    if (!w) return;
    out.push_back(h);
    const std::vector<Hwnd> kids = w->children;
    for (const Hwnd c : kids) CollectTree(c, out);
}

// The parent gets WM_DESTROY before its children. It is looked up again after the send because the
// handler may have freed it, and the child list is copied because handlers can change it.
void SendDestroy(Hwnd h) {
    if (!FindQuiet(h)) return;
    (void)SendMsg(h, WM_DESTROY, 0, 0);
    const WindowRec* w = FindQuiet(h);
    if (!w) return;
    const std::vector<Hwnd> kids = w->children;
    for (const Hwnd c : kids) SendDestroy(c);
}

// The order is the reverse of WM_DESTROY: children get WM_NCDESTROY first, and each window is
// checked again before its own send.
void SendNcDestroy(Hwnd h) {
    const WindowRec* w = FindQuiet(h);
    if (!w) return;
    const std::vector<Hwnd> kids = w->children;
    for (const Hwnd c : kids) SendNcDestroy(c);
    if (FindQuiet(h)) (void)SendMsg(h, WM_NCDESTROY, 0, 0);
}

// Frees one record; the handle turns stale.
void FreeWindow(Hwnd h) {
    // Timers, the parent's child list, the z-order, queued messages and focus all drop this handle
    // before the record is cleared.
    WinState& st = St();
    WindowRec* w = FindQuiet(h);
    if (!w) return;
    DropTimersOf(h);
    if (WindowRec* p = FindQuiet(w->parent); p && IsChild(*w)) {
        auto& kids = p->children;
        kids.erase(std::remove(kids.begin(), kids.end(), h), kids.end());
    }
    st.z_order.erase(std::remove(st.z_order.begin(), st.z_order.end(), h), st.z_order.end());
    std::erase_if(st.queue, [h](const Msg& m) { return m.hwnd == h; });
    if (st.focus == h) st.focus = 0;
    w->live = false;
    w->children.clear();
    w->text.clear();
    w->ctl = ControlData{};
    // A generation of 65535 wraps to 0 and then becomes 1, so a fresh slot's handle differs from
    // every stale handle that was freed at least once.
    w->generation = static_cast<std::uint16_t>(w->generation + 1);
    if (w->generation == 0) w->generation = 1;
    st.free_slots.push_back((h & 0xFFFF) - 1);
    --st.live_count;
}

// A child's rect is relative to its parent's client origin: the parent's screen rect plus its
// frame insets, applied up the chain. For example, a parent at (100, 50) with insets left 8 and
// top 32 puts a child at (4, 2) at (112, 84).
Rect ScreenRectOf(const WindowRec& w) {
    if (!IsChild(w)) return w.rect;
    const WindowRec* p = FindQuiet(w.parent);
    if (!p) return w.rect;
    const Rect pr = ScreenRectOf(*p);
    const FrameInsets f = FrameFor(p->style, p->ex_style, p->menu != 0);
    const int ox = pr.left + f.left;
    const int oy = pr.top + f.top;
    return Rect{ox + w.rect.left, oy + w.rect.top, ox + w.rect.right, oy + w.rect.bottom};
}

// The client rect always starts at 0,0. Its size is the window rect minus frame insets, minus one
// cell per shown scroll bar, and is never negative. With insets 8, 16, 8, 16, a 200 by 100 window
// with WS_VSCROLL and 8-wide cells gets 176 by 68.
Rect ClientOf(const WindowRec& w) {
    const FrameInsets f = FrameFor(w.style, w.ex_style, w.menu != 0);
    const CellSize cell = St().cell;
    int width = w.rect.width() - f.left - f.right;
    int height = w.rect.height() - f.top - f.bottom;
    if (w.style & WS_VSCROLL) width -= cell.width;
    if (w.style & WS_HSCROLL) height -= cell.height;
    return Rect{0, 0, std::max(0, width), std::max(0, height)};
}

// The walk follows only parent links, so it stops at a top-level window and owned windows never
// count as inside. h equal to root counts as inside.
bool InTree(Hwnd root, Hwnd h) {
    for (Hwnd cur = h; cur;) {
        if (cur == root) return true;
        const WindowRec* w = FindQuiet(cur);
        if (!w || !IsChild(*w)) return false;
        cur = w->parent;
    }
    return false;
}

}  // namespace
}  // namespace internal

using namespace internal;

unsigned WinLastError() { return St().last_error; }
void WinSetLastError(unsigned code) { St().last_error = code; }

// --- Classes -----------------------------------------------------------------

bool RegisterWindowClass(std::string_view name, WindowProc proc, std::uint32_t class_style) {
    // A null procedure is replaced by DefaultProc. Duplicate names are refused even when they
    // differ only in ASCII case.
    if (name.empty() || name.size() > kMaxClassName) {
        St().last_error = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (ClassIndex(name) >= 0) {
        St().last_error = ERROR_CLASS_ALREADY_EXISTS;
        return false;
    }
    St().classes.push_back(ClassRec{std::string(name), proc ? proc : DefaultProc, class_style, nullptr});
    return true;
}

bool WindowClassExists(std::string_view name) { return ClassIndex(name) >= 0; }

WindowProc WindowClassProc(std::string_view name) {
    const int i = ClassIndex(name);
    return i < 0 ? nullptr : St().classes[static_cast<std::size_t>(i)].proc;
}

// A stale handle gives an empty name and sets last_error.
std::string WindowClassName(Hwnd h) {
    const WindowRec* w = Find(h);
    const ClassRec* c = w ? ClassOf(*w) : nullptr;
    return c ? c->name : std::string();
}

// --- Creation and destruction ------------------------------------------------

Hwnd WindowCreate(std::uint32_t ex_style, std::string_view class_name, std::string_view text,
                  std::uint32_t style, int x, int y, int width, int height, Hwnd parent,
                  std::uintptr_t menu_or_id, void* param) {
    // The order is: check the class and parent, fill in default geometry, allocate and fill the
    // record, then send WM_CREATE, WM_SIZE and WM_SHOWWINDOW. A parent that is being destroyed is
    // refused.
    WinState& st = St();
    const int ci = ClassIndex(class_name);
    if (ci < 0) {
        st.last_error = ERROR_CANNOT_FIND_WND_CLASS;
        return 0;
    }
    const bool child = style & WS_CHILD;
    if (child && parent == 0) {
        st.last_error = ERROR_TLW_WITH_WSCHILD;
        return 0;
    }
    if (parent) {
        const WindowRec* p = Find(parent);
        if (!p || p->destroying) {
            st.last_error = ERROR_INVALID_WINDOW_HANDLE;
            return 0;
        }
    }
    // Top-level windows that are not popups always get a caption.
    if (!child && !(style & WS_POPUP)) style |= WS_CAPTION;
    const Rect work = WorkArea();
    // Default placement uses the work area. On 800 by 600, a top-level window lands at (100, 75)
    // with size 600 by 450. A child gets size 0 by 0, and a default position becomes 0 below. A
    // default width also overrides the given height.
    if (!child && x == CW_USEDEFAULT) {
        x = work.left + work.width() / 8;
        y = work.top + work.height() / 8;
    }
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : work.width() * 3 / 4;
        height = child ? 0 : work.height() * 3 / 4;
    }
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    width = std::max(0, width);
    height = std::max(0, height);

    const Hwnd h = AllocateSlot();
    if (!h) {
        st.last_error = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
    {
        // The reference lives only in this block; once messages go out, the window may be gone, so
        // later steps look it up again.
        WindowRec& w = *FindQuiet(h);
        w.class_index = ci;
        w.proc = st.classes[static_cast<std::size_t>(ci)].proc;
        w.style = style;
        w.ex_style = ex_style;
        w.text = std::string(text);
        w.rect = Rect{x, y, x + width, y + height};
        // The stored rect becomes the work area, but CreateInfo still carries the requested rect.
        if (style & WS_MAXIMIZE) w.rect = work;
        if (child) {
            w.parent = parent;
            // menu_or_id is the control id for a child and the menu for a top-level window. An
            // owner is always the top-level ancestor of the given parent.
            w.id = static_cast<int>(menu_or_id);
            FindQuiet(parent)->children.push_back(h);
        } else {
            w.owner = parent ? WindowTopLevel(parent) : 0;
            w.menu = menu_or_id;
        }
    }
    // Only top-level windows enter the z-order.
    if (!child) ZInsert(h);
    CreateInfo info{class_name, text, style, ex_style, Rect{x, y, x + width, y + height},
                    parent, menu_or_id, param};
    // A WM_CREATE result of -1 destroys the new window (it still gets WM_DESTROY and WM_NCDESTROY)
    // and the call returns 0.
    if (SendMsg(h, WM_CREATE, 0, reinterpret_cast<LParam>(&info)) == -1) {
        WindowDestroy(h);
        st.last_error = ERROR_INVALID_PARAMETER;
        return 0;
    }
    if (const WindowRec* w = FindQuiet(h)) {
        const Rect c = ClientOf(*w);
        (void)SendMsg(h, WM_SIZE, 0, MakeLParam(static_cast<unsigned>(c.width()), static_cast<unsigned>(c.height())));
    }
    if (const WindowRec* w = FindQuiet(h); w && (w->style & WS_VISIBLE))
        (void)SendMsg(h, WM_SHOWWINDOW, 1, 0);
    InvalidateDisplay();
    // If a handler destroyed the window during creation, the result is 0 and no error is set here.
    return FindQuiet(h) ? h : 0;
}

// A stale handle returns false. A second call for a window already being destroyed returns true
// and does nothing.
bool WindowDestroy(Hwnd h) {
    WinState& st = St();
    WindowRec* w = Find(h);
    if (!w) return false;
    if (w->destroying) return true;
    // Owned top-level windows go first, each completely.
    if (!IsChild(*w)) {
        // A copy of the z-order is walked from the top, because each nested destroy edits the
        // list. If that also removed h, the work is done.
        const std::vector<Hwnd> tops = st.z_order;
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            const WindowRec* t = FindQuiet(*it);
            if (t && t->owner == h) WindowDestroy(*it);
        }
        if (!FindQuiet(h)) return true;
    }
    std::vector<Hwnd> tree;
    CollectTree(h, tree);
    // Flagging the whole tree makes WindowCreate refuse new children and FocusSet refuse these
    // windows while the messages run.
    for (const Hwnd t : tree) FindQuiet(t)->destroying = true;
    if (st.focus && std::find(tree.begin(), tree.end(), st.focus) != tree.end()) {
        const Hwnd f = st.focus;
        // Focus is cleared before WM_KILLFOCUS, so the handler already sees no focus.
        st.focus = 0;
        (void)SendMsg(f, WM_KILLFOCUS, 0, 0);
    }
    SendDestroy(h);
    SendNcDestroy(h);
    // Children first, so no record is freed while a child still names it.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) FreeWindow(*it);
    InvalidateDisplay();
    return true;
}

bool WindowExists(Hwnd h) { return FindQuiet(h) != nullptr; }
std::size_t WindowCount() { return St().live_count; }

// --- Relations and ids -------------------------------------------------------

Hwnd WindowParent(Hwnd h) {
    const WindowRec* w = Find(h);
    return w && IsChild(*w) ? w->parent : 0;
}

Hwnd WindowOwner(Hwnd h) {
    const WindowRec* w = Find(h);
    return w && !IsChild(*w) ? w->owner : 0;
}

// The walk is capped at 4096 steps. A stale link or too deep a chain gives 0 without setting
// last_error.
Hwnd WindowTopLevel(Hwnd h) {
    Hwnd cur = h;
    for (int guard = 0; guard < 4096; ++guard) {
        const WindowRec* w = FindQuiet(cur);
        if (!w) return 0;
        if (!IsChild(*w)) return cur;
        cur = w->parent;
    }
    return 0;
}

std::vector<Hwnd> WindowChildren(Hwnd h) {
    const WindowRec* w = Find(h);
    return w ? w->children : std::vector<Hwnd>{};
}

// The copy runs bottom first, top last.
std::vector<Hwnd> TopLevelWindows() { return St().z_order; }

int WindowControlId(Hwnd h) {
    const WindowRec* w = Find(h);
    return w ? w->id : 0;
}

// Only direct children are searched, in creation order, and the first matching id wins.
Hwnd ChildById(Hwnd parent, int id) {
    const WindowRec* p = Find(parent);
    if (!p) return 0;
    for (const Hwnd c : p->children) {
        const WindowRec* w = FindQuiet(c);
        if (w && w->id == id) return c;
    }
    return 0;
}

std::uintptr_t WindowMenu(Hwnd h) {
    const WindowRec* w = Find(h);
    return w ? w->menu : 0;
}

// A menu adds a row to the top inset, so the client area shrinks, though no WM_SIZE is sent. Child
// windows are ignored.
void WindowSetMenu(Hwnd h, std::uintptr_t menu) {
    if (WindowRec* w = Find(h); w && !IsChild(*w)) {
        w->menu = menu;
        InvalidateDisplay();
    }
}

// --- Styles and data ---------------------------------------------------------

std::uint32_t WindowStyle(Hwnd h) {
    const WindowRec* w = Find(h);
    return w ? w->style : 0;
}

std::uint32_t WindowExStyle(Hwnd h) {
    const WindowRec* w = Find(h);
    return w ? w->ex_style : 0;
}

// WS_VISIBLE, WS_DISABLED and WS_CHILD keep their old values. Old WS_VISIBLE | WS_CAPTION with new
// WS_POPUP gives WS_POPUP | WS_VISIBLE. The full old style is returned.
std::uint32_t WindowSetStyle(Hwnd h, std::uint32_t style) {
    WindowRec* w = Find(h);
    if (!w) return 0;
    const std::uint32_t old = w->style;
    constexpr std::uint32_t kept = WS_VISIBLE | WS_DISABLED | WS_CHILD;
    w->style = (style & ~kept) | (old & kept);
    InvalidateDisplay();
    return old;
}

std::intptr_t WindowUserData(Hwnd h) {
    const WindowRec* w = Find(h);
    return w ? w->user_data : 0;
}

std::intptr_t WindowSetUserData(Hwnd h, std::intptr_t value) {
    WindowRec* w = Find(h);
    if (!w) return 0;
    return std::exchange(w->user_data, value);
}

// --- Geometry ----------------------------------------------------------------

CellSize CellMetrics() { return St().cell; }

// A size with a non-positive side is ignored, but the display is still invalidated.
void SetCellMetrics(CellSize size) {
    if (size.width > 0 && size.height > 0) St().cell = size;
    InvalidateDisplay();
}

// Children have no insets. Caption, thick-frame or modal-frame styles get insets of one cell size.
// A menu adds one cell height to the top, even with no frame.
FrameInsets FrameFor(std::uint32_t style, std::uint32_t ex_style, bool has_menu) {
    FrameInsets f;
    if (style & WS_CHILD) return f;
    const CellSize cell = St().cell;
    const bool framed = (style & (WS_CAPTION | WS_THICKFRAME)) || (ex_style & WS_EX_DLGMODALFRAME);
    if (framed) f = FrameInsets{cell.width, cell.height, cell.width, cell.height};
    if (has_menu) f.top += cell.height;
    return f;
}

// This turns a client rect into a window rect using the same insets as ClientOf; scroll-bar space
// is not added.
Rect AdjustFrameRect(Rect client, std::uint32_t style, bool has_menu, std::uint32_t ex_style) {
    const FrameInsets f = FrameFor(style, ex_style, has_menu);
    return Rect{client.left - f.left, client.top - f.top, client.right + f.right,
                client.bottom + f.bottom};
}

Rect WindowRect(Hwnd h) {
    const WindowRec* w = Find(h);
    return w ? ScreenRectOf(*w) : Rect{};
}

Rect ClientRect(Hwnd h) {
    const WindowRec* w = Find(h);
    return w ? ClientOf(*w) : Rect{};
}

// A stale handle returns the point unchanged, so ScreenToClient then returns its input too.
Point ClientToScreen(Hwnd h, Point p) {
    const WindowRec* w = Find(h);
    if (!w) return p;
    const Rect r = ScreenRectOf(*w);
    const FrameInsets f = FrameFor(w->style, w->ex_style, w->menu != 0);
    return Point{p.x + r.left + f.left, p.y + r.top + f.top};
}

Point ScreenToClient(Hwnd h, Point p) {
    const Point origin = ClientToScreen(h, Point{0, 0});
    return Point{p.x - origin.x, p.y - origin.y};
}

// For children, x and y are relative to the parent's client area. WM_MOVE goes out only on a real
// move. WM_SIZE goes out on a size change or SWP_FRAMECHANGED, after a fresh lookup because the
// move handler may destroy the window.
bool WindowSetPos(Hwnd h, int x, int y, int width, int height, unsigned flags) {
    WindowRec* w = Find(h);
    if (!w) return false;
    const Rect old = w->rect;
    if (flags & SWP_NOMOVE) {
        x = old.left;
        y = old.top;
    }
    if (flags & SWP_NOSIZE) {
        width = old.width();
        height = old.height();
    }
    width = std::max(0, width);
    height = std::max(0, height);
    w->rect = Rect{x, y, x + width, y + height};
    const bool moved = x != old.left || y != old.top;
    const bool sized = width != old.width() || height != old.height();
    InvalidateDisplay();
    if (moved) (void)SendMsg(h, WM_MOVE, 0, MakeLParam(static_cast<unsigned>(x), static_cast<unsigned>(y)));
    if (sized || (flags & SWP_FRAMECHANGED)) {
        if (const WindowRec* again = FindQuiet(h)) {
            const Rect c = ClientOf(*again);
            (void)SendMsg(h, WM_SIZE, 0, MakeLParam(static_cast<unsigned>(c.width()), static_cast<unsigned>(c.height())));
        }
    }
    return true;
}

// The backend's size in cells times the cell size: 80 by 25 cells of 8 by 16 give 640 by 400.
Rect WorkArea() {
    int cols = 0;
    int rows = 0;
    CurrentBackend().Size(cols, rows);
    const CellSize cell = St().cell;
    return Rect{0, 0, std::max(0, cols) * cell.width, std::max(0, rows) * cell.height};
}

// The search starts with the topmost visible top-level window whose rect holds the point, then
// goes down through visible children whose screen rects hold it. Disabled windows are not skipped.
Hwnd WindowFromPoint(Point screen) {
    const auto& z = St().z_order;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        const WindowRec* w = FindQuiet(*it);
        if (!w || !(w->style & WS_VISIBLE) || !w->rect.contains(screen)) continue;
        Hwnd found = *it;
        // Descend into the child under the point; later children lie on top.
        for (bool deeper = true; deeper;) {
            deeper = false;
            const WindowRec* cur = FindQuiet(found);
            for (auto c = cur->children.rbegin(); c != cur->children.rend(); ++c) {
                const WindowRec* k = FindQuiet(*c);
                if (k && (k->style & WS_VISIBLE) && ScreenRectOf(*k).contains(screen)) {
                    found = *c;
                    deeper = true;
                    break;
                }
            }
        }
        return found;
    }
    return 0;
}

// --- Visibility, enabling, text ----------------------------------------------

bool WindowShow(Hwnd h, int command) {
    // The return value is the visibility before the call. Any command other than SW_HIDE shows the
    // window. SW_SHOWMAXIMIZED on a top-level window fills the work area, which can send WM_MOVE
    // and WM_SIZE before WM_SHOWWINDOW.
    WindowRec* w = Find(h);
    if (!w) return false;
    const bool was = w->style & WS_VISIBLE;
    if (command == SW_HIDE) {
        w->style &= ~WS_VISIBLE;
    } else {
        w->style |= WS_VISIBLE;
        if (command == SW_SHOWMAXIMIZED && !IsChild(*w)) {
            w->style |= WS_MAXIMIZE;
            const Rect work = WorkArea();
            (void)WindowSetPos(h, work.left, work.top, work.width(), work.height());
        }
    }
    const bool now = command != SW_HIDE;
    InvalidateDisplay();
    if (was != now) (void)SendMsg(h, WM_SHOWWINDOW, now ? 1 : 0, 0);
    return was;
}

// The window and every ancestor up to its top-level window must carry WS_VISIBLE; owners are not
// checked.
bool WindowIsVisible(Hwnd h) {
    for (Hwnd cur = h; cur;) {
        const WindowRec* w = FindQuiet(cur);
        if (!w || !(w->style & WS_VISIBLE)) return false;
        if (!IsChild(*w)) return true;
        cur = w->parent;
    }
    return false;
}

// The return value is the old disabled state. was_disabled equal to enable means the state
// changed, as with true and true when re-enabling. Only then does a focus inside the subtree get
// dropped and WM_ENABLE go out.
bool WindowEnable(Hwnd h, bool enable) {
    WindowRec* w = Find(h);
    if (!w) return false;
    const bool was_disabled = w->style & WS_DISABLED;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    InvalidateDisplay();
    if (was_disabled == enable) {
        if (!enable && St().focus && InTree(h, St().focus)) (void)FocusSet(0);
        (void)SendMsg(h, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return was_disabled;
}

bool WindowIsEnabled(Hwnd h) {
    for (Hwnd cur = h; cur;) {
        const WindowRec* w = FindQuiet(cur);
        if (!w || (w->style & WS_DISABLED)) return false;
        if (!IsChild(*w)) return true;
        cur = w->parent;
    }
    return false;
}

// The copy gives the procedure a null-terminated string, and going through WM_SETTEXT lets a
// subclassed procedure see the change.
bool WindowSetText(Hwnd h, std::string_view text) {
    if (!Find(h)) return false;
    const std::string copy(text);
    return SendMsg(h, WM_SETTEXT, 0, reinterpret_cast<LParam>(copy.c_str())) != 0;
}

// The buffer has room for the terminator. The reply is clamped to 0..n, so a procedure that
// reports more cannot grow the result past the length it gave.
std::string WindowText(Hwnd h) {
    if (!Find(h)) return {};
    const LResult n = SendMsg(h, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return {};
    std::string buf(static_cast<std::size_t>(n) + 1, '\0');
    const LResult got = SendMsg(h, WM_GETTEXT, buf.size(), reinterpret_cast<LParam>(buf.data()));
    buf.resize(static_cast<std::size_t>(std::clamp<LResult>(got, 0, n)));
    return buf;
}

// --- Procedures --------------------------------------------------------------

WindowProc WindowSetProc(Hwnd h, WindowProc proc) {
    // A null procedure is refused. The previous one is returned so a subclass can chain to it
    // through CallProc.
    WindowRec* w = Find(h);
    if (!w || !proc) return nullptr;
    return std::exchange(w->proc, proc);
}

WindowProc WindowProcOf(Hwnd h) {
    const WindowRec* w = Find(h);
    return w ? w->proc : nullptr;
}

LResult CallProc(WindowProc proc, Hwnd h, unsigned msg, WParam w, LParam l) {
    if (!proc || !FindQuiet(h)) return 0;
    return proc(h, msg, w, l);
}

// For WM_GETTEXT, wp is the buffer size, including the terminator. With wp = 4 and text "Hello",
// "Hel" is copied and 3 is returned.
LResult DefaultProc(Hwnd h, unsigned msg, WParam wp, LParam lp) {
    WindowRec* w = Find(h);
    if (!w) return 0;
    switch (msg) {
        case WM_CLOSE:
            WindowDestroy(h);
            return 0;
        case WM_SETTEXT:
            w->text = lp ? reinterpret_cast<const char*>(lp) : "";
            InvalidateDisplay();
            return 1;
        case WM_GETTEXTLENGTH:
            return static_cast<LResult>(w->text.size());
        case WM_GETTEXT: {
            if (wp == 0 || lp == 0) return 0;
            const std::size_t n = std::min<std::size_t>(wp - 1, w->text.size());
            auto* out = reinterpret_cast<char*>(lp);
            std::memcpy(out, w->text.data(), n);
            out[n] = '\0';
            return static_cast<LResult>(n);
        }
        case WM_SETFONT:
            w->font = static_cast<std::intptr_t>(wp);
            if (lp) InvalidateDisplay();
            return 0;
        case WM_GETFONT:
            return w->font;
        case WM_SYSKEYDOWN: {
            // Alt with a character opens the menu bar of the window's
            // top-level window, wherever the focus is.
            const Hwnd top = WindowTopLevel(h);
            // ASCII capitals are lowered before the menu sees them: Alt with 'F' sends 'f'. Values
            // of 256 and above open nothing.
            const auto ch = static_cast<unsigned>(wp >= 'A' && wp <= 'Z' ? wp + 32 : wp);
            if (top && wp < 256) return SendMsg(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LParam>(ch));
            return 0;
        }
        case WM_SYSCOMMAND: {
            // The low four bits are masked off. Only top-level windows pass menu commands to the
            // menu_command hook, and only when it is set.
            const auto cmd = static_cast<unsigned>(wp & 0xFFF0);
            if (!IsChild(*w) && (cmd == SC_KEYMENU || cmd == SC_MOUSEMENU) && St().menu_command)
                St().menu_command(h, cmd, lp);
            return 0;
        }
        default:
            return 0;
    }
}

// --- Focus -------------------------------------------------------------------

Hwnd FocusSet(Hwnd h) {
    // A zero handle clears focus. A stale, closing or disabled target (itself or an ancestor)
    // gives 0, the same result as having no previous focus.
    WinState& st = St();
    if (h) {
        const WindowRec* w = Find(h);
        if (!w || w->destroying) return 0;
        if (!WindowIsEnabled(h)) {
            st.last_error = ERROR_INVALID_PARAMETER;
            return 0;
        }
    }
    const Hwnd old = st.focus;
    // The top-level window is raised even when focus does not change.
    if (h) WindowBringToTop(WindowTopLevel(h));
    if (old == h) return old;
    // Focus is stored before WM_KILLFOCUS goes out, so that handler already sees the new focus.
    st.focus = h;
    InvalidateDisplay();
    if (old && FindQuiet(old)) (void)SendMsg(old, WM_KILLFOCUS, h, 0);
    // The kill-focus handler may have moved the focus elsewhere.
    if (st.focus != h || !h) return old;
    (void)SendMsg(h, WM_SETFOCUS, FindQuiet(old) ? old : 0, 0);
    return old;
}

Hwnd FocusGet() {
    const Hwnd f = St().focus;
    return FindQuiet(f) ? f : 0;
}

// The active window is the top-level window of the focus, or else the topmost visible top-level
// window.
Hwnd ActiveWindow() {
    const Hwnd f = FocusGet();
    if (f) return WindowTopLevel(f);
    const auto& z = St().z_order;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        const WindowRec* w = FindQuiet(*it);
        if (w && (w->style & WS_VISIBLE)) return *it;
    }
    return 0;
}

// A window that is not topmost is placed only below topmost ones, so it is re-inserted and redrawn
// on every call while any topmost window exists.
bool WindowBringToTop(Hwnd h) {
    const WindowRec* w = Find(h);
    if (!w || IsChild(*w)) return false;
    const auto& z = St().z_order;
    if (!z.empty() && z.back() == h) return true;
    ZInsert(h);
    InvalidateDisplay();
    return true;
}

// --- Scroll bars -------------------------------------------------------------

int ScrollInfoSet(Hwnd h, int bar, const ScrollInfo& info) {
    // A bad bar gives 0, the same as a position of 0.
    WindowRec* w = Find(h);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    ScrollInfo& s = w->scroll[bar];
    if (info.mask & SIF_RANGE) {
        s.min = info.min;
        s.max = std::max(info.min, info.max);
    }
    if (info.mask & SIF_PAGE) s.page = info.page;
    if (info.mask & SIF_POS) s.pos = info.pos;
    // The page is capped at 2^30 to fit an int. The position is clamped to min through max minus
    // page plus one, even when the mask leaves out SIF_POS. With min 0, max 99 and page 10, the
    // top is 90, so pos 95 becomes 90.
    const int page = static_cast<int>(std::min<unsigned>(s.page, 1u << 30));
    const int top = std::max(s.min, s.max - std::max(0, page - 1));
    s.pos = std::clamp(s.pos, s.min, top);
    InvalidateDisplay();
    return s.pos;
}

bool ScrollInfoGet(Hwnd h, int bar, ScrollInfo& info) {
    const WindowRec* w = Find(h);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return false;
    // The whole record is copied whatever the mask asks for; the caller's mask is then put back.
    const unsigned mask = info.mask;
    info = w->scroll[bar];
    info.mask = mask;
    // The track position is where a held thumb is; else the position.
    info.track_pos = ShownPosition(h, bar, info);
    return true;
}

bool ScrollBarShow(Hwnd h, int bar, bool show) {
    WindowRec* w = Find(h);
    if (!w) return false;
    // Only the style bit changes. The client area loses or gains a cell, but no WM_SIZE is sent.
    const std::uint32_t bit = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : 0;
    if (!bit) return false;
    if (show)
        w->style |= bit;
    else
        w->style &= ~bit;
    InvalidateDisplay();
    return true;
}

// Only direct children move, with no messages sent; grandchildren follow because their rects are
// relative to their parent.
void ScrollChildren(Hwnd h, int dx, int dy) {
    const WindowRec* w = Find(h);
    if (!w) return;
    for (const Hwnd c : w->children) {
        if (WindowRec* k = FindQuiet(c)) {
            k->rect.left += dx;
            k->rect.right += dx;
            k->rect.top += dy;
            k->rect.bottom += dy;
        }
    }
    InvalidateDisplay();
}

TextMetrics DisplayTextMetrics() {
    // Cells of 8 by 16 give 7 and 13.
    const CellSize cell = St().cell;
    return TextMetrics{cell.width - 1, cell.height - 3};
}

// --- Whole system ------------------------------------------------------------

void WinReset() {
    // Top-level windows are destroyed from the top, taking their children with them. A handle that
    // fails to destroy is popped so the loop advances, and the guard caps the passes. Registered
    // classes remain.
    WinState& st = St();
    for (int guard = 0; guard < 100000 && !st.z_order.empty(); ++guard) {
        const Hwnd top = st.z_order.back();
        if (!WindowDestroy(top)) st.z_order.pop_back();
    }
    st.queue.clear();
    st.has_held_input = false;
    st.drag = ThumbDrag{};
    st.timers.clear();
    st.focus = 0;
    std::fill(std::begin(st.key_down), std::end(st.key_down), false);
    st.send_depth = 0;
    st.modal_depth = 0;
    st.last_error = 0;
    st.dirty = true;
}

}  // namespace mq::platform
