// Message boxes as modal windows: their look, the answers keys and clicks
// give for every button set, the owner disabled meanwhile, and scripted
// answers still taking precedence once the modal boxes are installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/win/controls.h"
#include "tests/platform/win_fixture.h"

namespace mq::platform::test {
namespace {

// The screen at the box's last idle moment; tests compare it with the expected layout, and it
// stays empty when no modal box ever idled.
std::string g_idle_screen;
// Starts true so that a box that never idles cannot make a test see a disabled owner.
bool g_owner_enabled_at_idle = true;

// Records only on dialog-box idle; every message still goes on to DefaultProc.
LResult OwnerProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_ENTERIDLE && w == MSGF_DIALOGBOX) {
        g_idle_screen = ScreenDump();
        g_owner_enabled_at_idle = WindowIsEnabled(h);
    }
    return DefaultProc(h, msg, w, l);
}

// Each test gets a 50x12 screen filled by an owner window with a focused edit child, so tests can
// check that the owner is disabled, that focus comes back and that no key reaches the edit.
class BoxTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        g_idle_screen.clear();
        g_owner_enabled_at_idle = true;
        Headless().SetSize(50, 12);
        // The class is registered on the first SetUp only; later tests find it already there.
        if (!WindowClassExists("BoxOwner")) ASSERT_TRUE(RegisterWindowClass("BoxOwner", OwnerProc));
        // 50*12 by 12*24 pixels fills the 50x12 cell screen, at 12 pixels a column and 24 a row.
        owner = WindowCreate(0, "BoxOwner", "Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 50 * 12, 12 * 24, 0, 0);
        // At x 12 the edit starts in client column 1; its child id is 5.
        edit = WindowCreate(0, kEditClass, "", WS_CHILD | WS_VISIBLE, 12, 0, 20 * 12, 24, owner, 5);
        ASSERT_TRUE(owner && edit);
        (void)FocusSet(edit);
    }
    void TearDown() override {
        // Clears any handler a test installed, so modal boxes do not carry over into the next
        // test.
        SetMessageBoxHandler(nullptr);
        WinTest::TearDown();
    }
    Hwnd owner = 0;
    Hwnd edit = 0;
};

TEST_F(BoxTest, LooksCentredWithIconTextAndButtons) {
    // No input is scripted, so the box ends on its first button, Yes.
    EXPECT_EQ(ModalMessageBox("Delete the record?", "Question", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(g_idle_screen,
              "+- Main -----------------------------------------+\n"
              "|                                                |\n"
              "|                                                |\n"
              "|           +- Question -------------+           |\n"
              "|           |                        |           |\n"
              "|           | (?) Delete the record? |           |\n"
              "|           |                        |           |\n"
              "|           | [  Yes   ]  [   No   ] |           |\n"
              "|           +------------------------+           |\n"
              "|                                                |\n"
              "|                                                |\n"
              "+------------------------------------------------+\n");
    // The owner was disabled while the box ran and is enabled again afterwards; the count of 2 is
    // the owner and its edit.
    EXPECT_FALSE(g_owner_enabled_at_idle);
    EXPECT_TRUE(WindowIsEnabled(owner));
    EXPECT_EQ(FocusGet(), edit) << "the focus comes back";
    EXPECT_EQ(WindowCount(), 2u) << "the box is gone";
}

TEST_F(BoxTest, TextLinesAreKeptAndLongLinesWrapped) {
    (void)ModalMessageBox("First line\r\nSecond\nthird and a much longer line that cannot fit on the screen at all",
                          "", MB_OK);
    EXPECT_NE(g_idle_screen.find("| First line "), std::string::npos) << g_idle_screen;
    EXPECT_NE(g_idle_screen.find("| Second "), std::string::npos) << g_idle_screen;
    EXPECT_NE(g_idle_screen.find("| third and a much longer line that cannot fit "), std::string::npos)
        << g_idle_screen;
    EXPECT_NE(g_idle_screen.find("| on the screen at all "), std::string::npos) << g_idle_screen;
    EXPECT_NE(g_idle_screen.find("+- Error -"), std::string::npos) << "an empty caption reads Error";
}

// The rows of a screen dump.
std::vector<std::string> Rows(const std::string& dump) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    // Splits on '\n' and drops any text after the last one; dumps end with a newline, so no row is
    // lost.
    for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(dump.substr(start, end - start));
    return rows;
}

// On a small screen a long text is cut with "..." and the buttons stay
// inside the box, above its bottom line.
TEST_F(BoxTest, OnASmallScreenTheButtonsStayVisible) {
    std::string text = "line 1";
    // Twelve lines, more than any of the tested screens can show.
    for (int i = 2; i <= 12; ++i) text += "\nline " + std::to_string(i);
    const struct {
        int cols, rows;
        unsigned style;
        std::vector<std::string> buttons;
    } cases[] = {
        {40, 10, MB_YESNOCANCEL, {"Yes", "No", "Cancel"}},
        {40, 12, MB_ABORTRETRYIGNORE, {"Abort", "Retry", "Ignore"}},
        {50, 11, MB_OK, {"OK"}},
    };
    for (const auto& c : cases) {
        Headless().SetSize(c.cols, c.rows);
        g_idle_screen.clear();
        (void)ModalMessageBox(text.c_str(), "Long", c.style);
        const std::vector<std::string> rows = Rows(g_idle_screen);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows)) << g_idle_screen;
        // rows.size() means the label was not found, and the ASSERT_LT below then fails.
        std::size_t at = rows.size();
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].find(c.buttons[0]) != std::string::npos) at = r;
        ASSERT_LT(at + 1, rows.size()) << c.cols << "x" << c.rows << "\n" << g_idle_screen;
        for (const std::string& b : c.buttons) EXPECT_NE(rows[at].find(b), std::string::npos) << b << "\n" << g_idle_screen;
        EXPECT_NE(rows[at + 1].find("+---"), std::string::npos) << "the box's bottom line\n" << g_idle_screen;
        // The cut keeps the first line, drops the last one and marks the gap with "...".
        EXPECT_NE(g_idle_screen.find("..."), std::string::npos) << g_idle_screen;
        EXPECT_NE(g_idle_screen.find("line 1 "), std::string::npos) << g_idle_screen;
        EXPECT_EQ(g_idle_screen.find("line 12"), std::string::npos) << g_idle_screen;
    }
}

// Escape gives Cancel where there is one, No for Yes/No, and OK alone; with Abort/Retry/Ignore it
// is ignored. When the keys run out, the focused button is chosen, e.g. Tab, Tab, Enter on Yes/No
// moves Yes to No and back to Yes, giving IDYES.
TEST_F(BoxTest, KeysAnswer) {
    struct Case {
        unsigned style;
        std::vector<std::pair<unsigned, unsigned>> keys;  // vk, modifiers
        int answer;
    };
    const std::vector<Case> cases = {
        {MB_OK, {}, IDOK},  // nothing can come: the first button
        {MB_OK, {{VK_ESCAPE, 0}}, IDOK},
        {MB_OK, {{'X', 0}, {VK_RETURN, 0}}, IDOK},
        {MB_OKCANCEL, {{VK_ESCAPE, 0}}, IDCANCEL},
        {MB_OKCANCEL, {{VK_RETURN, 0}}, IDOK},
        {MB_YESNO, {{VK_RETURN, 0}}, IDYES},
        {MB_YESNO, {{VK_ESCAPE, 0}}, IDNO},
        {MB_YESNO, {{'N', 0}}, IDNO},
        {MB_YESNO, {{VK_TAB, 0}, {VK_RETURN, 0}}, IDNO},
        {MB_YESNO, {{VK_TAB, 0}, {VK_TAB, 0}, {VK_RETURN, 0}}, IDYES},
        {MB_YESNO, {{VK_TAB, kModShift}, {VK_RETURN, 0}}, IDNO},
        {MB_YESNO, {{VK_LEFT, 0}, {VK_SPACE, 0}}, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, {{VK_RETURN, 0}}, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, {{VK_RETURN, 0}}, IDYES},  // no third button: the first
        {MB_YESNOCANCEL, {{VK_ESCAPE, 0}}, IDCANCEL},
        {MB_YESNOCANCEL, {{'C', 0}}, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {{VK_RETURN, 0}}, IDCANCEL},
        {MB_RETRYCANCEL, {{'R', 0}}, IDRETRY},
        {MB_RETRYCANCEL, {{VK_ESCAPE, 0}}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {{VK_ESCAPE, 0}, {'I', 0}}, IDIGNORE},  // Esc has no answer here
        {MB_ABORTRETRYIGNORE, {{VK_ESCAPE, 0}}, IDABORT},
    };
    for (const Case& c : cases) {
        // Drops any keys a previous case left unused, so they cannot answer this box.
        Headless().ClearScript();
        std::string label = "style " + std::to_string(c.style) + " keys";
        for (const auto& [vk, mods] : c.keys) {
            ScriptKey(vk, mods);
            label += " " + std::to_string(vk);
        }
        EXPECT_EQ(ModalMessageBox("Text", "Caption", c.style), c.answer) << label;
        // After every answer only the owner and its edit are left.
        EXPECT_EQ(WindowCount(), 2u) << label;
    }
    // Letters such as 'X' went to the box only, so the edit under it is still empty.
    EXPECT_EQ(WindowText(edit), "") << "no key reached the window under the box";
}

TEST_F(BoxTest, ClicksReachOnlyTheBox) {
    // The buttons sit on row 7: Yes at columns 14-23, No at 26-35.
    ScriptClick(3, 1);   // the owner's field: ignored
    ScriptClick(26, 7);  // No
    EXPECT_EQ(ModalMessageBox("Delete the record?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    // The box's clicks did not move the focus away from the edit.
    EXPECT_EQ(FocusGet(), edit);
}

TEST_F(BoxTest, ScriptedAnswersComeBeforeTheModalBox) {
    // From here ShowMessageBox runs a modal box unless an answer has been scripted.
    InstallModalMessageBoxes();
    ScriptMessageBoxAnswer(IDNO);
    // The scripted answer is used and recorded, and no box idles, so g_idle_screen stays empty.
    EXPECT_EQ(ShowMessageBox("Save?", "Q", MB_YESNO), IDNO);
    ASSERT_EQ(ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(g_idle_screen, "") << "a scripted answer shows no window";
    // Without a scripted answer the modal box runs (the stand-in would
    // have taken Yes, the first button).
    ScriptKey(VK_ESCAPE);
    // IDCANCEL can only come from Escape reaching a real box.
    EXPECT_EQ(ShowMessageBox("Save?", "Q", MB_YESNOCANCEL), IDCANCEL);
}

TEST_F(BoxTest, BoxesNestedTooDeepAreRefused) {
    int entered = 0;
    while (ModalEnter()) ++entered;
    EXPECT_EQ(entered, kMaxModalDepth);
    // At full depth the box is refused and returns 0; once every level is left, boxes work again.
    EXPECT_EQ(ModalMessageBox("deep", "x", MB_OK), 0);
    for (int i = 0; i < entered; ++i) ModalLeave();
    EXPECT_EQ(ModalMessageBox("fine", "x", MB_OK), IDOK);
}

TEST_F(BoxTest, QuitDuringTheBoxReachesTheOuterLoop) {
    PostQuit(3);
    // The pending quit ends the box with Cancel, the answer Escape gives for Yes/No/Cancel.
    EXPECT_EQ(ModalMessageBox("Save?", "Q", MB_YESNOCANCEL), IDCANCEL);
    Msg m;
    // WM_QUIT is still queued with its code 3, for the outer loop to see.
    ASSERT_TRUE(PeekMsg(m));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wparam, 3u);
}

}  // namespace
}  // namespace mq::platform::test
