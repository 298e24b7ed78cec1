// Cell geometry: font stack, cell metrics, screen layouts, cells to pixels.
#include "ui/geometry.h"

#include <algorithm>
#include <cstring>

#include "ui/windows.h"

namespace mq::ui {
namespace {

// Entries 0..count-1 are in use; the current font is entries[count - 1].
struct FontStack {
    std::array<FontEntry, kFontStackSize> entries{};
    int count = 0;
};

FontStack g_fonts;
// The built-in initial default before start-up sets its own is 80 by 25.
constexpr ScreenLayout kInitialDefault{80, 25, 0, 0, 0, 0};
ScreenLayout g_default = kInitialDefault;
// The override is in force only while its column count is not 0.
ScreenLayout g_override{};

// A reference is returned so SetLayoutMargins writes into whichever layout is in force.
ScreenLayout& LayoutRecordInForce() { return g_override.columns != 0 ? g_override : g_default; }

// (count) x cell height x (100 + spacing) / 100, rounded.
std::int64_t RowsToPixels(std::int64_t count, const ScreenLayout& l, int ch) {
    // For example 2 rows, cell height 16 and spacing 25 give 2 x 16 x 125 / 100 = 40 pixels.
    return Nearest(count * ch * (100 + static_cast<std::int64_t>(l.spacing)), 100);
}

}  // namespace

// --- Font stack ---------------------------------------------------------------

bool FontPush(std::int16_t height, std::int16_t width, std::int16_t weight, std::string_view face) {
    // On a full stack the push is dropped and the current font stays as it was.
    if (g_fonts.count >= kFontStackSize) return false;
    FontEntry& e = g_fonts.entries[static_cast<std::size_t>(g_fonts.count++)];
    e = FontEntry{height, width, weight, {}};
    // At most 31 bytes are copied; the array was just zeroed, so the face stays zero-terminated.
    const std::size_t n = std::min(face.size(), e.face.size() - 1);
    std::memcpy(e.face.data(), face.data(), n);
    // A non-positive height or width keeps the window system's previous cell size.
    if (height > 0 && width > 0) platform::SetCellMetrics(platform::CellSize{width, height});
    return true;
}

const FontEntry* FontCurrent() {
    return g_fonts.count ? &g_fonts.entries[static_cast<std::size_t>(g_fonts.count - 1)] : nullptr;
}

int FontCount() { return g_fonts.count; }

ControlFont ControlFontNow() {
    const FontEntry* e = FontCurrent();
    if (!e) return ControlFont{};
    ControlFont f;
    // For a 16 by 8 entry: height 13, width 8 - max(1, Nearest(8, 16) = 1) = 7; a width of 32
    // gives 32 - 2 = 30.
    f.height = e->height - 3;
    f.width = e->width - static_cast<int>(std::max<std::int64_t>(1, Nearest(e->width, 16)));
    f.weight = e->weight;
    f.face = std::string_view(e->face.data());
    f.oem = false;
    return f;
}

Size CellMetrics() {
    const FontEntry* e = FontCurrent();
    // An entry with height 0 does not count; the display's text metrics are used instead.
    if (e && e->height != 0) return Size{e->width, e->height};
    const platform::TextMetrics tm = platform::DisplayTextMetrics();
    return Size{tm.ave_char_width + 1, tm.height + 3};
}

// --- Layouts ---------------------------------------------------------------

ScreenLayout LayoutInForce() { return LayoutRecordInForce(); }
ScreenLayout DefaultLayout() { return g_default; }
ScreenLayout OverrideLayout() { return g_override; }

void SetDefaultLayout(std::uint16_t columns, std::uint16_t rows) {
    g_default.columns = columns;
    g_default.rows = rows;
}

void SetOverrideLayout(std::uint16_t columns, std::uint16_t rows) {
    // The default is copied in whenever left, top and spacing are all 0, also over an earlier
    // override, so its columns and rows are reset to the default's before the new values are
    // applied.
    if (g_override.left == 0 && g_override.top == 0 && g_override.spacing == 0) g_override = g_default;
    if (columns != kAll) {
        g_override.columns = columns;
        // Columns 0 makes the default layout the one in force again.
        if (columns == 0) g_override.left = 0;
    }
    if (rows != kAll) {
        g_override.rows = rows;
        if (rows == 0) {
            g_override.top = 0;
            g_override.bottom = 0;
            g_override.spacing = 0;
        }
    }
}

void SetLayoutMargins(std::uint16_t left, std::uint16_t top, std::uint16_t bottom, std::uint16_t spacing) {
    ScreenLayout& l = LayoutRecordInForce();
    if (left != kAll) l.left = left;
    if (top != kAll) l.top = top;
    if (bottom != kAll) l.bottom = bottom;
    if (spacing != kAll) l.spacing = spacing;
}

void GeometryReset() {
    g_fonts = FontStack{};
    g_default = kInitialDefault;
    g_override = ScreenLayout{};
}

// --- Geometry ---------------------------------------------------------------

std::int64_t Nearest(std::int64_t a, std::int64_t b) {
    // A divisor of 0 or below yields 0 instead of dividing.
    if (b <= 0) return 0;
    const std::int64_t q = a / b;
    const std::int64_t r = a % b;
    // A remainder of at least half of b moves the quotient away from zero;
    // compared as 2r >= b so that an odd b and b = 1 round correctly too.
    if (r != 0 && 2 * (r < 0 ? -r : r) >= b) return q + (a < 0 ? -1 : 1);
    return q;
}

std::uint16_t Pixels(std::int64_t v) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF)); }

std::uint16_t CellX(std::uint16_t column) {
    const ScreenLayout l = LayoutInForce();
    const Size c = CellMetrics();
    // kAll gives the x just past the last column, without the left margin: 80 columns of 8 pixels
    // give 641; column 1 with left margin 2 gives (0 + 2) x 8 + 1 = 17.
    if (column == kAll) return Pixels(static_cast<std::int64_t>(l.columns) * c.width + 1);
    return Pixels((static_cast<std::int64_t>(column) - 1 + l.left) * c.width + 1);
}

std::uint16_t CellY(std::uint16_t row) {
    const ScreenLayout l = LayoutInForce();
    const Size c = CellMetrics();
    // Rows go through RowsToPixels, so the spacing percentage applies to the top margin as well.
    const std::int64_t n = row == kAll ? l.rows : static_cast<std::int64_t>(row) - 1 + l.top;
    return Pixels(RowsToPixels(n, l, c.height) + 1);
}

std::uint16_t CellsWidth(std::uint16_t n) {
    const ScreenLayout l = LayoutInForce();
    // The full width counts the left margin but has no right margin.
    const std::int64_t count = n == kAll ? static_cast<std::int64_t>(l.columns) + l.left : n;
    return Pixels(count * CellMetrics().width);
}

std::uint16_t CellsHeight(std::uint16_t n) {
    const ScreenLayout l = LayoutInForce();
    const std::int64_t count = n == kAll ? static_cast<std::int64_t>(l.rows) + l.top + l.bottom : n;
    return Pixels(RowsToPixels(count, l, CellMetrics().height));
}

std::uint16_t RightAlignedX(std::uint16_t n) {
    const ScreenLayout l = LayoutInForce();
    // With 80 columns, n = 10 gives CellX(70); n is capped at the column count.
    return CellX(static_cast<std::uint16_t>(l.columns - std::min(n, l.columns)));
}

std::uint16_t RowFromBottomY(std::uint16_t n) {
    const ScreenLayout l = LayoutInForce();
    const std::int64_t row = static_cast<std::int64_t>(l.rows) + l.bottom - n;
    // A row before the first one is placed at the top edge.
    return row < 0 ? Pixels(1) : CellY(static_cast<std::uint16_t>(std::min<std::int64_t>(row, 0xFFFE)));
}

Size ClientSizeForCells(std::uint16_t columns, std::uint16_t rows) {
    const ScreenLayout l = LayoutInForce();
    const Size c = CellMetrics();
    const std::int64_t cols = columns == kAll ? l.columns : columns;
    const std::int64_t rws = rows == kAll ? l.rows : rows;
    Size s;
    // A count of 0 gives 0 and leaves out the margins too.
    s.width = cols == 0 ? 0 : Pixels((cols + l.left) * c.width);
    s.height = rws == 0 ? 0 : Pixels(RowsToPixels(rws + l.top + l.bottom, l, c.height));
    return s;
}

Size ClientSize(Hwnd h) {
    const platform::Rect r = h ? platform::ClientRect(h) : platform::WorkArea();
    return Size{r.width(), r.height()};
}

Size OuterSize(Size client, std::uint16_t kind, bool has_menu) {
    // The modal flag is removed from the style before the frame is computed.
    const std::uint32_t style = kind == kKindDialog ? kStyleB : kStyleA;
    const platform::Rect r =
        platform::AdjustFrameRect(platform::Rect{0, 0, client.width, client.height}, style & ~kModalFlag, has_menu);
    return Size{r.width(), r.height()};
}

ScrollNeed ScrollBarsFor(Size content, Size visible) {
    const Size c = CellMetrics();
    ScrollNeed need;
    Size n = content;
    // Two passes, because one scroll bar taking space can make the other needed; the width
    // tolerance is half a cell on the first pass and a full cell on the second.
    for (const int tolerance : {c.width / 2, c.width}) {
        if (n.width > visible.width + tolerance) n.height = content.height + kScrollBarPixels;
        if (n.height > visible.height + c.height) n.width = content.width + kScrollBarPixels;
    }
    need.range = n;
    // The final test allows a full cell width horizontally but only half a cell height vertically.
    need.horizontal = n.width > visible.width + c.width;
    need.vertical = n.height > visible.height + c.height / 2;
    return need;
}

}  // namespace mq::ui
