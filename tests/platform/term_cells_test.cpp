// The terminal backend's decisions that need no terminal: which cells a
// new frame must write, how roles stay legible, which characters a
// terminal without UTF-8 gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/term/cells.h"

namespace mq::platform::test {
namespace {

// A surface from rows of ASCII text (all rows as wide as the first).
CellSurface Surf(const std::vector<std::string>& rows, CellRole role = CellRole::Window) {
    // The width comes from the first row, and an empty list gives a 0 x 0 surface. Each character
    // is put with the given role, clipped to the whole surface.
    CellSurface s;
    s.Resize(rows.empty() ? 0 : static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    const CellRect all{0, 0, s.cols, s.rows};
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            s.Put(static_cast<int>(x), static_cast<int>(y), static_cast<char32_t>(rows[y][x]), role, all);
    return s;
}

// A CellRun reads {row, column, length}: "aXcd" against "abcd" gives {0, 1, 1}. Adjacent changed
// cells merge into one run ("aXXXXf" gives {0, 1, 4}), while separated ones stay apart.
TEST(TermCells, ChangedRunsCoverExactlyTheDifferentCells) {
    struct Case {
        std::vector<std::string> before;
        std::vector<std::string> after;
        std::vector<CellRun> runs;
    };
    const std::vector<Case> cases = {
        {{"abcd", "efgh"}, {"abcd", "efgh"}, {}},
        {{"abcd", "efgh"}, {"aXcd", "efgh"}, {{0, 1, 1}}},
        {{"abcd", "efgh"}, {"XXcd", "efYY"}, {{0, 0, 2}, {1, 2, 2}}},
        {{"abcdef"}, {"XbXdXf"}, {{0, 0, 1}, {0, 2, 1}, {0, 4, 1}}},
        {{"abcdef"}, {"aXXXXf"}, {{0, 1, 4}}},
        {{"abcdef"}, {"abcdeX"}, {{0, 5, 1}}},
        // A different size redraws every row whole.
        {{"abc"}, {"abcd", "efgh"}, {{0, 0, 4}, {1, 0, 4}}},
        {{}, {"ab", "cd"}, {{0, 0, 2}, {1, 0, 2}}},
    };
    for (const Case& c : cases) {
        const CellSurface a = Surf(c.before);
        const CellSurface b = Surf(c.after);
        std::string label;
        for (const auto& r : c.after) label += r + "/";
        EXPECT_EQ(ChangedRuns(a, b), c.runs) << "after " << label;
    }
}

TEST(TermCells, ARoleChangeAloneIsAChange) {
    // Both surfaces have the same characters, so only the focus role on the second cell differs.
    const CellSurface a = Surf({"ok"}, CellRole::Button);
    CellSurface b = a;
    b.Put(1, 0, U'k', CellRole::ButtonFocus, CellRect{0, 0, 2, 1});
    EXPECT_EQ(ChangedRuns(a, b), (std::vector<CellRun>{{0, 1, 1}}));
}

// The broken surface claims 4 x 3 but holds only 5 cells. Only row 0, which is complete, yields a
// run, and a negative width yields none.
TEST(TermCells, MalformedSurfacesYieldOnlyRowsThatExist) {
    CellSurface broken;
    broken.cols = 4;
    broken.rows = 3;
    broken.cells.resize(5);  // one row and a bit
    const CellSurface ok = Surf({"abcd"});
    EXPECT_EQ(ChangedRuns(ok, broken), (std::vector<CellRun>{{0, 0, 4}}));
    CellSurface none;
    none.cols = -3;
    none.rows = 2;
    EXPECT_TRUE(ChangedRuns(ok, none).empty());
}

TEST(TermCells, EveryRoleIsLegibleInColour) {
    // Each of the kCellRoles roles must use a foreground that differs from its background.
    for (std::size_t i = 0; i < kCellRoles; ++i) {
        const RoleLook& look = LookOf(static_cast<CellRole>(i));
        EXPECT_NE(look.fg, look.bg) << "role " << i;
    }
}

TEST(TermCells, StatesThatMatterDifferInMonochromeAndColour) {
    // A user must tell these apart on any terminal: where the focus is, what
    // is selected, which menu entry is highlighted.
    const std::vector<std::pair<CellRole, CellRole>> pairs = {
        {CellRole::Text, CellRole::Selection},     {CellRole::Edit, CellRole::EditFocus},
        {CellRole::Button, CellRole::ButtonFocus}, {CellRole::Button, CellRole::ButtonPushed},
        {CellRole::Menu, CellRole::MenuSelected},  {CellRole::Menu, CellRole::MenuDisabled},
        {CellRole::Caption, CellRole::CaptionActive}, {CellRole::Window, CellRole::Edit},
        {CellRole::Text, CellRole::Disabled},
    };
    for (const auto& [a, b] : pairs) {
        const RoleLook& la = LookOf(a);
        const RoleLook& lb = LookOf(b);
        // The monochrome look must differ. In colour, a difference in foreground, background or
        // colour_extra is enough.
        EXPECT_NE(la.mono, lb.mono) << "roles " << int(a) << " and " << int(b) << " in monochrome";
        const bool colour_differs = la.fg != lb.fg || la.bg != lb.bg || la.colour_extra != lb.colour_extra;
        EXPECT_TRUE(colour_differs) << "roles " << int(a) << " and " << int(b) << " in colour";
    }
}

// With UTF-8 the character passes through unchanged. Without it, box-drawing, block and arrow
// characters become ASCII look-alikes and other non-ASCII characters become '?'.
TEST(TermCells, TerminalCharacters) {
    struct Case {
        char32_t in;
        char32_t utf8;
        char32_t ascii;
    };
    const std::vector<Case> cases = {
        {U'A', U'A', U'A'},
        {U'~', U'~', U'~'},
        {U'\u00E9', U'\u00E9', U'?'},  // e acute
        {U'\u20AC', U'\u20AC', U'?'},  // euro sign
        {U'\u2500', U'\u2500', U'-'},
        {U'\u2502', U'\u2502', U'|'},
        {U'\u250C', U'\u250C', U'+'},
        {U'\u2518', U'\u2518', U'+'},
        {U'\u2588', U'\u2588', U'#'},
        {U'\u25B2', U'\u25B2', U'^'},
        // Control characters never reach the terminal.
        {U'\x1b', U' ', U' '},
        {U'\x07', U' ', U' '},
        {U'\x7f', U' ', U' '},
        {U'\u0081', U' ', U' '},
    };
    // Controls, including DEL and the C1 range, become a space either way.
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalChar(c.in, true), c.utf8) << "U+" << std::hex << unsigned(c.in);
        EXPECT_EQ(TerminalChar(c.in, false), c.ascii) << "U+" << std::hex << unsigned(c.in);
    }
}

}  // namespace
}  // namespace mq::platform::test
