// The real program in a terminal: tmux runs it, the test reads the screen
// and types, as an operator would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/core_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/process.h"

namespace mq::test {
namespace {

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
        ::pclose(p);
    }
    return out;
}

TEST(MainWindowE2E, OpensWithItsMenuAndClosesAfterTheExitConfirmation) {
    MQ_NEED_DATABASE();
    if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("sqlparams.dat", "sqlhost=\r\n");
    dir.Write("XYMENU.PMT", "File\r\n\tHello,ExpEval A=1\r\nHelp\r\n\tAbout,Help About\r\n");
    const std::string session = "mqe2e" + std::to_string(::getpid());
    const std::string tmux = "tmux -L " + session;
    const std::string command = "env TERM=screen '" + MarlinqPath() + "' /APNAME:XY:Test 2>err.txt; echo $? >rc.txt";
    ASSERT_EQ(std::system((tmux + " new-session -d -s " + session + " -x 100 -y 30 -c '" + dir.path().string() +
                           "' \"" + command + "; sleep 5\"")
                              .c_str()),
              0);
    const auto screen = [&](const std::string& needle) {
        std::string s;
        for (int i = 0; i < 300; ++i) {
            s = Shell(tmux + " capture-pane -p -t " + session + " 2>/dev/null");
            if (s.find(needle) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return s;
    };
    const auto keys = [&](const std::string& k) { (void)std::system((tmux + " send-keys -t " + session + " " + k).c_str()); };

    std::string s = screen("Marlinq Application Runtime");
    EXPECT_NE(s.find("Marlinq Application Runtime"), std::string::npos) << s;
    EXPECT_NE(s.find("File  Help"), std::string::npos) << s;
    keys("Escape");
    s = screen("Close Program?");
    EXPECT_NE(s.find("Close Program? (0 Screens, 0 Windows)"), std::string::npos) << s;
    keys("Enter");  // Yes
    std::string rc;
    for (int i = 0; i < 300 && rc.empty(); ++i) {
        std::ifstream in(dir.path() / "rc.txt");
        std::getline(in, rc);
        if (rc.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    (void)std::system((tmux + " kill-server 2>/dev/null").c_str());
    std::ifstream err(dir.path() / "err.txt");
    std::stringstream errors;
    errors << err.rdbuf();
    EXPECT_EQ(rc, "0") << errors.str();
}

}  // namespace
}  // namespace mq::test
