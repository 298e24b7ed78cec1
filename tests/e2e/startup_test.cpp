// The real binary: start-up, the connection from the parameters file, the
// working folders, and the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/core_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/process.h"

namespace mq::test {
namespace {

// A parameters file whose empty values take the test server from the
// libpq environment.
constexpr const char* kParams = "sqlhost=\r\ndatabase=\r\nuser=\r\npassw=\r\n";

TEST(StartupE2E, PlainRunConnectsAndExitsCleanly) {
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    const RunResult r = RunProgram(MarlinqPath(), {}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(StartupE2E, WithoutConnectionParametersTheRunFailsWithSqlError) {
    TempDir dir;
    const RunResult r = RunProgram(MarlinqPath(), {}, dir.path().string());
    EXPECT_EQ(r.exit_code, 162) << r.err;
    EXPECT_NE(r.err.find("SQLERROR"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("sqlparams.dat"), std::string::npos) << r.err;
}

TEST(StartupE2E, ANamedDatabaseGetsItsWorkingFolders) {
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("sqlparams.dat", "database='" + DbTest::Database() + "'");
    const RunResult r = RunProgram(MarlinqPath(), {}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / DbTest::Database() / "datas"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / DbTest::Database() / "data"));
}

TEST(StartupE2E, HelpPrintsTheOptionsInEveryForm) {
    for (const char* form : {"--help", "-help", "/?", "/HELP", "-?"}) {
        const RunResult r = RunProgram(MarlinqPath(), {form});
        EXPECT_EQ(r.exit_code, 0) << form << r.err;
        EXPECT_NE(r.out.find("/APNAME:code:name"), std::string::npos) << form;
    }
}

}  // namespace
}  // namespace mq::test
