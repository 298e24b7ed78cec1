// The built-in controls: static text and image, single-line edit and
// multi-line read-only viewer, push
// button and check box, drop-down combo box, list box, list view in report
// view and progress bar. Each has a procedure (its messages and the
// notifications to its parent) and a painter for the cell surface.
//
// A control may be destroyed by its parent while it notifies it, so every
// step after a notification looks the window up again.
#include "platform/win/controls.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text.h"
#include "platform/win/internal/state.h"

namespace mq::platform::internal {

namespace {

// Upper bound on items that InsertItem and LVM_INSERTITEMA accept; at this count they refuse with
// LB_ERR or -1 and leave the list unchanged.
constexpr int kMaxItems = 32767;
// Caps both the list view's column count and the sub-item index that LvSetText accepts.
constexpr int kMaxColumns = 64;

WindowRec* Rec(Hwnd h) { return FindQuiet(h); }

// WM_COMMAND to the parent: (id, code), lParam = the control.
void Command(Hwnd h, unsigned code) {
    const WindowRec* w = Rec(h);
    if (!w || !w->parent) return;
    const Hwnd parent = w->parent;
    (void)SendMsg(parent, WM_COMMAND, MakeWParam(static_cast<unsigned>(w->id), code), static_cast<LParam>(h));
}

// Fills the sender fields of a caller's notification header, sends it to the parent as WM_NOTIFY
// and returns the parent's answer. It returns 0 when the control or its parent is missing.
LResult Notify(Hwnd h, NmHdr& hdr) {
    const WindowRec* w = Rec(h);
    if (!w || !w->parent) return 0;
    hdr.from = h;
    hdr.id = static_cast<std::uintptr_t>(w->id);
    const Hwnd parent = w->parent;
    return SendMsg(parent, WM_NOTIFY, hdr.id, reinterpret_cast<LParam>(&hdr));
}

// Whole cell rows that fit in the client area, minus `reserved` rows (the list view passes 1 for
// its header). The result is never below 1. Example: 100 pixels high with 16-pixel cells and 1
// reserved gives 6 - 1 = 5.
int VisibleRows(Hwnd h, int reserved = 0) {
    const int ch = St().cell.height;
    return std::max(1, ClientRect(h).height() / ch - reserved);
}

// Moves the first shown row just enough to bring `index` into a window of `rows` rows. Example:
// top 0, rows 5, index 7 gives top 3, so rows 3 to 7 show. A negative index (no selection) leaves
// top as it is.
void KeepVisible(ControlData& c, int index, int rows) {
    if (index < 0) return;
    if (index < c.top) c.top = index;
    if (index >= c.top + rows) c.top = index - rows + 1;
    c.top = std::max(0, c.top);
}

// A line of text aligned in a width: 0 left, 1 centre, 2 right.
void AlignedText(CellSurface& s, const CellRect& r, std::string_view text, int align, CellRole role,
                 const CellRect& clip) {
    const int n = static_cast<int>(text.size());
    int col = r.col;
    // Text as wide as the rectangle or wider is not shifted. It starts at the left edge and is cut
    // to the width. Example: width 10, text of 4, centred: col moves by 3.
    if (n < r.cols) {
        if (align == 1) col += (r.cols - n) / 2;
        if (align == 2) col += r.cols - n;
    }
    s.Text(col, r.row, text.substr(0, static_cast<std::size_t>(std::max(0, r.cols))), role,
           Intersect(clip, r));
}

// Folds only ASCII A to Z; other bytes are kept as they are. CB_FINDSTRINGEXACT uses it for its
// case-blind comparison.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// Copies an item's text into a caller's buffer (no size given: the caller
// asked for the length first, as the list messages expect).
LResult CopyOut(const std::string& text, LParam buffer) {
    // A null buffer returns -1 before anything is written. Otherwise the result is the length
    // copied, not counting the terminator.
    if (!buffer) return -1;
    auto* out = reinterpret_cast<char*>(buffer);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return static_cast<LResult>(text.size());
}

// --- Static ------------------------------------------------------------------

LResult StaticProc(Hwnd h, unsigned msg, WParam wp, LParam lp) {
    WindowRec* w = Rec(h);
    if (!w) return 0;
    switch (msg) {
        // The new image handle is stored and the old one returned, so the caller gets back
        // whatever it set before (0 the first time).
        case STM_SETIMAGE: {
            const std::intptr_t old = w->ctl.image;
            w->ctl.image = lp;
            InvalidateDisplay();
            return old;
        }
        case STM_GETIMAGE: return w->ctl.image;
        default: return DefaultProc(h, msg, wp, lp);
    }
}

// The whole cell area is blanked first, so stale cells never show through a shorter text.
void PaintStatic(Hwnd, WindowRec& w, CellSurface& s, const CellRect& r, const CellRect& clip) {
    const CellRole role = (w.style & WS_DISABLED) ? CellRole::Disabled : CellRole::Text;
    s.Fill(r, U' ', CellRole::Window, clip);
    if ((w.style & SS_TYPEMASK) == SS_BITMAP) {
        if (r.cols >= 2 && r.rows >= 2) s.Frame(r, CellRole::Frame, clip);
        // A bitmap cannot be drawn in cells: its text stands for it.
        if (w.ctl.image)
            AlignedText(s, CellRect{r.col, r.row + r.rows / 2, r.cols, 1}, w.text.empty() ? "[image]" : w.text, 1,
                        role, clip);
        return;
    }
    // Only the centre and right types align; every other static type is drawn left-aligned.
    const int align = (w.style & SS_TYPEMASK) == SS_CENTER ? 1 : (w.style & SS_TYPEMASK) == SS_RIGHT ? 2 : 0;
    AlignedText(s, CellRect{r.col, r.row, r.cols, 1}, w.text, align, role, clip);
}

// --- Edit --------------------------------------------------------------------

void EditChanged(Hwnd h) {
    InvalidateDisplay();
    Command(h, EN_CHANGE);
}

// Replaces the selection by `text`, keeping the limit; true when it changed.
bool EditReplace(Hwnd h, std::string_view text, bool notify) {
    WindowRec* w = Rec(h);
    if (!w) return false;
    ControlData& c = w->ctl;
    const int len = static_cast<int>(w->text.size());
    // The selection may be stored backwards (start after end) and past the text. It is ordered and
    // clamped to [0, len] first.
    const int a = std::clamp(std::min(c.sel_start, c.sel_end), 0, len);
    const int b = std::clamp(std::max(c.sel_start, c.sel_end), 0, len);
    // Room left under the limit once the selection is removed. Example: limit 10, text 8 with 2
    // selected leaves 6, so room is 4. Inserting "abcdef" then inserts "abcd" and sends
    // EN_MAXTEXT.
    const int room = std::max(0, c.limit - (len - (b - a)));
    std::string insert(text.substr(0, static_cast<std::size_t>(std::min<int>(room, static_cast<int>(text.size())))));
    // Upper-casing happens after the cut, so it never changes how much fits.
    if (w->style & ES_UPPERCASE)
        for (char& ch : insert)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    const bool cut = insert.size() < text.size();
    // Nothing selected and nothing to insert leaves the text alone. EN_MAXTEXT is still sent when
    // the limit blocked the whole insertion.
    if (a == b && insert.empty()) {
        if (cut) Command(h, EN_MAXTEXT);
        return false;
    }
    w->text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), insert);
    // The caret ends up collapsed just after the inserted text.
    c.sel_start = c.sel_end = a + static_cast<int>(insert.size());
    if (cut) Command(h, EN_MAXTEXT);
    if (notify) EditChanged(h);
    return true;
}

// --- Multi-line edit (a read-only viewer of long texts) ---------------------

// The lines of the text: starts after each line feed (a carriage return
// before it is not part of the line), and the longest line's length.
void IndexLines(WindowRec& w) {
    ControlData& c = w.ctl;
    // There is always at least one line, starting at 0, even for empty text.
    c.line_starts.assign(1, 0);
    c.longest = 0;
    const std::string& t = w.text;
    std::size_t start = 0;
    // The loop runs one step past the end so that the last line, which has no line feed, is
    // measured too.
    for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size() && t[i] != '\n') continue;
        std::size_t end = i;
        // A carriage return before the line feed is not counted in the line's length.
        if (end > start && t[end - 1] == '\r') --end;
        // Lengths are capped at 2^30 so that a huge line cannot overflow the int.
        c.longest = std::max(c.longest, static_cast<int>(std::min<std::size_t>(end - start, 1u << 30)));
        if (i < t.size()) {
            start = i + 1;
            // A line feed that ends the text starts no new line. Example: "ab\ncd" gives starts
            // {0, 3}, but "ab\n" gives only {0}.
            if (start < t.size()) c.line_starts.push_back(start);
        }
    }
}

std::string_view LineOf(const WindowRec& w, int index) {
    const ControlData& c = w.ctl;
    if (index < 0 || static_cast<std::size_t>(index) >= c.line_starts.size()) return {};
    const std::size_t start = c.line_starts[static_cast<std::size_t>(index)];
    // A line ends one byte before the next line's start, where its line feed sits; the last line
    // ends at the text's end.
    std::size_t end = static_cast<std::size_t>(index) + 1 < c.line_starts.size()
                          ? c.line_starts[static_cast<std::size_t>(index) + 1] - 1
                          : w.text.size();
    if (end > start && end <= w.text.size() && w.text[end - 1] == '\r') --end;
    if (end > start && end == w.text.size() && w.text[end - 1] == '\n') --end;
    return std::string_view(w.text).substr(start, end - start);
}

// The visible part in cells: rows and columns of the client area.
void VisibleCells(Hwnd h, int& rows, int& cols) {
    const Rect r = ClientRect(h);
    // The cell size is guarded against 0, and each count is at least 1.
    rows = std::max(1, r.height() / std::max(1, St().cell.height));
    cols = std::max(1, r.width() / std::max(1, St().cell.width));
}

// Keeps the first line and column inside the text and the scroll bars in step.
void MultiLineScrolled(Hwnd h) {
    WindowRec* w = Rec(h);
    if (!w) return;
    ControlData& c = w->ctl;
    int rows = 1, cols = 1;
    VisibleCells(h, rows, cols);
    const int count = static_cast<int>(c.line_starts.size());
    // The first line is clamped so that the last page fills the view. Example: 20 lines and 8 rows
    // give a top of at most 12. The first column is clamped the same way against the longest line.
    c.top = std::clamp(c.top, 0, std::max(0, count - rows));
    c.scroll = std::clamp(c.scroll, 0, std::max(0, c.longest - cols));
    if (w->style & WS_VSCROLL) {
        ScrollInfo v;
        v.mask = SIF_ALL;
        // The bar's range counts lines (or columns of the longest line), and its page is the
        // visible count. The bar therefore stops where the clamp above stops.
        v.max = std::max(0, count - 1);
        v.page = static_cast<unsigned>(rows);
        v.pos = c.top;
        (void)ScrollInfoSet(h, SB_VERT, v);
    }
    if (w->style & WS_HSCROLL) {
        ScrollInfo hz;
        hz.mask = SIF_ALL;
        hz.max = std::max(0, c.longest - 1);
        hz.page = static_cast<unsigned>(cols);
        hz.pos = c.scroll;
        (void)ScrollInfoSet(h, SB_HORZ, hz);
    }
    InvalidateDisplay();
}

// A scroll code on one of the bars: lines, pages, ends, the thumb.
void MultiLineScroll(Hwnd h, int bar, unsigned code, int thumb) {
    WindowRec* w = Rec(h);
    if (!w) return;
    ControlData& c = w->ctl;
    int rows = 1, cols = 1;
    VisibleCells(h, rows, cols);
    // One function serves both bars. `pos` is a reference to either the first line or the first
    // column, so every case below changes the right field.
    int& pos = bar == SB_VERT ? c.top : c.scroll;
    const int page = bar == SB_VERT ? rows : cols;
    switch (code) {
        case SB_LINEUP: --pos; break;
        case SB_LINEDOWN: ++pos; break;
        // A page keeps one line of overlap, and always moves by at least 1.
        case SB_PAGEUP: pos -= std::max(1, page - 1); break;
        case SB_PAGEDOWN: pos += std::max(1, page - 1); break;
        case SB_TOP: pos = 0; break;
        // Jumps far past the end; MultiLineScrolled then clamps it to the last page.
        case SB_BOTTOM: pos = 1 << 30; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: pos = thumb; break;
        // Unknown codes return before any clamping or repaint.
        default: return;
    }
    MultiLineScrolled(h);
}

LResult MultiLineProc(Hwnd h, unsigned msg, WParam wp, LParam lp) {
    WindowRec* w = Rec(h);
    if (!w) return 0;
    switch (msg) {
        case WM_CREATE: {
            // The default handling runs first so that the text is stored. The record is then
            // looked up again before the lines are indexed.
            const LResult r = DefaultProc(h, msg, wp, lp);
            if (WindowRec* again = Rec(h)) IndexLines(*again);
            MultiLineScrolled(h);
            return r;
        }
        case WM_SETTEXT: {
            (void)DefaultProc(h, msg, wp, lp);
            if (WindowRec* again = Rec(h)) {
                // New text always starts scrolled to its top-left.
                again->ctl.top = again->ctl.scroll = 0;
                IndexLines(*again);
            }
            MultiLineScrolled(h);
            Command(h, EN_CHANGE);
            return 1;
        }
        case WM_SIZE: MultiLineScrolled(h); return 0;
        case WM_VSCROLL:
        case WM_HSCROLL: {
            const int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
            // The high word carries only 16 bits of thumb position. While dragging, the full track
            // position is read from the bar when it is available.
            int thumb = static_cast<int>(HiWord(wp));
            ScrollInfo info;
            info.mask = SIF_ALL;
            if (LoWord(wp) == SB_THUMBTRACK && ScrollInfoGet(h, bar, info)) thumb = info.track_pos;
            MultiLineScroll(h, bar, LoWord(wp), thumb);
            return 0;
        }
        case WM_KEYDOWN: {
            // Home and End move the column; with Ctrl they jump to the first or last line instead.
            const bool ctrl = KeyIsDown(VK_CONTROL);
            switch (wp) {
                case VK_UP: MultiLineScroll(h, SB_VERT, SB_LINEUP, 0); break;
                case VK_DOWN: MultiLineScroll(h, SB_VERT, SB_LINEDOWN, 0); break;
                case VK_PRIOR: MultiLineScroll(h, SB_VERT, SB_PAGEUP, 0); break;
                case VK_NEXT: MultiLineScroll(h, SB_VERT, SB_PAGEDOWN, 0); break;
                case VK_LEFT: MultiLineScroll(h, SB_HORZ, SB_LINELEFT, 0); break;
                case VK_RIGHT: MultiLineScroll(h, SB_HORZ, SB_LINERIGHT, 0); break;
                case VK_HOME: MultiLineScroll(h, ctrl ? SB_VERT : SB_HORZ, SB_TOP, 0); break;
                case VK_END: MultiLineScroll(h, ctrl ? SB_VERT : SB_HORZ, SB_BOTTOM, 0); break;
                default: break;
            }
            return 0;
        }
        case WM_CHAR: return 0;  // a viewer: typing changes nothing
        case WM_LBUTTONDOWN:
        // A click only takes focus; the viewer has no caret or selection.
        case WM_LBUTTONDBLCLK: (void)FocusSet(h); return 0;
        case WM_SETFOCUS: Command(h, EN_SETFOCUS); return 0;
        case WM_KILLFOCUS: Command(h, EN_KILLFOCUS); return 0;
        default: return DefaultProc(h, msg, wp, lp);
    }
}

void PaintMultiLine(Hwnd h, WindowRec& w, CellSurface& s, const CellRect& r, const CellRect& clip) {
    const CellRole role = WindowIsEnabled(h) ? CellRole::Edit : CellRole::Disabled;
    s.Fill(r, U' ', role, clip);
    const ControlData& c = w.ctl;
    for (int row = 0; row < r.rows; ++row) {
        // Rows past the last line get an empty view from LineOf and stay blank.
        const std::string_view line = LineOf(w, c.top + row);
        // A line shorter than the horizontal scroll shows nothing on its row.
        if (static_cast<int>(line.size()) <= c.scroll) continue;
        const std::string_view shown = line.substr(static_cast<std::size_t>(c.scroll),
                                                   static_cast<std::size_t>(std::max(0, r.cols)));
        s.Text(r.col, r.row + row, shown, role, Intersect(clip, CellRect{r.col, r.row + row, r.cols, 1}));
    }
}

LResult EditProc(Hwnd h, unsigned msg, WParam wp, LParam lp) {
    WindowRec* w = Rec(h);
    if (!w) return 0;
    // Every message of a multi-line edit goes to the viewer procedure.
    if (w->style & ES_MULTILINE) return MultiLineProc(h, msg, wp, lp);
    ControlData& c = w->ctl;
    // `len` and `read_only` are read once per message. The branches that change the text call
    // EditReplace, which reads the length again itself.
    const int len = static_cast<int>(w->text.size());
    const bool read_only = w->style & ES_READONLY;
    switch (msg) {
        case WM_SETTEXT: {
            (void)DefaultProc(h, msg, wp, lp);
            if (WindowRec* again = Rec(h)) {
                again->ctl.sel_start = again->ctl.sel_end = 0;
                again->ctl.scroll = 0;
            }
            EditChanged(h);
            return 1;
        }
        case EM_SETSEL: {
            const auto start = static_cast<std::intptr_t>(wp);
            const auto end = static_cast<std::intptr_t>(lp);
            if (start < 0) {
                // A negative start collapses the selection onto its current end, clamped into the
                // text.
                c.sel_start = c.sel_end = std::clamp(c.sel_end, 0, len);
            } else {
                c.sel_start = static_cast<int>(std::min<std::intptr_t>(start, len));
                // An end of -1 selects up to the end of the text; every position is capped at the
                // length.
                c.sel_end = end < 0 ? len : static_cast<int>(std::min<std::intptr_t>(end, len));
            }
            InvalidateDisplay();
            return 0;
        }
        case EM_GETSEL: {
            const auto a = static_cast<unsigned>(std::min(c.sel_start, c.sel_end));
            const auto b = static_cast<unsigned>(std::max(c.sel_start, c.sel_end));
            // Either out pointer may be null; the packed pair is returned in any case.
            if (wp) *reinterpret_cast<unsigned*>(wp) = a;
            if (lp) *reinterpret_cast<unsigned*>(lp) = b;
            return MakeLParam(a, b);
        }
        case EM_LIMITTEXT:
            // A limit of 0 stands for the default of 30000.
            c.limit = wp == 0 ? 30000 : static_cast<int>(std::min<WParam>(wp, 0x7FFFFFFE));
            return 0;
        case EM_GETLIMITTEXT: return c.limit;
        case EM_SETREADONLY:
            w->style = wp ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
            InvalidateDisplay();
            return 1;
        case EM_REPLACESEL:
            (void)EditReplace(h, lp ? reinterpret_cast<const char*>(lp) : "", true);
            return 0;
        case WM_CHAR: {
            if (read_only) return 0;
            const auto ch = static_cast<unsigned char>(wp);
            // Backspace (8) with nothing selected first selects the one character before the
            // caret, then deletes it. At position 0 it does nothing.
            if (ch == 8) {
                if (c.sel_start == c.sel_end) {
                    if (c.sel_end == 0) return 0;
                    c.sel_start = c.sel_end - 1;
                }
                (void)EditReplace(h, "", true);
            } else if (ch >= 32 && ch != 127) {
                const char one = static_cast<char>(ch);
                (void)EditReplace(h, std::string_view(&one, 1), true);
            }
            return 0;
        }
        case WM_KEYDOWN: {
            const bool shift = KeyIsDown(VK_SHIFT);
            // The caret is the selection's moving end. Without Shift the selection collapses onto
            // it; with Shift the anchor stays.
            int caret = c.sel_end;
            switch (wp) {
                case VK_LEFT: caret = std::max(0, caret - 1); break;
                case VK_RIGHT: caret = std::min(len, caret + 1); break;
                case VK_HOME: caret = 0; break;
                case VK_END: caret = len; break;
                case VK_DELETE:
                    if (read_only) return 0;
                    // Delete with nothing selected widens the selection to the one character after
                    // the caret, and does nothing at the end of the text.
                    if (c.sel_start == c.sel_end) {
                        if (c.sel_end >= len) return 0;
                        c.sel_end = c.sel_start + 1;
                    }
                    (void)EditReplace(h, "", true);
                    return 0;
                default: return 0;
            }
            c.sel_end = caret;
            if (!shift) c.sel_start = caret;
            InvalidateDisplay();
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            (void)FocusSet(h);
            // FocusSet can run focus handlers that destroy the control, so the record is looked up
            // again.
            WindowRec* again = Rec(h);
            if (!again) return 0;
            // The click's x in pixels becomes a cell column, then a text position offset by the
            // horizontal scroll and clamped into the text.
            const int col = static_cast<int>(LoWord(static_cast<WParam>(lp))) / St().cell.width;
            const int at = std::clamp(again->ctl.scroll + col, 0, static_cast<int>(again->text.size()));
            again->ctl.sel_start = again->ctl.sel_end = at;
            InvalidateDisplay();
            return 0;
        }
        case WM_SETFOCUS: Command(h, EN_SETFOCUS); return 0;
        case WM_KILLFOCUS: Command(h, EN_KILLFOCUS); return 0;
        default: return DefaultProc(h, msg, wp, lp);
    }
}

void PaintEdit(Hwnd h, WindowRec& w, CellSurface& s, const CellRect& r, const CellRect& clip) {
    if (w.style & ES_MULTILINE) {
        PaintMultiLine(h, w, s, r, clip);
        return;
    }
    const bool focused = FocusGet() == h;
    const bool disabled = !WindowIsEnabled(h);
    const CellRole base = disabled ? CellRole::Disabled : focused ? CellRole::EditFocus : CellRole::Edit;
    s.Fill(r, U' ', base, clip);
    if (r.cols <= 0 || r.rows <= 0) return;
    ControlData& c = w.ctl;
    const int len = static_cast<int>(w.text.size());
    // A password field draws one '*' for each byte, so positions and scrolling match the real
    // text.
    const std::string shown = (w.style & ES_PASSWORD) ? std::string(w.text.size(), '*') : w.text;
    const int caret = std::clamp(c.sel_end, 0, len);
    // Keep the caret in view; text that fits is never scrolled (a caret
    // after a full field is drawn on its last character).
    if (caret < c.scroll) c.scroll = caret;
    if (caret >= c.scroll + r.cols) c.scroll = caret - r.cols + 1;
    if (len <= r.cols) c.scroll = 0;
    // This adjusts the scroll stored in the control, so the next paint starts from it. Example: 5
    // cells, text of 8, caret at 8 give a scroll of 4; the last four characters show and the caret
    // sits in the last cell.
    c.scroll = std::clamp(c.scroll, 0, std::max(0, len));
    int col = r.col - c.scroll;
    // Right or centre alignment applies only when the text is shorter than the field. When both
    // styles are set, right wins.
    if ((w.style & ES_RIGHT) && len < r.cols) col = r.col + r.cols - len;
    if ((w.style & ES_CENTER) && !(w.style & ES_RIGHT) && len < r.cols) col = r.col + (r.cols - len) / 2;
    const CellRect line = Intersect(clip, CellRect{r.col, r.row, r.cols, 1});
    s.Text(col, r.row, shown, base, line);
    const int a = std::min(c.sel_start, c.sel_end);
    const int b = std::max(c.sel_start, c.sel_end);
    // The selection is drawn only while focused. It is redrawn byte by byte, each byte taken as
    // code page 1252, over the text already drawn.
    if (focused && a != b)
        for (int i = std::max(a, 0); i < std::min(b, len); ++i)
            s.Put(col + i, r.row, Cp1252ToUnicode(static_cast<unsigned char>(shown[static_cast<std::size_t>(i)])), CellRole::Selection, line);
    if (focused) {
        const int at = std::min(col + caret, r.col + r.cols - 1);
        // The caret is placed only if its cell lies inside the clip, so a partly hidden field does
        // not move the caret elsewhere.
        if (at >= line.col && at < line.col + line.cols && r.row >= line.row && r.row < line.row + line.rows) {
            s.caret_col = at;
            s.caret_row = r.row;
        }
    }
}

// --- Button and check box ----------------------------------------------------

bool IsCheckBox(const WindowRec& w) {
    // Only the two check box types draw as boxes; every other button type draws as a push button.
    const std::uint32_t t = w.style & BS_TYPEMASK;
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX;
}

void ButtonClick(Hwnd h) {
    WindowRec* w = Rec(h);
    if (!w) return;
    // An automatic check box toggles before BN_CLICKED, so the parent reads the new state. A plain
    // check box leaves toggling to the parent.
    if ((w->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) w->ctl.state ^= BST_CHECKED;
    InvalidateDisplay();
    Command(h, BN_CLICKED);
}

LResult ButtonProc(Hwnd h, unsigned msg, WParam wp, LParam lp) {
    WindowRec* w = Rec(h);
    if (!w) return 0;
    ControlData& c = w->ctl;
    switch (msg) {
        case BM_GETCHECK: return c.state & BST_CHECKED;
        case BM_SETCHECK:
            // Only BST_CHECKED sets the mark; any other value clears it.
            c.state = (c.state & ~BST_CHECKED) | (wp == BST_CHECKED ? BST_CHECKED : 0);
            InvalidateDisplay();
            return 0;
        case BM_GETSTATE: return c.state;
        case BM_SETSTATE:
            c.state = wp ? (c.state | BST_PUSHED) : (c.state & ~BST_PUSHED);
            InvalidateDisplay();
            return 0;
        case BM_CLICK: ButtonClick(h); return 0;
        case WM_KEYDOWN:
            if (wp == VK_SPACE) ButtonClick(h);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            (void)FocusSet(h);
            // The pushed state is set only on the record found again after focusing. The release
            // below turns it into a click.
            if (WindowRec* again = Rec(h)) again->ctl.state |= BST_PUSHED;
            InvalidateDisplay();
            return 0;
        case WM_LBUTTONUP:
            // A release clicks only if a press set BST_PUSHED. The flag is cleared before the
            // click, so re-entry cannot click twice.
            if (c.state & BST_PUSHED) {
                c.state &= ~BST_PUSHED;
                ButtonClick(h);
            }
            return 0;
        case WM_SETFOCUS: c.state |= BST_FOCUS; InvalidateDisplay(); return 0;
        case WM_KILLFOCUS: c.state &= ~BST_FOCUS; InvalidateDisplay(); return 0;
        default: return DefaultProc(h, msg, wp, lp);
    }
}

void PaintButton(Hwnd h, WindowRec& w, CellSurface& s, const CellRect& r, const CellRect& clip) {
    const bool focused = FocusGet() == h;
    const bool disabled = !WindowIsEnabled(h);
    if (IsCheckBox(w)) {
        const CellRole role = disabled ? CellRole::Disabled : focused ? CellRole::ButtonFocus : CellRole::Text;
        s.Fill(r, U' ', CellRole::Window, clip);
        // The box reads "[x]" or "[ ]", followed by a space and the caption when there is one.
        const std::string box = std::string((w.ctl.state & BST_CHECKED) ? "[x]" : "[ ]") +
                                (w.text.empty() ? "" : " " + w.text);
        s.Text(r.col, r.row, box, role, clip);
        if (focused) {
            // The caret sits inside the brackets, on the mark.
            s.caret_col = r.col + 1;
            s.caret_row = r.row;
        }
        return;
    }
    const CellRole role = disabled ? CellRole::Disabled
                          : (w.ctl.state & BST_PUSHED) ? CellRole::ButtonPushed
                          : focused ? CellRole::ButtonFocus
                                    : CellRole::Button;
    s.Fill(r, U' ', role, clip);
    // The caption goes on the middle row, rounding up; a two-row button uses its first row.
    const int row = r.row + (r.rows - 1) / 2;
    // Brackets are drawn only when the button is at least 4 cells wide. Narrower buttons show the
    // centred caption alone.
    if (r.cols >= 4) {
        s.Put(r.col, row, U'[', role, clip);
        s.Put(r.col + r.cols - 1, row, U']', role, clip);
        AlignedText(s, CellRect{r.col + 1, row, r.cols - 2, 1}, w.text, 1, role, clip);
    } else {
        AlignedText(s, CellRect{r.col, row, r.cols, 1}, w.text, 1, role, clip);
    }
}

// --- Item lists shared by list box and combo box -----------------------------

LResult InsertItem(ControlData& c, int at, const char* text) {
    if (static_cast<int>(c.items.size()) >= kMaxItems) return LB_ERR;
    const int n = static_cast<int>(c.items.size());
    // Any position outside 0..n, -1 included, appends.
    if (at < 0 || at > n) at = n;
    c.items.insert(c.items.begin() + at, text ? text : "");
    c.item_data.insert(c.item_data.begin() + at, 0);
    // A selection at or after the insertion point moves down one, so it stays on the same item.
    if (c.cur_sel >= at) ++c.cur_sel;
    InvalidateDisplay();
    return at;
}

LResult DeleteItem(ControlData& c, WParam index) {
    const int n = static_cast<int>(c.items.size());
    // The unsigned compare also rejects indexes that were negative when sent. The result is the
    // count of items left.
    if (index >= static_cast<WParam>(n)) return LB_ERR;
    const int i = static_cast<int>(index);
    c.items.erase(c.items.begin() + i);
    c.item_data.erase(c.item_data.begin() + i);
    // Deleting the selected item leaves nothing selected, and a later selection shifts up one. The
    // caret is kept within the shorter list.
    if (c.cur_sel == i) c.cur_sel = -1;
    else if (c.cur_sel > i) --c.cur_sel;
    c.caret = std::clamp(c.caret, 0, std::max(0, n - 2));
    InvalidateDisplay();
    return n - 1;
}

void ResetItems(ControlData& c) {
    c.items.clear();
    c.item_data.clear();
    c.cur_sel = -1;
    c.caret = 0;
    c.top = 0;
    InvalidateDisplay();
}

// Returns -1 for an empty list and -2 for a key it does not handle. Every caller acts only on
// results of 0 or more. With nothing selected (-1), Down goes to 0, Page Down to page - 1 and Up
// to 0. Example: from 3 with page 5, Page Down gives 8 and Page Up gives 0 after clamping.
int MoveIndex(int from, WParam vk, int count, int page) {
    if (count <= 0) return -1;
    int i = from < 0 ? -1 : from;
    switch (vk) {
        case VK_UP: i = i < 0 ? 0 : i - 1; break;
        case VK_DOWN: i = i + 1; break;
        case VK_PRIOR: i = i - page; break;
        case VK_NEXT: i = i < 0 ? page - 1 : i + page; break;
        case VK_HOME: i = 0; break;
        case VK_END: i = count - 1; break;
        default: return -2;
    }
    return std::clamp(i, 0, count - 1);
}

// --- List box ----------------------------------------------------------------

void ListSelect(Hwnd h, int index, bool notify) {
    WindowRec* w = Rec(h);
    if (!w) return;
    ControlData& c = w->ctl;
    // LBN_SELCHANGE is sent only for a real change, only when asked and only with LBS_NOTIFY. The
    // selection and the scroll are updated first, either way.
    const bool changed = c.cur_sel != index;
    c.cur_sel = index;
    // Clearing the selection (-1) leaves the caret where it was.
    if (index >= 0) c.caret = index;
    KeepVisible(c, c.caret, VisibleRows(h));
    InvalidateDisplay();
    if (changed && notify && (w->style & LBS_NOTIFY)) Command(h, LBN_SELCHANGE);
}

LResult ListBoxProc(Hwnd h, unsigned msg, WParam wp, LParam lp) {
    WindowRec* w = Rec(h);
    if (!w) return 0;
    ControlData& c = w->ctl;
    const int n = static_cast<int>(c.items.size());
    switch (msg) {
        case LB_ADDSTRING: return InsertItem(c, -1, reinterpret_cast<const char*>(lp));
        case LB_INSERTSTRING: return InsertItem(c, static_cast<int>(static_cast<std::intptr_t>(wp)), reinterpret_cast<const char*>(lp));
        case LB_DELETESTRING: return DeleteItem(c, wp);
        case LB_RESETCONTENT: ResetItems(c); return 0;
        case LB_GETCOUNT: return n;
        case LB_GETCURSEL: return c.cur_sel;
        case LB_SETCURSEL: {
            const auto i = static_cast<std::intptr_t>(wp);
            // An index past the end fails without change. A negative one clears the selection and
            // still returns LB_ERR.
            if (i >= n) return LB_ERR;
            ListSelect(h, i < 0 ? -1 : static_cast<int>(i), false);
            return i < 0 ? LB_ERR : i;
        }
        case LB_GETTEXT: return wp < static_cast<WParam>(n) ? CopyOut(c.items[wp], lp) : LB_ERR;
        case LB_GETTEXTLEN: return wp < static_cast<WParam>(n) ? static_cast<LResult>(c.items[wp].size()) : LB_ERR;
        case LB_GETTOPINDEX: return c.top;
        case LB_SETTOPINDEX:
            // The top index must name an item, except that 0 is accepted on an empty list.
            if (wp >= static_cast<WParam>(std::max(n, 1))) return LB_ERR;
            c.top = static_cast<int>(wp);
            InvalidateDisplay();
            return 0;
        case LB_GETCARETINDEX: return c.caret;
        case LB_SETCARETINDEX:
            if (wp >= static_cast<WParam>(n)) return LB_ERR;
            c.caret = static_cast<int>(wp);
            KeepVisible(c, c.caret, VisibleRows(h));
            InvalidateDisplay();
            return 0;
        case WM_KEYDOWN: {
            // The parent may answer WM_VKEYTOITEM with -2 (key handled, do nothing), an item index
            // to select (capped to the last item), or -1 for the default key handling below.
            if (w->style & LBS_WANTKEYBOARDINPUT) {
                const Hwnd parent = w->parent;
                const LResult r = SendMsg(parent, WM_VKEYTOITEM,
                                          MakeWParam(static_cast<unsigned>(wp), static_cast<unsigned>(c.caret)),
                                          static_cast<LParam>(h));
                WindowRec* again = Rec(h);
                if (!again || r == -2) return 0;
                if (r >= 0) {
                    ListSelect(h, static_cast<int>(std::min<LResult>(r, static_cast<LResult>(again->ctl.items.size()) - 1)), true);
                    return 0;
                }
            }
            WindowRec* again = Rec(h);
            if (!again) return 0;
            // The key moves from the selection, not the caret. A page is the rows that fit.
            const int to = MoveIndex(again->ctl.cur_sel, wp, static_cast<int>(again->ctl.items.size()), VisibleRows(h));
            if (to >= 0) ListSelect(h, to, true);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            (void)FocusSet(h);
            WindowRec* again = Rec(h);
            if (!again) return 0;
            // The click's y in pixels becomes a row below the first shown item; rows past the last
            // item are ignored.
            const int row = static_cast<int>(HiWord(static_cast<WParam>(lp))) / St().cell.height;
            const int i = again->ctl.top + row;
            if (i < 0 || i >= static_cast<int>(again->ctl.items.size())) return 0;
            ListSelect(h, i, true);
            if (msg == WM_LBUTTONDBLCLK) {
                // ListSelect may have notified the parent, so the window is looked up once more
                // before LBN_DBLCLK.
                const WindowRec* still = Rec(h);
                if (still && (still->style & LBS_NOTIFY)) Command(h, LBN_DBLCLK);
            }
            return 0;
        }
        case WM_SETFOCUS:
            if (w->style & LBS_NOTIFY) Command(h, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (w->style & LBS_NOTIFY) Command(h, LBN_KILLFOCUS);
            return 0;
        default: return DefaultProc(h, msg, wp, lp);
    }
}

void PaintList(Hwnd h, WindowRec& w, CellSurface& s, const CellRect& r, const CellRect& clip) {
    const bool focused = FocusGet() == h;
    const CellRole base = WindowIsEnabled(h) ? CellRole::Edit : CellRole::Disabled;
    s.Fill(r, U' ', base, clip);
    ControlData& c = w.ctl;
    for (int row = 0; row < r.rows; ++row) {
        const int i = c.top + row;
        if (i >= static_cast<int>(c.items.size())) break;
        // Only the selected row is filled across its full width, so the highlight is a whole bar,
        // not only its text.
        const CellRole role = i == c.cur_sel ? CellRole::Selection : base;
        const CellRect line{r.col, r.row + row, r.cols, 1};
        if (i == c.cur_sel) s.Fill(line, U' ', role, clip);
        s.Text(r.col, r.row + row, c.items[static_cast<std::size_t>(i)], role, Intersect(clip, line));
        if (focused && i == c.caret) {
            s.caret_col = r.col;
            s.caret_row = r.row + row;
        }
    }
}

// --- Combo box (drop-down list) ----------------------------------------------

void ComboClose(Hwnd h, bool accept);

// The dropped list: a topmost popup below the combo box that forwards a
// click on an item to its combo box.
LResult ComboListProc(Hwnd h, unsigned msg, WParam wp, LParam lp) {
    // The popup stores its combo box in its user data. A click inside the items sets the combo's
    // drop_sel; a click below the last item keeps the old one. Either way, the list closes and
    // accepts.
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
        const Hwnd combo = static_cast<Hwnd>(WindowUserData(h));
        WindowRec* cw = Rec(combo);
        if (!cw) return 0;
        const int row = static_cast<int>(HiWord(static_cast<WParam>(lp))) / St().cell.height;
        const int i = cw->ctl.top + row;
        if (i >= 0 && i < static_cast<int>(cw->ctl.items.size())) cw->ctl.drop_sel = i;
        ComboClose(combo, true);
        return 0;
    }
    return DefaultProc(h, msg, wp, lp);
}

// Items, scroll and highlighted row all come from the combo box. If the combo is gone, the popup
// is just blanked.
void PaintComboList(Hwnd h, WindowRec&, CellSurface& s, const CellRect& r, const CellRect& clip) {
    const Hwnd combo = static_cast<Hwnd>(WindowUserData(h));
    WindowRec* cw = Rec(combo);
    s.Fill(r, U' ', CellRole::Menu, clip);
    if (!cw) return;
    ControlData& c = cw->ctl;
    for (int row = 0; row < r.rows; ++row) {
        const int i = c.top + row;
        if (i >= static_cast<int>(c.items.size())) break;
        const CellRole role = i == c.drop_sel ? CellRole::MenuSelected : CellRole::Menu;
        const CellRect line{r.col, r.row + row, r.cols, 1};
        s.Fill(line, U' ', role, clip);
        s.Text(r.col, r.row + row, c.items[static_cast<std::size_t>(i)], role, Intersect(clip, line));
    }
}

// The popup is found among the top-level windows by class name and by the combo handle in its user
// data. 0 means no popup is open.
Hwnd DropListOf(Hwnd combo) {
    for (const Hwnd t : TopLevelWindows()) {
        const WindowRec* w = Rec(t);
        const ClassRec* cls = w ? ClassOf(*w) : nullptr;
        if (cls && cls->name == "ComboLBox" && static_cast<Hwnd>(w->user_data) == combo) return t;
    }
    return 0;
}

// Most rows the dropped list shows at once, and the page size for keys while it is open.
constexpr int kDropRows = 8;

void ComboOpen(Hwnd h) {
    WindowRec* w = Rec(h);
    if (!w || w->ctl.dropped) return;
    // The flag is set before CBN_DROPDOWN, so a nested open returns at once. The record is looked
    // up again afterwards, since the parent may have destroyed the combo.
    w->ctl.dropped = true;
    w->ctl.drop_sel = w->ctl.cur_sel;
    Command(h, CBN_DROPDOWN);
    w = Rec(h);
    if (!w) return;
    const CellSize cell = St().cell;
    const Rect r = WindowRect(h);
    // The popup is as many rows as there are items, 1 to 8. It is placed under the combo box, at
    // least as wide as the box and as one cell.
    const int rows = std::clamp(static_cast<int>(w->ctl.items.size()), 1, kDropRows);
    w->ctl.top = 0;
    KeepVisible(w->ctl, w->ctl.drop_sel, rows);
    const Hwnd list = WindowCreate(WS_EX_TOPMOST, "ComboLBox", "", WS_POPUP | WS_VISIBLE, r.left,
                                   r.bottom, std::max(r.width(), cell.width), rows * cell.height,
                                   WindowTopLevel(h), 0);
    // The popup only learns its combo after creation, so paints and clicks that arrive before this
    // line find no combo.
    WindowSetUserData(list, static_cast<std::intptr_t>(h));
}

void ComboClose(Hwnd h, bool accept) {
    WindowRec* w = Rec(h);
    if (!w || !w->ctl.dropped) return;
    // The flag is cleared before the popup is destroyed, so re-entry during destruction returns at
    // once.
    w->ctl.dropped = false;
    if (const Hwnd list = DropListOf(h)) WindowDestroy(list);
    w = Rec(h);
    if (!w) return;
    const int chosen = w->ctl.drop_sel;
    // Accepting with a highlighted item sends CBN_SELENDOK, then CBN_SELCHANGE if the choice
    // differs. Otherwise CBN_SELENDCANCEL is sent. Every close ends with CBN_CLOSEUP.
    if (accept && chosen >= 0) {
        const bool changed = chosen != w->ctl.cur_sel;
        w->ctl.cur_sel = chosen;
        Command(h, CBN_SELENDOK);
        if (changed) Command(h, CBN_SELCHANGE);
    } else {
        Command(h, CBN_SELENDCANCEL);
    }
    Command(h, CBN_CLOSEUP);
    InvalidateDisplay();
}

LResult ComboProc(Hwnd h, unsigned msg, WParam wp, LParam lp) {
    WindowRec* w = Rec(h);
    if (!w) return 0;
    ControlData& c = w->ctl;
    const int n = static_cast<int>(c.items.size());
    switch (msg) {
        case CB_ADDSTRING: return InsertItem(c, -1, reinterpret_cast<const char*>(lp));
        case CB_INSERTSTRING: return InsertItem(c, static_cast<int>(static_cast<std::intptr_t>(wp)), reinterpret_cast<const char*>(lp));
        case CB_DELETESTRING: return DeleteItem(c, wp);
        case CB_RESETCONTENT: ResetItems(c); return 0;
        case CB_GETCOUNT: return n;
        case CB_GETCURSEL: return c.cur_sel;
        case CB_SETCURSEL: {
            const auto i = static_cast<std::intptr_t>(wp);
            // An index outside the items clears the selection and returns CB_ERR; a valid one
            // returns itself.
            if (i >= n || i < 0) {
                c.cur_sel = -1;
                InvalidateDisplay();
                return CB_ERR;
            }
            c.cur_sel = static_cast<int>(i);
            InvalidateDisplay();
            return i;
        }
        case CB_GETLBTEXT: return wp < static_cast<WParam>(n) ? CopyOut(c.items[wp], lp) : CB_ERR;
        case CB_GETLBTEXTLEN: return wp < static_cast<WParam>(n) ? static_cast<LResult>(c.items[wp].size()) : CB_ERR;
        case CB_FINDSTRINGEXACT: {
            if (!lp || n == 0) return CB_ERR;
            const std::string want = Lower(reinterpret_cast<const char*>(lp));
            const auto start = static_cast<std::intptr_t>(wp);
            // The search starts after `start` and wraps round, so every item is tried once. -1
            // starts at item 0. Example: 5 items and start 3 try 4, 0, 1, 2, 3. The match is ASCII
            // case-blind.
            for (int k = 1; k <= n; ++k) {
                const int i = static_cast<int>((start < 0 ? -1 : std::min<std::intptr_t>(start, n - 1)) + k) % n;
                if (Lower(c.items[static_cast<std::size_t>(i)]) == want) return i;
            }
            return CB_ERR;
        }
        case CB_SHOWDROPDOWN:
            if (wp) ComboOpen(h);
            else ComboClose(h, false);
            return 1;
        case CB_GETDROPPEDSTATE: return c.dropped ? 1 : 0;
        case WM_KEYDOWN: {
            // F4 (VK_F1 + 3) or Alt+Down toggles the list. Closing this way accepts the
            // highlighted item.
            if (wp == VK_F1 + 3 || (wp == VK_DOWN && KeyIsDown(VK_MENU))) {
                if (c.dropped) ComboClose(h, true);
                else ComboOpen(h);
                return 0;
            }
            // While open, keys move only the highlight (drop_sel). Enter accepts it and Escape
            // cancels it.
            if (c.dropped) {
                if (wp == VK_RETURN) ComboClose(h, true);
                else if (wp == VK_ESCAPE) ComboClose(h, false);
                else {
                    const int to = MoveIndex(c.drop_sel, wp, n, kDropRows);
                    if (to >= 0) {
                        c.drop_sel = to;
                        KeepVisible(c, to, std::clamp(n, 1, kDropRows));
                        InvalidateDisplay();
                    }
                }
                return 0;
            }
            // When closed, the keys change the selection directly and send both end-OK and change.
            // Nothing is sent when the key lands on the same item.
            const int to = MoveIndex(c.cur_sel, wp, n, kDropRows);
            if (to >= 0 && to != c.cur_sel) {
                c.cur_sel = to;
                InvalidateDisplay();
                Command(h, CBN_SELENDOK);
                Command(h, CBN_SELCHANGE);
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            (void)FocusSet(h);
            if (WindowRec* again = Rec(h)) {
                if (again->ctl.dropped) ComboClose(h, false);
                else ComboOpen(h);
            }
            return 0;
        case WM_SETFOCUS: Command(h, CBN_SETFOCUS); return 0;
        case WM_KILLFOCUS:
            // Losing focus cancels an open list, sending its close-up notifications before
            // CBN_KILLFOCUS.
            ComboClose(h, false);
            Command(h, CBN_KILLFOCUS);
            return 0;
        case WM_DESTROY:
            // The popup is a separate top-level window, not a child, so it is destroyed here with
            // its combo box.
            if (const Hwnd list = DropListOf(h)) WindowDestroy(list);
            return 0;
        default: return DefaultProc(h, msg, wp, lp);
    }
}

void PaintCombo(Hwnd h, WindowRec& w, CellSurface& s, const CellRect& r, const CellRect& clip) {
    const bool focused = FocusGet() == h;
    const CellRole role = !WindowIsEnabled(h) ? CellRole::Disabled : focused ? CellRole::EditFocus : CellRole::Edit;
    const CellRect line{r.col, r.row, r.cols, 1};
    s.Fill(line, U' ', role, clip);
    const ControlData& c = w.ctl;
    if (c.cur_sel >= 0 && c.cur_sel < static_cast<int>(c.items.size()))
        s.Text(r.col, r.row, c.items[static_cast<std::size_t>(c.cur_sel)], role,
               Intersect(clip, CellRect{r.col, r.row, std::max(0, r.cols - 1), 1}));
    if (r.cols > 1) s.Put(r.col + r.cols - 1, r.row, s.ascii_lines ? U'v' : U'\u25BC', CellRole::Button, clip);
    if (focused) {
        s.caret_col = r.col;
        s.caret_row = r.row;
    }
}

// --- List view (report view) -------------------------------------------------

void LvSelect(Hwnd h, int index, bool notify) {
    WindowRec* w = Rec(h);
    if (!w) return;
    ControlData& c = w->ctl;
    // Single selection: every item's selected and focused bits are cleared, then set on the new
    // one alone. An index past the end changes nothing; -1 clears them all.
    const int n = static_cast<int>(c.items.size());
    if (index >= n) return;
    const int old = c.cur_sel;
    for (auto& st : c.item_state) st &= ~(LVIS_SELECTED | LVIS_FOCUSED);
    c.cur_sel = index;
    if (index >= 0) {
        c.item_state[static_cast<std::size_t>(index)] |= LVIS_SELECTED | LVIS_FOCUSED;
        c.caret = index;
        // One row is reserved for the header when keeping the item in view.
        KeepVisible(c, index, VisibleRows(h, 1));
    }
    InvalidateDisplay();
    // LVN_ITEMCHANGED goes only when asked, to a real item, and only when the selection moved.
    if (notify && old != index && index >= 0) {
        NmItem nm;
        nm.hdr.code = LVN_ITEMCHANGED;
        nm.item = index;
        nm.new_state = LVIS_SELECTED | LVIS_FOCUSED;
        (void)Notify(h, nm.hdr);
    }
}

bool LvSetText(ControlData& c, int item, int sub, const char* text) {
    if (item < 0 || item >= static_cast<int>(c.items.size()) || sub < 0 || sub >= kMaxColumns) return false;
    const std::string t = text ? text : "";
    if (sub == 0) {
        c.items[static_cast<std::size_t>(item)] = t;
    } else {
        auto& row = c.sub_items[static_cast<std::size_t>(item)];
        // Sub-item k is kept at slot k - 1 of the item's row, which grows on demand. Example:
        // setting sub-item 3 on an empty row resizes it to 3, leaving slots 0 and 1 empty.
        if (row.size() < static_cast<std::size_t>(sub)) row.resize(static_cast<std::size_t>(sub));
        row[static_cast<std::size_t>(sub - 1)] = t;
    }
    InvalidateDisplay();
    return true;
}

std::string LvText(const ControlData& c, int item, int sub) {
    if (item < 0 || item >= static_cast<int>(c.items.size()) || sub < 0) return {};
    if (sub == 0) return c.items[static_cast<std::size_t>(item)];
    const auto& row = c.sub_items[static_cast<std::size_t>(item)];
    // A sub-item never set reads as empty text.
    return static_cast<std::size_t>(sub) <= row.size() ? row[static_cast<std::size_t>(sub - 1)] : std::string();
}

LResult LvClickNotify(Hwnd h, int code, int item) {
    NmItem nm;
    nm.hdr.code = code;
    nm.item = item;
    return Notify(h, nm.hdr);
}

LResult ListViewProc(Hwnd h, unsigned msg, WParam wp, LParam lp) {
    WindowRec* w = Rec(h);
    if (!w) return 0;
    ControlData& c = w->ctl;
    const int n = static_cast<int>(c.items.size());
    const int ch = St().cell.height;
    switch (msg) {
        case LVM_INSERTCOLUMNA: {
            const auto* col = reinterpret_cast<const LvColumn*>(lp);
            if (!col || static_cast<int>(c.columns.size()) >= kMaxColumns) return -1;
            // Positions past the end append. Fields the mask leaves out keep ListColumn's
            // defaults.
            const int at = static_cast<int>(std::min<WParam>(wp, c.columns.size()));
            ListColumn lc;
            if (col->mask & LVCF_TEXT) lc.title = col->text ? col->text : "";
            if (col->mask & LVCF_WIDTH) lc.width = std::max(0, col->cx);
            // Only the low two bits of the format are kept as the column's alignment.
            if (col->mask & LVCF_FMT) lc.align = col->fmt & 3;
            c.columns.insert(c.columns.begin() + at, lc);
            InvalidateDisplay();
            return at;
        }
        case LVM_SETCOLUMNWIDTH:
            if (wp >= c.columns.size()) return 0;
            // Widths are pixels in the low word; painting rounds them to cells.
            c.columns[wp].width = std::max<int>(0, static_cast<int>(LoWord(static_cast<WParam>(lp))));
            InvalidateDisplay();
            return 1;
        case LVM_INSERTITEMA: {
            const auto* it = reinterpret_cast<const LvItem*>(lp);
            if (!it || n >= kMaxItems) return -1;
            // The position is clamped into 0..n. All four per-item vectors get an entry at the
            // same index, which keeps them the same length.
            const int at = std::clamp(it->item, 0, n);
            c.items.insert(c.items.begin() + at, (it->mask & LVIF_TEXT) && it->text ? it->text : "");
            c.sub_items.insert(c.sub_items.begin() + at, std::vector<std::string>{});
            c.item_state.insert(c.item_state.begin() + at, 0);
            c.item_data.insert(c.item_data.begin() + at, (it->mask & LVIF_PARAM) ? it->param : 0);
            if (c.cur_sel >= at) ++c.cur_sel;
            // Only the state bits named in the mask are stored. This bypasses LvSelect, so it does
            // not move cur_sel or clear other items.
            if (it->mask & LVIF_STATE) c.item_state[static_cast<std::size_t>(at)] = it->state & it->state_mask;
            InvalidateDisplay();
            return at;
        }
        case LVM_SETITEMA: {
            const auto* it = reinterpret_cast<const LvItem*>(lp);
            if (!it || it->item < 0 || it->item >= n) return 0;
            // A failed text change returns before the param is set, so the item keeps its old
            // data.
            if ((it->mask & LVIF_TEXT) && !LvSetText(c, it->item, it->sub_item, it->text)) return 0;
            if (it->mask & LVIF_PARAM) c.item_data[static_cast<std::size_t>(it->item)] = it->param;
            return 1;
        }
        case LVM_SETITEMTEXTA: {
            const auto* it = reinterpret_cast<const LvItem*>(lp);
            return it && LvSetText(c, static_cast<int>(wp), it->sub_item, it->text) ? 1 : 0;
        }
        case LVM_GETITEMTEXTA: {
            const auto* it = reinterpret_cast<const LvItem*>(lp);
            if (!it || !it->out || it->out_max <= 0) return 0;
            const std::string t = LvText(c, static_cast<int>(wp), it->sub_item);
            // The text is cut to fit out_max - 1 bytes plus the terminator. The result is the byte
            // count copied.
            const std::size_t k = std::min<std::size_t>(t.size(), static_cast<std::size_t>(it->out_max - 1));
            std::memcpy(it->out, t.data(), k);
            it->out[k] = '\0';
            return static_cast<LResult>(k);
        }
        case LVM_GETITEMCOUNT: return n;
        case LVM_DELETEITEM: {
            if (wp >= static_cast<WParam>(n)) return 0;
            const auto i = static_cast<std::ptrdiff_t>(wp);
            c.items.erase(c.items.begin() + i);
            c.sub_items.erase(c.sub_items.begin() + i);
            c.item_state.erase(c.item_state.begin() + i);
            c.item_data.erase(c.item_data.begin() + i);
            // Same shifting rule as DeleteItem: the removed selection clears, and a later one
            // moves up one.
            if (c.cur_sel == static_cast<int>(i)) c.cur_sel = -1;
            else if (c.cur_sel > static_cast<int>(i)) --c.cur_sel;
            InvalidateDisplay();
            return 1;
        }
        case LVM_DELETEALLITEMS:
            c.items.clear();
            c.sub_items.clear();
            c.item_state.clear();
            c.item_data.clear();
            c.cur_sel = -1;
            c.top = 0;
            InvalidateDisplay();
            return 1;
        case LVM_GETNEXTITEM: {
            const auto start = static_cast<std::intptr_t>(wp);
            const unsigned want = static_cast<unsigned>(lp) & (LVNI_SELECTED | LVNI_FOCUSED);
            // -1 searches from item 0; otherwise the search starts after `start`. With no flags,
            // the next item matches whatever its state.
            for (std::intptr_t i = start < 0 ? 0 : start + 1; i < n; ++i) {
                const unsigned st = c.item_state[static_cast<std::size_t>(i)];
                if (((want & LVNI_SELECTED) == 0 || (st & LVIS_SELECTED)) &&
                    ((want & LVNI_FOCUSED) == 0 || (st & LVIS_FOCUSED)))
                    return i;
            }
            return -1;
        }
        case LVM_SETITEMSTATE: {
            const auto* it = reinterpret_cast<const LvItem*>(lp);
            if (!it) return 0;
            const auto i = static_cast<std::intptr_t>(wp);
            if (i >= n) return 0;
            // Selecting one item goes through LvSelect, which deselects all others, keeps the item
            // in view, and sends no notification.
            if ((it->state_mask & LVIS_SELECTED) && (it->state & LVIS_SELECTED) && i >= 0) {
                LvSelect(h, static_cast<int>(i), false);
                return 1;
            }
            // A negative index applies the masked bits to every item, otherwise only to that item.
            // A selected item that loses its bit clears cur_sel.
            for (std::intptr_t k = i < 0 ? 0 : i; k < (i < 0 ? n : i + 1); ++k) {
                unsigned& st = c.item_state[static_cast<std::size_t>(k)];
                st = (st & ~it->state_mask) | (it->state & it->state_mask);
                if (!(st & LVIS_SELECTED) && c.cur_sel == k) c.cur_sel = -1;
            }
            InvalidateDisplay();
            return 1;
        }
        case LVM_ENSUREVISIBLE:
            if (wp >= static_cast<WParam>(n)) return 0;
            KeepVisible(c, static_cast<int>(wp), VisibleRows(h, 1));
            InvalidateDisplay();
            return 1;
        case LVM_SCROLL: {
            const int dy = static_cast<int>(static_cast<std::intptr_t>(lp));
            // Pixels become whole rows, truncating toward zero. Example: dy 40 with 16-pixel cells
            // scrolls 2 rows.
            const int rows = dy / ch;
            c.top = std::clamp(c.top + rows, 0, std::max(0, n - 1));
            InvalidateDisplay();
            return 1;
        }
        case LVM_GETTOPINDEX: return c.top;
        case LVM_GETCOUNTPERPAGE: return VisibleRows(h, 1);
        case LVM_GETITEMRECT: {
            auto* r = reinterpret_cast<Rect*>(lp);
            if (!r || wp >= static_cast<WParam>(std::max(n, 1))) return 0;
            int width = 0;
            for (const ListColumn& col : c.columns) width += col.width;
            // The header takes row 0, so item i sits at row 1 + i - top. The rectangle is as wide
            // as all columns together, in pixels.
            const int top = (1 + static_cast<int>(wp) - c.top) * ch;
            *r = Rect{0, top, width, top + ch};
            return 1;
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const std::uint32_t old = c.lv_ex_style;
            // A mask of 0 means every bit is replaced by lp. The old style is returned.
            const auto mask = static_cast<std::uint32_t>(wp ? wp : 0xFFFFFFFFu);
            c.lv_ex_style = (old & ~mask) | (static_cast<std::uint32_t>(lp) & mask);
            InvalidateDisplay();
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE: return c.lv_ex_style;
        // The colours are stored only; PaintListView does not read them.
        case LVM_SETBKCOLOR: c.colours[0] = static_cast<std::uint32_t>(lp); return 1;
        case LVM_SETTEXTCOLOR: c.colours[1] = static_cast<std::uint32_t>(lp); return 1;
        case LVM_SETTEXTBKCOLOR: c.colours[2] = static_cast<std::uint32_t>(lp); return 1;
        case WM_KEYDOWN: {
            NmKey nk;
            nk.hdr.code = LVN_KEYDOWN;
            nk.vkey = static_cast<unsigned>(wp);
            // The parent gets LVN_KEYDOWN first, for every key, with bit 1 for Shift and bit 2 for
            // Ctrl. The control is looked up again afterwards.
            nk.mods = (KeyIsDown(VK_SHIFT) ? 1u : 0u) | (KeyIsDown(VK_CONTROL) ? 2u : 0u);
            (void)Notify(h, nk.hdr);
            WindowRec* again = Rec(h);
            if (!again) return 0;
            // Enter reports NM_RETURN with the current selection and does not move it.
            if (wp == VK_RETURN) {
                (void)LvClickNotify(h, NM_RETURN, again->ctl.cur_sel);
                return 0;
            }
            const int to = MoveIndex(again->ctl.cur_sel, wp, static_cast<int>(again->ctl.items.size()), VisibleRows(h, 1));
            if (to >= 0) LvSelect(h, to, true);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN: {
            (void)FocusSet(h);
            WindowRec* again = Rec(h);
            if (!again) return 0;
            const int row = static_cast<int>(HiWord(static_cast<WParam>(lp))) / ch;
            // Row 0 is the header; a click there, or below the last item, reports item -1 and
            // selects nothing.
            int i = row >= 1 ? again->ctl.top + row - 1 : -1;
            if (i >= static_cast<int>(again->ctl.items.size())) i = -1;
            if (i >= 0) LvSelect(h, i, true);
            // Every click ends in a notification, after any selection change and its
            // LVN_ITEMCHANGED.
            const int code = msg == WM_LBUTTONDOWN ? NM_CLICK : msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RCLICK;
            (void)LvClickNotify(h, code, i);
            return 0;
        }
        case WM_SETFOCUS: {
            NmHdr hdr;
            hdr.code = NM_SETFOCUS;
            (void)Notify(h, hdr);
            return 0;
        }
        case WM_KILLFOCUS: {
            NmHdr hdr;
            hdr.code = NM_KILLFOCUS;
            (void)Notify(h, hdr);
            return 0;
        }
        default: return DefaultProc(h, msg, wp, lp);
    }
}

void PaintListView(Hwnd h, WindowRec& w, CellSurface& s, const CellRect& r, const CellRect& clip) {
    const ControlData& c = w.ctl;
    const bool focused = FocusGet() == h;
    const CellRole base = WindowIsEnabled(h) ? CellRole::Edit : CellRole::Disabled;
    s.Fill(r, U' ', base, clip);
    if (r.rows <= 0) return;
    const int cw = St().cell.width;
    const bool grid = c.lv_ex_style & LVS_EX_GRIDLINES;
    const char32_t bar = s.LineChar(Line::Vertical);
    // Header row.
    s.Fill(CellRect{r.col, r.row, r.cols, 1}, U' ', CellRole::Header, clip);
    int x = r.col;
    std::vector<CellRect> cols;
    for (const ListColumn& col : c.columns) {
        // Pixel widths are rounded to whole cells, with a minimum of 1. Example: 100 pixels with
        // 8-pixel cells gives (100 + 4) / 8 = 13.
        const int width = std::max(1, (col.width + cw / 2) / cw);
        cols.push_back(CellRect{x, 0, width, 1});
        // A format of 1 draws right-aligned and 2 centred; AlignedText uses 2 for right and 1 for
        // centre. With grid lines, the last cell of each column is kept for the bar.
        AlignedText(s, CellRect{x, r.row, width - (grid ? 1 : 0), 1}, col.title, col.align == 1 ? 2 : col.align == 2 ? 1 : 0,
                    CellRole::Header, clip);
        if (grid) s.Put(x + width - 1, r.row, bar, CellRole::Header, clip);
        x += width;
    }
    for (int row = 1; row < r.rows; ++row) {
        const int i = c.top + row - 1;
        const int y = r.row + row;
        if (i < static_cast<int>(c.items.size())) {
            const bool selected = c.item_state[static_cast<std::size_t>(i)] & LVIS_SELECTED;
            // Selection shows while focused, or at any time with LVS_SHOWSELALWAYS. The bar spans
            // every column, up to the header's end at x.
            const CellRole role = selected && (focused || (w.style & LVS_SHOWSELALWAYS)) ? CellRole::Selection : base;
            if (role == CellRole::Selection) s.Fill(CellRect{r.col, y, std::max(0, x - r.col), 1}, U' ', role, clip);
            for (std::size_t k = 0; k < cols.size(); ++k) {
                const CellRect cell{cols[k].col, y, cols[k].cols - (grid ? 1 : 0), 1};
                const int align = c.columns[k].align;
                AlignedText(s, cell, LvText(c, i, static_cast<int>(k)), align == 1 ? 2 : align == 2 ? 1 : 0, role, clip);
            }
            if (focused && i == c.caret) {
                s.caret_col = r.col;
                s.caret_row = y;
            }
        }
        // Bars are drawn on every row, empty rows below the items too, so the grid reaches the
        // bottom.
        if (grid)
            for (const CellRect& col : cols) s.Put(col.col + col.cols - 1, y, bar, CellRole::Header, clip);
    }
}

// --- Progress bar ------------------------------------------------------------

LResult ProgressProc(Hwnd h, unsigned msg, WParam wp, LParam lp) {
    WindowRec* w = Rec(h);
    if (!w) return 0;
    ControlData& c = w->ctl;
    // Works in long long, so a delta or step that overflows int is clamped into the range.
    const auto clamp_pos = [&c](long long p) {
        return static_cast<int>(std::clamp<long long>(p, c.range_min, c.range_max));
    };
    switch (msg) {
        case PBM_SETRANGE: {
            const LResult old = MakeLParam(static_cast<unsigned>(c.range_min), static_cast<unsigned>(c.range_max));
            // The range comes in as two 16-bit words, and the maximum is raised to at least the
            // minimum. The old range is returned packed the same way.
            c.range_min = static_cast<int>(LoWord(static_cast<WParam>(lp)));
            c.range_max = std::max(c.range_min, static_cast<int>(HiWord(static_cast<WParam>(lp))));
            c.pos = clamp_pos(c.pos);
            InvalidateDisplay();
            return old;
        }
        case PBM_SETPOS: {
            const int old = c.pos;
            // The position is clamped into the range; the old one is returned.
            c.pos = clamp_pos(static_cast<int>(wp));
            InvalidateDisplay();
            return old;
        }
        case PBM_DELTAPOS: {
            const int old = c.pos;
            c.pos = clamp_pos(static_cast<long long>(c.pos) + static_cast<int>(static_cast<std::intptr_t>(wp)));
            InvalidateDisplay();
            return old;
        }
        case PBM_SETSTEP: {
            const int old = c.step;
            c.step = static_cast<int>(static_cast<std::intptr_t>(wp));
            return old;
        }
        case PBM_STEPIT: {
            const int old = c.pos;
            const long long next = static_cast<long long>(c.pos) + c.step;
            // Stepping past the end starts again at the beginning.
            c.pos = next > c.range_max ? c.range_min : clamp_pos(next);
            InvalidateDisplay();
            return old;
        }
        case PBM_GETPOS: return c.pos;
        default: return DefaultProc(h, msg, wp, lp);
    }
}

void PaintProgress(Hwnd, WindowRec& w, CellSurface& s, const CellRect& r, const CellRect& clip) {
    const ControlData& c = w.ctl;
    const char32_t empty = s.ascii_lines ? U'.' : U'\u2591';
    const char32_t full = s.ascii_lines ? U'#' : U'\u2588';
    s.Fill(r, empty, CellRole::Progress, clip);
    const long long span = static_cast<long long>(c.range_max) - c.range_min;
    // The filled share of the width, rounded down. Example: range 0 to 100, position 50 and 20
    // cells give 10 full cells. An empty range (max equals min) fills none.
    const long long filled = span > 0 ? (static_cast<long long>(c.pos) - c.range_min) * r.cols / span : 0;
    s.Fill(CellRect{r.col, r.row, static_cast<int>(filled), r.rows}, full, CellRole::Progress, clip);
}

struct Builtin {
    const char* name;
    WindowProc proc;
    PaintFn paint;
};
// Each class name maps to its procedure and painter. "ComboLBox" is also the name DropListOf looks
// for when finding a combo's popup.
const std::array<Builtin, 8> kBuiltins = {{
    {kStaticClass, StaticProc, PaintStatic},
    {kEditClass, EditProc, PaintEdit},
    {kButtonClass, ButtonProc, PaintButton},
    {kComboBoxClass, ComboProc, PaintCombo},
    {"ComboLBox", ComboListProc, PaintComboList},
    {kListBoxClass, ListBoxProc, PaintList},
    {kListViewClass, ListViewProc, PaintListView},
    {kProgressClass, ProgressProc, PaintProgress},
}};

}  // namespace

void RegisterBuiltinClasses() {
    WinState& st = St();
    // The flag makes repeated calls add nothing, so each class is registered only once.
    if (st.builtins_registered) return;
    st.builtins_registered = true;
    for (const Builtin& b : kBuiltins) st.classes.push_back(ClassRec{b.name, b.proc, 0, b.paint});
}

}  // namespace mq::platform::internal
