// The real program in a terminal: tmux runs it, the test reads the screen
// and types, as an operator would.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/core_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/process.h"
#include "tests/support/tmux.h"

namespace mq::test {
namespace {

TEST(MainWindowE2E, OpensWithItsMenuAndClosesAfterTheExitConfirmation) {
    MQ_NEED_DATABASE();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("sqlparams.dat", "sqlhost=\r\n");
    dir.Write("XYMENU.PMT", "File\r\n\tHello,ExpEval A=1\r\nHelp\r\n\tAbout,Help About\r\n");
    const TmuxSession tmux("env TERM=screen '" + MarlinqPath() + "' /APNAME:XY:Test 2>err.txt; echo $? >rc.txt; sleep 5",
                           dir.path().string());
    ASSERT_TRUE(tmux.started());

    std::string s = tmux.Screen("Marlinq Application Runtime");
    EXPECT_NE(s.find("Marlinq Application Runtime"), std::string::npos) << s;
    EXPECT_NE(s.find("File  Help"), std::string::npos) << s;
    tmux.Keys("Escape");
    s = tmux.Screen("Close Program?");
    EXPECT_NE(s.find("Close Program? (0 Screens, 0 Windows)"), std::string::npos) << s;
    tmux.Keys("Enter");  // Yes
    const std::string rc = WaitForFileLine(dir.path() / "rc.txt");
    std::ifstream err(dir.path() / "err.txt");
    std::stringstream errors;
    errors << err.rdbuf();
    EXPECT_EQ(rc, "0") << errors.str();
}

}  // namespace
}  // namespace mq::test
