// The window system on a real terminal: this test program starts itself in
// a detached tmux session as a small demo (a window with a menu bar, an edit
// field and a button, on the ncurses backend), types into it with
// send-keys, reads the screen back with capture-pane and checks what the
// demo saw at exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/msgbox.h"
#include "platform/term/terminal.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"
#include "tests/support/core_fixture.h"
#include "tests/support/tmux.h"

namespace mq::platform::test {
namespace {

constexpr int kEditId = 1;
constexpr int kQuitId = 2;
constexpr int kAskId = 3;
constexpr int kBigId = 4;
// The Long menu's items: 40, more than a small screen's rows.
constexpr int kItemBase = 100;
constexpr int kLongItems = 40;
// The answer of the last message box or the item chosen ("none" when
// none was).
std::string g_answer = "none";

LResult DemoProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_COMMAND && LoWord(w) == kQuitId) {
        PostQuit(0);
        return 0;
    }
    if (msg == WM_COMMAND && LoWord(w) == kAskId) {
        const int answer = ShowMessageBox("Keep the text?", "Question", MB_YESNO | MB_ICONQUESTION);
        g_answer = answer == IDYES ? "yes" : answer == IDNO ? "no" : std::to_string(answer);
        return 0;
    }
    if (msg == WM_COMMAND && LoWord(w) == kBigId) {
        std::string text = "A long message";
        for (int i = 2; i <= 20; ++i) text += "\nline " + std::to_string(i) + " of the message";
        const int answer = ShowMessageBox(text.c_str(), "Big", MB_YESNOCANCEL);
        g_answer = answer == IDYES ? "yes" : answer == IDNO ? "no" : answer == IDCANCEL ? "cancel" : "?";
        return 0;
    }
    if (msg == WM_COMMAND && LoWord(w) > kItemBase && LoWord(w) <= kItemBase + kLongItems) {
        g_answer = "item " + std::to_string(LoWord(w) - kItemBase);
        return 0;
    }
    return DefaultProc(h, msg, w, l);
}

// The demo itself: runs instead of the tests when the driver below starts
// this program with MQ_WIN_DEMO_OUT set, and writes the field's text there.
int RunDemo(const char* out) {
    if (!ChooseBackend(false) || !RegisterWindowClass("Demo", DemoProc)) return 2;
    const Hmenu bar = MenuCreateBar();
    const Hmenu file = MenuCreatePopup();
    const Hmenu items = MenuCreatePopup();
    for (int i = 1; i <= kLongItems; ++i)
        if (!MenuAppend(items, MF_STRING, static_cast<std::uintptr_t>(kItemBase + i), "Item " + std::to_string(i)))
            return 3;
    if (!MenuAppend(file, MF_STRING, kAskId, "&Ask") || !MenuAppend(file, MF_STRING, kBigId, "&Big") ||
        !MenuAppend(file, MF_STRING, kQuitId, "&Quit") || !MenuAppend(bar, MF_POPUP, file, "&File") ||
        !MenuAppend(bar, MF_POPUP, items, "&Long"))
        return 3;
    const Hwnd top = WindowCreate(0, "Demo", "Demo window", WS_POPUP | WS_CAPTION | WS_VISIBLE, 24, 48,
                                  40 * 12, 8 * 24, 0, bar);
    const Hwnd edit = WindowCreate(0, kEditClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 12, 24, 20 * 12, 24,
                                   top, kEditId);
    const Hwnd quit = WindowCreate(0, kButtonClass, "Quit", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 12, 3 * 24,
                                   8 * 12, 24, top, kQuitId);
    if (!top || !edit || !quit) return 3;
    (void)FocusSet(edit);
    std::string result = "no quit";
    Msg m;
    bool running = true;
    while (running && WaitMsg(-1)) {
        while (PeekMsg(m)) {
            if (m.message == WM_QUIT) {
                result = WindowText(edit);
                running = false;
                break;
            }
            // Tab moves from the field to the button in this small demo.
            if (m.message == WM_KEYDOWN && m.wparam == VK_TAB) {
                (void)FocusSet(quit);
                continue;
            }
            TranslateMsg(m);
            DispatchMsg(m);
        }
    }
    WinReset();
    std::ofstream(out) << result << "|" << g_answer;
    return 0;
}

// Before the test runner starts: the demo run never reaches the tests.
const bool g_demo = [] {
    if (const char* out = std::getenv("MQ_WIN_DEMO_OUT")) std::exit(RunDemo(out));
    return false;
}();

TEST(TermTmux, DemoTakesKeysAndDrawsThem) {
    ASSERT_TRUE(mq::test::TmuxSession::Available()) << "tmux is needed for this test";
    mq::test::TempDir dir;
    const std::filesystem::path out = dir.path() / "demo.out";
    const mq::test::TmuxSession tmux("env TERM=screen MQ_WIN_DEMO_OUT=" + out.string() + " " + mq::test::SelfPath(),
                                     dir.path().string(), 80, 24);
    ASSERT_TRUE(tmux.started());
    std::string s = tmux.Screen("Demo window");
    EXPECT_NE(s.find("Demo window"), std::string::npos) << s;
    EXPECT_NE(s.find("Quit"), std::string::npos) << s;
    // Text typed with special characters; then Tab to the button and Enter.
    tmux.Keys("-l 'Hello, 42'");
    s = tmux.Screen("Hello, 42");
    EXPECT_NE(s.find("Hello, 42"), std::string::npos) << s;
    // Backspace removes the last character.
    tmux.Keys("BSpace");
    s = tmux.Screen("Hello, 4 ");
    tmux.Keys("Tab Space");
    EXPECT_EQ(mq::test::WaitForFileLine(out), "Hello, 4|none");
}

TEST(TermTmux, MenuOpensAMessageBoxAndQuits) {
    ASSERT_TRUE(mq::test::TmuxSession::Available()) << "tmux is needed for this test";
    mq::test::TempDir dir;
    const std::filesystem::path out = dir.path() / "demo.out";
    const mq::test::TmuxSession tmux("env TERM=screen MQ_WIN_DEMO_OUT=" + out.string() + " " + mq::test::SelfPath(),
                                     dir.path().string(), 80, 24);
    ASSERT_TRUE(tmux.started());
    std::string s = tmux.Screen("File");
    EXPECT_NE(s.find("File"), std::string::npos) << s;
    tmux.Keys("-l 'Kept'");
    s = tmux.Screen("Kept");
    // Alt+F opens the menu; its items show ("Quit" is on the button
    // already, "Ask" only in the menu); A chooses Ask.
    tmux.Keys("M-f");
    s = tmux.Screen("Ask");
    EXPECT_NE(s.find("Ask"), std::string::npos) << s;
    tmux.Keys("a");
    s = tmux.Screen("Keep the text?");
    EXPECT_NE(s.find("Keep the text?"), std::string::npos) << s;
    EXPECT_NE(s.find("Question"), std::string::npos) << s;
    EXPECT_NE(s.find("No"), std::string::npos) << s;
    // Right to the second button (No) and Enter answers, which closes the
    // box; then Quit from the menu.
    tmux.Keys("Right Enter");
    s = tmux.ScreenWithout("Keep the text?");
    EXPECT_EQ(s.find("Keep the text?"), std::string::npos) << s;
    tmux.Keys("M-f");
    s = tmux.Screen("Ask");
    EXPECT_NE(s.find("Ask"), std::string::npos) << s;
    tmux.Keys("q");
    EXPECT_EQ(mq::test::WaitForFileLine(out), "Kept|no");
}

// Starts the demo in a session of the given size.
std::unique_ptr<mq::test::TmuxSession> StartDemo(const std::filesystem::path& out, const mq::test::TempDir& dir,
                                                 int cols, int rows) {
    return std::make_unique<mq::test::TmuxSession>(
        "env TERM=screen MQ_WIN_DEMO_OUT=" + out.string() + " " + mq::test::SelfPath(), dir.path().string(), cols,
        rows);
}

TEST(TermTmux, AMenuTallerThanTheScreenScrollsToItsSelection) {
    ASSERT_TRUE(mq::test::TmuxSession::Available()) << "tmux is needed for this test";
    mq::test::TempDir dir;
    const std::filesystem::path out = dir.path() / "demo.out";
    const auto tmux = StartDemo(out, dir, 60, 12);
    ASSERT_TRUE(tmux->started());
    (void)tmux->Screen("Long");
    tmux->Keys("M-l");
    std::string s = tmux->Screen("Item 1 ");
    EXPECT_NE(s.find("\u25BC"), std::string::npos) << "more below\n" << s;
    // Up from the first item selects the last one, which comes into view.
    tmux->Keys("Up");
    s = tmux->Screen("Item 40");
    EXPECT_NE(s.find("Item 40"), std::string::npos) << s;
    EXPECT_NE(s.find("\u25B2"), std::string::npos) << "more above\n" << s;
    EXPECT_EQ(s.find("Item 1 "), std::string::npos) << s;
    tmux->Keys("Enter");
    tmux->Keys("M-f");
    (void)tmux->Screen("Quit");
    tmux->Keys("q");
    EXPECT_EQ(mq::test::WaitForFileLine(out), "|item 40");
}

TEST(TermTmux, AMessageBoxOnASmallScreenKeepsItsButtons) {
    ASSERT_TRUE(mq::test::TmuxSession::Available()) << "tmux is needed for this test";
    mq::test::TempDir dir;
    const std::filesystem::path out = dir.path() / "demo.out";
    const auto tmux = StartDemo(out, dir, 40, 10);
    ASSERT_TRUE(tmux->started());
    (void)tmux->Screen("File");
    tmux->Keys("M-f");
    (void)tmux->Screen("Quit");
    tmux->Keys("b");
    const std::string s = tmux->Screen("Cancel");
    for (const char* shown : {"A long message", "...", "Yes", "No", "Cancel"})
        EXPECT_NE(s.find(shown), std::string::npos) << shown << "\n" << s;
    tmux->Keys("n");
    tmux->Keys("M-f");
    (void)tmux->Screen("Quit");
    tmux->Keys("q");
    EXPECT_EQ(mq::test::WaitForFileLine(out), "|no");
}

}  // namespace
}  // namespace mq::platform::test
