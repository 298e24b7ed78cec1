// The screen runtime: the order of the fields, the handler chain, the
// checks when the operator leaves a field (by key and by mouse), refusals,
// check boxes and the focus instruction, driven through a screen window by
// scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/sysflags.h"
#include "lang/variables.h"
#include "platform/headless/headless.h"
#include "platform/msgbox.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/window.h"
#include "tests/ui/screen_fixture.h"
#include "ui/fieldvalues.h"
#include "ui/geometry.h"
#include "ui/screenrt.h"
#include "ui/screens.h"
#include "ui/screenwin.h"
#include "ui/windows.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::ui::test {
namespace {

namespace pf = mq::platform;
using mq::test::D;
using mq::test::S;

class ScreenRtTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(FontPush(24, 12, 400, "Lucida Console"));
        pf::ResetMessageBoxes();
        pf::SetMessageBoxEcho(false);
    }
    void TearDown() override {
        pf::SetMessageBoxEcho(true);
        ScreenTest::TearDown();
    }
    // A screen window for a field list, driven by the view handler, shown
    // and activated (the first editable field current).
    Hwnd Show(const std::string& list) {
        const Hwnd window = OpenWindow();
        EXPECT_EQ(Open(list), 0) << S(core::ErrorDetail());
        EXPECT_EQ(ScreenSetWin(0), 0);
        ScreenActionSet(ScreenViewAction, nullptr, nullptr);
        ShowTopWindow(kShowAsStored);
        PumpIdle();
        return window;
    }
    static std::uint16_t Current() { return CurrentScreenRun()->current_field; }
    static Hwnd Control(std::uint16_t n) { return FieldAt(n).control; }
    static std::string Value(std::uint16_t n) {
        core::AreaGuard guard;
        return S(FieldValue(n));
    }
    static std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const pf::ShownBox& b : pf::ShownMessageBoxes()) out.push_back(b.text);
        return out;
    }
    // Types a text and a key into the focused field.
    static void Type(const std::string& text, unsigned vk = 0, unsigned mods = 0) {
        pf::ScriptText(text);
        if (vk) pf::ScriptKey(vk, mods);
        PumpIdle();
    }
};

TEST_F(ScreenRtTest, NextFieldFollowsTheEditOrderAndWrapsInsideTheLinesBlock) {
    struct Case {
        const char* params;
        std::uint16_t from;
        int direction;
        std::uint16_t expected;
        bool wrapped;
    };
    const std::string five = "'A':'A5','B':'A5','C':'A5','D':'A5','E':'A5' /FD$=\"_A$,_B$,_C$,_D$,_E$\"";
    const Case cases[] = {
        {"", 0, +1, 1, false},      {"", 1, +1, 2, false},       {"", 5, +1, kNoField, false},
        {"", 1, -1, kNoField, false}, {"", 0, -1, kNoField, false},
        // Lines block 2-4: inside it Tab and Shift+Tab go round.
        {":BOUNDS$=\"_B$,_D$\"", 2, +1, 3, false},
        {":BOUNDS$=\"_B$,_D$\"", 4, +1, 2, true},
        {":BOUNDS$=\"_B$,_D$\"", 2, -1, 4, true},
        {":BOUNDS$=\"_B$,_D$\"", 1, +1, 2, false},
        {":BOUNDS$=\"_B$,_D$\":NOEDIT$=\"_C$\"", 2, +1, 4, false},
        // Read-only and hidden fields are skipped; a field that is no
        // candidate has no next one.
        {":NOEDIT$=\"_B$\":HIDDEN$=\"_C$\"", 1, +1, 4, false},
        {":NOEDIT$=\"_B$\"", 2, +1, kNoField, false},
        // EDIT$ sets the order.
        {":EDIT$=\"_E$,_D$,_C$,_B$,_A$\"", 0, +1, 5, false},
        {":EDIT$=\"_E$,_D$,_C$,_B$,_A$\"", 5, +1, 4, false},
        {":EDIT$=\"_E$,_D$,_C$,_B$,_A$\"", 1, +1, kNoField, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(five + c.params), 0) << c.params;
        lang::SysSetBits(lang::sys::SCRSTAT, lang::scrstat::LinesWrapped, false);
        EXPECT_EQ(NextField(c.from, c.direction), c.expected) << c.params << " from " << c.from << " by " << c.direction;
        EXPECT_EQ(lang::SysTestBits(lang::sys::SCRSTAT, lang::scrstat::LinesWrapped), c.wrapped) << c.params;
        ASSERT_EQ(ReleaseScreen(), 0);
    }
}

TEST_F(ScreenRtTest, TabAndShiftTabMoveBetweenTheFieldsAndTheTextIsStoredOnce) {
    Show("'A':'A5','B':'N4','C':'A5'");
    ASSERT_EQ(Current(), 1);
    EXPECT_EQ(pf::FocusGet(), Control(1));
    Type("ab", pf::VK_TAB);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(lang::SysGet(lang::sys::CUREDFLD), 2);
    EXPECT_EQ(pf::FocusGet(), Control(2));
    EXPECT_EQ(Value(1), "ab   ") << "stored when Tab left the field";
    Type("7", pf::VK_TAB, pf::kModShift);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(Value(2), "   7");
    EXPECT_EQ(pf::WindowText(Control(2)), "   7") << "shown in its display form";
    // Shift+Tab on the first field stays; Tab on the last answers 64.
    Type("", pf::VK_TAB, pf::kModShift);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(pf::FocusGet(), Control(1));
    CurrentScreenRun()->current_field = 3;
    EXPECT_EQ(ScreenDefaultAction(MakeEvent(ev::NextField)), rt::PastLast);
    EXPECT_EQ(ScreenDefaultAction(MakeEvent(ev::CtrlEnd)), rt::PastLast);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ScreenRtTest, AnAlarmKeepsItsFieldWhenLeftForwardButNotBackward) {
    Show("'A':'A5','B':'A5','C':'A5','D':'A5' /FD$=\"_A$,_B$,_C$,_D$\":ALARM$=\",,FN$TRIM(_C$)<>''\"");
    Type("", pf::VK_TAB);
    Type("", pf::VK_TAB);
    ASSERT_EQ(Current(), 3);
    // Forward from an empty C: refused, shown once, C stays current.
    Type("", pf::VK_TAB);
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(lang::SysGet(lang::sys::CUREDFLD), 4) << "the target of the refused move";
    EXPECT_EQ(pf::FocusGet(), Control(3));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "FN$TRIM(_C$)") << "the alarm names what it refused";
    // A click into D is refused the same way; the focus comes back.
    const pf::Rect d = pf::WindowRect(Control(4));
    pf::ScriptClick(d.left / 12 + 1, d.top / 24);
    PumpIdle();
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(pf::FocusGet(), Control(3));
    EXPECT_EQ(Boxes().size(), 2u);
    // Backward is not checked; at the end of the edit the alarm refuses.
    Type("", pf::VK_TAB, pf::kModShift);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Boxes().size(), 2u);
    // Moving on from C by the runtime's own navigation: refused while C is
    // empty (126, shown through event 30), accepted once it holds a value.
    CurrentScreenRun()->current_field = 3;
    EXPECT_EQ(ScreenDefaultAction(MakeEvent(ev::NextField)), core::st::BAD_USER_DATA);
    EXPECT_EQ(Current(), 3);
    ASSERT_EQ(SetFieldText(ftext::Display, 3, D("x")), 0);
    EXPECT_EQ(ScreenDefaultAction(MakeEvent(ev::NextField)), 0);
    EXPECT_EQ(Current(), 4);
}

TEST_F(ScreenRtTest, AClickChecksTheFieldItLeavesOnce) {
    Show("'A':'26','B':'A5'");
    // 9999.9 does not fit a number of 6 with 2 decimals (9999.90).
    Type("9999.9");
    const pf::Rect b = pf::WindowRect(Control(2));
    pf::ScriptClick(b.left / 12 + 1, b.top / 24);
    PumpIdle();
    ASSERT_EQ(Boxes().size(), 1u) << "checked at the focus loss, and only there";
    EXPECT_EQ(pf::FocusGet(), Control(1)) << "the refused text keeps the focus";
    EXPECT_EQ(Current(), 1);
    // A value that fits goes on with the click (the refused text came back
    // selected: typing replaces it).
    Type("999.9");
    pf::ScriptClick(b.left / 12 + 1, b.top / 24);
    PumpIdle();
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(Value(1), "999.90");
}

TEST_F(ScreenRtTest, F2RestoresTheFieldFromTheBackupBuffer) {
    Show("'A':'A5','B':'A5'");
    std::memcpy(CurrentScreenRun()->backup, "old  ", 5);
    Type("new");
    Type("", pf::VK_F1 + 1);
    EXPECT_EQ(Value(1), "old  ");
    EXPECT_EQ(pf::WindowText(Control(1)), "old");
}

// The handler chain: an action handler that passes events on and a key
// handler that translates them.
std::vector<std::string> g_chain;
Status ChainAction(ScreenEvent e) {
    g_chain.push_back("a" + std::to_string(EventClass(e)));
    if (EventClass(e) == 7) return 122;
    return EventClass(e) == 5 ? rt::PassedOn : rt::Handled;
}
ScreenEvent ChainKey(std::uint8_t before, std::uint8_t after, ScreenEvent e) {
    g_chain.push_back("k" + std::to_string(EventClass(e)) + "/" + std::to_string(before) + std::to_string(after));
    return EventClass(e) < 6 ? MakeEvent(static_cast<std::uint8_t>(EventClass(e) + 1)) : 0xFFFF;
}

TEST_F(ScreenRtTest, TheKeyHandlerTranslatesWhatTheActionHandlerPassesOn) {
    ASSERT_EQ(Open("'A':'A5'"), 0);
    CurrentScreenRun()->mode = 3;
    ScreenActionSet(ChainAction, ChainKey, nullptr);
    g_chain.clear();
    EXPECT_EQ(ScreenEventDispatch(MakeEvent(5)), 0);
    EXPECT_EQ(g_chain, (std::vector<std::string>{"a5", "k5/33", "a6", "k6/33"}));
    g_chain.clear();
    EXPECT_EQ(ScreenEventDispatch(MakeEvent(7)), 122) << "122 and above end the chain";
    EXPECT_EQ(g_chain, std::vector<std::string>{"a7"});
    // Locked handlers: nothing is installed and the default navigation answers.
    CurrentScreenRun()->handler_flags = kHandlersLocked;
    CurrentScreenRun()->action = nullptr;
    ScreenActionSet(ChainAction, ChainKey, nullptr);
    EXPECT_EQ(CurrentScreenRun()->action, nullptr);
    g_chain.clear();
    EXPECT_EQ(ScreenEventDispatch(MakeEvent(ev::F1)), rt::NotHandled);
    EXPECT_TRUE(g_chain.empty());
}

TEST_F(ScreenRtTest, CtrlEndWhileEditingLinesGoesToTheFieldAfterThem) {
    ASSERT_EQ(Open("'A':'A5','B':'A5','C':'A5','D':'A5','E':'A5' /FD$=\"_A$,_B$,_C$,_D$,_E$\":"
                   "BOUNDS$=\"_B$,_C$\":NOEDIT$=\"_D$\""),
              0);
    CurrentScreenRun()->current_field = 2;
    CurrentScreenRun()->mode = kModeLines;
    EXPECT_EQ(ScreenDefaultAction(MakeEvent(ev::CtrlEnd)), 0);
    EXPECT_EQ(Current(), 5) << "D is read-only";
    CurrentScreenRun()->mode = 3;
    EXPECT_EQ(ScreenDefaultAction(MakeEvent(ev::CtrlEnd)), rt::PastLast);
}

TEST_F(ScreenRtTest, LogicalFieldsAsCheckBoxes) {
    lang::SysSetBits(lang::sys::AUXSTAT, lang::auxstat::CheckBoxes, true);
    Show("'A':'A5','R':'L1','B':'A5'");
    const Hwnd box = Control(2);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(pf::WindowClassName(box), pf::kButtonClass);
    EXPECT_EQ(pf::WindowStyle(box) & pf::BS_TYPEMASK, pf::BS_CHECKBOX);
    EXPECT_EQ(pf::WindowRect(box).width(), 4 * 12);
    ASSERT_EQ(SetFieldText(ftext::Display, 2, D("Y")), 0);
    EXPECT_EQ(Value(2), "1");
    EXPECT_EQ(pf::SendMsg(box, pf::BM_GETCHECK, 0, 0), static_cast<pf::LResult>(pf::BST_CHECKED));
    ASSERT_EQ(SetFieldText(ftext::Display, 2, D("N")), 0);
    EXPECT_EQ(pf::SendMsg(box, pf::BM_GETCHECK, 0, 0), static_cast<pf::LResult>(pf::BST_UNCHECKED));
    // Tab into the box, Space marks it, Tab leaves it for B: the mark is
    // stored and nothing was cancelled.
    Type("", pf::VK_TAB);
    ASSERT_EQ(Current(), 2);
    EXPECT_EQ(pf::FocusGet(), box);
    Type(" ", pf::VK_TAB);
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(Value(2), "1");
    Type("", pf::VK_TAB, pf::kModShift);
    EXPECT_EQ(Current(), 2);
    Type("", pf::VK_RETURN);
    EXPECT_EQ(Current(), 3);
    EXPECT_TRUE(pf::WindowExists(TopWindow()));
    lang::SysSetBits(lang::sys::AUXSTAT, lang::auxstat::CheckBoxes, false);
}

TEST_F(ScreenRtTest, TheFocusInstructionFillsTheCurrentFieldAndRefreshesOthers) {
    Show("'A':'A5','B':'A5' /FD$=\"_A$,_B$\":ASSIGN$=\",FN$TRIM(_A$)+'!'\"");
    ASSERT_EQ(core::StorePush(kFocusList, D("'hi':_B$")), 0);
    (void)pf::FocusSet(TopWindow());
    PumpIdle();
    EXPECT_EQ(Value(1), "hi   ");
    EXPECT_EQ(Value(2), "hi!  ");
    EXPECT_EQ(core::StoreCount(kFocusList), 0) << "used once";
}

TEST_F(ScreenRtTest, SelectFieldOutsideTheFieldsSelectsTheCurrentOne) {
    Show("'A':'A5','B':'A5'");
    Type("abc");
    CurrentScreenRun()->current_field = 2;
    EXPECT_EQ(SelectField(ctl::FieldBase + 81), 0);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(SelectField(ctl::FieldBase + 1), 0);
    EXPECT_EQ(Current(), 1);
    unsigned a = 0, b = 0;
    (void)pf::SendMsg(Control(1), pf::EM_GETSEL, reinterpret_cast<pf::WParam>(&a), reinterpret_cast<pf::LParam>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 3u) << "the whole text";
}

}  // namespace
}  // namespace mq::ui::test
