// Screen windows: the parameter list, field controls and a window showing a
// screen file.
#include <gtest/gtest.h>

#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "platform/headless/headless.h"
#include "platform/win/consts.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"
#include "tests/ui/screen_fixture.h"
#include "ui/fieldvalues.h"
#include "ui/geometry.h"
#include "ui/screens.h"
#include "ui/screenwin.h"
#include "ui/windows.h"
#include "ui/winstack.h"

namespace mq::ui::test {
namespace {

using mq::test::D;
using mq::test::S;

using ScreenWinTest = ScreenTest;

// ParseScreenWindowParams reads comma-separated items in this order: file, screen, x, y, data
// file, index, flags, name, focus, max rows. With only a file given, the screen defaults to 1 and
// the flags to 0. Quotes and the blanks around items are stripped from text items, so " 'dir/X' "
// gives dir/X.
TEST_F(ScreenWinTest, ParameterListItems) {
    ScreenWindowParams p;
    core::AreaGuard guard;
    ASSERT_EQ(ParseScreenWindowParams(D("DECLI"), p), 0);
    EXPECT_EQ(S(p.file), "DECLI");
    EXPECT_EQ(p.screen, 1);
    EXPECT_EQ(p.flags, 0);
    ASSERT_EQ(ParseScreenWindowParams(D(" 'dir/X' ,3,10,20,2,4,86,'Other', '1:_A#',12"), p), 0);
    EXPECT_EQ(S(p.file), "dir/X");
    EXPECT_EQ(p.screen, 3);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    EXPECT_EQ(p.data_file, 2);
    EXPECT_EQ(p.index, 4);
    EXPECT_EQ(p.flags, 86);
    EXPECT_EQ(S(p.name), "Other");
    EXPECT_EQ(S(p.focus), "1:_A#");
    EXPECT_EQ(p.max_rows, 12);
    // Each of these is refused with BADINPUTDATA. They are an empty list, a missing file name, a
    // screen that is not a number, flags of 99999 and a screen of -1.
    for (const char* bad : {"", ",1", "X,one", "X,1,2,3,4,5,99999", "X,-1"}) {
        // Each bad input is parsed from a cleared error state, so no error left by the case before
        // carries over.
        core::ClearLastError();
        EXPECT_EQ(ParseScreenWindowParams(D(bad), p), core::st::BADINPUTDATA) << bad;
    }
}

TEST_F(ScreenWinTest, ControlWidthNarrowsPerTenCells) {
    // Cells and font are both set to 13 pixels wide, overriding the fixture's 12, so the widths
    // below scale by 13.
    platform::SetCellMetrics(platform::CellSize{13, 24});
    FontPush(24, 13, 400, "Test");
    // Worked example for 30 cells: 30 × 13 = 390 and q = 3, so 390 − 2 × 6 = 378. For 5 cells the
    // rest is not above 5, so q = 0 and 65 + 6 = 71. For 16 cells the rest 6 is above 5, so q = 2
    // and 208 − 6 = 202. Zero cells gives 15, which the formula does not give.
    struct Case {
        std::uint16_t cells;
        int pixels;
    };
    // n x 13 - (q - 1) x 6, q = n div 10 (+1 when the rest is above 5).
    const Case cases[] = {{30, 378}, {5, 71}, {1, 19}, {6, 78}, {16, 202}, {0, 15}};
    // The cell count is streamed with each failure so a wrong width names its case.
    for (const Case& c : cases) EXPECT_EQ(FieldControlWidth(c.cells), c.pixels) << c.cells;
}

// The screen declares five fields in FD$ order. _R$ is marked NOEDIT$ and _H$ is marked HIDDEN$.
// Each visible field gets a child control whose id is FieldBase plus its position in FD$.
TEST_F(ScreenWinTest, FieldControlsByEditOrderAndType) {
    const platform::Hwnd window = OpenWindow();
    ASSERT_EQ(Open("'A':'A5','N':'N4','P':'P8','R':'A3','H':'A2' /FD$=\"_A$,_N#,_P$,_R$,_H$\":"
                   "NOEDIT$=_R$:HIDDEN$=_H$"),
              0);
    // Mode 0 builds the field controls inside the window opened above.
    ASSERT_EQ(ScreenSetWin(0), 0);
    struct Case {
        std::uint16_t field;
        std::uint32_t has, lacks;
    };
    // Numeric field 2 is right-aligned, password field 3 is masked and no-edit field 4 is
    // read-only. Plain text field 1 has none of these styles.
    const Case cases[] = {
        {1, 0, platform::ES_READONLY | platform::ES_RIGHT | platform::ES_PASSWORD},
        {2, platform::ES_RIGHT, platform::ES_READONLY},
        {3, platform::ES_PASSWORD, platform::ES_READONLY},
        {4, platform::ES_READONLY, platform::ES_RIGHT},
    };
    for (const Case& c : cases) {
        const platform::Hwnd h = platform::ChildById(window, ctl::FieldBase + c.field);
        ASSERT_NE(h, 0u) << c.field;
        // The field table keeps the handle of the control that was created for it.
        EXPECT_EQ(FieldAt(c.field).control, h);
        const std::uint32_t style = platform::WindowStyle(h);
        EXPECT_EQ(style & c.has, c.has) << c.field;
        EXPECT_EQ(style & c.lacks, 0u) << c.field;
    }
    // After creation the field's type is changed from P to text.
    EXPECT_EQ(FieldAt(3).type, 'A');  // a password is text from now on
    // The hidden field 5 gets no control, and its table entry holds 0.
    EXPECT_EQ(platform::ChildById(window, ctl::FieldBase + 5), 0u);
    EXPECT_EQ(FieldAt(5).control, 0u);
}

// With mode bit 1 set, no field controls are created, but store list 38 is still emptied.
TEST_F(ScreenWinTest, ModeBitOneCreatesNothing) {
    const platform::Hwnd window = OpenWindow();
    ASSERT_EQ(Open("'A':'A5'"), 0);
    ASSERT_EQ(core::StorePush(38, D("x")), 0);
    ASSERT_EQ(ScreenSetWin(1), 0);
    EXPECT_EQ(core::StoreCount(38), 0);
    EXPECT_EQ(platform::ChildById(window, ctl::FieldBase + 1), 0u);
}

// The screen file holds a 30 × 5 screen with two fields and layout lines for a caption, two labels
// and two fields.
TEST_F(ScreenWinTest, ScreenWindowShowsTheScreenAndTakesTyping) {
    const std::string base = WriteScreen("DMW", "01 FD$=\"_A$,_B$\":SCREENSIZE$=\"30,5\"\n",
                                         " 0100101<?>Small|\n"
                                         " 0100202One:|\n 0110208000005A|\n"
                                         " 0100302Two:|\n 0110308000005A|\n");
    // The name SMALL is the eighth item; every item between the file and the name is zero.
    ASSERT_EQ(OpenScreenWindow(D(base + ",1,0,0,0,0,0,SMALL")), 0) << S(core::ErrorDetail());
    const platform::Hwnd window = TopWindow();
    EXPECT_EQ(platform::WindowText(window), "Small");
    // The window's screen can be found by the name given in the parameters.
    ASSERT_EQ(FindScreen(D("SMALL")), 0);
    ASSERT_EQ(SetFieldText(ftext::Display, 1, D("ab")), 0);
    // Typed text goes in ahead of the text set through the display route, so the control reads
    // xyab.
    platform::ScriptText("xy");
    PumpIdle();
    EXPECT_EQ(platform::WindowText(FieldAt(1).control), "xyab");
    // The headless screen dump shows both a label and the edited field text.
    const std::string dump = platform::ScreenDump();
    EXPECT_NE(dump.find("One:"), std::string::npos) << dump;
    EXPECT_NE(dump.find("xyab"), std::string::npos) << dump;
    // Closing the window releases its screen.
    DestroyTopWindow();
    // Both the running screen and its definition are released.
    EXPECT_EQ(ScreenRunCount(), 0);
    EXPECT_EQ(ScreenDefCount(), 0);
}

TEST_F(ScreenWinTest, AMissingScreenFileLeavesNoWindow) {
    core::ClearLastError();
    // The status is FILE_NOT_FOUND, and neither a window nor a running screen is left behind.
    EXPECT_EQ(OpenScreenWindow(D((dir_.path() / "NONE").string())), core::st::FILE_NOT_FOUND);
    EXPECT_EQ(TopWindow(), 0u);
    EXPECT_EQ(ScreenRunCount(), 0);
}

}  // namespace
}  // namespace mq::ui::test
