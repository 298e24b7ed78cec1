// Processes: command-line words, starting programs detached or as children,
// failures known at the call, and the running check.
#include "platform/sys/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/core_fixture.h"

namespace mq::test {
namespace {

using platform::ProcessRunning;
using platform::ProcessSpawn;
using platform::SpawnMode;

// Polls done every 20 ms until it holds or ms milliseconds have passed, then checks once more so a
// condition that came true during the last sleep still counts; with the default 3000 ms that is at
// most 150 sleeps.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The cases show the splitting rules: runs of spaces or tabs separate words, double quotes group
// text even in mid-word and are dropped, a pair of quotes gives an empty word, a backslash before
// a quote gives a literal quote but stays as it is elsewhere, an unclosed quote runs to the end,
// and a blank line gives no words.
TEST(ProcessTest, CommandLineWords) {
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"  lead and trail  ", {"lead", "and", "trail"}},
        {"a\tb", {"a", "b"}},
        {"\"/opt/my viewer/run\" \"file name.pdf\"", {"/opt/my viewer/run", "file name.pdf"}},
        {"pre\"fix mid\"post x", {"prefix midpost", "x"}},
        {"a \"\" b", {"a", "", "b"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"back\\slash", {"back\\slash"}},
        {"\"never closed x", {"never closed x"}},
        {"", {}},
        {"   ", {}},
    };
    // The line itself labels any failing case.
    for (const auto& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.words) << c.line;
}

// Every line here must fail in both modes with -1 and a nonzero errno: empty, blank, an empty
// program name, a path that does not exist, and a bare name not found on the search path.
TEST(ProcessTest, UnstartableLinesFailAtTheCall) {
    for (const SpawnMode mode : {SpawnMode::Detached, SpawnMode::Child}) {
        for (const char* line : {"", "   ", "\"\" arg", "/no/such/program arg", "no-such-program-mq"}) {
            // Cleared first so that a nonzero errno afterwards can only have been set by the call.
            errno = 0;
            EXPECT_EQ(ProcessSpawn(line, mode), -1) << line;
            EXPECT_NE(errno, 0) << "errno says why: " << line;
        }
        errno = 0;
        EXPECT_EQ(ProcessSpawn("/no/such/program", mode), -1);
        // A missing absolute path must report ENOENT in particular.
        EXPECT_EQ(errno, ENOENT);
        // The view is 6 bytes long, so it holds the embedded NUL and the x after it; the whole
        // line must be refused rather than cut short at the NUL.
        EXPECT_EQ(ProcessSpawn(std::string_view("true\0x", 6), mode), -1) << "NUL byte";
    }
}

TEST(ProcessTest, DetachedProgramRunsWithItsArguments) {
    TempDir dir;
    const std::filesystem::path made = dir.path() / "made by touch";
    // A detached start returns 1, not a pid. The path holds spaces, so the quotes must keep it a
    // single argument to touch.
    ASSERT_EQ(ProcessSpawn("touch \"" + made.string() + "\"", SpawnMode::Detached), 1);
    // There is no pid to wait on, so the test waits for the file the program creates.
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(made); })) << made;
}

TEST(ProcessTest, ChildIsRunningUntilItEnds) {
    // In Child mode the pid comes back, and it must be above 1.
    const int pid = ProcessSpawn("sleep 30", SpawnMode::Child);
    ASSERT_GT(pid, 1);
    EXPECT_TRUE(ProcessRunning(pid));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // Once the signalled child has ended, ProcessRunning reports false.
    EXPECT_TRUE(WaitFor([&] { return !ProcessRunning(pid); }));
    EXPECT_FALSE(ProcessRunning(pid)) << "reaped: asking again stays false";

    // A child that exits on its own at once must also come to read as not running.
    const int quick = ProcessSpawn("true", SpawnMode::Child);
    ASSERT_GT(quick, 1);
    EXPECT_TRUE(WaitFor([&] { return !ProcessRunning(quick); }));
}

TEST(ProcessTest, OtherProcessesAreNotOurRunningChildren) {
    // Pid 0, -1, init and this process itself are never children of this process, so
    // ProcessRunning says no to each.
    for (int pid : {0, -1, 1, static_cast<int>(::getpid())}) EXPECT_FALSE(ProcessRunning(pid)) << pid;
}

// A process that is not our child (init, ourselves) still exists; one that
// ended does not.
TEST(ProcessTest, AliveWhoeverStartedIt) {
    EXPECT_TRUE(platform::ProcessAlive(1));
    EXPECT_TRUE(platform::ProcessAlive(static_cast<int>(::getpid())));
    EXPECT_FALSE(platform::ProcessAlive(0));
    EXPECT_FALSE(platform::ProcessAlive(-1));
    // Once ProcessRunning has seen the child end, the child is gone and ProcessAlive must report
    // false for it.
    const int pid = ProcessSpawn("true", SpawnMode::Child);
    ASSERT_GT(pid, 1);
    EXPECT_TRUE(WaitFor([&] { return !ProcessRunning(pid); }));
    EXPECT_FALSE(platform::ProcessAlive(pid)) << "reaped";
}

// ProcessRunWait takes the words already split, returns the exit status and gathers standard
// output and error in the order they were written. Input is already at its end, so read fails. A
// child killed by a signal gives -1 and no output.
TEST(ProcessTest, RunWaitCollectsOutputAndExitCode) {
    const struct {
        std::vector<std::string> words;
        int code;
        const char* output;
    } cases[] = {
        {{"printf", "%s|", "a b", "c"}, 0, "a b|c|"},
        {{"sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\nerr\n"},
        {{"sh", "-c", "read x || echo no input"}, 0, "no input\n"},
        {{"sh", "-c", "kill -TERM $$"}, -1, ""},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(platform::ProcessRunWait(c.words, &output), c.code) << c.words.back();
        EXPECT_EQ(output, c.output) << c.words.back();
    }
    std::string output;
    errno = 0;
    // A program that cannot be found fails with -1 and ENOENT.
    EXPECT_EQ(platform::ProcessRunWait({"/no/such/program"}, &output), -1);
    EXPECT_EQ(errno, ENOENT) << "errno says why";
    // An empty word list has no program to run and fails with -1.
    EXPECT_EQ(platform::ProcessRunWait({}, &output), -1);
}

}  // namespace
}  // namespace mq::test
