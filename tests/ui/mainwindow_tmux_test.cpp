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

}  // namespace
}  // namespace mq::ui::test
