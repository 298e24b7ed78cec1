// Reports over database records: a detail line without expressions prints
// the record's fields; the group of a document key holds the keys that
// continue it with any byte (Ñ, á in 1252), where a '~' or 'z' sentinel
// would end it early; ranges by LIMITS$ and INDEX%, COND$, OPEN$ applied
// and restored, copies that start again from the group's first record,
// group and go-on conditions, and a cancel from the progress window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "lang/params.h"
#include "lang/variables.h"
#include "output/printdoc.h"
#include "output/report.h"
#include "output/services.h"
#include "shell/wiring.h"
#include "tests/support/db_fixture.h"
#include "tests/support/services.h"

namespace mq::output::test {
namespace {

using core::Lit;
using mq::test::D;
using mq::test::S;
namespace st = core::st;

constexpr char F = kFieldMarker;
constexpr char L = kDetailMarker;

int g_steps = 0;
Status CancelSecondStep(std::uint32_t, std::uint32_t, StrDesc) { return ++g_steps >= 2 ? st::USER_CANCELED : 0; }

class ReportDbTest : public mq::test::DbTest {
protected:
    // File 1 ITEMS: CODE A6 (key 1), NAME A10 (key 2), QTY 2/8; five rows,
    // three of them in the group of the key AB. File 2 NOTES: one field.
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        data::DictReset();
        shell::WireRuntime();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(dir_.path().string())), 0);
        items_ = UniqueUpperName("items");
        notes_ = UniqueUpperName("notes");
        ASSERT_EQ(data::DictDefineFile(0, D(items_), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("CODE"), 6, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("NAME"), 10, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("QTY"), 8, '2'), 0);
        const data::KeyPart code[] = {{0, 6}}, name[] = {{6, 10}};
        ASSERT_EQ(data::DictAddKey(1, 1, code), 0);
        ASSERT_EQ(data::DictAddKey(1, 1, name), 0);
        ASSERT_EQ(data::DictDefineFile(0, D(notes_), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("NOTE"), 6, 'A'), 0);
        ASSERT_EQ(data::DictAddKey(2, 1, code), 0);
        ASSERT_EQ(data::DictCompleteKeys(2), 0);
        Drop();
        Sql("CREATE TABLE \"" + items_ + "\" (\"CODE\" varchar(6), \"NAME\" varchar(10), \"QTY\" numeric(8,2));");
        Sql("CREATE TABLE \"" + notes_ + "\" (\"NOTE\" varchar(6));");
        // The client speaks 1252: \xD1 is Ñ, \xE1 is á.
        Sql("INSERT INTO \"" + items_ + "\" VALUES ('AB', 'Alpha', 1.5), ('AB\xD1', 'Beta', 2), "
            "('AB\xE1', 'Gamma', 3.25), ('AC', 'Delta', 4), ('ZZ', 'Omega', 5);");
        Sql("INSERT INTO \"" + notes_ + "\" VALUES ('n1');");
        params_ = core::StoreCount(core::lists::ParamStack);
    }
    void TearDown() override {
        if (!IsSkipped() && db::Connected()) {
            (void)lang::SysSet(lang::sys::SQLSTK, 0);
            Drop();
        }
        core::StoreTruncate(core::lists::ParamStack, params_);
        data::DictReset();
        if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_);
        DbTest::TearDown();
    }
    void Drop() { Sql("DROP TABLE IF EXISTS \"" + items_ + "\"; DROP TABLE IF EXISTS \"" + notes_ + "\";"); }
    void Sql(const std::string& sql) { ASSERT_EQ(db::Execute(D(sql)) % 2, 0) << sql << " " << S(core::ErrorDetail()); }
    void Write(const std::string& name, const std::string& text) const { (void)dir_.Write(name, text); }
    void PushParams(const std::string& text) {
        core::AreaGuard guard;
        ASSERT_EQ(lang::ParamPushText(D(text)), 0);
    }
    // The non-blank lines of a text file, right-trimmed, joined by "|";
    // pages marked by "/" (pages of `lines` lines).
    std::string Printed(const std::string& file, int lines) const {
        std::ifstream in(dir_.path() / file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string out;
        int n = 0;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2, ++n) {
            std::string line = text.substr(start, end - start);
            line.erase(line.find_last_not_of(' ') + 1);
            if (n && n % lines == 0) out += "/";
            if (!line.empty()) out += (out.empty() || out.back() == '/' ? "" : "|") + line;
        }
        return out;
    }
    Status RunReport(const std::string& open, const std::string& bounds = "") {
        ReportRequest r;
        r.device = "OUT.TXT,LP:10";
        r.document = "DOC.PDC";
        r.open = open;
        r.bounds = bounds;
        return ReportRun(r);
    }

    mq::test::TempDir dir_;
    std::filesystem::path old_cwd_;
    std::string items_, notes_;
    std::uint16_t params_ = 0;
};

// A detail line of code and name without expressions: fields 1 and 2.
const std::string kFieldsDetail = std::string(" 1  1\\    \\|\\        \\") + L;

TEST_F(ReportDbTest, ADetailLineWithoutExpressionsPrintsTheFields) {
    Write("DOC.PDC", std::string(" 1  1\\    \\|\\        \\|#####.##") + L);
    ASSERT_EQ(RunReport(items_), 0);
    EXPECT_EQ(Printed("OUT.TXT", 10), "AB     Alpha          1.50|AB\xD1    Beta           2.00|"
                                      "AB\xE1    Gamma          3.25|AC     Delta          4.00|"
                                      "ZZ     Omega          5.00");
}

TEST_F(ReportDbTest, AGroupHoldsEveryKeyThatContinuesTheDocumentKey) {
    // The document AB: its records are AB, ABÑ and ABá (whatever the
    // server's order of the last two), not AC.
    Write("DOC.PDC", kFieldsDetail);
    ASSERT_EQ(db::OpenFile(1, 8), 0);
    core::AreaGuard guard;
    ASSERT_EQ(PrintDocument(Lit("OUT.TXT /LP:10"), Lit("DOC"), Lit(""), Lit(""), Lit("AB")), 0);
    const std::string printed = Printed("OUT.TXT", 10);
    EXPECT_EQ(printed.substr(0, 13), "AB     Alpha|") << printed;
    EXPECT_NE(printed.find("AB\xD1    Beta"), std::string::npos) << printed;
    EXPECT_NE(printed.find("AB\xE1    Gamma"), std::string::npos) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '|'), 2) << printed;
    // The same with the break and go-on conditions written out as the
    // sentinels would have them: only AB stays in its group then.
    Write("DOC.PDC", kFieldsDetail + " /BRKEND$=\"KEY$()>'[$]~'\"");
    ASSERT_EQ(db::OpenFile(1, 8), 0);
    ASSERT_EQ(PrintDocument(Lit("OUT.TXT /LP:10"), Lit("DOC"), Lit(",,IER()<2&&KEY$()<='AB'+'z'"), Lit(""),
                            Lit("AB")),
              0);
    EXPECT_EQ(Printed("OUT.TXT", 10), "AB     Alpha");
}

TEST_F(ReportDbTest, RangesByLimitsIndexAndCondition) {
    Write("DOC.PDC", kFieldsDetail);
    struct Case {
        const char* params;
        const char* printed;
    };
    const Case cases[] = {
        {"LIMITS$=\"'AB','AC'\":COND$='QTY{1}>=2'", "AB\xD1    Beta|AB\xE1    Gamma|AC     Delta"},
        {"INDEX%=2:LIMITS$=\"'Beta','Delta'\"", "AB\xD1    Beta|AC     Delta"},
        {"LIMITS$=\"'B','C'\"", ""},
    };
    for (const Case& c : cases) {
        core::StoreTruncate(core::lists::ParamStack, params_);
        PushParams(c.params);
        std::filesystem::remove(dir_.path() / "OUT.TXT");
        const Status status = RunReport(items_);
        EXPECT_EQ(status, *c.printed ? 0 : st::OUT_OF_DATA) << c.params;
        EXPECT_EQ(Printed("OUT.TXT", 10), c.printed) << c.params;
    }
}

TEST_F(ReportDbTest, OpenModesAreAppliedForTheReportAndRestored) {
    core::AreaGuard guard;
    ASSERT_EQ(db::OpenFiles(D(notes_)), 0);
    ASSERT_EQ(lang::SysGet(lang::sys::CURFIL), 2);
    Write("DOC.PDC", kFieldsDetail);
    ASSERT_EQ(RunReport(items_), 0);
    EXPECT_EQ(Printed("OUT.TXT", 10).substr(0, 12), "AB     Alpha");
    EXPECT_EQ(lang::SysGet(lang::sys::CURFIL), 2);
    EXPECT_EQ(db::FileCtrl(1)->mode, 0);
    EXPECT_EQ(RunReport("NOSUCHFILE"), st::FILE_OPENING);
}

TEST_F(ReportDbTest, EveryCopyStartsAgainAtTheGroupsFirstRecord) {
    PushParams("COUNTER$=1");
    Write("DOC.PDC", kFieldsDetail);
    ASSERT_EQ(db::OpenFile(1, 8), 0);
    core::AreaGuard guard;
    ASSERT_EQ(PrintDocument(Lit("OUT.TXT /LP:5"), Lit("DOC"), Lit(""), Lit(""), Lit("AC")), 0);
    EXPECT_EQ(Printed("OUT.TXT", 5), "AC     Delta/AC     Delta");
}

TEST_F(ReportDbTest, GroupAndGoOnConditionsChooseTheRecords) {
    Write("DOC.PDC", std::string(" 1  1\\    \\") + F + "CODE{1}");
    ASSERT_EQ(RunReport(items_, ",FN$TRIM(CODE{1})<>'AC',KEY$()<'ZZ'"), 0);
    const std::string printed = Printed("OUT.TXT", 10);
    EXPECT_EQ(printed.substr(0, 3), "AB/") << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '/'), 2) << printed;
    EXPECT_EQ(printed.find("AC"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("ZZ"), std::string::npos) << printed;
}

TEST_F(ReportDbTest, ACancelFromTheProgressWindowEndsTheReportQuietly) {
    g_steps = 0;
    mq::test::ChangeServices<Services>([](Services& s) { s.progress_step = CancelSecondStep; });
    Write("DOC.PDC", kFieldsDetail);
    ASSERT_EQ(RunReport(items_), 0);
    const std::string printed = Printed("OUT.TXT", 10);
    EXPECT_LT(std::count(printed.begin(), printed.end(), '|'), 4) << printed;
}

}  // namespace
}  // namespace mq::output::test
