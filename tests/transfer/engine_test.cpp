// Transactions against the real server: exports in the four formats and
// imports back, refusals, the apply transaction, walks that change the
// file, the counter and the SQL self update.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/services.h"
#include "lang/variables.h"
#include "platform/msgbox.h"
#include "tests/support/services.h"
#include "tests/transfer/transfer_fixture.h"
#include "transfer/transparams.h"
#include "transfer/transrun.h"

namespace mq::test {
namespace {

using namespace mq::transfer;
namespace st = core::st;

// Runs that carry this bit ask the operator nothing in these tests; the runs without it install an
// AcceptScript first.
constexpr std::uint16_t kBatch = tmode::BatchMode;

// Customers with every kind of value: quotes and a delimiter in a name,
// Windows-1252 letters, negative decimals, NULLs, blanks inside texts. No
// zero: a delimited export writes zero as nothing, which comes back NULL.
const std::vector<std::string> kCustomers = {
    "'A1', 'Ana', 'Lisboa', 1234.5, 7, '2017-03-31', 1",
    "'B2', 'Bo \"Big\" Li, Jr', 'Z\xFCrich', -0.25, 12345, '1999-12-01', NULL",
    "'C3', 'C\xE9  d''Or', NULL, 9999999.99, -1, NULL, NULL",
};

TEST_F(TransferTest, DelimitedExportQuotesTextAndLeavesZeroEmpty) {
    // QTY is zero in this record, so the export below writes an empty value for it.
    Insert({"'K1', 'Ana', NULL, NULL, 0, NULL, NULL"});
    Keys({{"STRUCT$", "NAME{},QTY{}"}});
    const std::string out = Path("ana.csv");
    ASSERT_EQ(Run(tkind::ExportDelimited | kBatch, out), 0) << S(core::ErrorDetail());
    // The text is quoted, the zero left empty and the record ended with CR LF; the counter shows
    // one record written.
    EXPECT_EQ(Read(out), "\"Ana\",\r\n");
    EXPECT_EQ(lang::CounterGet(), 1u);
}

TEST_F(TransferTest, RoundTripsReproduceTheTableInEveryFormat) {
    struct Format {
        const char* name;
        std::uint16_t export_mode, import_mode;
    };
    // The list format has no import kind of its own here: it is read back by adding tmode::Import
    // to ExportList.
    const Format formats[] = {
        {"relative.dat", tkind::ExportRelative, tkind::ImportRelative},
        {"sequential.txt", tkind::ExportSequential, tkind::ImportSequential},
        {"delimited.csv", tkind::ExportDelimited, tkind::ImportDelimited},
        {"list.txt", tkind::ExportList, tkind::ExportList | tmode::Import},
    };
    Insert(kCustomers);
    const std::string before = Dump();
    for (const Format& f : formats) {
        // Two files for each format: the first export, and a second export made after the import,
        // so the two can be compared byte for byte.
        const std::string first = Path(std::string("1-") + f.name), second = Path(std::string("2-") + f.name);
        Keys({});
        ASSERT_EQ(Run(f.export_mode | kBatch, first), 0) << f.name << " " << S(core::ErrorDetail());
        // The table is emptied, so the import must recreate all three records for Dump to match.
        Sql("DELETE FROM \"" + table_ + "\";");
        Keys({});
        TransOutcome out;
        ASSERT_EQ(Run(f.import_mode | kBatch, first, &out), 0) << f.name << " " << S(core::ErrorDetail());
        // On a failure the reject log is printed to show why records were refused.
        EXPECT_EQ(out.rejected, 0u) << f.name << " " << Read(out.reject_log);
        EXPECT_EQ(out.applied, 3u) << f.name;
        // Matching the earlier Dump means NULLs, quotes, the delimiter inside a name and the
        // Windows-1252 bytes all survive export and import.
        EXPECT_EQ(Dump(), before) << f.name << "\n" << Read(first);
        // The table exported again gives the same bytes.
        Keys({});
        ASSERT_EQ(Run(f.export_mode | kBatch, second), 0) << f.name;
        EXPECT_EQ(Read(second), Read(first)) << f.name;
    }
    // Nothing is left behind in the data file's folder but the exports.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().extension().string().find("TMP"), std::string::npos) << entry.path();
}

TEST_F(TransferTest, AnEscapeLineEndsTheImport) {
    // The line holding only ESC (0x1B) sits between the two records, so only E1 is imported.
    const std::string in = Write("esc.csv", "\"E1\",\"One\",\"\",1,1,\"\",1\r\n\x1B\r\n\"E2\",\"Two\",\"\",2,2,\"\",1\r\n");
    for (const std::uint16_t mode : {tkind::ImportDelimited, tkind::ImportSequential}) {
        Sql("DELETE FROM \"" + table_ + "\";");
        // A sequential import needs a layout: "2;CODE{}" reads CODE from a 2-character column,
        // while the delimited import uses the default fields.
        Keys(mode == tkind::ImportSequential ? std::vector<std::pair<std::string, std::string>>{{"STRUCT$", "2;CODE{}"}}
                                             : std::vector<std::pair<std::string, std::string>>{});
        // The literal is split after \x1B because E and 2 are hex digits: written as one, "\x1BE2"
        // would be read as a single escape, not ESC followed by E2.
        const std::string file = mode == tkind::ImportDelimited ? in : Write("esc.txt", "E1\r\n\x1B" "E2\r\nE3\r\n");
        TransOutcome out;
        ASSERT_EQ(Run(mode | kBatch, file, &out), 0) << S(core::ErrorDetail());
        EXPECT_EQ(out.applied, 1u) << mode;
        EXPECT_EQ(out.rejected, 0u) << mode;
        // string_agg over the table gives just "E1": nothing after the escape line was written.
        EXPECT_EQ(One("SELECT string_agg(\"CODE\", ',') FROM \"" + table_ + "\";"), "E1") << mode;
    }
}

TEST_F(TransferTest, ImportingRecordsThatAllExistImportsNothing) {
    Insert(kCustomers);
    const std::string before = Dump();
    const std::string csv = Path("all.csv");
    Keys({});
    ASSERT_EQ(Run(tkind::ExportDelimited | kBatch, csv), 0);
    // The existence check for every record at once, and record by record
    // when something runs after each record.
    const std::vector<std::pair<std::string, std::string>> variants[] = {{}, {{"TRIGGER$", "_USER01=_USER01+1"}}};
    for (const auto& keys : variants) {
        Keys(keys);
        TransOutcome out;
        // When every record is refused the run returns OUT_OF_DATA instead of 0.
        EXPECT_EQ(Run(tkind::ImportDelimited | kBatch, csv, &out), st::OUT_OF_DATA) << keys.size();
        EXPECT_EQ(out.applied, 0u);
        EXPECT_EQ(out.rejected, 3u);
        EXPECT_EQ(lang::CounterGet(), 0u);
        // _USER01 still 0 shows the trigger ran for no record.
        EXPECT_EQ(lang::SysGet(lang::sys::USER01), 0);
        EXPECT_EQ(Dump(), before);
        // The refused records in the input's own format, the reasons beside.
        EXPECT_EQ(Read(out.reject_path), Read(csv));
        EXPECT_EQ(Read(out.reject_log),
                  "Line 1: a record with this key exists (5)\r\nLine 2: a record with this key exists (5)\r\n"
                  "Line 3: a record with this key exists (5)\r\n");
    }
    // Outside batch mode the report says 0 rows.
    AcceptScript script;
    // The answer gives two empty bounds to the dialog that a run outside batch mode shows.
    script.answers = {{"'',''"}};
    InstallAcceptScript(&script);
    platform::ResetMessageBoxes();
    Keys({});
    EXPECT_EQ(Run(tkind::ImportDelimited, csv), st::OUT_OF_DATA);
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    const std::string report = platform::ShownMessageBoxes()[0].text;
    // Only the first line of the report, up to its CR, is compared here.
    EXPECT_EQ(report.substr(0, report.find('\r')), "Counted 0 rows in " + table_);
    EXPECT_NE(report.find("3 records refused"), std::string::npos) << report;
}

TEST_F(TransferTest, CountersCountTheRangeAndTheCondition) {
    Insert(kCustomers);
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        std::uint32_t count;
    };
    // Batch mode walks by the first date key unless INDEX$ says otherwise.
    const Case cases[] = {
        {{}, 3},
        {{{"LIMITS$", "'X','Y'"}, {"INDEX$", "1"}}, 0},  // an empty range
        {{{"LIMITS$", "'A','B2'"}, {"INDEX$", "1"}}, 2},
        {{{"LIMITS$", "'B'"}, {"INDEX$", "1"}}, 2},      // a lower bound alone
        {{{"LIMITS$", "'','B'"}, {"INDEX$", "1"}}, 2},   // an upper bound over its own length
        {{{"COND$", "QTY{}>5"}}, 2},                     // translated into the count
        {{{"COND$", "QTY{}*2>20"}}, 1},                  // no SQL form: the records are walked
        {{{"LIMITS$", "'19990101','20001231'"}}, 1},     // the date key
    };
    // Worked counts: 'A'..'B2' on key 1 takes A1 and B2; 'B' alone takes B2 and C3; '' to 'B'
    // takes A1 and B2 because B2 begins with B; QTY>5 takes 7 and 12345; QTY*2>20 only 12345; the
    // date range only B2 of 1999-12-01.
    for (const Case& c : cases) {
        Keys(c.keys);
        // The first key's value in the message identifies which case failed.
        EXPECT_EQ(Run(tkind::Counter | kBatch, ""), 0) << (c.keys.empty() ? "" : c.keys[0].second);
        EXPECT_EQ(lang::CounterGet(), c.count) << (c.keys.empty() ? "" : c.keys[0].second);
    }
    // An empty range reports 0 rows.
    AcceptScript script;
    // The bounds 'X' to 'Y' come in through the dialog this time, not through LIMITS$, and match
    // no code.
    script.answers = {{"'X','Y'"}};
    InstallAcceptScript(&script);
    platform::ResetMessageBoxes();
    Keys({});
    EXPECT_EQ(Run(tkind::Counter, ""), 0);
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text, "Counted 0 rows in " + table_);
    EXPECT_EQ(script.titles, std::vector<std::string>{"Transaction Bounds"});
    // The bounds dialog's fields follow the first key, as "1{},1{}".
    EXPECT_EQ(script.fields, std::vector<std::string>{"1{},1{}"});
}

TEST_F(TransferTest, StandardStreamsTakeAndGiveRecords) {
    Insert({kCustomers[0]});
    Keys({{"STRUCT$", "CODE{},NAME{}"}});
    const std::string captured = Path("stdout.txt");
    // stdout is flushed before fd 1 is redirected so earlier buffered output does not land in the
    // capture file; `saved` keeps the real descriptor to put back.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int fd = ::open(captured.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
    // The target name "stdout" writes to standard output instead of a file.
    const core::Status s = Run(tkind::ExportDelimited | kBatch, "stdout");
    // A second flush pushes the run's buffered output into the file before fd 1 is restored.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ASSERT_EQ(s, 0) << S(core::ErrorDetail());
    EXPECT_EQ(Read(captured), "\"A1\",\"Ana\"\r\n");

    // An import from a pipe (standard input).
    Sql("DELETE FROM \"" + table_ + "\";");
    const std::string in = Write("in.csv", "\"P1\",\"Pipe\"\r\n");
    const int saved_in = ::dup(0);
    const int in_fd = ::open(in.c_str(), O_RDONLY);
    ::dup2(in_fd, 0);
    ::close(in_fd);
    // clearerr resets the stdin stream's end-of-file and error flags, so an earlier end of input
    // does not cut short reading from the new fd 0; it is called again after the original is
    // restored.
    std::clearerr(stdin);
    Keys({{"STRUCT$", "CODE{},NAME{}"}});
    TransOutcome out;
    const core::Status r = Run(tkind::ImportDelimited | kBatch, "pipe", &out);
    ::dup2(saved_in, 0);
    ::close(saved_in);
    std::clearerr(stdin);
    ASSERT_EQ(r, 0) << S(core::ErrorDetail());
    // The record holds only the two STRUCT$ fields; "~" marks the five fields left NULL.
    EXPECT_EQ(Dump(), "P1|Pipe|~|~|~|~|~");

    // Under a terminal screen standard output is refused, not drawn over.
    ChangeServices<transfer::Services>([](transfer::Services& sv) { sv.screen_owns_output = [] { return true; }; });
    Keys({});
    EXPECT_EQ(Run(tkind::ExportDelimited | kBatch, "STDOUT"), st::BADINPUTDATA);
}

TEST_F(TransferTest, AHostileFileImportsWithExactRefusals) {
    const std::string text =
        "\"H1\",\"Quote \"\"inside\"\"\",\"Lisboa\",10.5,1,\"20200101\",1\r\n"   // 1
        "\"H2\", \"Comma, inside\" ,\"Porto\",1,2,\"\",0\n"                    // 2: LF, blanks around quotes
        "\"H3\",\"M\xFCller \xE9\x80\",\"Caf\xE9\",3,3,\"\",1\r"               // 3: CR, Windows-1252 bytes
        "\"H4\",\"Twenty-one characters\",\"X\",4,4,\"\",1\r\n"                // 4: NAME too long
        "\"H5\",\"text\"after,\"X\",5,5,\"\",1\n"                              // 5: text after the quote
        "\"H6\",\"Three\",6\r\n"                                               // 6: too few values
        "\"H7\",\"Two\r\nlines\",\"Y\",7,7,\"\",1\r\n"                         // 7-8: a line end inside quotes
        "\"H9\",\"Nine\",\"Z\",12x,9,\"\",1\n"                                 // 9: no number
        "\"TOOLONGCODE\",\"Ten\",\"Z\",10,10,\"\",1\n"                         // 10: CODE too long
        "\"H11\",\"Eleven\",\"Z\",123456789,11,\"\",1\n"                       // 11: AMOUNT too wide
        "\"H1\",\"Again\",\"Z\",12,12,\"\",1\n"                                // 12: a key the file repeats
        "\r\n"                                                                 // 13: blank
        "\"H14\",\"never closed";                                              // 14
    const std::string in = Write("hostile.csv", text);
    Keys({});
    TransOutcome out;
    ASSERT_EQ(Run(tkind::ImportDelimited | kBatch, in, &out), 0) << S(core::ErrorDetail());
    EXPECT_EQ(out.applied, 4u);
    EXPECT_EQ(out.rejected, 8u);
    EXPECT_EQ(Dump(),
              "H1|Quote \"inside\"|Lisboa|10.50|1|2020-01-01|1\n"
              "H2|Comma, inside|Porto|1.00|2|~|0\n"
              "H3|M\xFCller \xE9\x80|Caf\xE9|3.00|3|~|1\n"
              "H7|Two\r\nlines|Y|7.00|7|~|1");
    struct Refusal {
        const char* line;
        const char* reason;
    };
    const Refusal refusals[] = {
        {"Line 4: ", "NAME: value of 21 characters for a field of 20"},
        {"Line 5: ", "characters after a closing quote"},
        {"Line 6: ", "3 values, 7 expected"},
        {"Line 9: ", "AMOUNT: not a number: 12x"},
        {"Line 10: ", "CODE: value of 11 characters for a field of 6"},
        {"Line 11: ", "AMOUNT: "},
        {"Line 14: ", "quoted value not closed"},
        {"Line 12: ", "Data Already exist"},
    };
    const std::string log = Read(out.reject_log);
    std::size_t at = 0;
    for (const Refusal& r : refusals) {
        // Each log line ends with CR LF; the loop checks the lines in order, and at == log.size()
        // afterwards rules out extra lines.
        const std::size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << log;
        const std::string line = log.substr(at, end - at);
        // rfind with position 0 returns 0 only when the line begins with the prefix.
        EXPECT_EQ(line.rfind(r.line, 0), 0u) << line;
        EXPECT_NE(line.find(r.reason), std::string::npos) << line;
        at = end + 2;
    }
    EXPECT_EQ(at, log.size()) << log;
    // The reject file holds the refused records as they were read.
    EXPECT_EQ(Read(out.reject_path),
              "\"H4\",\"Twenty-one characters\",\"X\",4,4,\"\",1\r\n"
              "\"H5\",\"text\"after,\"X\",5,5,\"\",1\n"
              "\"H6\",\"Three\",6\r\n"
              "\"H9\",\"Nine\",\"Z\",12x,9,\"\",1\n"
              "\"TOOLONGCODE\",\"Ten\",\"Z\",10,10,\"\",1\n"
              "\"H11\",\"Eleven\",\"Z\",123456789,11,\"\",1\n"
              "\"H14\",\"never closed\r\n"
              "\"H1\",\"Again\",\"Z\",12,12,\"\",1\n");
    // Refused records leave the last status at 0.
    EXPECT_EQ(core::LastStatus(), 0u);  // refusals are no error of the run
}

TEST_F(TransferTest, AFailedApplyLeavesTheTableAsItWas) {
    Insert(kCustomers);
    const std::string before = Dump();
    // The CHECK constraint makes the server refuse N2 with QTY 5000 while N1 and N3 pass.
    Sql("ALTER TABLE \"" + table_ + "\" ADD CHECK (\"QTY\" <> 5000);");
    const std::string in = Write("check.csv",
                                 "\"N1\",\"One\",\"\",1,5,\"\",1\r\n\"N2\",\"Two\",\"\",2,5000,\"\",1\r\n"
                                 "\"N3\",\"Three\",\"\",3,5,\"\",1\r\n");
    // Not in batch mode a refusal of the server stops the import, and the
    // table is emptied only inside the transaction that fails.
    AcceptScript script;
    script.answers = {{"'',''"}};
    InstallAcceptScript(&script);
    Keys({});
    TransOutcome out;
    // RelationalReset empties the table inside the transaction; the server's refusal rolls it
    // back, so Dump matches the earlier one and no transaction stays open.
    EXPECT_EQ(Run(tkind::ImportDelimited | tmode::RelationalReset, in, &out), st::SQLERROR);
    EXPECT_EQ(out.applied, 0u);
    EXPECT_EQ(Dump(), before);
    EXPECT_FALSE(db::InTransaction());
    // In batch mode the refused record goes to the reject file.
    core::ClearLastError();
    Keys({});
    ASSERT_EQ(Run(tkind::ImportDelimited | tmode::RelationalReset | kBatch, in, &out), 0) << S(core::ErrorDetail());
    EXPECT_EQ(out.applied, 2u);
    EXPECT_EQ(out.rejected, 1u);
    // The batch run emptied the old A1, B2 and C3 and kept N1 and N3.
    EXPECT_EQ(One("SELECT string_agg(\"CODE\", ',' ORDER BY \"CODE\") FROM \"" + table_ + "\";"), "N1,N3");
    EXPECT_EQ(Read(out.reject_path), "\"N2\",\"Two\",\"\",2,5000,\"\",1\r\n");
}

TEST_F(TransferTest, OverwritingUpdatesTheFieldsTheImportGives) {
    const std::string in = Write("over.csv", "\"A1\",\"ana maria\"\r\n\"Z9\",\"nobody\"\r\n");
    // The existence check at once and record by record.
    const std::vector<std::pair<std::string, std::string>> variants[] = {
        {}, {{"ACCONFIRM$", "'Go:':'L1'"}}};
    for (const auto& extra : variants) {
        Sql("DELETE FROM \"" + table_ + "\";");
        Insert(kCustomers);
        std::vector<std::pair<std::string, std::string>> keys = {
            {"STRUCT$", "CODE{},NAME{}=FN$CHNG(_$();'UCASE')"}, {"MERGE$", "QTY{}=QTY{}+1"}};
        keys.insert(keys.end(), extra.begin(), extra.end());
        Keys(keys);
        TransOutcome out;
        ASSERT_EQ(Run(tkind::ImportDelimited | tmode::Overwrite | kBatch, in, &out), 0) << S(core::ErrorDetail());
        EXPECT_EQ(out.applied, 1u);
        EXPECT_EQ(out.rejected, 1u);
        // Z9 matches no record, so it is refused with code 9 and not inserted.
        EXPECT_EQ(Read(out.reject_log), "Line 2: no record with this key to overwrite (9)\r\n");
        // NAME from the file (through the assignment), QTY by MERGE$, the rest kept.
        EXPECT_EQ(One("SELECT concat_ws('|', \"NAME\", \"CITY\", \"QTY\") FROM \"" + table_ + "\" WHERE \"CODE\" = 'A1';"),
                  "ANA MARIA|Lisboa|8");
        // Overwriting adds no rows: the three inserted records remain.
        EXPECT_EQ(Count(), "3");
    }
}

std::vector<std::string> g_statements;
// A free function without captures, so it can be stored as the trace hook; it collects every
// statement text in g_statements, cleared before each case.
void Capture(int, core::StrDesc line) { g_statements.push_back(S(line)); }

TEST_F(TransferTest, TheSqlSelfUpdateSendsOneUpdateOnlyWhenItTranslatesWhole) {
    struct Case {
        const char* cond;
        const char* wrexp;
        bool one_statement;
        const char* after;  // CITY and QTY of A1, B2, C3
    };
    // Worked results: QTY>5 sets A1 (7) and B2 (12345) to Faro and leaves C3 (QTY -1) as it was;
    // QTY+1 turns 7, 12345 and -1 into 8, 12346 and 0.
    const Case cases[] = {
        {"QTY{}>5", "CITY{}='Faro'", true, "Faro 7,Faro 12345,~ -1"},
        {"QTY{}*2>20", "CITY{}='Tui'", false, "Lisboa 7,Tui 12345,~ -1"},   // the condition has no SQL form
        {"", "QTY{}=QTY{}+1", false, "Lisboa 8,Z\xFCrich 12346,~ 0"},        // the value reads each record
    };
    for (const Case& c : cases) {
        Sql("DELETE FROM \"" + table_ + "\";");
        Insert(kCustomers);
        Keys({{"COND$", c.cond}, {"WREXP$", c.wrexp}});
        g_statements.clear();
        ChangeServices<db::Services>([](db::Services& sv) { sv.trace = Capture; });
        // Any status below USER_CANCELED counts as a completed run.
        EXPECT_LT(Run(tkind::SqlSelfUpdate | kBatch, ""), st::USER_CANCELED) << c.cond << S(core::ErrorDetail());
        ChangeServices<db::Services>([](db::Services& sv) { sv.trace = nullptr; });
        int updates = 0;
        // Counts the traced statements that begin with "UPDATE ONLY".
        for (const std::string& sql : g_statements) updates += sql.rfind("UPDATE ONLY", 0) == 0;
        if (c.one_statement) EXPECT_EQ(updates, 1) << c.cond;
        else EXPECT_GT(updates, 0) << c.cond;
        bool single_update_sent = false;
        for (const std::string& sql : g_statements)
            single_update_sent |= sql.find("SET \"" + std::string(c.wrexp).substr(0, 4)) != std::string::npos &&
                                  sql.find("WHERE \"QTY\"") != std::string::npos;
        EXPECT_EQ(single_update_sent, c.one_statement) << c.cond;
        EXPECT_EQ(One("SELECT string_agg(coalesce(\"CITY\", '~') || ' ' || \"QTY\", ',' ORDER BY \"CODE\") FROM \"" +
                      table_ + "\";"),
                  c.after)
            << c.cond;
    }
    // Outside batch mode the operator is asked first; No changes nothing.
    AcceptScript script;
    script.answers = {{"'',''"}};
    InstallAcceptScript(&script);
    platform::ResetMessageBoxes();
    // The confirmation box is answered No, so the self update is cancelled.
    platform::ScriptMessageBoxAnswer(platform::IDNO);
    Keys({{"WREXP$", "CITY{}='Nowhere'"}});
    EXPECT_EQ(Run(tkind::SqlSelfUpdate, ""), st::USER_CANCELED);
    ASSERT_FALSE(platform::ShownMessageBoxes().empty());
    // The first box asks about all three records.
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text, "3 records. Proceed?");
    EXPECT_EQ(One("SELECT count(*) FROM \"" + table_ + "\" WHERE \"CITY\" = 'Nowhere';"), "0");
}

TEST_F(TransferTest, WalksDeleteAndUpdateWithinBounds) {
    Insert(kCustomers);
    // Bounds A1 to B2 on key 1 delete A1 and B2, so the counter is 2 and C3 stays.
    Keys({{"LIMITS$", "'A1','B2'"}, {"INDEX$", "1"}});
    ASSERT_EQ(Run(tkind::Deletion | kBatch, ""), 0) << S(core::ErrorDetail());
    EXPECT_EQ(lang::CounterGet(), 2u);
    EXPECT_EQ(One("SELECT string_agg(\"CODE\", ',') FROM \"" + table_ + "\";"), "C3");
    // A self update that moves every record ahead of the walk handles each
    // once, also across pages.
    Sql("INSERT INTO \"" + table_ + "\" (\"CODE\", \"QTY\") SELECT 'K' || lpad(i::text, 4, '0'), i "
        "FROM generate_series(1, 2100) AS i;");
    Keys({{"COND$", "CODE{}>='K'"}, {"WREXP$", "CODE{}='Z'+CODE{}"}, {"INDEX$", "1"}});
    ASSERT_EQ(Run(tkind::SelfUpdate | kBatch, ""), 0) << S(core::ErrorDetail());
    // A counter of exactly 2100, and all rows now starting with ZK, show that no record was
    // handled twice.
    EXPECT_EQ(lang::CounterGet(), 2100u);
    EXPECT_EQ(One("SELECT count(*) FROM \"" + table_ + "\" WHERE \"CODE\" LIKE 'ZK%';"), "2100");
    // The 2100 rewritten rows plus C3.
    EXPECT_EQ(Count(), "2101");
}

TEST_F(TransferTest, ExportsKeepWhatTheFileHoldsAndSayWhatFailed) {
    Insert({kCustomers[0]});
    // Appending to a file that holds something writes no second header.
    const std::string file = Write("append.csv", "\"CODE\",\"NAME\"\r\n\"Z0\",\"Old\"\r\n");
    Keys({{"STRUCT$", "CODE{},NAME{}"}, {"HEADER$", "\"CODE\",\"NAME\""}});
    ASSERT_EQ(Run(tkind::ExportDelimited | tmode::Append | kBatch, file), 0);
    EXPECT_EQ(Read(file), "\"CODE\",\"NAME\"\r\n\"Z0\",\"Old\"\r\n\"A1\",\"Ana\"\r\n");
    // The header is skipped when the export comes back.
    Sql("DELETE FROM \"" + table_ + "\";");
    Keys({{"STRUCT$", "CODE{},NAME{}"}, {"HEADER$", "\"CODE\",\"NAME\""}});
    TransOutcome out;
    // The header line is skipped, so Z0 and A1 are imported with no refusal.
    ASSERT_EQ(Run(tkind::ImportDelimited | kBatch, file, &out), 0) << S(core::ErrorDetail());
    EXPECT_EQ(out.rejected, 0u);
    EXPECT_EQ(Count(), "2");
    // A write the device cannot take is an error naming the file.
    Keys({});
    // Writes to /dev/full fail because the device is always full, which the run must report as
    // DISKWRITERROR.
    EXPECT_EQ(Run(tkind::ExportDelimited | kBatch, "/dev/full"), st::DISKWRITERROR);
    EXPECT_NE(S(core::ErrorDetail()).find("/dev/full: short write"), std::string::npos) << S(core::ErrorDetail());
    // A failed export does not leave a file it made.
    core::ClearLastError();
    // WREXP$ names a field the dictionary lacks, so the run fails with a status of USER_CANCELED
    // or above.
    Keys({{"WREXP$", "NOSUCH{}=1"}});
    EXPECT_GE(Run(tkind::ExportDelimited | kBatch, Path("broken.csv")), st::USER_CANCELED);
    EXPECT_FALSE(std::filesystem::exists(Path("broken.csv")));
}

TEST_F(TransferTest, TheTargetDialogAsksForAppendingOnlyWhenExporting) {
    Insert({kCustomers[0]});
    const std::string file = Write("asked.csv", "x\r\n");
    AcceptScript script;
    // The first answer names the file and sets Append mode to 1; the second leaves the bounds
    // empty.
    script.answers = {{"'" + file + "','1'"}, {"'',''"}};
    InstallAcceptScript(&script);
    Keys({{"STRUCT$", "CODE{}"}});
    ASSERT_EQ(Run(tkind::ExportDelimited, ""), 0) << S(core::ErrorDetail());
    // The record is added after the existing "x" line instead of replacing it.
    EXPECT_EQ(Read(file), "x\r\n\"A1\"\r\n");  // appended
    ASSERT_EQ(script.fields.size(), 2u);
    EXPECT_EQ(script.titles[0], "Target File");
    // The export's dialog has two fields, the file name and Append mode; the import's below has
    // only the file name.
    EXPECT_EQ(script.fields[0], "'Target File:':'A255'::'','Append mode:':'L1'::'1'");
    // A fresh script clears the answers, titles and fields of the export run.
    script = AcceptScript{};
    script.answers = {{"'" + Write("in.csv", "\"I1\"\r\n") + "'"}, {"'',''"}};
    Keys({{"STRUCT$", "CODE{}"}});
    ASSERT_EQ(Run(tkind::ImportDelimited, ""), 0) << S(core::ErrorDetail());
    EXPECT_EQ(script.fields[0], "'Target File:':'A255'::''");
    // A1 from Insert plus the imported I1.
    EXPECT_EQ(Count(), "2");
    // Cancelling the dialog writes nothing.
    script = AcceptScript{};
    Keys({});
    EXPECT_EQ(Run(tkind::ExportDelimited, ""), st::USER_CANCELED);
}

TEST_F(TransferTest, RecordsAreTranslatedFromTheOldCodePage) {
    // "\xA4" and "a" are split because a is a hex digit and would join the escape; the two columns
    // are 6 and 12 characters wide, as STRUCT$ gives.
    const std::string in = Write("850.txt", std::string("X1    Pe\xA4" "a\x82       \r\n"));
    Keys({{"STRUCT$", "6;CODE{},12;NAME{}"}});
    ASSERT_EQ(Run(tkind::ImportSequential | tmode::CodePage | kBatch, in), 0) << S(core::ErrorDetail());
    // The expected value shows bytes A4 and 82 from the file stored as F1 and E9.
    EXPECT_EQ(One("SELECT \"NAME\" FROM \"" + table_ + "\";"), "Pe\xF1" "a\xE9");
}

TEST_F(TransferTest, ACopyGoesToTheOtherTableFieldByName) {
    Insert(kCustomers);
    // The other table lists NAME before CODE and has NOTE, which the customer table lacks, so the
    // copy must match fields by name.
    const std::string other = UniqueUpperName("copy");
    ASSERT_EQ(data::DictDefineFile(0, D(other), D(dir_.path().string())), 0);
    ASSERT_EQ(data::DictAddField(core::Lit("NAME"), 20, 'A'), 0);
    ASSERT_EQ(data::DictAddField(core::Lit("CODE"), 6, 'A'), 0);
    ASSERT_EQ(data::DictAddField(core::Lit("NOTE"), 10, 'A'), 0);
    ASSERT_EQ(data::DictCompleteKeys(2), 0);
    (void)db::Execute(D("DROP TABLE IF EXISTS \"" + other + "\";"));
    Sql("CREATE TABLE \"" + other + "\" (\"NAME\" varchar(20), \"CODE\" varchar(6), \"NOTE\" varchar(10));");
    Keys({{"SQLTABLE$", other}});
    // SQLTABLE$ names the target table of the IsSql export.
    EXPECT_EQ(Run(tkind::ExportRelative | tmode::IsSql | kBatch, ""), 0) << S(core::ErrorDetail());
    // NOTE has no source field and stays NULL, shown as ~.
    EXPECT_EQ(One("SELECT string_agg(\"CODE\" || ':' || \"NAME\" || ':' || coalesce(\"NOTE\", '~'), ',' ORDER BY "
                  "\"CODE\") FROM \"" + other + "\";"),
              "A1:Ana:~,B2:Bo \"Big\" Li, Jr:~,C3:C\xE9  d'Or:~");
    // The test drops this table itself.
    Sql("DROP TABLE \"" + other + "\";");
}

// Only the core is needed: ReportText formats text and touches no database.
class TransferReportTest : public CoreTest {};

TEST_F(TransferReportTest, NamesTheRefusalsAndWhereTheyAre) {
    TransOutcome out;
    out.rejected = 1234;
    out.reject_path = "x.rejects.csv";
    out.reject_log = "x.rejects.log";
    // 56789 is written with a thousands separator as 56,789, and an outcome without refusals adds
    // no second line.
    EXPECT_EQ(ReportText(56789, core::Lit("CUST"), TransOutcome{}), "Counted 56,789 rows in CUST");
    // With refusals, a second line after CR LF gives their count, 1,234, the reject file and the
    // log.
    EXPECT_EQ(ReportText(5, core::Lit("CUST"), out),
              "Counted 5 rows in CUST\r\n1,234 records refused: x.rejects.csv (reasons in x.rejects.log)");
}

}  // namespace
}  // namespace mq::test
