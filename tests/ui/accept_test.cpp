// Accept dialogs driven by scripted keys: the values, assignments and
// conditions they answer, how they end (keys, Ok, the close request), the
// layout, defaults and last values, automation input and the answer file,
// safe quoting, the checks on confirming, the limits dialogs and AcceptRun.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "lang/evaluator.h"
#include "lang/sysflags.h"
#include "lang/variables.h"
#include "platform/headless/headless.h"
#include "platform/msgbox.h"
#include "platform/win/consts.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"
#include "tests/support/services.h"
#include "tests/ui/screen_fixture.h"
#include "ui/accept.h"
#include "ui/acceptrun.h"
#include "ui/geometry.h"
#include "ui/limits.h"
#include "ui/screens.h"
#include "ui/services.h"
#include "ui/windows.h"
#include "ui/winstack.h"

namespace mq::ui::test {
namespace {

namespace pf = mq::platform;
using mq::test::D;
using mq::test::S;

// What the dialog shows, taken while it is open.
std::function<void()> g_while_open;
// Called by the headless platform once it is installed as the refill callback in SetUp. It runs
// the pending g_while_open action once, while the dialog is open, and reports whether that action
// queued more input.
bool RunWhileOpen() {
    if (!g_while_open) return false;
    const std::function<void()> f = std::move(g_while_open);
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly;
    // this also makes each action run only once.
    g_while_open = nullptr;
    f();
    return pf::Headless().Pending() > 0;
}

// Values lines passed to the record_answer service, in call order.
std::vector<std::string> g_answers;
Status RecordAnswer(StrDesc line) {
    g_answers.push_back(S(line));
    return 0;
}

class AcceptTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The 24-high, 12-wide font gives the 12 x 24 cells that the layout tests compute pixel
        // positions from.
        ASSERT_TRUE(FontPush(24, 12, 400, "Lucida Console"));
        pf::ResetMessageBoxes();
        pf::SetMessageBoxEcho(false);
        g_while_open = nullptr;
        g_answers.clear();
        // Runs g_while_open from inside a dialog that has used up its scripted keys.
        pf::Headless().SetRefill(RunWhileOpen);
        mq::test::ChangeServices<ui::Services>([](ui::Services& s) { s.record_answer = RecordAnswer; });
    }
    void TearDown() override {
        // The hook is removed and message box echo is turned back on, so later fixtures do not
        // inherit them.
        pf::Headless().SetRefill(nullptr);
        pf::SetMessageBoxEcho(true);
        ScreenTest::TearDown();
    }
    // Keys: text is typed, names below are keys.
    static void Keys(std::initializer_list<std::string> keys) {
        // Anything not named below is typed as text, so 'Y' or 'ab' become characters; a text
        // equal to a key name cannot be typed this way.
        for (const std::string& k : keys) {
            if (k == "Enter") pf::ScriptKey(pf::VK_RETURN);
            else if (k == "Tab") pf::ScriptKey(pf::VK_TAB);
            else if (k == "ShiftTab") pf::ScriptKey(pf::VK_TAB, pf::kModShift);
            else if (k == "Esc") pf::ScriptKey(pf::VK_ESCAPE);
            else if (k == "CtrlEnd") pf::ScriptKey(pf::VK_END, pf::kModCtrl);
            else if (k == "Down") pf::ScriptKey(pf::VK_DOWN);
            else if (k == "Space") pf::ScriptKey(pf::VK_SPACE);
            else pf::ScriptText(k);
        }
    }
    // Runs a dialog and keeps its answer as strings.
    struct Answer {
        std::uint16_t key;
        std::string values, conditions;
        Status status;
    };
    // Keys are scripted before Accept starts, and the dialog reads them as it runs; the answer
    // descriptors are turned into std::string before returning.
    static Answer Run(const std::string& list, std::initializer_list<std::string> keys, const std::string& title = "T") {
        Keys(keys);
        core::AreaGuard guard;
        const AcceptResult r = Accept(D(title), D(list));
        return Answer{r.key, S(r.values), S(r.conditions), r.status};
    }
    // Asks the open dialog to close (as its close box does), after `keys`.
    static void CloseAfter(std::initializer_list<std::string> keys) {
        Keys(keys);
        // Posted from inside the running dialog, once the scripted keys are used up, because
        // TopWindow is the dialog only while it is open.
        g_while_open = [] { (void)pf::PostMsg(TopWindow(), pf::WM_CLOSE, 0, 0); };
    }
    static std::string Var(const char* name) {
        core::AreaGuard guard;
        return S(lang::VarRead(D(name)));
    }
    static std::string Stored(std::uint16_t item) { return S(core::StoreGet(core::lists::Messages, item)); }
};

// The class is a bit set: Enter and Tab are 2, Down 10 (8|2), PageDown 0x12, Ctrl+End 0x40 and
// Escape 32. Every confirming case has bit 2 or 0x40, so 0x0100, with class 0x0102, confirms and
// 0x0203, with class 0x0220, does not. Codes 11 to 21 have class 1, and 1, 10, 24 and 33 have
// class 0.
TEST(AcceptKeys, KeyClassesAndWhichKeysConfirm) {
    struct Case {
        std::uint16_t key;
        std::uint16_t cls;
        bool confirms;
    };
    const Case cases[] = {
        {lk::Enter, 2, true},       {lk::Tab, 2, true},          {lk::Escape, 32, false},
        {lk::ShiftTab, 4, false},   {lk::Up, 12, false},         {lk::PageUp, 0x14, false},
        {lk::Down, 10, true},       {lk::PageDown, 0x12, true},  {lk::CtrlEnd, 0x40, true},
        {lk::None, 0, false},       {1, 0, false},               {10, 0, false},
        {11, 1, false},             {16, 1, false},              {21, 1, false},
        {24, 0, false},             {33, 0, false},              {0x0100, 0x0102, true},
        {0x0203, 0x0220, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyClass(c.key), c.cls) << "key " << c.key;
        EXPECT_EQ(ConfirmingKey(c.key), c.confirms) << "key " << c.key;
    }
}

TEST_F(AcceptTest, ValuesOfAnUnchangedDialogAndAssignedVariables) {
    // Part 1 is no variable: nothing is assigned; the unset logical field
    // is a blank.
    Answer a = Run("'Host:':'A30'::db1,'Remember (Y/N):':'L1'", {"Enter", "Enter"});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.key, 0);
    EXPECT_EQ(a.values, "'db1',' '");
    EXPECT_EQ(a.conditions, "");
    // The bare default db1 is only text: no variable of that name is created.
    EXPECT_FALSE(lang::VarFind(D("db1")).found());
    // Confirmed values are also kept as LastValues, which a later dialog with the same list starts
    // from.
    EXPECT_EQ(Stored(core::msgitem::LastValues), "'db1',' '");
    // A variable target receives the text without its trailing blanks.
    a = Run("'Name:':'A20':_N$", {"Ann", "Enter"});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.values, "'Ann'");
    EXPECT_EQ(Var("_N$"), "Ann");
    // Part 5 names the variable instead; a logical field answered Y.
    a = Run("'Name:':'A10':_M$::_O$,'Ok:':'L1':_L#", {"Bo", "Tab", "Y", "Enter"});
    EXPECT_EQ(a.status, 0) << S(core::ErrorDetail());
    EXPECT_EQ(a.values, "'Bo','1'");
    EXPECT_EQ(Var("_O$"), "Bo");
    EXPECT_EQ(Var("_M$"), "");
    // A logical field answered Y stores 1 in _L#, read back here through a condition.
    EXPECT_EQ(lang::EvaluateCondition(D("_L#==1")), 1);
}

// Each case confirms at once with Ctrl+End, so the values are the defaults as formatted; a number
// field right-aligns '5' in four columns, and _PRECIS reads as 2.
TEST_F(AcceptTest, DefaultsAreExpressionsAndABareWordIsText) {
    struct Case {
        const char* list;
        const char* values;
    };
    const Case cases[] = {
        {"'H':'A10'::db1", "'db1'"},         {"'H':'A10'::'a b'", "'a b'"},
        {"'H':'A10'::1+2", "'3'"},           {"'H':'A10'::_PRECIS", "'2'"},
        {"'H':'A10'::[1+1]", "'2'"},         {"'N':'N4'::'5'/ROW=3;/COL=20", "'   5'"},
        // A date not visited stays empty; left by a key it means today.
        {"'N':'N4','D':'D10'", "'    ',''"},
    };
    for (const Case& c : cases) {
        const Answer a = Run(c.list, {"CtrlEnd"});
        EXPECT_EQ(a.status, 0) << c.list;
        EXPECT_EQ(a.values, c.values) << c.list;
    }
    // A default that fails keeps the dialog from being shown.
    const Answer bad = Run("'H':'A10'::1/", {});
    EXPECT_EQ(bad.status, core::st::SINTAXERROR);
    // No window and no screen are left behind by the refused default.
    EXPECT_EQ(TopWindow(), 0u);
    EXPECT_EQ(ScreenRunCount(), 0);
}

// Confirming keys report key 0. A close request reports the last key: after Tab or Enter it
// confirms and keeps that key, while after ShiftTab or plain typing it counts as Escape and
// cancels with empty values.
TEST_F(AcceptTest, HowTheDialogEndsDecidesItsStatus) {
    struct Case {
        std::initializer_list<std::string> keys;
        bool close;  // the close request after the keys
        std::uint16_t key;
        Status status;
        const char* values;
    };
    const Case cases[] = {
        {{"a", "Tab", "b", "Enter"}, false, 0, 0, "'a','b'"},          // Enter on the last field
        {{"a", "Tab", "b", "Tab"}, false, 0, 0, "'a','b'"},            // Tab on the last field
        {{"a", "Tab", "b", "Down"}, false, 0, 0, "'a','b'"},           // Down on the last field
        {{"a", "CtrlEnd"}, false, 0, 0, "'a',''"},                     // Ctrl+End is reported as 0
        {{"a", "Esc"}, false, lk::Escape, core::st::USER_CANCELED, ""},
        {{"a", "Tab"}, true, lk::Tab, 0, "'a',''"},                    // closed after Tab: confirmed
        {{"a", "Enter"}, true, lk::Enter, 0, "'a',''"},
        {{"a", "Tab", "ShiftTab"}, true, lk::Escape, core::st::USER_CANCELED, ""},
        {{"a"}, true, lk::Escape, core::st::USER_CANCELED, ""},        // closed after typing
    };
    for (const Case& c : cases) {
        // Each case starts without last values.
        ASSERT_EQ(core::StoreSet(core::lists::Messages, core::msgitem::LastFields, D("")), 0);
        if (c.close)
            CloseAfter(c.keys);
        else
            Keys(c.keys);
        const Answer a = Run("'A':'A5','B':'A5'", {});
        EXPECT_EQ(a.status, c.status) << a.values;
        EXPECT_EQ(a.key, c.key) << a.values;
        EXPECT_EQ(a.values, c.values);
        // The ending key is also published as LASTKEY.
        EXPECT_EQ(lang::SysGet(lang::sys::LASTKEY), c.key);
        EXPECT_EQ(TopWindow(), 0u);
        EXPECT_EQ(ScreenRunCount(), 0) << "the dialog's screen is released";
    }
}

// ON_CANCEL$ runs once even on confirm and twice on Esc, so _C# goes to 1 and then 3; ON_CONFIRM$
// sees the record padded to the field width, 'x' plus four blanks.
TEST_F(AcceptTest, OnCancelRunsTwiceAfterEscAndOnceAfterConfirming) {
    const std::string list = "'A':'A5' /ON_CANCEL$=\"_C#=_C#+1\":ON_CONFIRM$=\"SCRBACK=_SAVED$\"";
    ASSERT_EQ(Run(list, {"x", "Enter"}).status, 0);
    const std::string last = Stored(core::msgitem::LastValues);
    EXPECT_EQ(lang::EvaluateCondition(D("_C#==1")), 1);
    EXPECT_EQ(Var("_SAVED$"), "x    ") << "ON_CONFIRM$ saved the record";
    EXPECT_EQ(Run(list, {"y", "Esc"}).status, core::st::USER_CANCELED);
    EXPECT_EQ(lang::EvaluateCondition(D("_C#==3")), 1);
    EXPECT_EQ(Stored(core::msgitem::LastValues), last) << "a cancelled dialog keeps the last values";
}

// LastFields holds the last confirmed list, and values carry over only while it matches. Another
// list replaces it, so the first list then starts blank: a blank N4 is four spaces and a blank L1
// one space.
TEST_F(AcceptTest, TheSameListStartsWithTheLastConfirmedValues) {
    const std::string first = "'A':'A5','B':'N4','L':'L1'";
    ASSERT_EQ(Run(first, {"ab", "Tab", "12", "Tab", "Y", "Enter"}).values, "'ab','  12','1'");
    EXPECT_EQ(Run(first, {"CtrlEnd"}).values, "'ab','  12','1'");
    EXPECT_EQ(Stored(core::msgitem::LastFields), first);
    // Another list starts empty, and so does the first one after it.
    EXPECT_EQ(Run("'C':'A5'", {"CtrlEnd"}).values, "''");
    EXPECT_EQ(Run(first, {"CtrlEnd"}).values, "'','    ',' '");
}

// Answers go to dictionary fields in order: L (or l) gives a From/To range, S gives an equality,
// and anything else skips the field. first is the position of the first field used, 0 when none;
// so "' ','l'" skips CODE, ranges NAME and gives 2.
TEST_F(AcceptTest, ConditionsOfTheLimitsDialog) {
    DefineClients();
    struct Case {
        const char* answers;
        const char* list;
        std::uint16_t first;
    };
    const Case cases[] = {
        {"'L'", "'CODE (From):':'N6':CODE{}>=,'CODE (To)  :':'N6':CODE{}<=", 1},
        {"' ','l'", "'NAME (From):':'A20':NAME{}>=,'NAME (To)  :':'A20':NAME{}<=", 2},
        {"S,x,S", "'CODE :':'N6':CODE{}==,'CITY :':'A15':CITY{}==", 1},
        {"x,,y", "", 0},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        std::uint16_t first = 99;
        EXPECT_EQ(S(LimitFieldsDialog(1, D(c.answers), &first)), c.list) << c.answers;
        EXPECT_EQ(first, c.first) << c.answers;
    }
    const Answer a = Run(cases[0].list, {"10", "Tab", "20", "Enter"}, "Report Limits Capture");
    EXPECT_EQ(a.status, 0);
    // Filled conditions are joined with && in field order and also stored as the Conditions item.
    EXPECT_EQ(a.conditions, "CODE{}>=10&&CODE{}<=20");
    EXPECT_EQ(Stored(core::msgitem::Conditions), "CODE{}>=10&&CODE{}<=20");
    // An empty limit is left out; text keeps its blanks inside the quotes.
    EXPECT_EQ(Run(cases[1].list, {"B", "Enter"}).conditions, "NAME{}>='B                   '");
}

TEST_F(AcceptTest, TheMarkingDialogOffersEightFieldsAtMost) {
    ASSERT_EQ(data::DictDefineFile(0, D("WIDE"), D("")), 0);
    for (const char* name : {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"})
        ASSERT_EQ(data::DictAddField(D(name), 4, 'A'), 0);
    std::string title;
    int controls = 0;
    g_while_open = [&] {
        title = pf::WindowText(TopWindow());
        // Counts which of the ten field controls exist; F9 and F10 are not offered.
        for (int n = 1; n <= 10; ++n) controls += pf::ChildById(TopWindow(), ctl::FieldBase + n) != 0;
        Keys({"L", "CtrlEnd"});
    };
    core::AreaGuard guard;
    StrDesc answers;
    ASSERT_EQ(LimitFieldsSelection(1, answers), 0);
    EXPECT_EQ(title, "Limit Fields Selection");
    EXPECT_EQ(controls, 8);
    // The answers list has eight entries, one per offered field, and only F1 marked L becomes a
    // limit.
    EXPECT_EQ(S(answers), "'L','','','','','','',''");
    EXPECT_EQ(S(LimitFieldsDialog(1, answers)), "'F1 (From):':'A4':F1{}>=,'F1 (To)  :':'A4':F1{}<=");
}

TEST_F(AcceptTest, ValuesAreQuotedSoTheyCannotEndTheirLiteral) {
    // A value holding a single quote is wrapped in double quotes; the condition uses the full
    // 12-wide value with its padding, so only the padded text matches.
    Answer a = Run("'Name:':'A12':_X$==", {"O'Brien", "Enter"});
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.values, "\"O'Brien\"");
    EXPECT_EQ(a.conditions, "_X$==\"O'Brien     \"");
    ASSERT_EQ(lang::VarAssign(D("_X$"), D("O'Brien     ")), 0);
    EXPECT_EQ(lang::EvaluateCondition(D(a.conditions)), 1) << "the condition compares the whole value";
    ASSERT_EQ(lang::VarAssign(D("_X$"), D("O")), 0);
    EXPECT_EQ(lang::EvaluateCondition(D(a.conditions)), 0);
    // Both quote characters cannot be quoted: the dialog refuses to end.
    a = Run("'Name:':'A12':_X$==", {"a'b\"c", "Enter", "Esc"});
    EXPECT_EQ(a.status, core::st::USER_CANCELED);
    // The refused Enter shows one message naming the rule; the following Esc then cancels.
    ASSERT_EQ(pf::ShownMessageBoxes().size(), 1u);
    EXPECT_NE(pf::ShownMessageBoxes()[0].text.find("not both"), std::string::npos);
}

TEST_F(AcceptTest, ConfirmingChecksTheAlarmsOfFieldsNeverVisited) {
    const std::string list = "'A':'A5','B':'A5' /FD$=\"_A$,_B$\":ALARM$=\",FN$TRIM(_B$)<>''\"";
    // B is never visited, so the first Ctrl+End checks its alarm on an empty _B$ and is refused; y
    // then goes into B, and the second Ctrl+End confirms.
    const Answer a = Run(list, {"x", "CtrlEnd", "y", "CtrlEnd"});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.values, "'x','y'");
    ASSERT_EQ(pf::ShownMessageBoxes().size(), 1u) << "the first Ctrl+End was refused";
    EXPECT_EQ(pf::ShownMessageBoxes()[0].text, "FN$TRIM(_B$)");
    // The Ok button checks the same way.
    ASSERT_EQ(core::StoreSet(core::lists::Messages, core::msgitem::LastFields, D("")), 0);
    // The Ok command arrives while B is still empty and is refused like Ctrl+End, adding the
    // second message; the keys then fill B and confirm.
    g_while_open = [] {
        (void)pf::PostMsg(TopWindow(), pf::WM_COMMAND, pf::MakeWParam(ctl::Accept, 0), 0);
        Keys({"z", "Enter"});
    };
    EXPECT_EQ(Run(list, {"x"}).values, "'x','z'");
    EXPECT_EQ(pf::ShownMessageBoxes().size(), 2u);
}

TEST_F(AcceptTest, CheckBoxesMoveOnWithEnterAndTab) {
    // With this option a logical field toggles with Space, and Enter moves on to the next field
    // instead of confirming; the option is switched off again at the end.
    lang::SysSetBits(lang::sys::AUXSTAT, lang::auxstat::CheckBoxes, true);
    const Answer a = Run("'A':'A5','R':'L1','B':'A5'", {"a", "Tab", "Space", "Enter", "b", "Enter"});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.values, "'a','1','b'");
    EXPECT_EQ(Run("'A':'A5','R':'L1','B':'A5'", {"Tab", "Tab", "ShiftTab", "Esc"}).status, core::st::USER_CANCELED);
    lang::SysSetBits(lang::sys::AUXSTAT, lang::auxstat::CheckBoxes, false);
}

// Columns are the widest label plus the widest field, at least 25 and capped at 78 with these
// margins; SCREENSIZE$ can set 40, and a date field counts its 10 shown columns.
TEST_F(AcceptTest, LayoutSizedToTheFields) {
    struct Case {
        const char* list;
        std::uint16_t columns, rows;
    };
    const Case cases[] = {
        {"'One:':'A30','Two:':'A5','Three:':'A10'", 36, 3},  // widest label 6 + 30
        {"'A':'A5','B':'A5'", 25, 2},                         // at least 25
        {"'A':'A90'", 78, 1},                                  // at most 80 - left margin 2
        {"'A':'A5','B':'A5' /SCREENSIZE$=\"40,0\"", 40, 2},
        {"'Customer since (From):':'D10'", 32, 1},             // a date shows 10, stores 8
    };
    SetLayoutMargins(2, 1, 2, kAll);
    for (const Case& c : cases) {
        const Hwnd dialog = CreateScreenWindow(kKindDialog, 0, "", 0, 0, 0, DialogProc);
        ASSERT_EQ(AcceptWinSelect(D(c.list), acceptflag::FitLayout), 0) << c.list;
        EXPECT_EQ(OverrideLayout().columns, c.columns) << c.list;
        EXPECT_EQ(OverrideLayout().rows, c.rows) << c.list;
        ASSERT_EQ(ReleaseScreen(), 0);
        (void)pf::WindowDestroy(dialog);
        // Margins are reapplied after each case so every case starts with 2, 1, 2; they are zeroed
        // at the end for later tests.
        SetLayoutMargins(2, 1, 2, kAll);
    }
    SetLayoutMargins(0, 0, 0, 0);
}

TEST_F(AcceptTest, TheOkButtonAtTheBottomRight) {
    pf::Rect ok{}, client{};
    std::string label, text;
    g_while_open = [&] {
        const Hwnd dialog = TopWindow();
        const Hwnd button = pf::ChildById(dialog, ctl::Accept);
        // The button's screen rectangle is turned into client coordinates of the dialog so it can
        // be compared with cell positions.
        const pf::Point at = pf::ScreenToClient(dialog, pf::Point{pf::WindowRect(button).left, pf::WindowRect(button).top});
        ok = pf::Rect{at.x, at.y, at.x + pf::WindowRect(button).width(), at.y + pf::WindowRect(button).height()};
        client = pf::ClientRect(dialog);
        text = pf::WindowText(button);
        label = pf::WindowText(pf::ChildById(dialog, ctl::LabelBase + 0 + 1 * 25));
        Keys({"Esc"});
    };
    (void)Run("'A':'A5'", {});
    // 25 columns, 1 row, margins 2, 1, 2 of 12 x 24 cells: the button at
    // RightAlignedX(14) = CellX(11), half a cell above the bottom row.
    EXPECT_EQ(ok, (pf::Rect{(11 - 1 + 2) * 12 + 1, (1 + 2) * 24 + 1 - 12, (11 - 1 + 2) * 12 + 1 + 144, (1 + 2) * 24 + 1 - 12 + 24}));
    // 27 cells of 12 pixels give 324, and 4 rows of 24 give 96.
    EXPECT_EQ(client.width(), (25 + 2) * 12);
    EXPECT_EQ(client.height(), (1 + 1 + 2) * 24);
    EXPECT_EQ(text, "Ok");
    EXPECT_EQ(label, "A");
}

// With INHND pointing at an open stream, Accept reads answers from it. The first line answers both
// fields without a window and assigns no variable, while the next, empty line makes the dialog
// appear and read keys.
TEST_F(AcceptTest, AnInputFileAnswersWithoutADialog) {
    mq::test::TempDir dir;
    dir.Write("in.txt", "'db9','x'\r\n\r\n");
    core::AreaGuard guard;
    const std::uint16_t slot = core::StreamOpen(D((dir.path() / "in.txt").string()), core::oflag::NoUpdate);
    ASSERT_FALSE(core::StreamFailed(slot));
    ASSERT_EQ(lang::SysSet(lang::sys::INHND, slot), 0);
    Answer a = Run("'Name:':'A20':_IN$,'Other:':'A5'", {});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.key, 0);
    EXPECT_EQ(a.values, "'db9','x'");
    EXPECT_EQ(Var("_IN$"), "") << "automation answers assign nothing";
    EXPECT_EQ(TopWindow(), 0u);
    // An empty line, and the end of the file, show the dialog.
    a = Run("'Name:':'A20':_IN$", {"Al", "Enter"});
    EXPECT_EQ(a.values, "'Al'");
    EXPECT_EQ(Var("_IN$"), "Al");
    (void)core::StreamClose(slot);
    // Reset after closing, so no later Accept reads from the closed stream.
    ASSERT_EQ(lang::SysSet(lang::sys::INHND, 0), 0);
}

// With OUTHND set, each confirmed dialog, including one closed after Tab, sends one values line to
// record_answer; the cancelled one sends none. 'd','b' shows B starting from the last confirmed
// 'b'.
TEST_F(AcceptTest, EachConfirmedDialogWritesOneAnswerLine) {
    ASSERT_EQ(lang::SysSet(lang::sys::OUTHND, 1), 0);
    (void)Run("'A':'A5','B':'A5'", {"a", "Enter", "b", "Enter"});
    (void)Run("'A':'A5','B':'A5'", {"c", "Esc"});
    CloseAfter({"d", "Tab"});
    (void)Run("'A':'A5','B':'A5'", {});
    EXPECT_EQ(g_answers, (std::vector<std::string>{"'a','b'", "'d','b'"}));
    ASSERT_EQ(lang::SysSet(lang::sys::OUTHND, 0), 0);
    (void)Run("'A':'A5'", {"e", "Enter"});
    EXPECT_EQ(g_answers.size(), 2u) << "without OUTPUT nothing is recorded";
}

std::string g_callback_fields;
// Records the top of the AcceptFields list while it runs, and returns 7 so the test can see
// AcceptWithCallback pass the callback's status through.
Status Callback(std::uint16_t key) {
    g_callback_fields = S(core::StoreTop(core::lists::AcceptFields)) + "|" + std::to_string(key);
    return 7;
}

TEST_F(AcceptTest, TheCallbackSeesTheFieldListOnListThirtyTwo) {
    Keys({"Esc"});
    // After Esc the callback receives key 3, and the list is empty again once the call returns.
    EXPECT_EQ(AcceptWithCallback(D("T"), D("'A':'A5'"), Callback), 7);
    EXPECT_EQ(g_callback_fields, "'A':'A5'|3");
    EXPECT_EQ(core::StoreCount(core::lists::AcceptFields), 0);
    g_callback_fields.clear();
    EXPECT_EQ(AcceptWithCallback(D("T"), D("'A':'A5'::1/"), Callback), core::st::SINTAXERROR);
    EXPECT_EQ(g_callback_fields, "") << "a dialog that could not be shown calls nothing";
}

std::vector<std::string> g_procedure;
// Records each call to procedure 11 as key|values|conditions.
Status Procedure(std::uint16_t key, StrDesc values, StrDesc conditions) {
    g_procedure.push_back(std::to_string(key) + "|" + S(values) + "|" + S(conditions));
    return 0;
}

// AcceptRun takes 'file,section' and appends .PPN to the name. Section 1 gives the title, the
// field list and procedure 11, which receives key 0, the values and the padded condition.
TEST_F(AcceptTest, AcceptRunFromAParameterFile) {
    ASSERT_EQ(core::hook::AcceptProcInstall(11, Procedure), 0);
    mq::test::TempDir dir;
    dir.Write("LIM.PPN",
              "01 WINNAME$='Customers from'\r\n01 ACBOUND$=\"'Code:':'A6':CODE{}>=\"\r\n01 ACCEPT_PRC%=11\r\n"
              "02 WINNAME$=x\r\n"
              "03 ACBOUND$=\"'A':'A5'\"\r\n"
              "04 ACBOUND$=\"'A':'A5'\":ACCEPT_PRC%=3\r\n");
    const std::string file = (dir.path() / "LIM").string();
    std::string title;
    g_while_open = [&] {
        title = pf::WindowText(TopWindow());
        Keys({"B", "Enter"});
    };
    g_procedure.clear();
    EXPECT_EQ(AcceptRun(D(file + ",1")), 0) << S(core::ErrorDetail());
    EXPECT_EQ(title, "Customers from");
    EXPECT_EQ(g_procedure, std::vector<std::string>{"0|'B'|CODE{}>='B     '"});
    struct Case {
        std::string argument;
        Status status;
        const char* named;
    };
    // Each failure names its cause in ErrorDetail: a section that is not there, a file that is not
    // there, section 2 without ACBOUND$, section 3 without ACCEPT_PRC%, and section 4 whose
    // ACCEPT_PRC%=3 is refused.
    const Case cases[] = {
        {file + ",9", core::st::FILE_NOT_FOUND, "section 9"},
        {file + "X,1", core::st::FILE_NOT_FOUND, "LIMX.PPN"},
        {file + ",2", core::st::BADINPUTDATA, "ACBOUND$"},
        {file + ",3", core::st::BADINPUTDATA, "ACCEPT_PRC%"},
        {file + ",4", core::st::BADINPUTDATA, "ACCEPT_PRC%=3"},
    };
    for (const Case& c : cases) {
        core::ClearLastError();
        Keys({"a", "Enter"});
        EXPECT_EQ(AcceptRun(D(c.argument)), c.status) << c.argument;
        EXPECT_NE(S(core::ErrorDetail()).find(c.named), std::string::npos) << S(core::ErrorDetail());
        // Drops keys left unread when a run failed before showing the dialog, so they cannot reach
        // the next case.
        pf::Headless().ClearScript();
    }
    // None of the failing cases reached the procedure.
    EXPECT_EQ(g_procedure.size(), 1u);
    // A cancelled dialog calls no procedure.
    Keys({"Esc"});
    EXPECT_EQ(AcceptRun(D(file + ",1")), core::st::USER_CANCELED);
    EXPECT_EQ(g_procedure.size(), 1u);
    (void)core::hook::AcceptProcInstall(11, nullptr);
}

// ACCEPT_PRC%=10 selects the installed script procedure. It runs the file named by PRCNAME$ after
// the dialog has assigned _WHO$, and the script's END text appears in a message box captioned with
// WINNAME$.
TEST_F(AcceptTest, TheScriptProcedureRunsPrcNameWithTheAssignedVariables) {
    ASSERT_EQ(core::hook::AcceptProcInstall(kScriptAcceptProc, AcceptScriptProc), 0);
    mq::test::TempDir dir;
    dir.Write("GREET.PRX", "END 'Hello '+_WHO$\n");
    dir.Write("G.PPN", "01 WINNAME$='Greeting'\r\n01 ACBOUND$=\"'Who:':'A10':_WHO$\"\r\n01 ACCEPT_PRC%=10\r\n"
                       "01 PRCNAME$='" + (dir.path() / "GREET.PRX").string() + "'\r\n"
                       "02 ACBOUND$=\"'Who:':'A10':_WHO$\"\r\n02 ACCEPT_PRC%=10\r\n");
    const std::string file = (dir.path() / "G").string();
    Keys({"Ann", "Enter"});
    EXPECT_EQ(AcceptRun(D(file + ",1")), 0) << S(core::ErrorDetail());
    ASSERT_EQ(pf::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(pf::ShownMessageBoxes()[0].text, "Hello Ann");
    EXPECT_EQ(pf::ShownMessageBoxes()[0].caption, "Greeting");
    // Without PRCNAME$ the procedure names what is missing.
    Keys({"Bo", "Enter"});
    EXPECT_EQ(AcceptRun(D(file + ",2")), core::st::BADINPUTDATA);
    EXPECT_NE(S(core::ErrorDetail()).find("PRCNAME$"), std::string::npos) << S(core::ErrorDetail());
    (void)core::hook::AcceptProcInstall(kScriptAcceptProc, nullptr);
}

}  // namespace
}  // namespace mq::ui::test
