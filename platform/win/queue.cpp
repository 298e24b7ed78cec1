// The message queue: posting, sending, peeking, translation, dispatch,
// timers, the idle wait and the routing of backend input to windows.
//
// Key messages are queued for "the focus window" and resolved when they are
// retrieved, as keyboard input follows the focus at the moment it is read:
// a key that moves the focus sends its own release to the new window, so
// modifier tracking never sticks when the old window is gone.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include <limits>

#include "platform/headless/headless.h"
#include "platform/text.h"
#include "platform/win/backend.h"
#include "platform/win/internal/state.h"
#include "platform/win/queue.h"

namespace mq::platform {

using namespace internal;

namespace {

// Queued keyboard messages carry this instead of a window.
constexpr Hwnd kToFocus = 0xFFFFFFFFu;
constexpr unsigned MK_LBUTTON = 0x0001;
constexpr unsigned MK_RBUTTON = 0x0002;
constexpr unsigned MK_SHIFT = 0x0004;
constexpr unsigned MK_CONTROL = 0x0008;

Backend* g_backend = nullptr;

// The window keyboard input goes to now: the focus, else the active window.
Hwnd KeyTarget() {
    const Hwnd f = FocusGet();
    if (f && WindowIsEnabled(f)) return f;
    const Hwnd a = ActiveWindow();
    return a && WindowIsEnabled(a) ? a : 0;
}

void Enqueue(Hwnd h, unsigned msg, WParam w, LParam l) {
    WinState& st = St();
    if (st.queue.size() >= kMaxQueuedMessages) return;
    st.queue.push_back(Msg{h, msg, w, l, CurrentBackend().NowMs()});
}

void NoteKeyState(const Msg& m) {
    if (m.message == WM_KEYDOWN && m.wparam < 256) St().key_down[m.wparam] = true;
    if (m.message == WM_KEYUP && m.wparam < 256) St().key_down[m.wparam] = false;
}

// Takes the front message, resolving focus-addressed keys; keys with no
// window to go to are dropped.
bool TakeQueued(Msg& msg, bool remove) {
    WinState& st = St();
    while (!st.queue.empty()) {
        Msg m = st.queue.front();
        if (m.hwnd == kToFocus) {
            m.hwnd = KeyTarget();
            if (!m.hwnd) {
                NoteKeyState(m);
                st.queue.pop_front();
                continue;
            }
        }
        if (remove) {
            st.queue.pop_front();
            NoteKeyState(m);
        }
        msg = m;
        return true;
    }
    return false;
}

bool PollInput() {
    WinState& st = St();
    if (st.has_held_input) {
        st.has_held_input = false;
        RouteInput(st.held_input);
        return true;
    }
    InputEvent ev;
    bool exhausted = false;
    bool any = false;
    // A burst of keys (a pasted text) is taken at once, within reason. A
    // click or a resize ends the burst: it is routed by what lies under it
    // once the input before it has been handled (a menu opened by a key).
    for (int i = 0; i < 64 && CurrentBackend().Wait(0, ev, exhausted); ++i) {
        if (ev.kind == InputKind::Mouse || ev.kind == InputKind::Resize) {
            if (any) {
                st.held_input = ev;
                st.has_held_input = true;
            } else {
                RouteInput(ev);
                any = true;
            }
            break;
        }
        RouteInput(ev);
        any = true;
    }
    return any;
}

bool TakeTimer(Msg& msg, bool remove) {
    WinState& st = St();
    const std::uint64_t now = CurrentBackend().NowMs();
    Timer* best = nullptr;
    for (Timer& t : st.timers)
        if (t.due <= now && (!best || t.due < best->due)) best = &t;
    if (!best) return false;
    msg = Msg{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LParam>(best->proc), now};
    if (remove) best->due = now + std::max(1u, best->period);
    return true;
}

// The scroll code of a press on cell k of a bar `length` cells long: the
// arrows step a line, the track beside the thumb a page, the thumb nothing
// (it is taken for dragging).
int ScrollCodeAt(const ScrollInfo& info, int k, int length) {
    if (k == 0) return static_cast<int>(SB_LINEUP);
    if (k == length - 1) return static_cast<int>(SB_LINEDOWN);
    const int inner = length - 2;
    if (inner <= 0) return -1;
    const int thumb = ThumbCell(info, info.pos, inner);
    if (k < thumb) return static_cast<int>(SB_PAGEUP);
    if (k > thumb) return static_cast<int>(SB_PAGEDOWN);
    return -1;
}

// A press on a window's scroll bar (right of or below its client area, as
// drawn) becomes WM_VSCROLL / WM_HSCROLL with the part's code followed by
// SB_ENDSCROLL. True when the press was on a bar.
bool ScrollBarClick(Hwnd target, Point c, const Rect& client) {
    const std::uint32_t style = WindowStyle(target);
    const CellSize cell = St().cell;
    const int cw = std::max(1, cell.width);
    const int ch = std::max(1, cell.height);
    unsigned msg = 0;
    int bar = 0;
    int k = 0;
    int length = 0;
    if ((style & WS_VSCROLL) && c.x >= client.width() && c.x < client.width() + cw && c.y >= 0 &&
        c.y < client.height()) {
        msg = WM_VSCROLL;
        bar = SB_VERT;
        k = c.y / ch;
        length = (client.height() + ch / 2) / ch;
    } else if ((style & WS_HSCROLL) && c.y >= client.height() && c.y < client.height() + ch && c.x >= 0 &&
               c.x < client.width()) {
        msg = WM_HSCROLL;
        bar = SB_HORZ;
        k = c.x / cw;
        length = (client.width() + cw / 2) / cw;
    } else {
        return false;
    }
    ScrollInfo info;
    if (!ScrollInfoGet(target, bar, info)) return true;
    const int code = ScrollCodeAt(info, k, length);
    if (code >= 0) {
        Enqueue(target, msg, MakeWParam(static_cast<unsigned>(code), 0), 0);
        Enqueue(target, msg, MakeWParam(SB_ENDSCROLL, 0), 0);
    } else if (k > 0 && k < length - 1) {
        // The thumb: held until button 1 is let go.
        St().drag = ThumbDrag{target, bar, length, info.pos, false};
    }
    return true;
}

unsigned ScrollMessage(int bar) { return bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL; }

// The thumb is let go: SB_THUMBPOSITION with the position it was dragged
// to, then SB_ENDSCROLL. The window sets the position itself, as it does for
// the other codes.
void FinishThumbDrag() {
    ThumbDrag& d = St().drag;
    if (FindQuiet(d.hwnd)) {
        const auto pos = static_cast<unsigned>(d.track) & 0xFFFFu;
        Enqueue(d.hwnd, ScrollMessage(d.bar), MakeWParam(SB_THUMBPOSITION, pos), 0);
        Enqueue(d.hwnd, ScrollMessage(d.bar), MakeWParam(SB_ENDSCROLL, 0), 0);
    }
    d = ThumbDrag{};
    InvalidateDisplay();
}

// The pointer moved (or was let go) with the thumb held: the cell it is at
// along the bar gives the position, and each new position is reported with
// SB_THUMBTRACK (the position in the high word, as ScrollInfoGet's
// track_pos in full).
void DragThumb(const InputEvent& ev) {
    WinState& st = St();
    ThumbDrag& d = st.drag;
    WindowRec* w = FindQuiet(d.hwnd);
    if (!w) {
        d = ThumbDrag{};  // the window died while its thumb was held
        return;
    }
    const int cw = std::max(1, st.cell.width);
    const int ch = std::max(1, st.cell.height);
    const Point c = ScreenToClient(d.hwnd, Point{ev.col * cw + cw / 2, ev.row * ch + ch / 2});
    const int along = d.bar == SB_VERT ? c.y : c.x;
    const int size = d.bar == SB_VERT ? ch : cw;
    const int k = along >= 0 ? along / size : -1;
    const int pos = PositionAtCell(w->scroll[d.bar], k, d.length - 2);
    if (pos != d.track) {
        d.track = pos;
        d.moved = true;
        Enqueue(d.hwnd, ScrollMessage(d.bar), MakeWParam(SB_THUMBTRACK, static_cast<unsigned>(pos) & 0xFFFFu), 0);
        InvalidateDisplay();
    }
    if (ev.action == MouseAction::Release) FinishThumbDrag();
}

}  // namespace

namespace internal {

void DropTimersOf(Hwnd h) {
    std::erase_if(St().timers, [h](const Timer& t) { return t.hwnd == h; });
}

void RouteInput(const InputEvent& ev) {
    WinState& st = St();
    if ((ev.kind == InputKind::Key || ev.kind == InputKind::Mouse) && DisplayTooSmall()) return;
    switch (ev.kind) {
        case InputKind::Key: {
            if ((ev.mods & kModAlt) && !(ev.mods & kModCtrl) && ev.vk) {
                // Alt with a key: system keys, which the default procedure
                // turns into the menu bar's keyboard command.
                const LParam alt = 1 | kKeyAltBit;
                Enqueue(kToFocus, WM_SYSKEYDOWN, ev.vk, alt);
                Enqueue(kToFocus, WM_SYSKEYUP, ev.vk, alt | static_cast<LParam>(0xC0000000u));
                break;
            }
            const bool shift = (ev.mods & kModShift) && ev.vk != VK_SHIFT;
            const bool ctrl = (ev.mods & kModCtrl) && ev.vk != VK_CONTROL;
            const LParam down = 1 | (LParam{ev.ch} << 16);
            const LParam up = down | static_cast<LParam>(0xC0000000u);
            if (shift) Enqueue(kToFocus, WM_KEYDOWN, VK_SHIFT, 1);
            if (ctrl) Enqueue(kToFocus, WM_KEYDOWN, VK_CONTROL, 1);
            Enqueue(kToFocus, WM_KEYDOWN, ev.vk, down);
            Enqueue(kToFocus, WM_KEYUP, ev.vk, up);
            if (ctrl) Enqueue(kToFocus, WM_KEYUP, VK_CONTROL, static_cast<LParam>(0xC0000001u));
            if (shift) Enqueue(kToFocus, WM_KEYUP, VK_SHIFT, static_cast<LParam>(0xC0000001u));
            break;
        }
        case InputKind::Mouse: {
            // Moves and releases only move a held thumb: a press already
            // made the whole click.
            if (ev.action != MouseAction::Press) {
                if (st.drag.hwnd) DragThumb(ev);
                break;
            }
            if (st.drag.hwnd) {
                // The release was lost (the terminal missed it): a moved
                // thumb stays where it was dragged, an unmoved one is let go.
                if (st.drag.moved)
                    FinishThumbDrag();
                else
                    st.drag = ThumbDrag{};
            }
            const CellSize cell = st.cell;
            const Point p{ev.col * cell.width + cell.width / 2, ev.row * cell.height + cell.height / 2};
            const Hwnd target = WindowFromPoint(p);
            if (!target || !WindowIsEnabled(target)) break;
            const Hwnd top = WindowTopLevel(target);
            WindowBringToTop(top);
            const Point c = ScreenToClient(target, p);
            const Rect client = ClientRect(target);
            if (c.x < 0 || c.y < 0 || c.x >= client.width() || c.y >= client.height()) {
                if (ev.button == 1 && ScrollBarClick(target, c, client)) break;
                // Frame, caption or menu bar: the non-client handler decides.
                if (st.nonclient_click) st.nonclient_click(target, p, ev.button);
                break;
            }
            unsigned keys = (ev.mods & kModShift ? MK_SHIFT : 0) | (ev.mods & kModCtrl ? MK_CONTROL : 0);
            const LParam where = MakeLParam(static_cast<unsigned>(c.x), static_cast<unsigned>(c.y));
            if (ev.button == 3) {
                Enqueue(target, WM_RBUTTONDOWN, keys | MK_RBUTTON, where);
                Enqueue(target, WM_RBUTTONUP, keys, where);
            } else {
                Enqueue(target, ev.double_click ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, keys | MK_LBUTTON, where);
                Enqueue(target, WM_LBUTTONUP, keys, where);
            }
            break;
        }
        case InputKind::Resize: {
            const Rect work = WorkArea();
            for (const Hwnd h : st.z_order)
                if (WindowStyle(h) & WS_MAXIMIZE) (void)WindowSetPos(h, work.left, work.top, work.width(), work.height());
            st.presented = CellSurface{};
            InvalidateDisplay();
            break;
        }
        case InputKind::None:
            break;
    }
}

}  // namespace internal

Backend& CurrentBackend() { return g_backend ? *g_backend : static_cast<Backend&>(Headless()); }

void SetBackend(Backend* backend) {
    g_backend = backend;
    St().presented = CellSurface{};
    InvalidateDisplay();
}

bool PostMsg(Hwnd h, unsigned msg, WParam w, LParam l) {
    WinState& st = St();
    if (h && !Find(h)) return false;
    if (st.queue.size() >= kMaxQueuedMessages) {
        st.last_error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    Enqueue(h, msg, w, l);
    return true;
}

void PostQuit(int code) { Enqueue(0, WM_QUIT, static_cast<WParam>(code), 0); }

LResult SendMsg(Hwnd h, unsigned msg, WParam w, LParam l) {
    WinState& st = St();
    const WindowRec* rec = Find(h);
    if (!rec) return 0;
    if (st.send_depth >= kMaxSendDepth) {
        st.last_error = ERROR_STACK_OVERFLOW;
        return 0;
    }
    const WindowProc proc = rec->proc;
    ++st.send_depth;
    const LResult r = proc(h, msg, w, l);
    --st.send_depth;
    st.dirty = true;
    return r;
}

bool PeekMsg(Msg& msg, bool remove) {
    if (TakeQueued(msg, remove)) return true;
    if (PollInput() && TakeQueued(msg, remove)) return true;
    if (TakeTimer(msg, remove)) return true;
    UpdateDisplay();
    return false;
}

bool TranslateMsg(const Msg& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    const auto ch = static_cast<unsigned char>((static_cast<std::uintptr_t>(msg.lparam) >> 16) & 0xFF);
    if (ch == 0) return false;
    // The character comes next, before anything queued after the key.
    St().queue.push_front(Msg{msg.hwnd, WM_CHAR, ch, msg.lparam, msg.time});
    return true;
}

LResult DispatchMsg(const Msg& msg) {
    if (msg.hwnd == 0 || !FindQuiet(msg.hwnd)) return 0;
    if (msg.message == WM_TIMER && msg.lparam) {
        reinterpret_cast<TimerProc>(msg.lparam)(msg.hwnd, static_cast<unsigned>(msg.wparam));
        return 0;
    }
    return SendMsg(msg.hwnd, msg.message, msg.wparam, msg.lparam);
}

bool WaitMsg(int timeout_ms) {
    WinState& st = St();
    if (!st.queue.empty()) return true;
    if (PollInput()) return true;
    int wait = timeout_ms;
    if (!st.timers.empty()) {
        const std::uint64_t now = CurrentBackend().NowMs();
        std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
        for (const Timer& t : st.timers) next = std::min(next, t.due);
        if (next <= now) return true;
        const std::uint64_t until = next - now;
        const int until_ms = static_cast<int>(std::min<std::uint64_t>(until, 1u << 30));
        wait = wait < 0 ? until_ms : std::min(wait, until_ms);
    }
    UpdateDisplay();
    InputEvent ev;
    bool exhausted = false;
    if (CurrentBackend().Wait(wait, ev, exhausted)) {
        RouteInput(ev);
        return true;
    }
    return !(exhausted && st.timers.empty());
}

unsigned TimerSet(Hwnd h, unsigned id, unsigned ms, TimerProc proc) {
    if (!Find(h)) return 0;
    WinState& st = St();
    const std::uint64_t due = CurrentBackend().NowMs() + std::max(1u, ms);
    for (Timer& t : st.timers) {
        if (t.hwnd == h && t.id == id) {
            t.period = ms;
            t.due = due;
            t.proc = proc;
            return id;
        }
    }
    st.timers.push_back(Timer{h, id, ms, due, proc});
    return id ? id : 1;
}

bool TimerKill(Hwnd h, unsigned id) {
    auto& timers = St().timers;
    const auto n = std::erase_if(timers, [&](const Timer& t) { return t.hwnd == h && t.id == id; });
    return n > 0;
}

bool KeyIsDown(unsigned vk) { return vk < 256 && St().key_down[vk]; }

std::size_t QueuedMessageCount() { return St().queue.size(); }

void InvalidateDisplay() { St().dirty = true; }

bool DisplayTooSmall() {
    int cols = 0;
    int rows = 0;
    CurrentBackend().Size(cols, rows);
    return cols < kMinDisplayCols || rows < kMinDisplayRows;
}

void RenderDisplay(CellSurface& surface) {
    int cols = 0;
    int rows = 0;
    CurrentBackend().Size(cols, rows);
    cols = std::clamp(cols, 0, 1000);
    rows = std::clamp(rows, 0, 1000);
    if (surface.cols != cols || surface.rows != rows)
        surface.Resize(cols, rows);
    else
        surface.Clear();
    surface.caret_col = surface.caret_row = -1;
    surface.ascii_lines = CurrentBackend().AsciiLines();
    const CellRect all{0, 0, cols, rows};
    if (cols < kMinDisplayCols || rows < kMinDisplayRows) {
        const std::string note = "Terminal too small (" + std::to_string(cols) + "x" + std::to_string(rows) +
                                 "): it needs at least " + std::to_string(kMinDisplayCols) + "x" +
                                 std::to_string(kMinDisplayRows);
        // Wrapped, so a narrow terminal shows all of it.
        const std::vector<std::string> lines = WrapText(note, cols, rows);
        for (std::size_t i = 0; i < lines.size(); ++i)
            surface.Text(0, static_cast<int>(i), lines[i], CellRole::Text, all);
        return;
    }
    const std::vector<Hwnd> z = St().z_order;
    for (const Hwnd h : z) PaintWindowTree(h, surface, all);
}

void UpdateDisplay() {
    WinState& st = St();
    if (!st.dirty) return;
    st.dirty = false;
    RenderDisplay(st.surface);
    if (st.surface.cells != st.presented.cells || st.surface.cols != st.presented.cols ||
        st.surface.caret_col != st.presented.caret_col || st.surface.caret_row != st.presented.caret_row) {
        CurrentBackend().Present(st.surface);
        st.presented = st.surface;
    }
}

const CellSurface& DisplaySurface() {
    UpdateDisplay();
    return St().surface;
}

bool ModalEnter() {
    WinState& st = St();
    if (st.modal_depth >= kMaxModalDepth) {
        st.last_error = ERROR_STACK_OVERFLOW;
        return false;
    }
    ++st.modal_depth;
    return true;
}

void ModalLeave() {
    WinState& st = St();
    if (st.modal_depth > 0) --st.modal_depth;
}

}  // namespace mq::platform
