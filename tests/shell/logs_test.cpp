// The application log: levels, error lines, error blocks, restart and the
// start-up trace switch.
#include "shell/logs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "core/status.h"
#include "core/strstore.h"
#include "data/dates.h"
#include "lang/variables.h"
#include "platform/msgbox.h"
#include "tests/support/lang_fixture.h"

namespace mq::test {
namespace {

using namespace mq::shell;
namespace fs = std::filesystem;

// The core and variables, run inside a fresh temporary folder (the log file
// is relative to the current folder), with application XX.
class LogTest : public LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("XX:Demo")), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::Language, core::Lit("EN")), 0);
        // TRACE 1 makes level-1 lines, the level used by most tests, get written.
        ASSERT_EQ(lang::SysSet(lang::sys::TRACE, 1), 0);
    }
    void TearDown() override {
        // Clears the fixed date that the error block test sets, so later tests see the real date.
        data::DateSetToday(0);
        fs::current_path(old_);
        LangTest::TearDown();
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    TempDir dir_;
    fs::path old_;
};

// The default log path is the application prefix followed by "log.txt". Restarting switches to the
// given path and deletes any existing file there, and the next line creates it again.
TEST_F(LogTest, PathIsPrefixLogUntilRestarted) {
    EXPECT_EQ(S(LogPath()), "XXlog.txt");
    dir_.Write("other.txt", "old contents\r\n");
    ASSERT_EQ(LogRestart(core::Lit("other.txt")), 0);
    EXPECT_EQ(S(LogPath()), "other.txt");
    EXPECT_FALSE(fs::exists(dir_.path() / "other.txt")) << "restart deletes the file";
    LogLine(core::Lit("first"), 1);
    EXPECT_EQ(Read(dir_.path() / "other.txt"), "first\r\n");
}

// A line is written only when mask & (trace & 0xFF) is not zero. For example 5 & 6 = 4 is written,
// 3 & 12 = 0 is not, 257 and 256 share only the high byte so nothing is written, and mask 0 is
// never written.
TEST_F(LogTest, LineIsWrittenOnlyWhenLevelMatchesLowByteOfTrace) {
    const struct {
        int trace;
        int mask;
        bool written;
    } cases[] = {
        {1, 1, true},
        {1, 4, false},
        {5, 4, true},
        {5, 6, true},     // any common bit is enough
        {1 + 2, 4 + 8, false},
        {256 + 1, 256, false},  // the high byte selects no log level
        {0x40 + 1, 0x40, true},
        {1, 0, false},
    };
    for (const auto& c : cases) {
        // The log is removed before each case so its existence afterwards reflects only that case.
        fs::remove(dir_.path() / "XXlog.txt");
        ASSERT_EQ(lang::SysSet(lang::sys::TRACE, c.trace), 0);
        LogLine(core::Lit("line"), c.mask);
        const bool written = fs::exists(dir_.path() / "XXlog.txt");
        EXPECT_EQ(written, c.written) << "trace " << c.trace << " mask " << c.mask;
        if (written) EXPECT_EQ(Read(dir_.path() / "XXlog.txt"), "line\r\n") << c.trace;
    }
}

// An error descriptor is written as "Error #" followed by its code, and the empty text still
// writes a CR LF.
TEST_F(LogTest, LinesAppendAndErrorDescriptorsWriteTheirCode) {
    LogLine(core::Lit("one"), 1);
    LogLine(core::StrError(core::st::FILE_NOT_FOUND), 1);
    LogLine(core::Lit(""), 1);
    LogLine(core::StrError(core::st::SQLERROR), 1);
    EXPECT_EQ(Read(dir_.path() / "XXlog.txt"), "one\r\nError #164\r\n\r\nError #162\r\n");
}

// Restarting to a path in a missing folder still returns 0. The failed write then records
// FILE_NOT_FOUND in the low 16 bits of the last status, with the path as detail.
TEST_F(LogTest, UnwritableLogRecords164WithThePathAndGoesOn) {
    const std::string bad = (dir_.path() / "missing-folder" / "log.txt").string();
    ASSERT_EQ(LogRestart(D(bad)), 0);
    LogLine(core::Lit("lost"), 1);
    EXPECT_EQ(core::LastStatus() & 0xFFFF, core::st::FILE_NOT_FOUND);
    EXPECT_EQ(S(core::ErrorDetail()), bad);
}

// The block is 29 asterisks, then a date line in the language's order (month first for EN, day
// first for ES) with the time and the third connection field with its quotes removed, then the
// text, 22 asterisks and a blank line. The whole content must match, so no other connection field
// appears in it.
TEST_F(LogTest, ErrorBlockHasTheStoredLayout) {
    ASSERT_EQ(core::SetEnvValue(core::env::Connection, core::Lit("localhost,shop,'alice',secret")), 0);
    data::DateSetToday(20240305);
    const struct {
        const char* language;
        const char* date;
    } cases[] = {
        {"EN", "03-05-2024"},
        {"ES", "05-03-2024"},
    };
    for (const auto& c : cases) {
        fs::remove(dir_.path() / "XXlog.txt");
        ASSERT_EQ(core::SetEnvValue(core::env::Language, core::StrFromZ(c.language)), 0);
        ASSERT_EQ(LogErrorBlock(core::Lit("Error DataFile: broken")), 0);
        const std::string got = Read(dir_.path() / "XXlog.txt");
        const std::regex layout(std::string("\\*{29}\r\n Date:") + c.date +
                                " - Time:[0-2][0-9]:[0-5][0-9]:[0-5][0-9] - User:alice\r\n"
                                "Error DataFile: broken\r\n\\*{22}\r\n\r\n");
        EXPECT_TRUE(std::regex_match(got, layout)) << c.language << ": " << got;
    }
}

// With a file given, blocks go there instead of the log and are appended, so the end of the first
// block runs straight into the start of the second.
TEST_F(LogTest, ErrorBlockGoesToTheGivenFileAndAppends) {
    const std::string path = (dir_.path() / "errors.txt").string();
    ASSERT_EQ(LogErrorBlock(core::Lit("a"), D(path)), 0);
    ASSERT_EQ(LogErrorBlock(core::StrError(core::st::DISK_IO), D(path)), 0);
    const std::string got = Read(path);
    EXPECT_NE(got.find("\r\na\r\n**********************\r\n\r\n*****************************\r\n"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("\r\nError #130\r\n"), std::string::npos) << got;
    EXPECT_FALSE(fs::exists(dir_.path() / "XXlog.txt"));
}

// When the given file cannot be opened, the call itself returns 164 and the path becomes the
// detail.
TEST_F(LogTest, ErrorBlockToAnUnopenableFileIs164WithThePath) {
    const std::string bad = (dir_.path() / "no" / "such" / "x.txt").string();
    EXPECT_EQ(LogErrorBlock(core::Lit("text"), D(bad)), core::st::FILE_NOT_FOUND);
    EXPECT_EQ(S(core::ErrorDetail()), bad);
}

// Both bits 256 and 1 are needed, otherwise nothing happens. With bit 16 as well, the language is
// written into log.txt in place of its contents and 121 is returned. Without bit 16 the About box
// is shown and 0 is returned, and bits 4 and 64 change neither outcome.
TEST_F(LogTest, TraceSwitch) {
    const struct {
        int trace;
        core::Status status;
        bool about;
        const char* log;  // contents of log.txt, null when it must not exist
    } cases[] = {
        {1, 0, false, nullptr},
        {16 + 1, 0, false, nullptr},
        {256, 0, false, nullptr},         // bit value 1 missing: nothing
        {256 + 16, 0, false, nullptr},
        {256 + 1, 0, true, nullptr},
        {256 + 4 + 1, 0, true, nullptr},
        {256 + 16 + 1, 121, false, "EN\r\n"},
        {256 + 64 + 16 + 1, 121, false, "EN\r\n"},
    };
    for (const auto& c : cases) {
        platform::ResetMessageBoxes();
        // The stale contents tell a replaced log.txt apart from one left untouched.
        dir_.Write("log.txt", "stale\r\nlines\r\n");
        ASSERT_EQ(lang::SysSet(lang::sys::TRACE, c.trace), 0);
        EXPECT_EQ(TraceSwitch(), c.status) << c.trace;
        const auto& boxes = platform::ShownMessageBoxes();
        EXPECT_EQ(boxes.size(), c.about ? 1u : 0u) << c.trace;
        if (c.about && !boxes.empty()) EXPECT_EQ(boxes[0].caption, "About Box") << c.trace;
        if (c.log) {
            EXPECT_EQ(Read(dir_.path() / "log.txt"), c.log) << c.trace;
        } else {
            EXPECT_EQ(Read(dir_.path() / "log.txt"), "stale\r\nlines\r\n") << c.trace;
        }
    }
}

}  // namespace
}  // namespace mq::test
