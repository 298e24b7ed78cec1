// The main window on a real terminal: this test program starts itself in a
// detached tmux session, where it opens the main window on the terminal
// backend; Esc asks for the exit confirmation, No keeps the window, Yes
// ends the loop, and the program writes the result for the driver to read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/runtime.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/win/window.h"
#include "tests/support/core_fixture.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::ui::test {
namespace {

// The program side: runs instead of the tests when MQ_UI_MAIN_OUT is set.
int RunMain(const char* out) {
    if (core::CoreInit() != 0 || lang::VarsInit() != 0) return 2;
    if (core::SetEnvValue(core::env::AppName, core::Lit("MRQ27K:Marlinq")) != 0 ||
        core::SetEnvValue(core::env::AppDescrip, core::Lit("Marlinq Application Runtime")) != 0)
        return 3;
    const Status s = RunMainWindow(core::Lit(""), true);
    std::ofstream(out) << s << " " << platform::WindowCount() << " " << StackCount();
    lang::VarsShutdown();
    return 0;
}

const bool g_program = [] {
    if (const char* out = std::getenv("MQ_UI_MAIN_OUT")) std::exit(RunMain(out));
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

TEST(MainWindowTmux, OpensAndClosesWithTheExitConfirmation) {
    ASSERT_EQ(std::system("command -v tmux >/dev/null"), 0) << "tmux is needed for this test";
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    mq::test::TempDir dir;
    const std::string session = "mqmain" + std::to_string(getpid());
    const std::string tmux = "tmux -L " + session;
    const std::string out = (dir.path() / "result").string();
    const std::string cmd = tmux + " new-session -d -s " + session + " -x 100 -y 30 -c '" + dir.path().string() +
                            "' \"env TERM=screen MQ_UI_MAIN_OUT='" + out + "' '" + self + "' 2>err.txt; sleep 2\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto screen = [&](const std::string& needle) {
        std::string s;
        for (int i = 0; i < 250; ++i) {
            s = Shell(tmux + " capture-pane -p -t " + session + " 2>/dev/null");
            if (s.find(needle) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return s;
    };
    const auto keys = [&](const std::string& k) { (void)std::system((tmux + " send-keys -t " + session + " " + k).c_str()); };

    std::string s = screen("Marlinq Application Runtime");
    EXPECT_NE(s.find("Marlinq Application Runtime"), std::string::npos) << s;
    keys("Escape");
    s = screen("Close Program?");
    EXPECT_NE(s.find("Close Program? (0 Screens, 0 Windows)"), std::string::npos) << s;
    keys("Right Enter");  // No: the window stays
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s = screen("Marlinq Application Runtime");
    EXPECT_EQ(s.find("Close Program?"), std::string::npos) << s;
    EXPECT_NE(s.find("Marlinq Application Runtime"), std::string::npos) << s;
    keys("Escape");
    (void)screen("Close Program?");
    keys("Enter");  // Yes
    std::string result;
    for (int i = 0; i < 250 && result.empty(); ++i) {
        std::ifstream in(out);
        std::getline(in, result);
        if (result.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    (void)std::system((tmux + " kill-server 2>/dev/null").c_str());
    std::ifstream err(dir.path() / "err.txt");
    std::stringstream errors;
    errors << err.rdbuf();
    EXPECT_EQ(result, "0 0 0") << "status, windows left, stack count; " << errors.str();
}

}  // namespace
}  // namespace mq::ui::test
