// Presses on a window's scroll bars become WM_VSCROLL / WM_HSCROLL with the
// code of the part pressed: the arrows, the track on either side of the
// thumb, the thumb itself (nothing: it is held for dragging). A held thumb
// dragged along the bar reports SB_THUMBTRACK and, let go, SB_THUMBPOSITION.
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

// Records "<bar><code>:<high word>" and, as programs do, takes the position
// SB_THUMBPOSITION reports.
LResult DragProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
        const int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        g_scrolls.push_back(std::string(bar == SB_VERT ? "V" : "H") + std::to_string(LoWord(w)) + ":" +
                            std::to_string(HiWord(w)));
        if (LoWord(w) == SB_THUMBPOSITION) {
            ScrollInfo info;
            info.mask = SIF_POS;
            info.pos = static_cast<int>(HiWord(w));
            (void)ScrollInfoSet(h, bar, info);
        }
    }
    return DefaultProc(h, msg, w, l);
}

TEST_F(WinTest, ScrollBarThumbDrags) {
    ASSERT_TRUE(RegisterWindowClass("Dragged", DragProc));
    enum Act { kPress, kMove, kLetGo, kKill };
    struct Step {
        Act act;
        int col;
        int row;
        std::vector<std::string> expected;
        int bar;    // the bar whose track position and thumb are checked
        int track;  // ScrollInfoGet's track_pos afterwards
        int thumb;  // the cell (row or column) the thumb is drawn on; -1: unchecked
    };
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
    };
    // The window of the press test: the vertical bar is column 18, rows 1-7
    // (track rows 2-6, range 0-100, position 50: thumb on row 4); the
    // horizontal one row 8, columns 1-17 (track columns 2-16, range 0-10,
    // position 0: thumb on column 2). A thumb on track cell k of n cells
    // stands for min + (k - 1) * span / (n - 1), rounded up.
    const std::vector<Scenario> scenarios = {
        {"drag down, beyond the bar, sideways, let go",
         {{kPress, 18, 4, {}, SB_VERT, 50, 4},
          {kMove, 18, 6, {"V5:100"}, SB_VERT, 100, 6},
          {kMove, 18, 6, {}, SB_VERT, 100, 6},           // no new position, no message
          {kMove, 18, 0, {"V5:0"}, SB_VERT, 0, 2},       // above the bar: its first cell
          {kMove, 3, 3, {"V5:25"}, SB_VERT, 25, 3},      // only the row counts
          {kLetGo, 3, 3, {"V4:25", "V8:0"}, SB_VERT, 25, 3},
          {kMove, 18, 6, {}, SB_VERT, 25, 3}}},          // let go: moves do nothing
        {"a release elsewhere is the last move",
         {{kPress, 18, 4, {}, SB_VERT, 50, 4},
          {kLetGo, 18, 5, {"V5:75", "V4:75", "V8:0"}, SB_VERT, 75, 5}}},
        {"press and release on the thumb",
         {{kPress, 18, 4, {}, SB_VERT, 50, 4}, {kLetGo, 18, 4, {"V4:50", "V8:0"}, SB_VERT, 50, 4}}},
        {"horizontal, onto the arrow",
         {{kPress, 2, 8, {}, SB_HORZ, 0, 2},
          {kMove, 9, 8, {"H5:5"}, SB_HORZ, 5, 9},  // cell 8 of 15: 7 * 10 / 14
          {kMove, 17, 8, {"H5:10"}, SB_HORZ, 10, 16},
          {kLetGo, 17, 8, {"H4:10", "H8:0"}, SB_HORZ, 10, 16}}},
        {"a lost release: the next press lets the moved thumb go first",
         {{kPress, 18, 4, {}, SB_VERT, 50, 4},
          {kMove, 18, 2, {"V5:0"}, SB_VERT, 0, 2},
          {kPress, 5, 5, {"V4:0", "V8:0"}, SB_VERT, 0, 2}}},
        {"a lost release of an unmoved thumb: only the new press",
         {{kPress, 18, 4, {}, SB_VERT, 50, 4}, {kPress, 18, 1, {"V0:0", "V8:0"}, SB_VERT, 50, 4}}},
        {"moves and releases with no thumb held",
         {{kMove, 18, 6, {}, SB_VERT, 50, 4}, {kLetGo, 18, 6, {}, SB_VERT, 50, 4}}},
        {"the window dies while its thumb is held",
         {{kPress, 18, 4, {}, SB_VERT, 50, 4}, {kKill, 0, 0, {}, SB_VERT, 0, -1},
          {kMove, 18, 6, {}, SB_VERT, 0, -1}, {kLetGo, 18, 6, {}, SB_VERT, 0, -1}}},
    };
    for (const Scenario& sc : scenarios) {
        const Hwnd h = WindowCreate(0, "Dragged", "S", WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL,
                                    0, 0, 20 * 12, 10 * 24, 0, 0);
        ASSERT_TRUE(h);
        ScrollInfo v;
        v.mask = SIF_RANGE | SIF_POS;
        v.max = 100;
        v.pos = 50;
        (void)ScrollInfoSet(h, SB_VERT, v);
        ScrollInfo hz;
        hz.mask = SIF_RANGE | SIF_POS;
        hz.max = 10;
        (void)ScrollInfoSet(h, SB_HORZ, hz);
        int n = 0;
        for (const Step& st : sc.steps) {
            ++n;
            g_scrolls.clear();
            if (st.act == kPress) ScriptClick(st.col, st.row);
            if (st.act == kMove) ScriptDrag(st.col, st.row);
            if (st.act == kLetGo) ScriptRelease(st.col, st.row);
            if (st.act == kKill) (void)WindowDestroy(h);
            Pump();
            EXPECT_EQ(g_scrolls, st.expected) << sc.name << ", step " << n;
            if (st.thumb < 0) continue;
            ScrollInfo got;
            ASSERT_TRUE(ScrollInfoGet(h, st.bar, got)) << sc.name << ", step " << n;
            EXPECT_EQ(got.track_pos, st.track) << sc.name << ", step " << n;
            const CellSurface& screen = DisplaySurface();
            const Cell* thumb = st.bar == SB_VERT ? screen.At(18, st.thumb) : screen.At(st.thumb, 8);
            ASSERT_NE(thumb, nullptr);
            EXPECT_EQ(thumb->ch, U'#') << sc.name << ", step " << n << "\n" << screen.Dump();
        }
        (void)WindowDestroy(h);
    }
    EXPECT_EQ(WindowCount(), 0u);
}

}  // namespace
}  // namespace mq::platform::test
