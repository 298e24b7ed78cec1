// The cell surface: clipped drawing of characters, text, fills and frames,
// and its dump as UTF-8 text.
#include "platform/win/surface.h"

#include <algorithm>

#include "platform/text.h"

namespace mq::platform {

namespace {

// Encodes one code point as UTF-8 in one to three bytes. For example, U+00E9 gives 0xC3 then 0xA9.
// Code points at or above 0x10000 come out as a single '?'.
void PutUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += '?';
    }
}

// The test is half-open: a rect at col 2 with 3 cols covers columns 2, 3 and 4, and a rect with
// zero cols or rows contains nothing.
bool Inside(const CellRect& r, int col, int row) {
    return col >= r.col && row >= r.row && col < r.col + r.cols && row < r.row + r.rows;
}

}  // namespace

// When the rects miss each other, the size is clamped to zero while the origin may lie outside
// both. For a = {0,0,10,5} and b = {8,3,5,5}: c0 = 8, r0 = 3, c1 = 10, r1 = 5, so the result is
// {8,3,2,2}.
CellRect Intersect(const CellRect& a, const CellRect& b) {
    const int c0 = std::max(a.col, b.col);
    const int r0 = std::max(a.row, b.row);
    const int c1 = std::min(a.col + a.cols, b.col + b.cols);
    const int r1 = std::min(a.row + a.rows, b.row + b.rows);
    return CellRect{c0, r0, std::max(0, c1 - c0), std::max(0, r1 - r0)};
}

// Negative sizes become zero, so such a surface holds no cells and every At call returns null. Old
// contents are discarded, not moved to the new layout.
void CellSurface::Resize(int new_cols, int new_rows) {
    cols = std::max(0, new_cols);
    rows = std::max(0, new_rows);
    cells.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), Cell{});
}

// The size stays; each cell goes back to a default cell.
void CellSurface::Clear() { std::fill(cells.begin(), cells.end(), Cell{}); }

// Cells are stored row by row: (col, row) sits at row * cols + col. Put and Fill index the vector
// the same way.
const Cell* CellSurface::At(int col, int row) const {
    if (col < 0 || row < 0 || col >= cols || row >= rows) return nullptr;
    return &cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(col)];
}

// Both the clip and the surface bounds are checked, so the clip may reach past the surface, and an
// empty clip writes nothing.
void CellSurface::Put(int col, int row, char32_t ch, CellRole role, const CellRect& clip) {
    if (!Inside(clip, col, row) || col < 0 || row < 0 || col >= cols || row >= rows) return;
    cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(col)] = Cell{ch, role};
}

// Each byte becomes one cell, so multi-byte sequences are not decoded. Put drops cells left of the
// clip or off the surface one at a time.
void CellSurface::Text(int col, int row, std::string_view text, CellRole role, const CellRect& clip) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int c = col + static_cast<int>(i);
        // The loop stops at the clip's right edge instead of walking the rest of a long string.
        if (c >= clip.col + clip.cols) break;
        auto b = static_cast<unsigned char>(text[i]);
        // Control characters would upset a terminal: show them as blanks.
        const char32_t u = b < 0x20 || b == 0x7F ? U' ' : Cp1252ToUnicode(b);
        Put(c, row, u, role, clip);
    }
}

// Cutting the area to both the clip and the surface first lets the loops write cells without
// checking each one.
void CellSurface::Fill(const CellRect& r, char32_t ch, CellRole role, const CellRect& clip) {
    const CellRect area = Intersect(Intersect(r, clip), CellRect{0, 0, cols, rows});
    for (int y = area.row; y < area.row + area.rows; ++y)
        for (int x = area.col; x < area.col + area.cols; ++x)
            cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(x)] = Cell{ch, role};
}

// In ASCII mode every corner piece is '+'. The final return covers values outside the six pieces.
char32_t CellSurface::LineChar(Line piece) const {
    if (ascii_lines) {
        switch (piece) {
            case Line::Horizontal: return U'-';
            case Line::Vertical: return U'|';
            default: return U'+';
        }
    }
    switch (piece) {
        case Line::Horizontal: return U'\u2500';
        case Line::Vertical: return U'\u2502';
        case Line::TopLeft: return U'\u250C';
        case Line::TopRight: return U'\u2510';
        case Line::BottomLeft: return U'\u2514';
        case Line::BottomRight: return U'\u2518';
    }
    return U'+';
}

// Edges skip the corner cells, and corners are drawn last. In a 1 by 1 rect all four corner writes
// land on one cell, which ends up showing the bottom-right piece.
void CellSurface::Frame(const CellRect& r, CellRole role, const CellRect& clip) {
    if (r.cols <= 0 || r.rows <= 0) return;
    const int right = r.col + r.cols - 1;
    const int bottom = r.row + r.rows - 1;
    for (int x = r.col + 1; x < right; ++x) {
        Put(x, r.row, LineChar(Line::Horizontal), role, clip);
        Put(x, bottom, LineChar(Line::Horizontal), role, clip);
    }
    for (int y = r.row + 1; y < bottom; ++y) {
        Put(r.col, y, LineChar(Line::Vertical), role, clip);
        Put(right, y, LineChar(Line::Vertical), role, clip);
    }
    Put(r.col, r.row, LineChar(Line::TopLeft), role, clip);
    Put(right, r.row, LineChar(Line::TopRight), role, clip);
    Put(r.col, bottom, LineChar(Line::BottomLeft), role, clip);
    Put(right, bottom, LineChar(Line::BottomRight), role, clip);
}

// At cannot return null here, because last and x stay within 0 to cols - 1. Blanks are cut
// whatever their role, so a row of spaces gives an empty string.
std::string CellSurface::RowText(int row) const {
    std::string out;
    if (row < 0 || row >= rows) return out;
    int last = cols - 1;
    while (last >= 0 && At(last, row)->ch == U' ') --last;
    for (int x = 0; x <= last; ++x) PutUtf8(out, At(x, row)->ch);
    return out;
}

// Every row, even an empty one, ends in a newline, so 3 rows give 3 lines and zero rows give an
// empty string.
std::string CellSurface::Dump() const {
    std::string out;
    for (int y = 0; y < rows; ++y) {
        out += RowText(y);
        out += '\n';
    }
    return out;
}

}  // namespace mq::platform
