// The text viewer: how a captured text becomes lines, and the window that
// pages through them.
#include "platform/textview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "tests/platform/win_fixture.h"

namespace mq::platform::test {
namespace {

using V = std::vector<std::string>;

TEST(ViewerLinesTest, SplitsCleansAndExpands) {
    const struct {
        const char* text;
        V lines;
    } cases[] = {
        {"", {}},
        {"one\r\ntwo\n", {"one", "two"}},
        {"one\n\nthree", {"one", "", "three"}},
        {"a\tb\tc", {"a       b       c"}},
        {"\x1b[1;31mred\x1b[0m plain", {"red plain"}},
        {"bell\a and back\bspace", {"bell and backspace"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ViewerLines(c.text), c.lines) << c.text;
}

std::string g_screen;

LResult OwnerProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_ENTERIDLE && w == MSGF_DIALOGBOX) g_screen = ScreenDump();
    return DefaultProc(h, msg, w, l);
}

class TextViewTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        g_screen.clear();
        Headless().SetSize(60, 12);
        if (!WindowClassExists("ViewOwner")) ASSERT_TRUE(RegisterWindowClass("ViewOwner", OwnerProc));
        owner = WindowCreate(0, "ViewOwner", "Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 60 * 12, 12 * 24, 0, 0);
        const Hwnd edit = WindowCreate(0, kEditClass, "", WS_CHILD | WS_VISIBLE, 12, 0, 20 * 12, 24, owner, 5);
        ASSERT_TRUE(owner && edit);
        (void)FocusSet(edit);
        for (int i = 1; i <= 30; ++i) lines.push_back("line " + std::to_string(i));
    }
    Hwnd owner = 0;
    V lines;
};

// The viewer pages through a text longer than the screen; the last idle
// moment, when the input ran out, shows the page the keys led to.
TEST_F(TextViewTest, KeysMoveThroughTheText) {
    const struct {
        std::vector<unsigned> keys;
        const char* first;   // the first line shown
        const char* status;  // the status line
    } cases[] = {
        {{}, "line 1 ", "Lines 1-7 of 30"},
        {{VK_DOWN, VK_DOWN}, "line 3 ", "Lines 3-9 of 30"},
        {{VK_NEXT}, "line 8 ", "Lines 8-14 of 30"},
        {{VK_END}, "line 24", "Lines 24-30 of 30"},
        {{VK_END, VK_DOWN, VK_NEXT}, "line 24", "Lines 24-30 of 30"},
        {{VK_END, VK_PRIOR, VK_HOME, VK_UP}, "line 1 ", "Lines 1-7 of 30"},
    };
    for (const auto& c : cases) {
        // The keys, then the input ends: the last idle shows where they led.
        for (const unsigned k : c.keys) ScriptKey(k);
        EXPECT_TRUE(ShowTextViewer("Output of X", lines));
        EXPECT_NE(g_screen.find("| " + std::string(c.first)), std::string::npos) << c.status << "\n" << g_screen;
        EXPECT_NE(g_screen.find(c.status), std::string::npos) << g_screen;
        EXPECT_NE(g_screen.find("Output of X"), std::string::npos) << g_screen;
    }
    EXPECT_EQ(WindowCount(), 2u) << "the viewer is gone";
    EXPECT_TRUE(WindowIsEnabled(owner));
}

TEST_F(TextViewTest, EnterOrEscCloseAndEndOfInputToo) {
    for (const unsigned key : {VK_RETURN, VK_ESCAPE}) {
        ScriptKey(key);
        ScriptKey(VK_DOWN);  // left for after the viewer
        g_screen.clear();
        EXPECT_TRUE(ShowTextViewer("Output", lines));
        EXPECT_EQ(g_screen, "") << "closed before any idle moment";
        bool down_left = false;
        Msg m;
        while (PeekMsg(m)) down_left = down_left || (m.message == WM_KEYDOWN && m.wparam == VK_DOWN);
        EXPECT_TRUE(down_left) << "the key after the closing one is not the viewer's";
    }
    EXPECT_TRUE(ShowTextViewer("Output", {}));  // nothing scripted: returns
    EXPECT_NE(g_screen.find("(no lines)"), std::string::npos) << g_screen;
    EXPECT_EQ(WindowCount(), 2u);
}

}  // namespace
}  // namespace mq::platform::test
