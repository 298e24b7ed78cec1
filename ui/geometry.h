// Cell geometry: the font stack, the cell metrics, the two screen layouts and
// the functions that turn columns and rows into logical pixels.
//
// A screen is described in character cells; every size and position of a
// window or control comes from here. Nothing is cached: each call reads the
// current font and the layout in force.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/strdesc.h"
#include "platform/win/window.h"

namespace mq::ui {

using core::Status;
using platform::Hwnd;

// "Full size" for cell counts and "keep" for layout settings.
inline constexpr std::uint16_t kAll = 0xFFFF;

// --- Font stack ---------------------------------------------------------------

inline constexpr int kFontStackSize = 7;

struct FontEntry {
    std::int16_t height = 0;
    std::int16_t width = 0;
    std::int16_t weight = 400;
    std::array<char, 32> face{};  // zero-terminated
};

// Pushes a font; beyond 7 entries the push is ignored (false). The face is
// cut to 31 characters. The newest entry is current for the rest of the run;
// the window system's cell size follows it, so one logical cell stays one
// cell of the display.
bool FontPush(std::int16_t height, std::int16_t width, std::int16_t weight, std::string_view face);
// The current entry, or null with an empty stack.
[[nodiscard]] const FontEntry* FontCurrent();
[[nodiscard]] int FontCount();

// The font built from the current entry for controls: height - 3,
// width - max(1, nearest(width / 16)), the entry's weight and face. `oem` is
// true (and the rest empty) when there is no entry: the OEM fixed font.
struct ControlFont {
    int height = 0;
    int width = 0;
    int weight = 0;
    std::string_view face;
    bool oem = true;
};
[[nodiscard]] ControlFont ControlFontNow();

// --- Cell metrics ---------------------------------------------------------------

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// Cell width and height in pixels: the current font entry's when its height
// is not 0, else the display text metrics (average width + 1, height + 3).
[[nodiscard]] Size CellMetrics();

// --- Screen layouts ---------------------------------------------------------

struct ScreenLayout {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::uint16_t left = 0;     // left margin, columns
    std::uint16_t top = 0;      // top margin, rows
    std::uint16_t bottom = 0;   // bottom margin, rows
    std::uint16_t spacing = 0;  // percent added to each row's height
    bool operator==(const ScreenLayout&) const = default;
};

// The layout in force: the override while its column count is not 0, else
// the default.
[[nodiscard]] ScreenLayout LayoutInForce();
[[nodiscard]] ScreenLayout DefaultLayout();
[[nodiscard]] ScreenLayout OverrideLayout();
// The default layout's columns and rows (the permanent screen size).
void SetDefaultLayout(std::uint16_t columns, std::uint16_t rows);
// The override: first a copy of the default when its left margin, top margin
// and spacing are all 0; then columns and rows unless 0xFFFF. Columns 0 also
// clears the left margin, rows 0 the top and bottom margins and the spacing,
// so (0, 0) returns to the default layout.
void SetOverrideLayout(std::uint16_t columns, std::uint16_t rows);
// Margins and spacing of the layout in force, each unless 0xFFFF.
void SetLayoutMargins(std::uint16_t left, std::uint16_t top, std::uint16_t bottom, std::uint16_t spacing);
// Both layouts and the font stack back to their initial state (tests).
void GeometryReset();

// --- Geometry (pixels, 0 to 65535) -------------------------------------------

// a / b rounded to the nearest integer, halves away from zero (b > 0).
[[nodiscard]] std::int64_t Nearest(std::int64_t a, std::int64_t b);

[[nodiscard]] std::uint16_t CellX(std::uint16_t column);
[[nodiscard]] std::uint16_t CellY(std::uint16_t row);
[[nodiscard]] std::uint16_t CellsWidth(std::uint16_t n);
[[nodiscard]] std::uint16_t CellsHeight(std::uint16_t n);
[[nodiscard]] std::uint16_t RightAlignedX(std::uint16_t n);
[[nodiscard]] std::uint16_t RowFromBottomY(std::uint16_t n);
// The client size for a number of columns and rows with the layout's margins;
// 0xFFFF takes the layout's count, 0 gives 0 without margins.
[[nodiscard]] Size ClientSizeForCells(std::uint16_t columns, std::uint16_t rows);
// A window's client size; for 0 the desktop work area.
[[nodiscard]] Size ClientSize(Hwnd h);
// The outer size of a window whose client area is `client`: the frame of
// style set A, or of the popup dialog style for kind 5.
[[nodiscard]] Size OuterSize(Size client, std::uint16_t kind, bool has_menu);

// The scroll-bar rule: which bars a window whose content is `content` needs
// when `visible` of it is shown, and the scrollable size N.
struct ScrollNeed {
    bool horizontal = false;
    bool vertical = false;
    Size range;  // N
};
[[nodiscard]] ScrollNeed ScrollBarsFor(Size content, Size visible);

// Clamps a pixel value into 0..65535.
[[nodiscard]] std::uint16_t Pixels(std::int64_t v);

}  // namespace mq::ui
