// Window procedures and the loop: dialog and main-window command mappings,
// close handlers that keep a window open, the exit confirmation, focus
// binding to the current screen, scrolling, the popup menu, the menu bar
// built from menu lines, the loop's ends, and assertions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/status.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/msgbox.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "tests/support/services.h"
#include "tests/ui/ui_fixture.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/pump.h"
#include "ui/windows.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::ui::test {
namespace {

namespace pf = mq::platform;

// The fixture sets the font, the 80 × 24 layout and the application name, and turns on event
// recording for every test.
class ProcsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(FontPush(24, 12, 400, "Lucida Console"));
        SetDefaultLayout(80, 24);
        ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("MRQ27K:Marlinq")), 0);
        RecordEvents();
    }
    // Showing and focusing windows raise FocusIn and FirstFocus, so Events leaves those out and
    // keeps only the events a test sends.
    std::vector<ScreenEvent> Events() const {
        std::vector<ScreenEvent> out;
        for (const Raised& r : RaisedEvents())
            if (EventClass(r.event) != ev::FocusIn && EventClass(r.event) != ev::FirstFocus) out.push_back(r.event);
        return out;
    }
};

// MainRecorder logs each main-window event and answers with g_main_answer, which tests set before
// sending.
std::vector<ScreenEvent> g_main_events;
Status g_main_answer = 1;
Status MainRecorder(ScreenEvent e) {
    g_main_events.push_back(e);
    return g_main_answer;
}

// The command ids map by range. 3000 to 3020 and 3100 up are buttons, and 3021 is not mapped. 1500
// to 1699 are menu items 0 to 199, and 1700 to 1949 are popup items 0 to 249. 3600 to 3649 are
// grid rows, and lines start at 3650. 1950 and 2001 are not mapped.
TEST_F(ProcsTest, DialogCommandsBecomeEvents) {
    struct Case {
        unsigned id;
        ScreenEvent expected;
    };
    const Case cases[] = {
        {3100, MakeEvent(ev::Button, 100)}, {3101, MakeEvent(ev::Button, 101)}, {3000, MakeEvent(ev::Button, 0)},
        {3020, MakeEvent(ev::Button, 20)},  {3021, 0},                          {1500, MakeEvent(ev::MenuItem, 0)},
        {1699, MakeEvent(ev::MenuItem, 199)}, {1700, MakeEvent(ev::PopupItem, 0)}, {1949, MakeEvent(ev::PopupItem, 249)},
        {1950, 0}, {3600, MakeEvent(ev::Grid, 0)}, {3649, MakeEvent(ev::Grid, 49)}, {3650, MakeEvent(ev::Lines, 0)},
        {3700, MakeEvent(ev::Lines, 50)}, {2001, 0}, {4000, MakeEvent(ev::Lines, 350 - 256)},
    };
    // 4000 is past the byte parameter of the lines range: not mapped.
    const Hwnd dialog = CreateScreenWindow(kKindDialog, 0, "d", 0, 20, 5, DialogProc);
    for (const Case& c : cases) {
        // Id 4000 would be lines parameter 350, which does not fit in a byte, so it is expected to
        // map to nothing.
        const ScreenEvent expected = c.id == 4000 ? 0 : c.expected;
        EXPECT_EQ(CommandEvent(c.id), expected) << "command " << c.id;
        RaisedEvents().clear();
        // _LASTKEY is preset to 9 so that an unmapped command can be seen leaving it alone.
        ASSERT_EQ(lang::SysSet(lang::sys::LASTKEY, 9), 0);
        (void)pf::SendMsg(dialog, pf::WM_COMMAND, pf::MakeWParam(c.id, 0), 0);
        EXPECT_EQ(Events(), expected ? std::vector<ScreenEvent>{expected} : std::vector<ScreenEvent>{}) << c.id;
        // Every mapped command sets _LASTKEY to 4 before its event is raised.
        EXPECT_EQ(lang::SysGet(lang::sys::LASTKEY), expected ? 4 : 9) << "a mapped command sets _LASTKEY, " << c.id;
    }
    RaisedEvents().clear();
    (void)pf::SendMsg(dialog, pf::WM_COMMAND, pf::MakeWParam(ctl::ListBase + 1, pf::CBN_DBLCLK), 0);
    (void)pf::SendMsg(dialog, pf::WM_COMMAND, pf::MakeWParam(ctl::FieldBase + 2, pf::CBN_SELENDOK), 0);
    // A double click on a list control raises the accept button. Confirming a combo selection on a
    // field control raises ComboOk.
    const std::vector<ScreenEvent> expected = {MakeEvent(ev::Button, kButtonAccept), MakeEvent(ev::ComboOk)};
    EXPECT_EQ(Events(), expected) << "a double click accepts, a confirmed selection raises 94";
}

TEST_F(ProcsTest, DialogCloseHandlerThatAnswersZeroKeepsItOpen) {
    const Hwnd dialog = CreateScreenWindow(kKindDialog, 0, "d", 0, 20, 5, DialogProc);
    // Answering 0 to ScreenClose vetoes the close, and the dialog survives until the answer
    // becomes 1.
    AnswerEvent(ev::ScreenClose, 0);
    (void)pf::SendMsg(dialog, pf::WM_CLOSE, 0, 0);
    EXPECT_TRUE(pf::WindowExists(dialog));
    EXPECT_EQ(Events(), std::vector<ScreenEvent>{ev::ScreenClose});
    AnswerEvent(ev::ScreenClose, 1);
    (void)pf::SendMsg(dialog, pf::WM_CLOSE, 0, 0);
    EXPECT_FALSE(pf::WindowExists(dialog));
    // A dialog that closes is also taken off the stack.
    EXPECT_EQ(StackCount(), 0);
}

// For the main window only the low byte of the answer counts. An answer of 0x100 keeps the window
// open, and 1 lets it close.
TEST_F(ProcsTest, MainWindowCloseNeedsANonZeroLowByte) {
    g_main_events.clear();
    mq::test::ChangeServices<ui::Services>([&](ui::Services& s) { s.main_action = MainRecorder; });
    const Hwnd main = CreateScreenWindow(kKindMain, 0, "m", 0, kAll, kAll, MainWindowProc);
    g_main_answer = 0x100;
    (void)pf::SendMsg(main, pf::WM_CLOSE, 0, 0);
    EXPECT_TRUE(pf::WindowExists(main)) << "low byte 0 keeps the main window";
    (void)pf::SendMsg(main, pf::WM_COMMAND, pf::MakeWParam(1503, 0), 0);
    g_main_answer = 1;
    (void)pf::SendMsg(main, pf::WM_CLOSE, 0, 0);
    EXPECT_FALSE(pf::WindowExists(main));
    const std::vector<ScreenEvent> expected = {ev::MainClose, MakeEvent(ev::MenuItem, 3), ev::MainClose};
    EXPECT_EQ(g_main_events, expected);
}

// g_children sets the count that the child_count service reports to ConfirmExit.
int g_children = 0;
int Children() { return g_children; }

TEST_F(ProcsTest, ExitConfirmation) {
    mq::test::ChangeServices<ui::Services>([&](ui::Services& s) { s.child_count = Children; });
    struct Case {
        const char* what;
        int children;
        bool auxstat32;
        int answer;  // scripted box answer, 0 for none
        bool exits;
        const char* box_text;  // expected box, null for none
    };
    // Open children always block the exit with a warning, even with _AUXSTAT 32. With no children,
    // the Yes or No answer to the question decides. _AUXSTAT 32 skips the question.
    const Case cases[] = {
        {"running children: warning, no exit", 2, false, 0, false, "There are windows open (2 Screens, 2 Windows)"},
        {"no children, answer yes", 0, false, pf::IDYES, true, "Do you want to Close Program? (0 Screens, 0 Windows)"},
        {"no children, answer no", 0, false, pf::IDNO, false, "Do you want to Close Program? (0 Screens, 0 Windows)"},
        {"_AUXSTAT 32: no question", 0, true, 0, true, nullptr},
        {"_AUXSTAT 32 does not skip the children", 1, true, 0, false, "There are windows open (1 Screens, 1 Windows)"},
    };
    for (const Case& c : cases) {
        g_children = c.children;
        ASSERT_EQ(lang::SysSet(lang::sys::AUXSTAT, c.auxstat32 ? 32 : 0), 0);
        // Recorded boxes are cleared for each case, so shown holds only this case's box.
        pf::ResetMessageBoxes();
        // An answer of 0 scripts nothing. The warning box is still shown and still blocks the
        // exit.
        if (c.answer) pf::ScriptMessageBoxAnswer(c.answer);
        EXPECT_EQ(ConfirmExit(), c.exits) << c.what;
        const auto& shown = pf::ShownMessageBoxes();
        if (!c.box_text) {
            EXPECT_TRUE(shown.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_NE(shown[0].text.find(c.box_text), std::string::npos) << c.what << ": " << shown[0].text;
    }
}

TEST_F(ProcsTest, MainWindowMenuCommandRunsItsAction) {
    static std::string ran;
    ran.clear();
    mq::test::ChangeServices<ui::Services>([&](ui::Services& s) {
        // The menu_command service receives the text after the comma of the chosen item.
        s.menu_command = [](StrDesc action) -> Status {
            ran = std::string(action.view());
            return 0;
        };
    });
    // Top-level lines are popups, and tab-indented lines are items given as label, action. Items
    // are numbered from 1500 in the order they appear.
    const pf::Hmenu bar = BuildMenuBarFromLines("File\n\tCustomers,MantAuto 3,1\n\tHelp,Help index");
    ASSERT_NE(bar, 0u);
    const Hwnd main = CreateScreenWindow(kKindMain, 0, "m", bar, kAll, kAll, MainWindowProc);
    (void)pf::SendMsg(main, pf::WM_COMMAND, pf::MakeWParam(1500, 0), 0);
    EXPECT_EQ(ran, "MantAuto 3,1");
    (void)pf::SendMsg(main, pf::WM_COMMAND, pf::MakeWParam(1501, 0), 0);
    EXPECT_EQ(ran, "Help index");
}

TEST_F(ProcsTest, MenuBarFromLinesNestsPopups) {
    const pf::Hmenu bar = BuildMenuBarFromLines(
        "File\r\n\tOpen,MantMain X\r\n\tMore\r\n\t\tDeep,Help y\r\n\tLast,Reorg\r\n\r\nQuick,ExpEval 1+1\r\n");
    ASSERT_NE(bar, 0u);
    ASSERT_EQ(pf::MenuItemCount(bar), 2);
    EXPECT_EQ(pf::MenuItemText(bar, 0), "File");
    // Ids follow the order of lines that have actions: Open is 1500, Deep 1501, Last 1502 and
    // Quick 1503. More has no action, so it becomes a nested popup with no id.
    EXPECT_EQ(pf::MenuItemId(bar, 1), 1503);
    const pf::Hmenu file = pf::MenuSubMenu(bar, 0);
    ASSERT_EQ(pf::MenuItemCount(file), 3);
    EXPECT_EQ(pf::MenuItemId(file, 0), 1500);
    EXPECT_EQ(pf::MenuItemText(file, 1), "More");
    EXPECT_EQ(pf::MenuItemId(file, 2), 1502);
    const pf::Hmenu more = pf::MenuSubMenu(file, 1);
    ASSERT_EQ(pf::MenuItemCount(more), 1);
    EXPECT_EQ(pf::MenuItemId(more, 0), 1501);
    const char* actions[] = {"MantMain X", "Help y", "Reorg", "ExpEval 1+1"};
    for (std::uint16_t i = 0; i < 4; ++i)
        EXPECT_EQ(mq::test::S(core::StoreGet(kMenuActionList, i)), actions[i]) << "item " << i;
    (void)pf::MenuDestroy(bar);
}

TEST_F(ProcsTest, MenuBarFromAFileOrFromQueuedLines) {
    mq::test::TempDir dir;
    dir.Write("APMENU.PMT", "Data\n\tCustomers,MantAuto 1,1\n");
    const std::string folder = dir.path().string();
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, mq::test::D(folder)), 0);
    // The name APMENU is looked up as APMENU.PMT in the default folder.
    const pf::Hmenu bar = BuildMenuBar(core::Lit("APMENU"));
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(pf::MenuItemText(bar, 0), "Data");
    (void)pf::MenuDestroy(bar);

    EXPECT_EQ(BuildMenuBar(core::Lit("NOSUCH")), 0u) << "no file and nothing queued: no menu bar";
    // With no menu file, lines queued on kMenuLineQueue are used instead.
    ASSERT_EQ(core::StorePush(kMenuLineQueue, core::Lit("Queued")), 0);
    ASSERT_EQ(core::StorePush(kMenuLineQueue, core::Lit("\tOne,Help a")), 0);
    const pf::Hmenu queued = BuildMenuBar(core::Lit("NOSUCH"));
    ASSERT_NE(queued, 0u);
    EXPECT_EQ(pf::MenuItemText(queued, 0), "Queued");
    EXPECT_EQ(mq::test::S(core::StoreGet(kMenuActionList, 0)), "Help a");
    // Building the menu uses up the queue.
    EXPECT_EQ(core::StoreCount(kMenuLineQueue), 0) << "the lines are used up";
    (void)pf::MenuDestroy(queued);
}

TEST_F(ProcsTest, MenuBarStopsBeforeTheIdRangeEnds) {
    std::string lines;
    // 205 items are built one past another. Ids stop at 1699, which leaves 200 items and a
    // DATAOUTBOUND status.
    for (int i = 0; i < 205; ++i) lines += "Item" + std::to_string(i) + ",Help " + std::to_string(i) + "\n";
    const pf::Hmenu bar = BuildMenuBarFromLines(lines);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(pf::MenuItemCount(bar), 200);
    EXPECT_EQ(pf::MenuItemId(bar, 199), 1699);
    EXPECT_EQ(core::LastStatus() & 0xFFFF, core::st::DATAOUTBOUND);
    (void)pf::MenuDestroy(bar);
}

TEST_F(ProcsTest, AMenuOverTheLimitNamesItsFileAndTheLimit) {
    mq::test::TempDir dir;
    std::string lines = "Many\r\n";
    for (int i = 0; i < 205; ++i) lines += "\tItem" + std::to_string(i) + ",Help " + std::to_string(i) + "\r\n";
    // When the menu comes from a file, the overflow is reported in a message box. The box gives
    // the status name, the file's path and the limit of 200.
    const std::string file = dir.Write("BIGMENU.PMT", lines).string();
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, mq::test::D(dir.path().string())), 0);
    const pf::Hmenu bar = BuildMenuBar(core::Lit("BIGMENU"));
    ASSERT_NE(bar, 0u);
    ASSERT_EQ(pf::ShownMessageBoxes().size(), 1u);
    const std::string shown = pf::ShownMessageBoxes()[0].text;
    EXPECT_NE(shown.find("DATAOUTBOUND"), std::string::npos) << shown;
    EXPECT_NE(shown.find(file), std::string::npos) << shown;
    EXPECT_NE(shown.find("more than 200 menu commands"), std::string::npos) << shown;
    (void)pf::MenuDestroy(bar);
}

// Authors write menus in UTF-8: the labels and actions arrive as 1252.
TEST_F(ProcsTest, AMenuFileInUtf8ReadsAsWritten) {
    mq::test::TempDir dir;
    dir.Write("UTMENU.PMT", "A\xC3\xB1o\r\n\tCaf\xC3\xA9 \xE2\x82\xAC,ExpEval A$='\xC3\xA9'\r\n");
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, mq::test::D(dir.path().string())), 0);
    const pf::Hmenu bar = BuildMenuBar(core::Lit("UTMENU"));
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(pf::MenuItemText(bar, 0), "A\xF1o");
    EXPECT_EQ(pf::MenuItemText(pf::MenuSubMenu(bar, 0), 0), "Caf\xE9 \x80");
    EXPECT_EQ(mq::test::S(core::StoreGet(kMenuActionList, 0)), "ExpEval A$='\xE9'");
    // Reading the file through the conversion raises no message box.
    EXPECT_TRUE(pf::ShownMessageBoxes().empty());
    (void)pf::MenuDestroy(bar);
}

// A popup choice is 1-based. No keys or Esc gives 0, Enter takes the first item, and two Downs
// then Enter give 3.
TEST_F(ProcsTest, PopupMenuChoice) {
    struct Case {
        std::vector<unsigned> keys;
        int expected;
    };
    const std::vector<Case> cases = {
        {{}, 0}, {{pf::VK_ESCAPE}, 0}, {{pf::VK_RETURN}, 1}, {{pf::VK_DOWN, pf::VK_DOWN, pf::VK_RETURN}, 3},
    };
    const Hwnd owner = CreateScreenWindow(kKindMant, 0, "o", 0, 40, 10, ScreenWindowProc);
    for (const bool with_owner : {true, false}) {
        for (const Case& c : cases) {
            pf::Headless().ClearScript();
            for (const unsigned k : c.keys) pf::ScriptKey(k);
            // With no owner, a temporary owner window is made and destroyed again, so the window
            // count stays at 1.
            EXPECT_EQ(PopupMenuChoice(with_owner ? owner : 0, core::Lit("One,Two,Three"), nullptr), c.expected)
                << c.keys.size() << " keys, owner " << with_owner;
            EXPECT_EQ(pf::WindowCount(), 1u) << "the temporary owner is gone";
        }
    }
    // An empty item list gives 0 without showing a menu.
    EXPECT_EQ(PopupMenuChoice(owner, core::Lit(""), nullptr), 0);
}

TEST_F(ProcsTest, FieldPopupPositionFollowsTheLastKey) {
    const Hwnd top = CreateScreenWindow(kKindMant, 0, "o", 0, 40, 10, ScreenWindowProc);
    const Hwnd field = pf::WindowCreate(0, pf::kEditClass, "", pf::WS_CHILD | pf::WS_VISIBLE, 24, 48, 120, 24, top,
                                        ctl::FieldBase + 2);
    // _CUREDFLD 2 selects the control with id FieldBase + 2.
    ASSERT_EQ(lang::SysSet(lang::sys::CUREDFLD, 2), 0);
    ASSERT_EQ(lang::SysSet(lang::sys::LASTKEY, 0), 0);
    const pf::Rect r = pf::WindowRect(field);
    // With _LASTKEY 0, the position packs the field's right edge into the high 16 bits and its
    // bottom into the low 16 bits.
    EXPECT_EQ(FieldPopupPosition(), (static_cast<std::uint32_t>(r.right) << 16) | static_cast<std::uint32_t>(r.bottom));
    ASSERT_EQ(lang::SysSet(lang::sys::LASTKEY, 4), 0);
    // A _LASTKEY of 4 gives a different position.
    EXPECT_NE(FieldPopupPosition(), (static_cast<std::uint32_t>(r.right) << 16) | static_cast<std::uint32_t>(r.bottom));
}

// Selector handles the select_screen service: kNoScreen only asks for the current screen, and any
// other number makes that screen current.
std::uint16_t g_current_screen = kNoScreen;
std::uint16_t Selector(std::uint16_t n) {
    if (n != kNoScreen) g_current_screen = n;
    return g_current_screen;
}

TEST_F(ProcsTest, FirstFocusBindsTheWindowToTheCurrentScreen) {
    mq::test::ChangeServices<ui::Services>([&](ui::Services& s) { s.select_screen = Selector; });
    g_current_screen = kNoScreen;
    const Hwnd a = CreateScreenWindow(kKindMant, 0, "a", 0, 20, 5, ScreenWindowProc);
    ShowTopWindow(kShowAsStored);
    // With no current screen, showing the window raises only FocusIn.
    EXPECT_EQ(RaisedEvents().back(), (Raised{a, MakeEvent(ev::FocusIn)})) << "no current screen: 91";
    (void)pf::FocusSet(0);
    g_current_screen = 4;
    RaisedEvents().clear();
    (void)pf::FocusSet(a);
    // The first focus after a screen becomes current raises FirstFocus and tags the window with
    // that screen.
    EXPECT_EQ(RaisedEvents(), (std::vector<Raised>{{a, MakeEvent(ev::FirstFocus)}}));
    EXPECT_EQ(WindowTag(a), 4);
    // Later focus makes its screen current again.
    const Hwnd b = CreateScreenWindow(kKindMant, 0, "b", 0, 20, 5, ScreenWindowProc);
    ShowTopWindow(kShowAsStored);
    // A window shown while screen 4 is current is tagged with 4 as well.
    EXPECT_EQ(WindowTag(b), 4) << "b is bound to the current screen too";
    g_current_screen = 9;
    RaisedEvents().clear();
    (void)pf::FocusSet(a);
    EXPECT_EQ(g_current_screen, 4) << "a's screen is selected";
    EXPECT_EQ(TopWindow(), a) << "and a moves to the top";
    EXPECT_EQ(RaisedEvents(), (std::vector<Raised>{{a, MakeEvent(ev::FocusIn)}}));
}

TEST_F(ProcsTest, EscOnTheWindowAndSerialData) {
    const Hwnd dialog = CreateScreenWindow(kKindDialog, 0, "d", 0, 20, 5, DialogProc);
    (void)pf::SendMsg(dialog, pf::MSG_SERIAL_DATA, 0x103, 5);
    // The serial data event takes its parameter from the low byte of wParam, so 0x103 gives 3.
    EXPECT_EQ(Events(), std::vector<ScreenEvent>{MakeEvent(ev::SerialData, 3)});
    RaisedEvents().clear();
    AnswerEvent(ev::ScreenClose, 0);
    (void)pf::SendMsg(dialog, pf::WM_KEYDOWN, pf::VK_ESCAPE, 0);
    EXPECT_EQ(Events(), std::vector<ScreenEvent>{ev::ScreenClose}) << "Esc asks to close";
    EXPECT_TRUE(pf::WindowExists(dialog));
}

TEST_F(ProcsTest, ScrollingMovesTheChildren) {
    const Hwnd h = CreateScreenWindow(kKindDialog, 0, "big", 0, 120, 60, DialogProc);
    const Hwnd child = pf::WindowCreate(0, pf::kStaticClass, "x", pf::WS_CHILD | pf::WS_VISIBLE, 0, 240, 24, 24, h, 5000);
    pf::ScrollInfo info;
    ASSERT_TRUE(pf::ScrollInfoGet(h, pf::SB_VERT, info));
    const int max = info.max;
    // The range must be well past 48 so that the line and page steps below stay clear of the
    // bottom.
    ASSERT_GT(max, 48);
    struct Case {
        unsigned code;
        int pos;
    };
    // A line step is 2 pixels and a page step is 24. Page up stops at 0, line down stops at max,
    // and ENDSCROLL does not move.
    const Case cases[] = {
        {pf::SB_LINEDOWN, 2}, {pf::SB_PAGEDOWN, 26}, {pf::SB_LINEUP, 24}, {pf::SB_PAGEUP, 0}, {pf::SB_PAGEUP, 0},
        {pf::SB_BOTTOM, max}, {pf::SB_LINEDOWN, max}, {pf::SB_ENDSCROLL, max}, {pf::SB_TOP, 0},
    };
    const int child_y = pf::WindowRect(child).top;
    for (const Case& c : cases) {
        (void)pf::SendMsg(h, pf::WM_VSCROLL, c.code, 0);
        ASSERT_TRUE(pf::ScrollInfoGet(h, pf::SB_VERT, info));
        EXPECT_EQ(info.pos, c.pos) << "code " << c.code;
        // Children move up by exactly the scroll position.
        EXPECT_EQ(pf::WindowRect(child).top, child_y - c.pos) << "code " << c.code;
    }
}

TEST_F(ProcsTest, RunWindowLoopEndsWhenItsWindowLeavesTheTop) {
    const Hwnd main = CreateScreenWindow(kKindMain, 0, "m", 0, kAll, kAll, MainWindowProc);
    const Hwnd dialog = CreateScreenWindow(kKindDialog, 0, "d", 0, 20, 5, DialogProc);
    pf::ScriptKey(pf::VK_ESCAPE);
    // Esc closes the dialog. Its loop ends once the dialog leaves the top, and the main window is
    // left enabled and focused.
    RunModal(main, dialog);
    EXPECT_FALSE(pf::WindowExists(dialog)) << "Esc closed the dialog, which ended its loop";
    EXPECT_EQ(TopWindow(), main);
    EXPECT_EQ(pf::FocusGet(), main);
    EXPECT_TRUE(pf::WindowIsEnabled(main));
    // With no more input the outer loop ends instead of waiting for ever.
    RunWindowLoop(0);
    EXPECT_TRUE(pf::WindowExists(main));
}

TEST_F(ProcsTest, QuitPostedInsideANestedLoopEndsThatLoopOnly) {
    const Hwnd main = CreateScreenWindow(kKindMain, 0, "m", 0, kAll, kAll, MainWindowProc);
    // The quit is posted before the dialog exists, so the dialog's loop is the one that meets it.
    PostQuit(main);
    const Hwnd dialog = CreateScreenWindow(kKindDialog, 0, "d", 0, 20, 5, DialogProc);
    // The timer means more input could still come, so only the quit can end this loop.
    pf::TimerSet(dialog, 1, 1000);  // input could still come: the loop would wait
    RunWindowLoop(dialog);
    EXPECT_TRUE(pf::WindowExists(dialog)) << "the quit ended the inner loop while its window was open";
    pf::Msg m;
    // Messages ahead of a quit are removed. A quit at the front is only peeked, so the loop stops
    // without taking it.
    while (pf::PeekMsg(m, false) && m.message != pf::WM_QUIT && pf::PeekMsg(m)) {
    }
    // No quit is left at the front, because the inner loop used it up.
    EXPECT_FALSE(pf::PeekMsg(m, false) && m.message == pf::WM_QUIT) << "the quit was taken";
}

TEST_F(ProcsTest, RunMainWindowClosesWithTheExitConfirmation) {
    ASSERT_EQ(core::SetEnvValue(core::env::AppDescrip, core::Lit("Marlinq Application Runtime")), 0);
    // Esc on the main window asks for the exit confirmation, and the scripted Yes closes every
    // window.
    pf::ScriptKey(pf::VK_ESCAPE);
    pf::ScriptMessageBoxAnswer(pf::IDYES);
    EXPECT_EQ(RunMainWindow(core::Lit(""), false), 0);
    EXPECT_EQ(pf::WindowCount(), 0u);
    ASSERT_EQ(pf::ShownMessageBoxes().size(), 1u);
    EXPECT_NE(pf::ShownMessageBoxes()[0].text.find("Close Program?"), std::string::npos);
}

TEST_F(ProcsTest, RunMainWindowStaysOpenOnNoAndEndsWhenInputEnds) {
    pf::ScriptKey(pf::VK_ESCAPE);
    pf::ScriptMessageBoxAnswer(pf::IDNO);
    // No keeps the window open. When the input runs out, the window closes without asking again,
    // so only one box is shown.
    EXPECT_EQ(RunMainWindow(core::Lit(""), false), 0);
    EXPECT_EQ(pf::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(pf::WindowCount(), 0u) << "closed without asking once no input can come";
}

std::string g_opened_screen;
// The main_opened service runs once the main window is up, so the dump shows the screen as first
// drawn.
void NoteOpenedScreen() { g_opened_screen = pf::ScreenDump(); }

// The main window is the whole screen, drawn without scroll bars, with the
// application's name where the logo would be.
TEST_F(ProcsTest, RunMainWindowFillsTheScreenWithTheApplicationsName) {
    ASSERT_EQ(core::SetEnvValue(core::env::AppDescrip, core::Lit("Marlinq Application Runtime")), 0);
    ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("XY:Stock Control")), 0);
    g_opened_screen.clear();
    mq::test::ChangeServices<ui::Services>([&](ui::Services& s) { s.main_opened = NoteOpenedScreen; });
    pf::ScriptKey(pf::VK_ESCAPE);
    pf::ScriptMessageBoxAnswer(pf::IDYES);
    EXPECT_EQ(RunMainWindow(core::Lit(""), false), 0);
    std::vector<std::string> rows;
    std::size_t start = 0;
    // The dump is split into rows at each newline.
    for (std::size_t end; (end = g_opened_screen.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(g_opened_screen.substr(start, end - start));
    // 24 rows and a bottom border of 80 characters match the 80 × 24 headless screen.
    ASSERT_EQ(rows.size(), 24u) << g_opened_screen;
    // The caption: the application's description, then the date and the rest.
    EXPECT_EQ(rows[0].rfind("+-  Marlinq Application Runtime  |  ", 0), 0u) << g_opened_screen;
    EXPECT_EQ(rows[23], "+" + std::string(78, '-') + "+") << g_opened_screen;
    EXPECT_NE(g_opened_screen.find("Stock Control"), std::string::npos) << g_opened_screen;
    EXPECT_EQ(g_opened_screen.find("[image]"), std::string::npos) << g_opened_screen;
    // Without a scroll bar, no '#' appears in the dump.
    EXPECT_EQ(g_opened_screen.find('#'), std::string::npos) << "no scroll bar\n" << g_opened_screen;
}

TEST_F(ProcsTest, LogoShowsOnce) {
    const Hwnd a = CreateScreenWindow(kKindMant, 0, "a", 0, 20, 5, ScreenWindowProc);
    // Only kLogoResource is accepted. Any other resource id, a null window or a missing bitmap
    // file gives BADINPUTDATA.
    EXPECT_EQ(ShowBitmapResource(a, kLogoResource, 0, 0, 0, 0), 0);
    EXPECT_EQ(ShowBitmapResource(a, 7, 0, 0, 0, 0), core::st::BADINPUTDATA);
    EXPECT_EQ(ShowBitmapResource(0, kLogoResource, 0, 0, 0, 0), core::st::BADINPUTDATA);
    EXPECT_EQ(ShowBitmapFile(a, core::Lit("/no/such/image.bmp")), core::st::BADINPUTDATA);
    // The image control has id 0xFFFF and is 6 pixels narrower than the client area.
    const Hwnd image = pf::ChildById(a, 0xFFFF);
    ASSERT_NE(image, 0u);
    EXPECT_NE(pf::SendMsg(image, pf::STM_GETIMAGE, 0, 0), 0);
    const pf::Rect client = pf::ClientRect(a);
    EXPECT_EQ(pf::WindowRect(image).width(), client.width() - 6);
    // A second call returns 0 and adds another child with no image, so the logo is drawn once.
    EXPECT_EQ(ShowBitmapResource(a, kLogoResource, 0, 0, 0, 0), 0);
    const std::vector<Hwnd> kids = pf::WindowChildren(a);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(pf::SendMsg(kids[1], pf::STM_GETIMAGE, 0, 0), 0) << "only the first image is shown";
}

TEST_F(ProcsTest, LabelsStaticsTextAndFonts) {
    const Hwnd w = CreateScreenWindow(kKindMant, 0, "w", 0, 40, 10, ScreenWindowProc);
    const Hwnd label = CreateLabel(w, 2, 3, core::Lit("Name:"));
    ASSERT_NE(label, 0u);
    // The label id is 4000 plus the third argument plus 80 times the second: 4000 + 3 + 160 =
    // 4163.
    EXPECT_EQ(pf::WindowControlId(label), 4000 + 3 + 2 * 80);
    // The width is one 12-pixel cell per character: 5 × 12 = 60.
    EXPECT_EQ(pf::WindowRect(label).width(), 5 * 12);
    EXPECT_EQ(pf::WindowStyle(label) & 0xFFFF000F, 0x50000002u);
    EXPECT_EQ(pf::SendMsg(label, pf::WM_GETFONT, 0, 0), static_cast<pf::LResult>(kCreatedFont));
    // A label made with the same numbers replaces the earlier one.
    const Hwnd again = CreateLabel(w, 2, 3, core::Lit("Other:"));
    EXPECT_FALSE(pf::WindowExists(label)) << "the old label with the number is replaced";
    EXPECT_EQ(pf::WindowText(again), "Other:");
    // Font 0 selects the system font. Font 1 is refused.
    EXPECT_EQ(SetControlFont(again, 0), 0);
    EXPECT_EQ(pf::SendMsg(again, pf::WM_GETFONT, 0, 0), static_cast<pf::LResult>(kSystemFont));
    EXPECT_EQ(SetControlFont(again, 1), core::st::BADINPUTDATA);

    const Hwnd st = CreateStatic(w, 30, 20, 100, 24, core::Lit("  padded text   "));
    ASSERT_NE(st, 0u);
    // Statics are given id 0.
    EXPECT_EQ(pf::WindowControlId(st), 0);
    // GetControlText trims blanks. With a limit of 8 it takes "  padded" and trims that to padded.
    EXPECT_EQ(mq::test::S(GetControlText(st, kAll)), "padded text");
    EXPECT_EQ(mq::test::S(GetControlText(st, 8)), "padded");
    // A null control returns a string carrying BADINPUTDATA, which StrCheck reads back.
    EXPECT_EQ(core::StrCheck(GetControlText(0, kAll)), core::st::BADINPUTDATA);
}

TEST(AssertDeathTest, AFalseConditionLogsAndAborts) {
    mq::test::TempDir dir;
    const auto old = std::filesystem::current_path();
    // The assertion log is written to the working directory, so the test works inside a temporary
    // one.
    std::filesystem::current_path(dir.path());
    Assert(true, "never");
    // The death test runs the failing Assert in a child process. The log file that the child
    // writes is read afterwards.
    EXPECT_DEATH(Assert(false, "ScreenSetWin"), "");
    std::filesystem::current_path(old);
    std::ifstream in(dir.path() / kAssertLogFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("ScreenSetWin"), std::string::npos) << text.str();
    // A passing Assert writes nothing to the log.
    EXPECT_EQ(text.str().find("never"), std::string::npos);
}

}  // namespace
}  // namespace mq::ui::test
