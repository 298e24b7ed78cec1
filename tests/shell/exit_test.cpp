// The exit sequence: what scripts leave open ends with the run, a leak of
// the runtime's own blocks is reported, and the exit code follows the run's
// status.
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/blocks.h"
#include "core/environ.h"
#include "core/status.h"
#include "core/strstore.h"
#include "lang/scripts.h"
#include "tests/support/lang_fixture.h"

namespace mq::test {
namespace {

namespace fs = std::filesystem;
using shell::ExitSequence;

// The core and variables in a fresh temporary folder (the log file is
// relative to it), application XX. Each test ends the run itself.
class ExitTest : public LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("XX:Demo")), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::Language, core::Lit("EN")), 0);
    }
    void TearDown() override {
        fs::current_path(old_);
        LangTest::TearDown();
    }
    std::string Log() const {
        std::ifstream in(dir_.path() / "XXlog.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    TempDir dir_;
    fs::path old_;
};

// A file opened with FILESEL and a sort area made with SORT$ NEW, neither
// closed by the script, end with the run: no leak, exit code 0.
TEST_F(ExitTest, FilesAndSortAreasAScriptLeftOpenEndWithTheRun) {
    dir_.Write("data.txt", "x");
    dir_.Write("OPEN.PRX", "H=FILESEL('data.txt';8)\r\nS$=SORT$('NEW';10)\r\nS$=SORT$('ADD';S$;'a')\r\n"
                           "T$=SORT$('NEW';4)\r\nEND\r\n");
    ASSERT_EQ(lang::ScriptRun(core::Lit(""), core::Lit("OPEN.PRX"), 0), 0) << S(core::ErrorDetail());
    ASSERT_EQ(core::BlocksOwnedBy(core::mod::Sort), 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitSequence(0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Log().find("Memory Leaks"), std::string::npos) << Log();
}

// A block of the runtime itself left allocated is a true leak: message 0003
// with the owner's module in the log and on standard error, exit code 178
// unless the run's status is an error of its own.
TEST_F(ExitTest, ATrueLeakIsReportedInTheLogAndOnStandardError) {
    ASSERT_NE(core::BlockAlloc(core::mod::Devices, 16), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitSequence(0), core::st::MEMORY_LEAKS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory Leaks Detected(Devices)\n");
    EXPECT_NE(Log().find("Memory Leaks Detected(Devices)"), std::string::npos) << Log();
}

TEST_F(ExitTest, AnErrorOfTheRunStaysTheExitCodeWhenALeakIsFound) {
    ASSERT_NE(core::BlockAlloc(core::mod::Devices, 16), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitSequence(core::st::SINTAXERROR), core::st::SINTAXERROR);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Memory Leaks Detected"), std::string::npos);
}

// The exit code is the run's status when it is 128 or more, else 0.
TEST_F(ExitTest, TheExitCodeIsTheStatusOfTheRunFrom128On) {
    EXPECT_EQ(ExitSequence(core::st::TYPE_WARNING), 0);
}

TEST_F(ExitTest, AnErrorOfTheRunIsTheExitCode) { EXPECT_EQ(ExitSequence(core::st::FILE_NOT_FOUND), 164); }

}  // namespace
}  // namespace mq::test
