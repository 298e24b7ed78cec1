// Relational updates: reading the relational-update file, selections, and
// against the real server the writes with triggers that keep a stock file
// in step with its document lines, FILEREL's create and delete behaviours
// and the unupdate of range deletes.
#include "transfer/relupdate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "shell/wiring.h"
#include "tests/support/db_fixture.h"
#include "tests/support/services.h"

namespace mq::test {
namespace {

using namespace mq::transfer;
using core::Lit;
namespace st = core::st;

// ParseRelupLine takes the file number from the first two columns and the update number from the
// next two. The rest is the piece, trimmed at both ends: "0112  A ;B  " gives file 1, number 12,
// piece "A ;B". A line with only blanks is blank, while a too-short line, a non-digit or a sign in
// the number columns is SINTAXERROR.
TEST(RelupLineTest, Columns) {
    struct Case {
        const char* line;
        Status status;
        int file, number;
        const char* piece;
        bool blank;
    };
    const Case cases[] = {
        {" 1 0X=1", 0, 1, 0, "X=1", false},
        {"0112  A ;B  ", 0, 1, 12, "A ;B", false},
        {"30 9", 0, 30, 9, "", false},
        {"", 0, 0, 0, "", true},
        {"    \t", 0, 0, 0, "", true},
        {"1", st::SINTAXERROR, 0, 0, "", false},
        {"x1 0A", st::SINTAXERROR, 0, 0, "", false},
        {" 1-1A", st::SINTAXERROR, 0, 0, "", false},
    };
    for (const Case& c : cases) {
        RelupLine l;
        EXPECT_EQ(ParseRelupLine(core::StrFromZ(c.line), &l), c.status) << c.line;
        // The parsed fields are checked only for lines that parse.
        if (c.status) continue;
        EXPECT_EQ(l.file, c.file) << c.line;
        EXPECT_EQ(l.number, c.number) << c.line;
        EXPECT_EQ(S(l.piece), c.piece) << c.line;
        EXPECT_EQ(l.blank, c.blank) << c.line;
    }
}

// Two files without a database: loading, unloading and selections.
class RelupTextTest : public LangTest {
protected:
    // Defines two files, LINES with N_LINE and OTHER with X, with no database behind them.
    void SetUp() override {
        LangTest::SetUp();
        data::DictReset();
        shell::WireRuntime();
        ASSERT_EQ(data::DictDefineFile(0, Lit("LINES"), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("N_LINE"), 3, 'N'), 0);
        ASSERT_EQ(data::DictDefineFile(0, Lit("OTHER"), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("X"), 3, 'N'), 0);
        ASSERT_EQ(data::DictCompleteKeys(2), 0);
    }
    void TearDown() override {
        data::DictReset();
        LangTest::TearDown();
    }
    // Collects every loaded item of a file, index 0 upward.
    static std::vector<std::string> Items(int file) {
        std::vector<std::string> out;
        for (int a = 0; a < RelupItemCount(file); ++a) out.push_back(S(RelupItem(file, a)));
        return out;
    }
};

// Pieces for the same update number join with ';' in input order, and lines for other files are
// ignored. Numbers without lines become empty items, and item 0 is present even when no line
// exists. In the last case, number 3 and number 1 give four items, and the empty line is skipped.
TEST_F(RelupTextTest, JoinsPiecesPerUpdateNumber) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {" 1 0A\n 1 0B\r\n 2 0other\n 1 2C\r 1 0 D ", {"A;B;D", "", "C"}},
        {"", {""}},                      // no lines: item 0 empty
        {" 2 1only other\n", {""}},
        {"01 3X\n\n01 1Y\n", {"", "Y", "", "X"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RelupLoadText(1, core::StrFromZ(c.text), Lit("T")), 0) << c.text << S(core::ErrorDetail());
        EXPECT_EQ(Items(1), c.items) << c.text;
    }
}

TEST_F(RelupTextTest, BadLinesLoadNothingAndNameTheLine) {
    core::ClearLastError();
    EXPECT_EQ(RelupLoadText(1, Lit(" 1 0A\n 1x0B\n"), Lit("ABRELUP.DAT")), st::SINTAXERROR);
    EXPECT_EQ(RelupItemCount(1), 0);
    EXPECT_EQ(db::FileCtrl(1)->relup_line, -1);
    EXPECT_NE(S(core::ErrorDetail()).find("ABRELUP.DAT:2"), std::string::npos) << S(core::ErrorDetail());
    // A joined item longer than a string can hold is an error, not a cut.
    const std::string path = ::testing::TempDir() + "relup_big.dat";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // 700 pieces of 100 bytes joined by ';' would make one item of 70,699 bytes, which loading
        // refuses with STRCONCATERR.
        for (int i = 0; i < 700; ++i) std::fprintf(f, " 1 0%s\n", std::string(100, 'x').c_str());
        std::fclose(f);
    }
    core::ClearLastError();
    EXPECT_EQ(RelupLoad(1, D(path)), st::STRCONCATERR);
    EXPECT_NE(S(core::ErrorDetail()).find("relup_big.dat:"), std::string::npos) << S(core::ErrorDetail());
    std::remove(path.c_str());
    EXPECT_EQ(RelupItemCount(1), 0);
}

// Each file keeps its own items, but reloading a file also unloads every file loaded after it. A
// file named "none" or a missing path loads as one empty item.
TEST_F(RelupTextTest, FilesKeepTheirOwnItemsAndUnloadAbove) {
    ASSERT_EQ(RelupLoadText(2, Lit(" 2 0P\n 2 1Q\n"), Lit("T")), 0);
    ASSERT_EQ(RelupLoadText(1, Lit(" 1 0A\n"), Lit("T")), 0);
    EXPECT_EQ(Items(2), (std::vector<std::string>{"P", "Q"}));
    EXPECT_EQ(Items(1), (std::vector<std::string>{"A"}));
    // Reloading file 2 unloads what was loaded after it too.
    ASSERT_EQ(RelupLoadText(2, Lit(" 2 0R\n"), Lit("T")), 0);
    EXPECT_EQ(Items(2), (std::vector<std::string>{"R"}));
    EXPECT_EQ(RelupItemCount(1), 0);
    EXPECT_EQ(RelupLoad(1, Lit("none")), 0);
    EXPECT_EQ(Items(1), (std::vector<std::string>{""}));
    EXPECT_EQ(RelupLoad(1, Lit("/no/such/folder/XXRELUP.DAT")), 0);  // missing: nothing to run
    EXPECT_EQ(Items(1), (std::vector<std::string>{""}));
}

// Item 0 always comes first and is followed by the chosen items in the order given. "NONE" chooses
// nothing, "1+1" is evaluated to item 2, and a number with no lines adds nothing. "100" and "'x'"
// fail with 163.
TEST_F(RelupTextTest, Selections) {
    ASSERT_EQ(RelupLoadText(1, Lit(" 1 0A\n 1 1B\n 1 2C\n"), Lit("T")), 0);
    struct Case {
        const char* text;
        const char* result;  // "E:n" for an error
    };
    const Case cases[] = {
        {"", "A"}, {"NONE", ""}, {"1", "A;B"}, {"'2,1'", "A;C;B"}, {"1+1", "A;C"},
        {"7", "A"},  // a number without lines adds nothing
        {"100", "E:163"}, {"'x'", "E:163"},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        const core::StrDesc r = RelupSelection(1, core::StrFromZ(c.text));
        // A nonzero StrCheck marks the result as an error carrying that code.
        const std::string got = core::StrCheck(r) ? "E:" + std::to_string(core::StrCheck(r)) : S(r);
        EXPECT_EQ(got, c.result) << c.text;
    }
    // The text a caller gets for an empty selection, by its line count
    // against the three loaded items.
    struct Choice {
        int file, lines;
        const char* text;
        const char* chosen;
    };
    const Choice choices[] = {
        {1, 2, "", "1"}, {1, 1, "", "1"}, {1, 3, "", ""}, {1, 0, "", "1+(N_LINE{}>0)"},
        {1, 0, "2", "2"}, {2, 5, "", ""},  // file 2 has no N_LINE field
    };
    for (const Choice& c : choices) {
        core::AreaGuard guard;
        EXPECT_EQ(S(RelupChooseSelection(c.file, core::StrFromZ(c.text), c.lines)), c.chosen) << c.lines;
    }
}

// Every statement handed to the trace service while Capture is installed.
std::vector<std::string> g_sent;
void Capture(int, core::StrDesc line) { g_sent.push_back(S(line)); }

// LINES (DOC A4 + LN N3 key 1, ITEM A6, QTY N6) adjust STOCK (ITEM A6 key
// 1, ONHAND N8) through relation 1: ONHAND += _SGN * QTY.
class RelupDbTest : public DbTest {
protected:
    // Tables get unique names per run, and STOCK is related to LINES by ITEM through relation 1.
    // Item 0 of file 1 runs FILEREL, adding _SGN*QTY to ONHAND, and UPSTAT bit 1 turns the
    // triggers on.
    void SetUp() override {
        DbTest::SetUp();
        // Without a server the test is skipped and nothing else is set up.
        if (IsSkipped() || HasFatalFailure()) return;
        data::DictReset();
        shell::WireRuntime();
        lines_ = UniqueUpperName("rlines");
        stock_ = UniqueUpperName("rstock");
        ASSERT_EQ(data::DictDefineFile(0, D(lines_), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("DOC"), 4, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("LN"), 3, 'N'), 0);
        ASSERT_EQ(data::DictAddField(Lit("ITEM"), 6, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("QTY"), 6, 'N'), 0);
        const data::KeyPart doc_line[] = {{0, 4}, {4, 3}};
        ASSERT_EQ(data::DictAddKey(1, 2, doc_line), 0);
        ASSERT_EQ(data::DictDefineFile(0, D(stock_), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("ITEM"), 6, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("ONHAND"), 8, 'N'), 0);
        ASSERT_EQ(data::DictCompleteKeys(2), 0);
        ASSERT_EQ(data::DictAddRelation(1, Lit("2R1K1=ITEM{1}")), 0);
        // Drops any tables left by an earlier run before creating them.
        Drop();
        Sql("CREATE TABLE \"" + lines_ + "\" (\"DOC\" varchar(4), \"LN\" numeric(3), \"ITEM\" varchar(6), "
            "\"QTY\" numeric(6));");
        Sql("CREATE TABLE \"" + stock_ + "\" (\"ITEM\" varchar(6) PRIMARY KEY, \"ONHAND\" numeric(8));");
        Sql("INSERT INTO \"" + stock_ + "\" VALUES ('BOLT', 100), ('NUT', 50);");
        ASSERT_EQ(db::OpenFiles(D(lines_ + ";1," + stock_ + ";1")), 0);
        ASSERT_EQ(RelupLoadText(1, Lit(" 1 0FILEREL(1;2;1;4;'\"ONHAND\" = \"ONHAND\" + [_SGN*QTY{}]')\n"), Lit("T")),
                  0);
        lang::SysSetBits(lang::sys::UPSTAT, 1, true);
    }
    void TearDown() override {
        if (!IsSkipped() && db::Connected()) {
            (void)lang::SysSet(lang::sys::SQLSTK, 0);
            Drop();
        }
        // Removes Capture so later tests send no trace lines to g_sent.
        mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = nullptr; });
        data::DictReset();
        DbTest::TearDown();
    }
    void Drop() { (void)db::Execute(D("DROP TABLE IF EXISTS \"" + lines_ + "\"; DROP TABLE IF EXISTS \"" + stock_ + "\";")); }
    // Any even result from Execute counts as success.
    void Sql(const std::string& sql) { ASSERT_EQ(db::Execute(D(sql)) % 2, 0) << sql << " " << S(core::ErrorDetail()); }
    std::string One(const std::string& sql) {
        if (db::Execute(D(sql)) != 0) return "<none>";
        return S(db::Value(0, 0));
    }
    std::string OnHand(const std::string& item) {
        return One("SELECT coalesce(\"ONHAND\"::text, 'NULL') FROM \"" + stock_ + "\" WHERE \"ITEM\" = '" + item + "';");
    }
    std::string LineCount() { return One("SELECT count(*) FROM \"" + lines_ + "\";"); }
    // A new line in the current record of LINES.
    static void NewLine(const char* doc, const char* ln, const char* item, const char* qty) {
        ASSERT_EQ(db::RecordClear(1), 0);
        ASSERT_EQ(db::FieldSet(1, 1, core::StrFromZ(doc)), 0);
        ASSERT_EQ(db::FieldSet(1, 2, core::StrFromZ(ln)), 0);
        ASSERT_EQ(db::FieldSet(1, 3, core::StrFromZ(item)), 0);
        ASSERT_EQ(db::FieldSet(1, 4, core::StrFromZ(qty)), 0);
    }
    static constexpr int kInsert = wflag::Check + wflag::Insert;

    std::string lines_, stock_;
};

// The insert adds 5 to BOLT's 100. Saving quantity 7 first unupdates the old line with _SGN -1 (+
// -5), then updates the new one (+ 7), giving 107. Afterwards _SGN is 0, UPSTAT bit 32 is clear
// and the record holds the saved values unchanged.
TEST_F(RelupDbTest, SavingAChangedQuantityTakesTheOldOffAndPutsTheNewOn) {
    NewLine("D1", "1", "BOLT", "5");
    ASSERT_EQ(WriteWithTriggers(kInsert, 1, Lit(""), Lit("")), 0) << S(core::ErrorDetail());
    EXPECT_EQ(OnHand("BOLT"), "105");

    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = Capture; });
    g_sent.clear();
    ASSERT_EQ(db::FieldSet(1, 4, Lit("7")), 0);
    ASSERT_EQ(WriteWithTriggers(wflag::Save, 1, Lit(""), Lit("")), 0) << S(core::ErrorDetail());
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = nullptr; });
    EXPECT_EQ(OnHand("BOLT"), "107");  // 105 - 5 + 7
    // The old quantity went off before the new one went on.
    std::vector<std::string> updates;
    for (const std::string& s : g_sent)
        if (s.find("UPDATE ONLY \"" + stock_ + "\"") != std::string::npos) updates.push_back(s);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_NE(updates[0].find("+ -5"), std::string::npos) << updates[0];
    EXPECT_NE(updates[1].find("+ 7"), std::string::npos) << updates[1];
    EXPECT_EQ(lang::SysGet(lang::sys::SGN), 0);
    EXPECT_FALSE(lang::SysTestBits(lang::sys::UPSTAT, 32));
    // QTY is numeric with width 6, so 7 reads back right-aligned.
    EXPECT_EQ(S(db::FieldGet(1, 4)), "     7");  // the current record is back after the unupdate
    EXPECT_FALSE(db::RecordChanged(1));

    // Deleting the line runs only the unupdate part.
    ASSERT_EQ(WriteWithTriggers(wflag::Delete, 1, Lit(""), Lit("")), 0) << S(core::ErrorDetail());
    EXPECT_EQ(OnHand("BOLT"), "100");
    EXPECT_EQ(LineCount(), "0");
}

// The cases run in order on the same tables, so the row counts accumulate. "key taken" repeats
// D2/1 and fails with 5 without writing. Without Check the insert still runs the update, and NUT
// becomes 51.
TEST_F(RelupDbTest, WritesAndTheirTriggers) {
    struct Case {
        const char* what;
        const char* doc;
        const char* ln;
        const char* item;
        const char* qty;
        int flags;
        bool triggers;  // _UPSTAT bit value 1
        Status status;
        const char* item_checked;
        const char* onhand;  // afterwards
        const char* lines;   // rows of LINES afterwards
    };
    const Case cases[] = {
        {"missing target created", "D2", "1", "WASHER", "3", kInsert, true, 0, "WASHER", "3", "1"},
        {"triggers off", "D2", "2", "NUT", "9", kInsert, false, 0, "NUT", "50", "2"},
        {"key taken", "D2", "1", "NUT", "4", kInsert, true, 5, "NUT", "50", "2"},
        {"no relational update", "D2", "3", "NUT", "4", kInsert + wflag::NoRelup, true, 0, "NUT", "50", "3"},
        {"blank key skips the update", "", "", "NUT", "4", kInsert, true, 0, "NUT", "50", "4"},
        {"insert without check", "D2", "5", "NUT", "1", wflag::Insert, true, 0, "NUT", "51", "5"},
    };
    for (const Case& c : cases) {
        lang::SysSetBits(lang::sys::UPSTAT, 1, c.triggers);
        NewLine(c.doc, c.ln, c.item, c.qty);
        EXPECT_EQ(WriteWithTriggers(c.flags, 1, Lit(""), Lit("")), c.status) << c.what << " " << S(core::ErrorDetail());
        EXPECT_EQ(OnHand(c.item_checked), c.onhand) << c.what;
        EXPECT_EQ(LineCount(), c.lines) << c.what;
        EXPECT_EQ(lang::SysGet(lang::sys::SGN), 0) << c.what;
    }
}

// With a second piece that fails, the write returns a code of at least 128. The first piece's
// update and the line insert are both taken back, so BOLT stays 100 with no line. AUXSTAT bit 4096
// and _SGN are left clear, and after reloading a good item the same write succeeds.
TEST_F(RelupDbTest, AFailingUpdateTakesBackTheWrite) {
    // The second piece names a column the stock table does not have.
    ASSERT_EQ(RelupLoadText(1,
                            Lit(" 1 0FILEREL(1;2;1;4;'\"ONHAND\" = \"ONHAND\" + [_SGN*QTY{}]')\n"
                                " 1 0FILEREL(1;2;1;4;'\"NOPE\" = 1')\n"),
                            Lit("T")),
              0);
    NewLine("D3", "1", "BOLT", "5");
    EXPECT_GE(WriteWithTriggers(kInsert, 1, Lit(""), Lit("")), 128);
    EXPECT_EQ(OnHand("BOLT"), "100");
    EXPECT_EQ(LineCount(), "0");
    EXPECT_FALSE(lang::SysTestBits(lang::sys::AUXSTAT, 4096));
    EXPECT_EQ(lang::SysGet(lang::sys::SGN), 0);
    // The session goes on.
    ASSERT_EQ(RelupLoadText(1, Lit(" 1 0FILEREL(1;2;1;4;'\"ONHAND\" = \"ONHAND\" + [_SGN*QTY{}]')\n"), Lit("T")), 0);
    NewLine("D3", "1", "BOLT", "5");
    EXPECT_EQ(WriteWithTriggers(kInsert, 1, Lit(""), Lit("")), 0) << S(core::ErrorDetail());
    EXPECT_EQ(OnHand("BOLT"), "105");
}

// ITEM holds a quote; the update sets ITEM to itself, so the row keeps ONHAND 1. OnHand doubles
// the quote for its own SQL literal.
TEST_F(RelupDbTest, TextValuesAreQuotedAndBlankKeysUpdateNothing) {
    // A text value holding a quote reaches the server as a literal.
    ASSERT_EQ(RelupLoadText(1, Lit(" 1 0FILEREL(1;2;1;4;'\"ITEM\" = [ITEM{}]')\n"), Lit("T")), 0);
    Sql("INSERT INTO \"" + stock_ + "\" VALUES ('O''B', 1);");
    NewLine("D4", "1", "O'B", "1");
    EXPECT_EQ(WriteWithTriggers(kInsert, 1, Lit(""), Lit("")), 0) << S(core::ErrorDetail());
    EXPECT_EQ(OnHand("O''B"), "1");
    // A relation value that comes out empty never updates every row.
    lang::SysSetBits(lang::sys::UPSTAT, 32, true);
    ASSERT_EQ(db::RecordClear(1), 0);
    core::ClearLastError();
    EXPECT_EQ(RelFileOperation(1, 2, 1, 4, Lit("'\"ONHAND\" = 0'")), st::BADINPUTDATA);
    lang::SysSetBits(lang::sys::UPSTAT, 32, false);
    EXPECT_EQ(OnHand("NUT"), "50");
}

// FILEREL called from an expression with UPSTAT bit 4. The fourth argument picks the behaviour,
// and RELRES equals it in each case. With 0 an existing row is updated and a missing one left
// absent, 4 creates the missing CLIP row and 12 deletes NUT's row.
TEST_F(RelupDbTest, FileRelOutsideARelationalUpdate) {
    struct Case {
        const char* item;
        const char* expression;
        const char* onhand;
        int relres;
    };
    const Case cases[] = {
        {"NUT", "FILEREL(1;2;1;0;ONHAND{2} = ONHAND{2} + 1)", "51", 0},
        {"CLIP", "FILEREL(1;2;1;4;ONHAND{2} = 8)", "8", 4},
        {"GONE", "FILEREL(1;2;1;0;ONHAND{2} = 8)", "<none>", 0},  // missing, no create
        {"NUT", "FILEREL(1;2;1;12)", "<none>", 12},
    };
    lang::SysSetBits(lang::sys::UPSTAT, 4, true);  // the update behaviours of FILEREL
    for (const Case& c : cases) {
        NewLine("D5", "1", c.item, "1");
        core::AreaGuard guard;
        EXPECT_LT(lang::Evaluate(core::StrFromZ(c.expression)), 2) << c.expression << " " << S(core::ErrorDetail());
        EXPECT_EQ(OnHand(c.item), c.onhand) << c.expression;
        EXPECT_EQ(lang::SysGet(lang::sys::RELRES), c.relres) << c.expression;
    }
}

// Three D6 lines and one D7 line of BOLT add 31 to 100. Deleting every key-1 record starting "D6"
// unupdates each of the three, leaving 101 and one line.
TEST_F(RelupDbTest, RangeDeletesUnupdateEveryLine) {
    for (const char* ln : {"1", "2", "3"}) {
        NewLine("D6", ln, "BOLT", "10");
        ASSERT_EQ(WriteWithTriggers(kInsert, 1, Lit(""), Lit("")), 0) << S(core::ErrorDetail());
    }
    NewLine("D7", "1", "BOLT", "1");
    ASSERT_EQ(WriteWithTriggers(kInsert, 1, Lit(""), Lit("")), 0) << S(core::ErrorDetail());
    EXPECT_EQ(OnHand("BOLT"), "131");
    EXPECT_EQ(db::DeleteRange(1, 1, Lit("D6"), 0), 0) << S(core::ErrorDetail());
    EXPECT_EQ(OnHand("BOLT"), "101");
    EXPECT_EQ(LineCount(), "1");
}

}  // namespace
}  // namespace mq::test
