// The window system on a real terminal: this test program starts itself in
// a detached tmux session as a small demo (a window with an edit field and
// a button, on the ncurses backend), types into it with send-keys, reads the
// screen back with capture-pane and checks what the demo saw at exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/term/terminal.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "platform/win/window.h"

namespace mq::platform::test {
namespace {

constexpr int kEditId = 1;
constexpr int kQuitId = 2;

LResult DemoProc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == WM_COMMAND && LoWord(w) == kQuitId) {
        PostQuit(0);
        return 0;
    }
    return DefaultProc(h, msg, w, l);
}

// The demo itself: runs instead of the tests when the driver below starts
// this program with MQ_WIN_DEMO_OUT set, and writes the field's text there.
int RunDemo(const char* out) {
    if (!ChooseBackend(false) || !RegisterWindowClass("Demo", DemoProc)) return 2;
    const Hwnd top = WindowCreate(0, "Demo", "Demo window", WS_POPUP | WS_CAPTION | WS_VISIBLE, 24, 48,
                                  40 * 12, 8 * 24, 0, 0);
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
    std::ofstream(out) << result;
    return 0;
}

// Before the test runner starts: the demo run never reaches the tests.
const bool g_demo = [] {
    if (const char* out = std::getenv("MQ_WIN_DEMO_OUT")) std::exit(RunDemo(out));
    return false;
}();

std::string Shell(const std::string& cmd) {
    std::string text;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
    }
    return text;
}

TEST(TermTmux, DemoTakesKeysAndDrawsThem) {
    ASSERT_EQ(std::system("command -v tmux >/dev/null"), 0) << "tmux is needed for this test";
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string session = "mqdemo" + std::to_string(getpid());
    const std::string out = "/tmp/" + session + ".out";
    std::remove(out.c_str());
    const std::string cmd = "tmux -L " + session + " new-session -d -s " + session +
                            " -x 80 -y 24 \"env TERM=screen MQ_WIN_DEMO_OUT=" + out + " " + self +
                            "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string tmux = "tmux -L " + session;
    const std::string target = session;
    const auto screen = [&](const std::string& needle) {
        std::string s;
        for (int i = 0; i < 150; ++i) {
            s = Shell(tmux + " capture-pane -p -t " + target + " 2>/dev/null");
            if (s.find(needle) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return s;
    };
    std::string s = screen("Demo window");
    EXPECT_NE(s.find("Demo window"), std::string::npos) << s;
    EXPECT_NE(s.find("Quit"), std::string::npos) << s;
    // Text typed with special characters; then Tab to the button and Enter.
    ASSERT_EQ(std::system((tmux + " send-keys -t " + target + " -l 'Hello, 42'").c_str()), 0);
    s = screen("Hello, 42");
    EXPECT_NE(s.find("Hello, 42"), std::string::npos) << s;
    // Backspace removes the last character.
    ASSERT_EQ(std::system((tmux + " send-keys -t " + target + " BSpace").c_str()), 0);
    s = screen("Hello, 4 ");
    ASSERT_EQ(std::system((tmux + " send-keys -t " + target + " Tab Space").c_str()), 0);
    std::string result;
    for (int i = 0; i < 150 && result.empty(); ++i) {
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        result = ss.str();
        if (result.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    (void)std::system((tmux + " kill-server 2>/dev/null").c_str());
    std::remove(out.c_str());
    EXPECT_EQ(result, "Hello, 4");
}

}  // namespace
}  // namespace mq::platform::test
