// Cell geometry: rounding, the cells-to-pixels functions with margins and
// row spacing, the two layouts and the way the override is reset, the font
// stack and the scroll-bar rule.
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"
#include "ui/geometry.h"

namespace mq::ui::test {
namespace {

using GeometryTest = UiTest;

// Nearest(a, b) divides and rounds to the nearest integer, halves away from zero: 74250/100 =
// 742.5 gives 743, -7/2 = -3.5 gives -4, 8/16 = 0.5 gives 1 and 7/16 gives 0.
TEST_F(GeometryTest, NearestRoundsHalvesAwayFromZero) {
    struct Case {
        std::int64_t a, b, expected;
    };
    const Case cases[] = {
        {74250, 100, 743}, {74249, 100, 742}, {7, 2, 4},  {-7, 2, -4}, {6, 2, 3},
        {12, 16, 1},       {7, 16, 0},        {8, 16, 1}, {5, 1, 5},   {0, 100, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Nearest(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST_F(GeometryTest, CellsToPixelsWithMarginsAndSpacing) {
    // Cell 13 x 27 from the font stack.
    ASSERT_TRUE(FontPush(27, 13, 400, "Test"));
    struct Case {
        const char* what;
        ScreenLayout layout;
        std::uint16_t (*fn)(std::uint16_t);
        std::uint16_t arg;
        std::uint16_t expected;
    };
    // Layout fields are columns, rows, left, top, bottom and spacing. Spacing enlarges the row
    // height: 25 rows of 27 are 675, plus 10 percent is 742.5, rounded to 743, and 3*27 plus 50
    // percent is 121.5, rounded to 122. A position is one past the pixel edge: CellX(1) with left
    // margin 2 is 2*13+1 = 27. For kAll, CellX and CellY ignore the margins, while CellsWidth and
    // CellsHeight add them.
    const Case cases[] = {
        {"CellsHeight(all) 25 rows, spacing 10", {80, 25, 0, 0, 0, 10}, CellsHeight, kAll, 743},
        {"CellX(1) left margin 2", {80, 25, 2, 0, 0, 0}, CellX, 1, 27},
        {"CellY(1) top margin 1", {80, 25, 0, 1, 0, 0}, CellY, 1, 28},
        {"CellX(all)", {80, 25, 2, 0, 0, 0}, CellX, kAll, 80 * 13 + 1},
        {"CellY(all) uses the rows", {80, 25, 0, 3, 0, 0}, CellY, kAll, 25 * 27 + 1},
        {"CellsWidth(all) adds the left margin", {80, 25, 2, 0, 0, 0}, CellsWidth, kAll, 82 * 13},
        {"CellsHeight(all) adds top and bottom", {80, 20, 0, 1, 2, 0}, CellsHeight, kAll, 23 * 27},
        {"CellsHeight(3) spacing 50", {80, 25, 0, 0, 0, 50}, CellsHeight, 3, 122},
        {"RightAlignedX(10)", {80, 25, 0, 0, 0, 0}, RightAlignedX, 10, 69 * 13 + 1},
        {"RightAlignedX beyond the columns", {80, 25, 1, 0, 0, 0}, RightAlignedX, 200, 0 * 13 + 1},
        {"RowFromBottomY(2) with bottom margin 1", {80, 25, 0, 0, 1, 0}, RowFromBottomY, 2, 23 * 27 + 1},
        {"CellX(0) before the margin stays at 0", {80, 25, 0, 0, 0, 0}, CellX, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case resets the geometry and pushes the font again, so no layout or margin from the
        // case before carries over.
        GeometryReset();
        ASSERT_TRUE(FontPush(27, 13, 400, "Test"));
        SetDefaultLayout(c.layout.columns, c.layout.rows);
        SetLayoutMargins(c.layout.left, c.layout.top, c.layout.bottom, c.layout.spacing);
        EXPECT_EQ(c.fn(c.arg), c.expected) << c.what;
    }
}

TEST_F(GeometryTest, ClientSizeForCellsAddsMarginsButNotToZero) {
    ASSERT_TRUE(FontPush(24, 12, 400, "Lucida Console"));
    SetDefaultLayout(80, 24);
    SetLayoutMargins(2, 1, 1, 0);
    // Margins are added to the counts: (10+2)*12 wide, and (5+1+1)*24 high from the top and bottom
    // margins.
    EXPECT_EQ(ClientSizeForCells(10, 5), (Size{12 * 12, 7 * 24}));
    EXPECT_EQ(ClientSizeForCells(kAll, kAll), (Size{82 * 12, 26 * 24}));
    // A zero size stays zero: margins are not added to it.
    EXPECT_EQ(ClientSizeForCells(0, 0), (Size{0, 0}));
}

TEST_F(GeometryTest, OverrideLayoutAndItsReset) {
    ASSERT_TRUE(FontPush(24, 12, 400, "Lucida Console"));
    SetDefaultLayout(80, 24);
    const std::uint16_t x_default = CellX(kAll);
    const std::uint16_t h_default = CellsHeight(kAll);

    // Setting an override puts it in force with zero margins.
    SetOverrideLayout(40, 10);
    EXPECT_EQ(LayoutInForce(), (ScreenLayout{40, 10, 0, 0, 0, 0}));
    // Margins go to the layout in force, here the override.
    SetLayoutMargins(2, 1, 1, 10);
    EXPECT_EQ(OverrideLayout(), (ScreenLayout{40, 10, 2, 1, 1, 10}));
    EXPECT_EQ(DefaultLayout(), (ScreenLayout{80, 24, 0, 0, 0, 0})) << "margins go to the layout in force";
    // With margins set the override is not copied again: 0xFFFF keeps values.
    SetOverrideLayout(kAll, 12);
    EXPECT_EQ(OverrideLayout(), (ScreenLayout{40, 12, 2, 1, 1, 10}));

    // Zero columns and rows switch the override off and clear it, so positions and heights return
    // to the default's values.
    SetOverrideLayout(0, 0);
    EXPECT_EQ(LayoutInForce(), DefaultLayout());
    EXPECT_EQ(OverrideLayout(), (ScreenLayout{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CellX(kAll), x_default);
    EXPECT_EQ(CellsHeight(kAll), h_default);

    // Columns 0 alone switches the override off too and clears its left margin.
    SetOverrideLayout(50, 20);
    SetLayoutMargins(3, kAll, kAll, kAll);
    // Columns 0 switches off even with kAll rows, and the left margin set just before is cleared
    // with it.
    SetOverrideLayout(0, kAll);
    EXPECT_EQ(LayoutInForce(), DefaultLayout());
    EXPECT_EQ(OverrideLayout().left, 0);
}

// Before any call, the default is 80 by 25 with no margins or spacing.
TEST_F(GeometryTest, InitialLayoutIs80By25) { EXPECT_EQ(DefaultLayout(), (ScreenLayout{80, 25, 0, 0, 0, 0})); }

TEST_F(GeometryTest, FontStackHoldsSevenAndBuildsTheControlFont) {
    // With an empty stack, the control font is the OEM fixed font.
    EXPECT_TRUE(ControlFontNow().oem) << "no entry: the OEM fixed font";
    ASSERT_TRUE(FontPush(24, 12, 400, "Lucida Console"));
    const ControlFont f = ControlFontNow();
    EXPECT_FALSE(f.oem);
    // FontPush takes height then width, so the cell is 12 wide and 24 tall; the control font's
    // height is 21.
    EXPECT_EQ(f.height, 21);
    EXPECT_EQ(f.width, 11);  // 12 - max(1, nearest(12 / 16) = 1)
    EXPECT_EQ(f.face, "Lucida Console");
    // One entry is already pushed, so this fills the stack to kFontStackSize; the next push is
    // refused and the count stays there.
    for (int i = 1; i < kFontStackSize; ++i) EXPECT_TRUE(FontPush(30, 40, 700, "Other"));
    EXPECT_FALSE(FontPush(10, 10, 400, "Eighth"));
    EXPECT_EQ(FontCount(), kFontStackSize);
    // Metrics come from the top entry, width 40 and height 30, as Size holds width first.
    EXPECT_EQ(CellMetrics(), (Size{40, 30}));
    EXPECT_EQ(ControlFontNow().width, 40 - 3);  // nearest(40 / 16) = 3
}

TEST_F(GeometryTest, CellMetricsWithoutFontComeFromTheDisplay) {
    const platform::TextMetrics tm = platform::DisplayTextMetrics();
    // With no font pushed, the cell is one pixel wider and three taller than the display's average
    // character.
    EXPECT_EQ(CellMetrics(), (Size{tm.ave_char_width + 1, tm.height + 3}));
    ASSERT_TRUE(FontPush(0, 12, 400, "Zero height"));
    EXPECT_EQ(CellMetrics(), (Size{tm.ave_char_width + 1, tm.height + 3})) << "height 0 is not used";
}

// With a 12 by 24 cell, half a cell is 6 pixels wide and 12 high.
TEST_F(GeometryTest, ScrollBarRule) {
    ASSERT_TRUE(FontPush(24, 12, 400, "Lucida Console"));
    struct Case {
        Size content, visible;
        bool h, v;
    };
    // Overflow up to half a cell is tolerated: 965 against 960 exceeds it by 5 of 6, and 588
    // against 576 by exactly 12. A bar on one side takes room from the other, so 1000 wide needs
    // both bars; 900 wide still fits beside a vertical bar.
    const Case cases[] = {
        {{960, 576}, {960, 576}, false, false},
        {{965, 576}, {960, 576}, false, false},  // within half a cell: no bar
        {{1000, 576}, {960, 576}, true, true},   // a horizontal bar makes it taller
        {{960, 700}, {960, 576}, true, true},    // a vertical bar makes it wider
        {{900, 700}, {960, 576}, false, true},   // room for the vertical bar
        {{960, 588}, {960, 576}, false, false},  // half a cell of height tolerated
    };
    for (const Case& c : cases) {
        const ScrollNeed n = ScrollBarsFor(c.content, c.visible);
        EXPECT_EQ(n.horizontal, c.h) << c.content.width << "x" << c.content.height;
        EXPECT_EQ(n.vertical, c.v) << c.content.width << "x" << c.content.height;
    }
}

}  // namespace
}  // namespace mq::ui::test
