// Drawing the window tree onto the cell surface: frames with their
// captions, client backgrounds, scroll bars, and each built-in control
// through its class's painter. Children are clipped to their parent's
// client area; later windows lie on top of earlier ones.
#include <algorithm>

#include "platform/win/internal/state.h"

namespace mq::platform::internal {

namespace {

// Rounds a pixel coordinate to the nearest cell edge, halves going up: with 8-pixel cells, 3 gives
// 0, 4 gives 1 and -5 gives -1.
int NearestCell(int pixels, int cell) {
    // Floor division with the half rounded up, for negative values too.
    const int v = pixels + cell / 2;
    return v >= 0 ? v / cell : -((-v + cell - 1) / cell);
}

// Lays the track over the whole length first, so the arrows and the thumb overwrite it; a one-cell
// bar shows only track, and the arrows need two cells.
void PaintScrollBar(CellSurface& s, const ScrollInfo& info, int pos, bool vertical, int col, int row,
                    int length, const CellRect& clip) {
    if (length <= 0) return;
    const CellRole role = CellRole::ScrollBar;
    const char32_t track = s.ascii_lines ? U'.' : U'\u2591';
    const char32_t thumb = s.ascii_lines ? U'#' : U'\u2588';
    const char32_t first = vertical ? (s.ascii_lines ? U'^' : U'\u25B2') : (s.ascii_lines ? U'<' : U'\u25C4');
    const char32_t last = vertical ? (s.ascii_lines ? U'v' : U'\u25BC') : (s.ascii_lines ? U'>' : U'\u25BA');
    for (int i = 0; i < length; ++i) {
        const int x = vertical ? col : col + i;
        const int y = vertical ? row + i : row;
        s.Put(x, y, track, role, clip);
    }
    if (length >= 2) {
        s.Put(col, row, first, role, clip);
        s.Put(vertical ? col : col + length - 1, vertical ? row + length - 1 : row, last, role, clip);
    }
    const int inner = length - 2;
    if (inner > 0) {
        const int k = ThumbCell(info, pos, inner);
        s.Put(vertical ? col : col + k, vertical ? row + k : row, thumb, role, clip);
    }
}

}  // namespace

// Maps pos linearly from min..max onto the cells 1..inner past the first arrow, in 64-bit
// arithmetic: min 0, max 100, inner 11, pos 50 gives 50*10/100 = 5, so cell 6. An empty range puts
// the thumb on cell 1, and a position outside the range stays on the track.
int ThumbCell(const ScrollInfo& info, int pos, int inner) {
    if (inner <= 0) return 1;
    const long long span = static_cast<long long>(info.max) - info.min;
    const long long at = span > 0 ? (static_cast<long long>(pos) - info.min) * (inner - 1) / span : 0;
    return 1 + static_cast<int>(std::clamp<long long>(at, 0, inner - 1));
}

// Undoes ThumbCell: cell k (clamped to 1..inner) is step k-1, and the same range as above gives
// cell 6 as (5*100+9)/10 = 50. The result is held to min..max-(page-1), so with a page of 10 the
// highest position is 91. With no room to move or an empty range the stored position is kept.
int PositionAtCell(const ScrollInfo& info, int k, int inner) {
    const long long span = static_cast<long long>(info.max) - info.min;
    const long long n = inner - 1;
    if (n <= 0 || span <= 0) return info.pos;
    const long long step = std::clamp(k, 1, inner) - 1;
    // Rounded up, so that the thumb is drawn on the cell it was dragged to
    // whenever the range has at least one position per cell.
    const long long pos = info.min + (step * span + n - 1) / n;
    const int page = static_cast<int>(std::min<unsigned>(info.page, 1u << 30));
    const long long top = std::max<long long>(info.min, static_cast<long long>(info.max) - std::max(0, page - 1));
    return static_cast<int>(std::clamp<long long>(pos, info.min, top));
}

// While this bar's thumb is held, it is drawn at the dragged position, as the window's own
// position changes only when it handles the scroll messages.
int ShownPosition(Hwnd h, int bar, const ScrollInfo& info) {
    const ThumbDrag& d = St().drag;
    return d.hwnd == h && d.bar == bar ? d.track : info.pos;
}

// A rectangle with a width or height never shrinks to zero cells: with 8-pixel cells, 0..3 rounds
// to 0..0 and is widened to one cell.
CellRect ToCells(const Rect& r) {
    const CellSize cell = St().cell;
    const int c0 = NearestCell(r.left, cell.width);
    const int r0 = NearestCell(r.top, cell.height);
    int c1 = NearestCell(r.right, cell.width);
    int r1 = NearestCell(r.bottom, cell.height);
    if (r.width() > 0 && c1 <= c0) c1 = c0 + 1;
    if (r.height() > 0 && r1 <= r0) r1 = r0 + 1;
    return CellRect{c0, r0, std::max(0, c1 - c0), std::max(0, r1 - r0)};
}

// Paints the window's own parts, then its children clipped to its client area, so a hidden window
// hides its whole subtree and later children cover earlier ones.
void PaintWindowTree(Hwnd h, CellSurface& s, const CellRect& clip) {
    WindowRec* w = FindQuiet(h);
    if (!w || !(w->style & WS_VISIBLE) || clip.cols <= 0 || clip.rows <= 0) return;
    const Rect screen = WindowRect(h);
    const CellRect outer = ToCells(screen);
    const CellRect visible = Intersect(outer, clip);
    if (visible.cols <= 0 || visible.rows <= 0) return;
    const FrameInsets f = FrameFor(w->style, w->ex_style, w->menu != 0);
    const bool top_level = !IsChild(*w);
    const bool active = top_level && ActiveWindow() == h;

    // Client area in cells: the frame is whole cells wide.
    const Rect client = ClientRect(h);
    const Point origin = ClientToScreen(h, Point{0, 0});
    CellRect inner = ToCells(Rect{origin.x, origin.y, origin.x + client.width(), origin.y + client.height()});
    // An empty client area leaves no cells for the class painter or the children.
    if (client.width() <= 0 || client.height() <= 0) inner.cols = inner.rows = 0;

    if (top_level) {
        // Top-level windows are blanked whole first; a frame and caption are drawn only when the
        // frame has a left or top edge.
        s.Fill(outer, U' ', CellRole::Window, clip);
        if (f.left || f.top) {
            const CellRole frame = active ? CellRole::FrameActive : CellRole::Frame;
            s.Frame(outer, frame, clip);
            if (!w->text.empty() && outer.cols > 4) {
                const std::string caption = " " + w->text + " ";
                // The caption starts two cells in and is cut to four cells less than the width: 20
                // columns show at most 16 characters, blanks included.
                const int room = outer.cols - 4;
                const std::string shown = caption.substr(0, static_cast<std::size_t>(room));
                s.Text(outer.col + 2, outer.row, shown, active ? CellRole::CaptionActive : CellRole::Caption, clip);
            }
        }
        if (w->menu && St().paint_menu_bar) {
            const CellSize cell = St().cell;
            // The menu bar is the cell row just above the client area.
            const int row = NearestCell(origin.y - cell.height, cell.height);
            St().paint_menu_bar(h, s, CellRect{inner.col, row, inner.cols, 1}, clip);
        }
    }
    const ClassRec* cls = ClassOf(*w);
    const CellRect inner_clip = Intersect(inner, clip);
    if (cls && cls->paint) {
        cls->paint(h, *w, s, inner, inner_clip);
    } else if (!top_level) {
        s.Fill(inner, U' ', CellRole::Window, inner_clip);
    }
    // Scroll bars sit right of and below the client area.
    if (w->style & WS_VSCROLL)
        PaintScrollBar(s, w->scroll[SB_VERT], ShownPosition(h, SB_VERT, w->scroll[SB_VERT]), true, inner.col + inner.cols, inner.row, inner.rows, clip);
    if (w->style & WS_HSCROLL)
        PaintScrollBar(s, w->scroll[SB_HORZ], ShownPosition(h, SB_HORZ, w->scroll[SB_HORZ]), false, inner.col, inner.row + inner.rows, inner.cols, clip);

    const std::vector<Hwnd> kids = w->children;
    for (const Hwnd c : kids) PaintWindowTree(c, s, inner_clip);
}

}  // namespace mq::platform::internal
