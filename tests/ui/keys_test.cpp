// Keys to screen events: both keymaps, which keys reach a field's edit
// control and which become events, the modifier combinations, scanner input
// and the push-button and check-box subclasses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "tests/ui/ui_fixture.h"
#include "ui/controls.h"
#include "ui/keymap.h"
#include "ui/windows.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::ui::test {
namespace {

namespace pf = mq::platform;

// Builds a Button-class event carrying button number n.
constexpr ScreenEvent Button(std::uint8_t n) { return MakeEvent(ev::Button, n); }

// Key downs that reached the edit control's own procedure.
std::vector<unsigned> g_reached;
// The edit control's procedure as it was before Spy was set, so Spy can pass every message on.
pf::WindowProc g_edit_proc = nullptr;

// Spy is set before SubclassControl, so the screen subclass runs in front of it; a key recorded
// here is one the subclass passed on to the control.
pf::LResult Spy(Hwnd h, unsigned msg, pf::WParam w, pf::LParam l) {
    if (msg == pf::WM_KEYDOWN) g_reached.push_back(static_cast<unsigned>(w));
    return pf::CallProc(g_edit_proc, h, msg, w, l);
}

class KeysTest : public UiTest {
protected:
    // The event log is started before the window exists; after focus is set and messages pumped,
    // the log is cleared so setup's focus events never reach a test.
    void SetUp() override {
        UiTest::SetUp();
        g_reached.clear();
        RecordEvents();
        // The dialog is 40 by 10, and the edit's id FieldBase + 1 marks it as a field control.
        dialog = CreateScreenWindow(kKindDialog, 0, "Dialog", 0, 40, 10, DialogProc);
        ASSERT_NE(dialog, 0u);
        edit = pf::WindowCreate(0, pf::kEditClass, "", pf::WS_CHILD | pf::WS_VISIBLE, 12, 24, 240, 24, dialog,
                                ctl::FieldBase + 1);
        ASSERT_NE(edit, 0u);
        g_edit_proc = pf::WindowSetProc(edit, Spy);
        ASSERT_EQ(SubclassControl(edit, kSubclassEdit), 0);
        ShowTopWindow(kShowAsStored);
        (void)pf::FocusSet(edit);
        PumpIdle();
        RaisedEvents().clear();
    }
    // Events other than focus changes.
    static std::vector<ScreenEvent> KeyEvents() {
        std::vector<ScreenEvent> out;
        for (const Raised& r : RaisedEvents())
            if (EventClass(r.event) != ev::FocusIn && EventClass(r.event) != ev::FocusOut) out.push_back(r.event);
        return out;
    }
    Hwnd dialog = 0;
    Hwnd edit = 0;
};

TEST(KeymapTable, BothKeymaps) {
    struct Case {
        unsigned logical;
        ScreenEvent map0, map1;
    };
    // The two keymaps differ only at logical keys 13, 14 and 21; keymap 1 binds nothing to 14.
    // Logical keys with no binding give 0 in both.
    const Case cases[] = {
        {lk::Enter, ev::NextField, ev::NextField}, {lk::Escape, ev::Escape, ev::Escape},
        {lk::ShiftTab, ev::PrevField, ev::PrevField}, {lk::Tab, ev::NextField, ev::NextField},
        {11, ev::F1, ev::F1},                     {12, ev::F2, ev::F2},
        {13, Button(13), Button(15)},             {14, Button(12), 0},
        {15, Button(17), Button(17)},             {16, Button(7), Button(7)},
        {17, Button(14), Button(14)},             {18, Button(10), Button(10)},
        {19, Button(9), Button(9)},               {20, Button(16), Button(16)},
        {21, Button(16), Button(15)},             {lk::Up, ev::Up, ev::Up},
        {lk::PageUp, Button(3), Button(3)},       {lk::Down, ev::Down, ev::Down},
        {lk::PageDown, Button(5), Button(5)},     {lk::CtrlEnd, ev::CtrlEnd, ev::CtrlEnd},
        {lk::None, 0, 0},                         {lk::Special, 0, 0},
        {33, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeymapEvent(0, c.logical), c.map0) << "keymap 0, logical key " << c.logical;
        EXPECT_EQ(KeymapEvent(1, c.logical), c.map1) << "keymap 1, logical key " << c.logical;
    }
    // Asked directly, keymap 2 yields 0; the keymap chosen through KEYMAP behaves differently, as
    // the next test shows.
    EXPECT_EQ(KeymapEvent(2, lk::Enter), 0) << "only keymaps 0 and 1 exist";
}

TEST(KeymapTable, LogicalKeys) {
    struct Case {
        unsigned vk;
        std::uint8_t logical;
    };
    // Keys that edit the text, such as the arrows, End, letters and F12, all map to logical key 4.
    const Case cases[] = {
        {pf::VK_RETURN, 0}, {pf::VK_TAB, 9},   {pf::VK_ESCAPE, 3}, {pf::VK_F1, 11},    {pf::VK_F1 + 10, 21},
        {pf::VK_F12, 4},    {pf::VK_UP, 22},   {pf::VK_PRIOR, 23}, {pf::VK_LEFT, 4},   {pf::VK_RIGHT, 4},
        {pf::VK_DOWN, 28},  {pf::VK_NEXT, 29}, {0xEF, 6},          {pf::VK_END, 4},    {'A', 4},
    };
    for (const Case& c : cases) EXPECT_EQ(LogicalKey(c.vk), c.logical) << "vk " << c.vk;
}

TEST_F(KeysTest, WhichKeysReachTheEditControlAndWhichRaiseEvents) {
    struct Case {
        const char* what;
        int keymap;
        unsigned vk;
        unsigned mods;
        std::vector<ScreenEvent> events;
        bool reaches;
        int last_key;
    };
    // Each case sets KEYMAP, then checks whether the key reached the control, which events were
    // raised, and LASTKEY's logical key. A key that raises an event is swallowed, and so is F4
    // under keymap 1 although it raises nothing. Shift+Ctrl+Tab counts as Tab, while
    // Shift+Ctrl+End is a plain editing key.
    const std::vector<Case> cases = {
        {"Left", 0, pf::VK_LEFT, 0, {}, true, 4},
        {"Right", 0, pf::VK_RIGHT, 0, {}, true, 4},
        {"letter", 0, 'K', 0, {}, true, 4},
        {"End alone is an editing key", 0, pf::VK_END, 0, {}, true, 4},
        {"Ctrl+End", 0, pf::VK_END, pf::kModCtrl, {ev::CtrlEnd}, false, 32},
        {"Shift+Ctrl+End is no Ctrl+End", 0, pf::VK_END, pf::kModCtrl | pf::kModShift, {}, true, 4},
        {"Enter", 0, pf::VK_RETURN, 0, {ev::NextField}, false, 0},
        {"Tab", 0, pf::VK_TAB, 0, {ev::NextField}, false, 9},
        {"Shift+Tab", 0, pf::VK_TAB, pf::kModShift, {ev::PrevField}, false, 8},
        {"Shift+Ctrl+Tab is next field", 0, pf::VK_TAB, pf::kModShift | pf::kModCtrl, {ev::NextField}, false, 9},
        {"Esc", 0, pf::VK_ESCAPE, 0, {ev::Escape}, false, 3},
        {"Up", 0, pf::VK_UP, 0, {ev::Up}, false, 22},
        {"Down", 0, pf::VK_DOWN, 0, {ev::Down}, false, 28},
        {"Page Up", 0, pf::VK_PRIOR, 0, {Button(3)}, false, 23},
        {"Page Down", 0, pf::VK_NEXT, 0, {Button(5)}, false, 29},
        {"F1", 0, pf::VK_F1, 0, {ev::F1}, false, 11},
        {"F3 keymap 0", 0, pf::VK_F1 + 2, 0, {Button(13)}, false, 13},
        {"F10 keymap 0", 0, pf::VK_F1 + 9, 0, {Button(16)}, false, 20},
        {"F11 keymap 0", 0, pf::VK_F1 + 10, 0, {Button(16)}, false, 21},
        {"F4 keymap 1: no event, swallowed", 1, pf::VK_F1 + 3, 0, {}, false, 14},
        {"F11 keymap 1", 1, pf::VK_F1 + 10, 0, {Button(15)}, false, 21},
        {"keymap 7 reads as keymap 0", 7, pf::VK_F1 + 3, 0, {Button(12)}, false, 14},
    };
    for (const Case& c : cases) {
        // KEYMAP 7 behaves as keymap 0, unlike KeymapEvent(2, ...) above.
        ASSERT_EQ(lang::SysSet(lang::sys::KEYMAP, c.keymap), 0);
        g_reached.clear();
        RaisedEvents().clear();
        pf::ScriptKey(c.vk, c.mods);
        PumpIdle();
        const bool reached = std::find(g_reached.begin(), g_reached.end(), c.vk) != g_reached.end();
        EXPECT_EQ(reached, c.reaches) << c.what;
        EXPECT_EQ(KeyEvents(), c.events) << c.what;
        EXPECT_EQ(lang::SysGet(lang::sys::LASTKEY), c.last_key) << c.what;
        for (const Raised& r : RaisedEvents()) EXPECT_EQ(r.target, edit) << c.what;
        // Modifier state the subclass tracks must be back to zero once each key is done, or it
        // would alter the next case.
        EXPECT_EQ(Modifiers(), 0) << "modifiers released after " << c.what;
    }
}

TEST_F(KeysTest, CharactersAndArrowsEditTheText) {
    // Characters and Left reach the control, so X is inserted before c. Enter raises NextField and
    // leaves the text intact.
    pf::ScriptText("abc");
    pf::ScriptKey(pf::VK_LEFT);
    pf::ScriptText("X");
    pf::ScriptKey(pf::VK_RETURN);
    PumpIdle();
    EXPECT_EQ(pf::WindowText(edit), "abXc");
    EXPECT_EQ(KeyEvents(), std::vector<ScreenEvent>{ev::NextField});
}

TEST_F(KeysTest, ScannerInputGoesToListThirty) {
    // This character starts scanner input, which collects the following characters until a key
    // ends it.
    pf::ScriptChar(29);  // Ctrl+]
    pf::ScriptText("ABC");
    pf::ScriptKey(pf::VK_RETURN);
    PumpIdle();
    // Enter ends the input: the collected text becomes one entry on the scanner list, the input
    // flag is cleared and the buffer emptied.
    EXPECT_EQ(mq::test::S(core::StoreTop(kScannerList)), "ABC");
    EXPECT_EQ(core::StoreCount(kScannerList), 1);
    EXPECT_EQ(KeyEvents(), std::vector<ScreenEvent>{ev::ScannerDone}) << "Enter ends the input, no next field";
    EXPECT_EQ(pf::WindowText(edit), "ABC") << "the characters reach the control too";
    EXPECT_EQ(Modifiers() & kScannerInput, 0);
    EXPECT_EQ(ScannerBuffer(), "");
}

TEST_F(KeysTest, ScannerInputKeepsNineteenCharacters) {
    pf::ScriptChar(29);
    // Only the first 19 characters are kept; Tab ends the input just as Enter does.
    pf::ScriptText("0123456789ABCDEFGHIJKL");  // 22 characters
    pf::ScriptKey(pf::VK_TAB);
    PumpIdle();
    EXPECT_EQ(mq::test::S(core::StoreTop(kScannerList)), "0123456789ABCDEFGHI");
    EXPECT_EQ(KeyEvents(), std::vector<ScreenEvent>{ev::ScannerDone});
}

TEST_F(KeysTest, FocusEventsAndRefusedFocus) {
    const Hwnd other = pf::WindowCreate(0, pf::kEditClass, "", pf::WS_CHILD | pf::WS_VISIBLE, 12, 72, 240, 24, dialog,
                                        ctl::FieldBase + 2);
    ASSERT_EQ(SubclassControl(other, kSubclassEdit), 0);
    RaisedEvents().clear();
    (void)pf::FocusSet(other);
    // Moving focus raises FocusOut on the old control first, then FocusIn on the new one.
    const std::vector<Raised> expected = {{edit, MakeEvent(ev::FocusOut)}, {other, MakeEvent(ev::FocusIn)}};
    EXPECT_EQ(RaisedEvents(), expected);
    // A field that may not take the focus answers 126: the edit never sees
    // WM_SETFOCUS, so it shows no caret (its own procedure is not reached).
    AnswerEvent(ev::FocusIn, 126);
    g_reached.clear();
    (void)pf::FocusSet(edit);
    // The FocusIn event is still raised for the edit; only the default focus handling is withheld.
    EXPECT_EQ(RaisedEvents().back(), (Raised{edit, MakeEvent(ev::FocusIn)}));
}

TEST_F(KeysTest, LookupMessageAndSubclassingTwice) {
    // A second subclassing of the same control changes nothing.
    ASSERT_EQ(SubclassControl(edit, kSubclassEdit), 0) << "a second subclassing changes nothing";
    (void)pf::SendMsg(edit, pf::MSG_FIELD_LOOKUP, 0, 0);
    EXPECT_EQ(KeyEvents(), std::vector<ScreenEvent>{ev::FieldLookup});
    pf::ScriptText("Q");
    PumpIdle();
    // Typed text appears once, so the subclass is not chained a second time.
    EXPECT_EQ(pf::WindowText(edit), "Q") << "a key still reaches the control once";
    // Subclass kind 9 is not known and is refused.
    EXPECT_EQ(SubclassControl(edit, 9), core::st::BADINPUTDATA);
}

TEST_F(KeysTest, CompatBit512LeavesControlsAlone) {
    // This control is not a field control: its id is 7.
    const Hwnd other = pf::WindowCreate(0, pf::kEditClass, "", pf::WS_CHILD | pf::WS_VISIBLE, 12, 72, 240, 24, dialog, 7);
    const pf::WindowProc before = pf::WindowProcOf(other);
    // With this COMPAT bit set, SubclassControl reports success but leaves the window procedure as
    // it was.
    ASSERT_TRUE(lang::SysSetBits(lang::sys::COMPAT, 512, true));
    EXPECT_EQ(SubclassControl(other, kSubclassEdit), 0);
    EXPECT_EQ(pf::WindowProcOf(other), before);
}

TEST_F(KeysTest, PushButtonEnterAcceptsAndEscRaisesTheEscEvent) {
    const Hwnd button = pf::WindowCreate(0, pf::kButtonClass, "OK", pf::WS_CHILD | pf::WS_VISIBLE, 12, 120, 96, 24,
                                         dialog, ctl::ButtonBase + 1);
    ASSERT_EQ(SubclassControl(button, kSubclassButton), 0);
    (void)pf::FocusSet(button);
    RaisedEvents().clear();
    // On a push button, Enter raises the accept button's event and Esc raises Escape.
    pf::ScriptKey(pf::VK_RETURN);
    pf::ScriptKey(pf::VK_ESCAPE);
    PumpIdle();
    const std::vector<ScreenEvent> expected = {Button(kButtonAccept), ev::Escape};
    EXPECT_EQ(KeyEvents(), expected);
}

TEST_F(KeysTest, CheckBoxTogglesWithSpaceAndShowsTheTrueWord) {
    const Hwnd box = pf::WindowCreate(0, pf::kButtonClass, "", pf::WS_CHILD | pf::WS_VISIBLE | pf::BS_CHECKBOX, 12, 120,
                                      96, 24, dialog, ctl::FieldBase + 3);
    ASSERT_EQ(SubclassControl(box, kSubclassCheckBox), 0);
    (void)pf::FocusSet(box);
    // Space toggles the check: when checked the caption shows the display word of true, when
    // unchecked it is empty.
    pf::ScriptKey(pf::VK_SPACE);
    PumpIdle();
    EXPECT_EQ(pf::SendMsg(box, pf::BM_GETCHECK, 0, 0), static_cast<pf::LResult>(pf::BST_CHECKED));
    EXPECT_FALSE(pf::WindowText(box).empty()) << "the display word of true";
    pf::ScriptKey(pf::VK_SPACE);
    PumpIdle();
    EXPECT_EQ(pf::SendMsg(box, pf::BM_GETCHECK, 0, 0), static_cast<pf::LResult>(pf::BST_UNCHECKED));
    EXPECT_EQ(pf::WindowText(box), "");
    // Enter and Tab go on to the next field, Shift+Tab back, Esc cancels:
    // as in an edit control, so a check box never ends a dialog by Enter.
    RaisedEvents().clear();
    pf::ScriptKey(pf::VK_RETURN);
    pf::ScriptKey(pf::VK_TAB);
    pf::ScriptKey(pf::VK_TAB, pf::kModShift);
    pf::ScriptKey(pf::VK_ESCAPE);
    PumpIdle();
    const std::vector<ScreenEvent> expected = {ev::NextField, ev::NextField, ev::PrevField, ev::Escape};
    EXPECT_EQ(KeyEvents(), expected);
}

}  // namespace
}  // namespace mq::ui::test
