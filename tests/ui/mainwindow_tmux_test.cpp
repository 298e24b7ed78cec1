// The main window on a real terminal: this test program starts itself in a
// detached tmux session, where it opens the main window on the terminal
// backend; Esc asks for the exit confirmation, No keeps the window, Yes
// ends the loop, and the program writes the result for the driver to read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/runtime.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/win/window.h"
#include "tests/support/core_fixture.h"
#include "tests/support/tmux.h"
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

TEST(MainWindowTmux, OpensAndClosesWithTheExitConfirmation) {
    ASSERT_TRUE(mq::test::TmuxSession::Available()) << "tmux is needed for this test";
    mq::test::TempDir dir;
    const std::filesystem::path out = dir.path() / "result";
    const mq::test::TmuxSession tmux("env TERM=screen MQ_UI_MAIN_OUT='" + out.string() + "' '" +
                                         mq::test::SelfPath() + "' 2>err.txt; sleep 2",
                                     dir.path().string());
    ASSERT_TRUE(tmux.started());

    std::string s = tmux.Screen("Marlinq Application Runtime");
    EXPECT_NE(s.find("Marlinq Application Runtime"), std::string::npos) << s;
    tmux.Keys("Escape");
    s = tmux.Screen("Close Program?");
    EXPECT_NE(s.find("Close Program? (0 Screens, 0 Windows)"), std::string::npos) << s;
    tmux.Keys("Right Enter");  // No: the box closes and the window stays
    s = tmux.ScreenWithout("Close Program?");
    EXPECT_EQ(s.find("Close Program?"), std::string::npos) << s;
    EXPECT_NE(s.find("Marlinq Application Runtime"), std::string::npos) << s;
    tmux.Keys("Escape");
    (void)tmux.Screen("Close Program?");
    tmux.Keys("Enter");  // Yes
    const std::string result = mq::test::WaitForFileLine(out);
    std::ifstream err(dir.path() / "err.txt");
    std::stringstream errors;
    errors << err.rdbuf();
    EXPECT_EQ(result, "0 0 0") << "status, windows left, stack count; " << errors.str();
}

// A frame's bottom line as tmux shows it: corners and `cols` - 2 lines.
std::string BottomBorder(int cols) {
    std::string line = "\u2514";
    for (int i = 0; i < cols - 2; ++i) line += "\u2500";
    return line + "\u2518";
}

// The last line of a screen capture that is not empty.
std::string LastLine(const std::string& screen) {
    std::string last;
    std::size_t start = 0;
    while (start < screen.size()) {
        const std::size_t end = screen.find('\n', start);
        const std::string line = screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find_first_not_of(' ') != std::string::npos) last = line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return last;
}

TEST(MainWindowTmux, FillsTheTerminalAndFollowsItsSize) {
    ASSERT_TRUE(mq::test::TmuxSession::Available()) << "tmux is needed for this test";
    mq::test::TempDir dir;
    const std::filesystem::path out = dir.path() / "result";
    const mq::test::TmuxSession tmux("env TERM=screen MQ_UI_MAIN_OUT='" + out.string() + "' '" +
                                         mq::test::SelfPath() + "' 2>err.txt; sleep 2",
                                     dir.path().string(), 80, 24);
    ASSERT_TRUE(tmux.started());
    // 80 x 24: the whole frame, its bottom line on the last row, no scroll bar.
    std::string s = tmux.Screen(BottomBorder(80));
    EXPECT_EQ(s.rfind("\u250C\u2500  Marlinq Application Runtime  |", 0), 0u) << s;
    EXPECT_EQ(LastLine(s), BottomBorder(80)) << s;
    EXPECT_EQ(s.find("\u2591"), std::string::npos) << "no scroll bar\n" << s;
    // Larger: the frame grows with the terminal.
    tmux.Tmux("resize-window -x 100 -y 30");
    s = tmux.Screen(BottomBorder(100));
    EXPECT_EQ(LastLine(s), BottomBorder(100)) << s;
    // Below the smallest size: one line says so.
    tmux.Tmux("resize-window -x 30 -y 8");
    s = tmux.Screen("Terminal too small");
    EXPECT_EQ(s.rfind("Terminal too small (30x8)", 0), 0u) << s;
    EXPECT_NE(s.find("40x10"), std::string::npos) << "the note wraps instead of being cut\n" << s;
    EXPECT_EQ(s.find("Marlinq"), std::string::npos) << s;
    // Smaller than before but usable: the frame fits again.
    tmux.Tmux("resize-window -x 60 -y 20");
    s = tmux.Screen(BottomBorder(60));
    EXPECT_EQ(LastLine(s), BottomBorder(60)) << s;
    EXPECT_EQ(s.rfind("\u250C\u2500  Marlinq Application Runtime  |", 0), 0u) << s;
    tmux.Keys("Escape");
    (void)tmux.Screen("Close Program?");
    tmux.Keys("Enter");
    EXPECT_EQ(mq::test::WaitForFileLine(out), "0 0 0");
}

}  // namespace
}  // namespace mq::ui::test
