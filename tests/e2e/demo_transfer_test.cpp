// The demo application's saved transactions, through the real program: the
// FileTrans verb with mode 0 offers the configurations of DEtrans.ppn in the
// selection list, and the one chosen runs: an export to standard output
// (the program runs headless) or to a file with a header line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"
#include "tests/support/core_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/demo.h"
#include "tests/support/process.h"

namespace mq::test {
namespace {

class DemoTransferE2E : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;
        table_ = UniqueUpperName("customers");
        std::string error;
        ASSERT_TRUE(DemoCopy(dir_, table_, {"DEDICC.DAT", "DEtrans.ppn"}, error)) << error;
    }
    void TearDown() override {
        if (!table_.empty() && db::Connected()) (void)db::Execute(D("DROP TABLE IF EXISTS \"" + table_ + "\";"));
        DbTest::TearDown();
    }
    // Runs FileTrans 0 headless with the keys given for the selection list.
    RunResult Choose(const std::string& keys) {
        dir_.Write("keys.txt", keys);
        return RunProgram(MarlinqPath(),
                          {"/APNAME:'DE:Marlinq Demo'", "/RUN:'FileTrans 0'", "--headless", "--keys", "keys.txt"},
                          dir_.path().string());
    }
    TempDir dir_;
    std::string table_;
};

TEST_F(DemoTransferE2E, TheChosenConfigurationRuns) {
    // The first: the customers' codes, names and credit limits on standard
    // output, the zero limit written as nothing.
    const RunResult out = Choose("Enter\r\n");
    ASSERT_EQ(out.exit_code, 0) << out.err;
    EXPECT_NE(out.out.find("\"ACME\",\"Acme Tools Ltd\",15000.00\r\n"
                           "\"BOLT\",\"Bolt & Nut Supplies\",2500.50\r\n"
                           "\"CORA\",\"Cora Office Furniture\",\r\n"
                           "\"DUNE\",\"Dune Garden Centre\",820.75\r\n"),
              std::string::npos)
        << out.out;
    // The second: every field to DECUST.CSV under its header line.
    const RunResult file = Choose("Down\r\nEnter\r\n");
    ASSERT_EQ(file.exit_code, 0) << file.err;
    const std::string csv = ReadFile(dir_.path() / "DECUST.CSV");
    EXPECT_EQ(csv.rfind("CODE,NAME,CITY,CREDIT,SINCE\r\n\"ACME\",\"Acme Tools Ltd\",\"Springfield\",15000.00,", 0), 0u)
        << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5) << csv;
}

}  // namespace
}  // namespace mq::test
