// The demo application's customer screen, through the real program driven
// by a key file, compared with its golden dump; and the driver's own errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/connection.h"
#include "tests/support/core_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/demo.h"
#include "tests/support/process.h"

namespace mq::test {
namespace {

namespace fs = std::filesystem;

// The demo's files in a folder of their own, over a customer table of this
// test's own (the demo's rows, under a name no other test uses).
class DemoScreenE2E : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;
        table_ = UniqueUpperName("customers");
        std::string error;
        ASSERT_TRUE(DemoCopy(dir_, table_, {"DECLI.PPN", "DECLI.PAN", "DEDICC.DAT"}, error)) << error;
    }
    void TearDown() override {
        if (!table_.empty() && db::Connected()) (void)db::Execute(D("DROP TABLE IF EXISTS \"" + table_ + "\";"));
        DbTest::TearDown();
    }
    RunResult Run(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"/APNAME:'DE:Marlinq Demo'", "/RUN:'MantMain DECLI'", "--headless"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(MarlinqPath(), args, dir_.path().string());
    }
    TempDir dir_;
    std::string table_;
};

TEST_F(DemoScreenE2E, CustomerScreenLoadsAndDumpsAsExpected) {
    // Relative paths are taken from the folder the program starts in.
    dir_.Write("keys.txt",
               "# the customer screen as it opens\r\n"
               "dump\r\n"
               "Z\r\n"
               "dump\r\n");
    const RunResult r = Run({"--keys", "keys.txt", "--screen-dump", "out/dump.txt"});
    // The dump file's folder does not exist: the start stops and says so.
    EXPECT_EQ(r.exit_code, 131) << r.err;
    EXPECT_NE(r.err.find("out/dump.txt"), std::string::npos) << r.err;
    fs::create_directory(dir_.path() / "out");
    const RunResult again = Run({"--keys", "keys.txt", "--screen-dump", "out/dump.txt"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    const std::string golden =
        ReadFile(fs::path(MQ_SOURCE_DIR) / "tests" / "e2e" / "golden" / "demo_customer_screen.txt");
    EXPECT_EQ(ReadFile(dir_.path() / "out" / "dump.txt"), golden);
}

TEST_F(DemoScreenE2E, WithoutKeysTheScreenIsDumpedWhenInputEnds) {
    const RunResult r = Run({"--screen-dump", (dir_.path() / "only.txt").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string dump = ReadFile(dir_.path() / "only.txt");
    EXPECT_EQ(dump.rfind("----- screen 1 (end of input) -----\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("Acme Tools Ltd"), std::string::npos) << dump;
}

TEST(HeadlessDriverE2E, BadKeyFilesAndMissingPathsStopTheStart) {
    TempDir dir;
    dir.Write("bad.txt", "Enter\r\nCtrl+Nothing\r\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* named;
    };
    const Case cases[] = {
        {{"--keys", "bad.txt"}, 163, "line 2: no such key: Ctrl+Nothing"},
        {{"--keys", "missing.txt"}, 164, "missing.txt"},
        {{"--keys"}, 158, "--keys needs a file"},
        {{"--screen-dump"}, 158, "--screen-dump needs a file"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunProgram(MarlinqPath(), c.args, dir.path().string());
        EXPECT_EQ(r.exit_code, c.code) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
}

TEST(HeadlessDriverE2E, HelpNamesTheDriverOptions) {
    const RunResult r = RunProgram(MarlinqPath(), {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("--keys FILE"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--screen-dump FILE"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace mq::test
