// Presses on a window's scroll bars become WM_VSCROLL / WM_HSCROLL with the
// code of the part pressed: the arrows, the track on either side of the
// thumb, the thumb itself (nothing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/win_fixture.h"

namespace mq::platform::test {
namespace {

std::vector<std::string> g_scrolls;

LResult ScrollProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_VSCROLL) g_scrolls.push_back("V" + std::to_string(LoWord(w)));
    if (msg == WM_HSCROLL) g_scrolls.push_back("H" + std::to_string(LoWord(w)));
    return DefaultProc(h, msg, w, l);
}

TEST_F(WinTest, ScrollBarPressesScroll) {
    ASSERT_TRUE(RegisterWindowClass("Scrolled", ScrollProc));
    // 20 x 10 cells with a frame: the client is 17 x 7 cells from (1, 1);
    // the vertical bar is column 18, rows 1-7; the horizontal one row 8,
    // columns 1-17.
    const Hwnd h = WindowCreate(0, "Scrolled", "S", WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL,
                                0, 0, 20 * 12, 10 * 24, 0, 0);
    ASSERT_TRUE(h);
    ScrollInfo v;
    v.mask = SIF_RANGE | SIF_POS;
    v.max = 100;
    v.pos = 50;  // thumb on row 4
    (void)ScrollInfoSet(h, SB_VERT, v);
    ScrollInfo hz;
    hz.mask = SIF_RANGE | SIF_POS;
    hz.max = 10;
    hz.pos = 0;  // thumb on column 2
    (void)ScrollInfoSet(h, SB_HORZ, hz);
    struct Case {
        int col;
        int row;
        int button;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {18, 1, 1, {"V0", "V8"}},  // up arrow: line up, end
        {18, 7, 1, {"V1", "V8"}},  // down arrow
        {18, 2, 1, {"V2", "V8"}},  // track above the thumb: page up
        {18, 6, 1, {"V3", "V8"}},  // below: page down
        {18, 4, 1, {}},            // the thumb
        {1, 8, 1, {"H0", "H8"}},
        {17, 8, 1, {"H1", "H8"}},
        {10, 8, 1, {"H3", "H8"}},
        {2, 8, 1, {}},
        {18, 8, 1, {}},  // the corner between the bars
        {18, 1, 3, {}},  // the right button does not scroll
        {5, 5, 1, {}},   // the client area
    };
    for (const Case& c : cases) {
        g_scrolls.clear();
        ScriptClick(c.col, c.row, c.button);
        Pump();
        EXPECT_EQ(g_scrolls, c.expected) << "press at " << c.col << "," << c.row << " button " << c.button;
    }
}

}  // namespace
}  // namespace mq::platform::test
