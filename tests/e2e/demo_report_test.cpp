// The demo application's customer list, through the real program: its
// first script prints the print document DECUST.PDC with the REPORT
// statement to a text file and to a PDF, and the Report verb prints it from
// the command line. The text is read back line by line; the PDF is checked
// with qpdf and pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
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

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    return out;
}

std::string Command(const std::string& command) {
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

class DemoReportE2E : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;
        table_ = UniqueUpperName("customers");
        std::string error;
        ASSERT_TRUE(DemoCopy(dir_, table_, {"DECUST.PDC", "pdf_header.png", "DEDICC.DAT", "DEMO.PRX", "DELIM.PPN", "DELIM.PRX", "DELIM.PDC"},
                             error))
            << error;
    }
    void TearDown() override {
        if (!table_.empty() && db::Connected()) (void)db::Execute(D("DROP TABLE IF EXISTS \"" + table_ + "\";"));
        DbTest::TearDown();
    }
    RunResult Run(const std::string& action) {
        return RunProgram(MarlinqPath(), {"/APNAME:'DE:Marlinq Demo'", "/RUN:'" + action + "'", "--headless"},
                          dir_.path().string());
    }
    TempDir dir_;
    std::string table_;
};

TEST_F(DemoReportE2E, TheFirstScriptPrintsTheCustomerListToTextAndPdf) {
    const RunResult r = Run("PrcExec DEMO.PRX");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Printed the customer list to DECUST.TXT and DECUST.PDF"), std::string::npos) << r.out;

    // One page of the built-in printer's 72 lines.
    const std::vector<std::string> lines = Lines(ReadFile(dir_.path() / "DECUST.TXT"));
    ASSERT_EQ(lines.size(), 72u);
    EXPECT_EQ(lines[0], "Pg.1   " + std::string(59, ' ') + "Marlinq demo");
    EXPECT_EQ(lines[4], "Code   Name                           City                 Credit limit");
    EXPECT_EQ(lines[6], "ACME   Acme Tools Ltd                 Springfield              15000.00");
    EXPECT_EQ(lines[8], "CORA   Cora Office Furniture          Lakeside                     0.00");
    EXPECT_EQ(lines[10], std::string(59, ' ') + "------------");
    EXPECT_EQ(lines[11], std::string(40, ' ') + "Total credit limit     18321.25");
    EXPECT_EQ(lines[69], "Marlinq demo: the customer list printed by DECUST.PDC");

    const std::string pdf = (dir_.path() / "DECUST.PDF").string();
    EXPECT_NE(Command("qpdf --check " + pdf + " 2>&1").find("No syntax or stream encoding errors"), std::string::npos);
    const std::string text = Command("pdftotext -layout " + pdf + " -");
    EXPECT_NE(text.find("BOLT   Bolt & Nut Supplies            Riverton                  2500.50"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Total credit limit     18321.25"), std::string::npos) << text;
}

TEST_F(DemoReportE2E, TheReportVerbPrintsAnInlineRequest) {
    const RunResult r = Run("Report LIST.PDF,DECUST,FILE=" + table_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string text = Command("pdftotext -layout " + (dir_.path() / "LIST.PDF").string() + " -");
    EXPECT_NE(text.find("DUNE   Dune Garden Centre"), std::string::npos) << text;
    // A numeric second item is no document: 147, shown, and the exit code.
    const RunResult bad = Run("Report LIST.PDF,3");
    EXPECT_EQ(bad.exit_code, 147) << bad.err;
}

// The menu command "Customers in limits" (AcceptRun DELIM): its dialog asks
// for the dates the customers joined between and a range of codes, and the
// script it runs shows the customers inside both limits in a report window.
TEST_F(DemoReportE2E, TheLimitsDialogListsTheCustomersInsideItsLimits) {
    dir_.Write("keys.txt",
               "dump\r\n"
               "# joined from 2020 on, codes up to D: BOLT and CORA\r\n"
               "20200101\r\nTab\r\nTab\r\nTab\r\nD\r\nEnter\r\n"
               "dump\r\nEsc\r\n");
    const RunResult r =
        RunProgram(MarlinqPath(),
                   {"/APNAME:'DE:Marlinq Demo'", "/RUN:'AcceptRun DELIM'", "--headless", "--keys", "keys.txt",
                    "--screen-dump", "dump.txt"},
                   dir_.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string dump = ReadFile(dir_.path() / "dump.txt");
    const std::size_t second = dump.find("----- screen 2");
    ASSERT_NE(second, std::string::npos) << dump;
    const std::string dialog = dump.substr(0, second), list = dump.substr(second);
    for (const char* shown : {"Customers in limits", "Customer since (From):", "1990", "2099", "Code (To)"})
        EXPECT_NE(dialog.find(shown), std::string::npos) << shown << "\n" << dialog;
    for (const char* inside : {"BOLT", "CORA"}) EXPECT_NE(list.find(inside), std::string::npos) << inside << "\n" << list;
    for (const char* outside : {"ACME", "DUNE"}) EXPECT_EQ(list.find(outside), std::string::npos) << outside << "\n" << list;
}

}  // namespace
}  // namespace mq::test
