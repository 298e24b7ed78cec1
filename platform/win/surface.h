// The cell surface: what the window system draws and a backend presents.
//
// One cell per display character: a Unicode code point and a role that
// names what the cell shows (frame, caption, edit field, selection...).
// Backends map roles to colours or attributes; the headless backend dumps
// the characters as text for tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mq::platform {

enum class CellRole : std::uint8_t {
    Desktop,
    Window,
    Frame,
    FrameActive,
    Caption,
    CaptionActive,
    Text,
    Disabled,
    Edit,
    EditFocus,
    Selection,
    Button,
    ButtonFocus,
    ButtonPushed,
    Header,
    ScrollBar,
    Menu,
    MenuSelected,
    MenuDisabled,
    Progress,
    Count
};
inline constexpr std::size_t kCellRoles = static_cast<std::size_t>(CellRole::Count);

struct Cell {
    char32_t ch = U' ';
    CellRole role = CellRole::Desktop;
    bool operator==(const Cell&) const = default;
};

// Line-drawing pieces; a surface draws them as box characters or, when
// ascii_lines is set, as + - |.
enum class Line : std::uint8_t { Horizontal, Vertical, TopLeft, TopRight, BottomLeft, BottomRight };

struct CellRect {
    int col = 0;
    int row = 0;
    int cols = 0;
    int rows = 0;
};

struct CellSurface {
    int cols = 0;
    int rows = 0;
    std::vector<Cell> cells;
    // Where the caret shows (col < 0: hidden).
    int caret_col = -1;
    int caret_row = -1;
    bool ascii_lines = false;

    // Sets the size and clears every cell to the desktop.
    void Resize(int new_cols, int new_rows);
    void Clear();
    [[nodiscard]] const Cell* At(int col, int row) const;
    // Writes a cell when it lies inside the surface and the clip rectangle.
    void Put(int col, int row, char32_t ch, CellRole role, const CellRect& clip);
    // Writes Windows-1252 text from (col, row) to the right, clipped.
    void Text(int col, int row, std::string_view text, CellRole role, const CellRect& clip);
    void Fill(const CellRect& r, char32_t ch, CellRole role, const CellRect& clip);
    void Frame(const CellRect& r, CellRole role, const CellRect& clip);
    [[nodiscard]] char32_t LineChar(Line piece) const;
    // The characters as UTF-8 text, one line per row, trailing blanks cut.
    [[nodiscard]] std::string Dump() const;
    // The characters of one row as UTF-8, trailing blanks cut.
    [[nodiscard]] std::string RowText(int row) const;
};

[[nodiscard]] CellRect Intersect(const CellRect& a, const CellRect& b);

}  // namespace mq::platform
