// Record access against the real server: buffers and fields, open-mode
// lists, navigation through a table of a few thousand rows, finds, saves
// (with a second connection changing rows meanwhile), inserts, deletes,
// range deletes and the built-ins that reach records.
#include "db/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "shell/wiring.h"
#include "tests/support/db_fixture.h"
#include "tests/support/services.h"

namespace mq::test {
namespace {

using namespace mq::db;
using core::Lit;
namespace st = core::st;

std::vector<std::string> g_sent;
void Capture(int, core::StrDesc line) { g_sent.push_back(S(line)); }

class RecordsTest : public DbTest {
protected:
    // File 1 CLIENTS: CODE A6 (key 1), NAME A20 (key 2), BAL 2/10, DT D8.
    // File 2 LINES: DOC A4 + LN N3 (key 1), QTY N6; 3000 rows, documents
    // D000..D299 with lines 0..9 and QTY counting 0..2999.
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        data::DictReset();
        shell::WireRuntime();
        clients_ = UniqueUpperName("clients");
        lines_ = UniqueUpperName("lines");
        ASSERT_EQ(data::DictDefineFile(0, D(clients_), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("CODE"), 6, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("NAME"), 20, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("BAL"), 10, '2'), 0);
        ASSERT_EQ(data::DictAddField(Lit("DT"), 8, 'D'), 0);
        const data::KeyPart code[] = {{0, 6}}, name[] = {{6, 20}};
        ASSERT_EQ(data::DictAddKey(1, 1, code), 0);
        ASSERT_EQ(data::DictAddKey(1, 1, name), 0);
        ASSERT_EQ(data::DictDefineFile(0, D(lines_), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("DOC"), 4, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("LN"), 3, 'N'), 0);
        ASSERT_EQ(data::DictAddField(Lit("QTY"), 6, 'N'), 0);
        const data::KeyPart doc_line[] = {{0, 4}, {4, 3}};
        ASSERT_EQ(data::DictAddKey(2, 2, doc_line), 0);
        ASSERT_EQ(data::DictCompleteKeys(2), 0);
        Sql("DROP TABLE IF EXISTS \"" + clients_ + "\"; DROP TABLE IF EXISTS \"" + lines_ + "\";");
        Sql("CREATE TABLE \"" + clients_ +
            "\" (\"CODE\" varchar(6), \"NAME\" varchar(20), \"BAL\" numeric(10,2), \"DT\" date);");
        Sql("CREATE TABLE \"" + lines_ + "\" (\"DOC\" varchar(4), \"LN\" numeric(3), \"QTY\" numeric(6), "
            "PRIMARY KEY (\"DOC\", \"LN\"));");
        Sql("INSERT INTO \"" + lines_ + "\" SELECT 'D' || lpad((g / 10)::text, 3, '0'), g % 10, g "
            "FROM generate_series(0, 2999) g;");
        Sql("INSERT INTO \"" + clients_ + "\" VALUES ('ABC', 'Abc Ltd', 12.5, '2017-03-31'), "
            "('AC', 'Ac Co', NULL, NULL), ('B1', 'O''Hara', -3, '2020-01-02');");
    }
    void TearDown() override {
        if (!IsSkipped() && db::Connected()) {
            (void)lang::SysSet(lang::sys::SQLSTK, 0);
            (void)Execute(D("DROP TABLE IF EXISTS \"" + clients_ + "\"; DROP TABLE IF EXISTS \"" + lines_ + "\";"));
        }
        mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = nullptr; });
        data::DictReset();
        DbTest::TearDown();
    }
    void Sql(const std::string& sql) { ASSERT_EQ(Execute(D(sql)) % 2, 0) << sql << " " << S(core::ErrorDetail()); }
    std::string One(const std::string& sql) {
        if (Execute(D(sql)) != 0) return "<none>";
        return S(Value(0, 0));
    }
    static std::string Field(int file, int field, Half half = Half::Current) { return S(FieldGet(file, field, half)); }
    static std::string Trim(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        while (!s.empty() && s.front() == ' ') s.erase(s.begin());
        return s;
    }
    static int Qty() { return std::stoi(Trim(Field(2, 3))); }

    std::string clients_, lines_;
};

TEST_F(RecordsTest, VerbsMapToActionWords) {
    struct Case {
        const char* verb;
        std::uint16_t action;
    };
    const Case cases[] = {{"NEW", 3841}, {"top", 3876}, {"PRV", 3862}, {"previous", 3862}, {"RLD", 0},
                          {"NXT", 3858}, {"Next", 3858}, {"BOT", 3872}, {"bottom", 3872}, {"FND", 64},
                          {"SVE", 3840}, {"INS", 3328}, {"DEL", 1602},  {"LST", 66},     {"BLS", 70},
                          {"TSL", 255},  {"XYZ", 255},  {"NEXTS", 255}, {"", 255},
                          // Blanks and tabs around the word do not count; a longer word or
                          // a piece of an alias is no verb.
                          {" nxt\t", 3858}, {"\tPrevious ", 3862}, {"PREVIOUSLY", 255}, {"PREV", 255},
                          {"NX", 255}};
    for (const Case& c : cases) EXPECT_EQ(VerbAction(core::StrFromZ(c.verb)), c.action) << c.verb;
}

TEST_F(RecordsTest, BuffersAndFields) {
    EXPECT_EQ(core::StrCheck(RecordCurrent(1)), st::FILENOTINIT);
    ASSERT_EQ(OpenFile(1, 1), 0);
    EXPECT_EQ(S(RecordWhole(1)), std::string(2 * 44, ' '));
    struct Case {
        int field;
        const char* value;
        Status status;
        const char* stored;  // the field afterwards
    };
    const Case cases[] = {
        {1, "XY", 0, "XY    "},
        {1, "TOOLONGCODE", 0, "TOOLON"},
        {3, "12.5", 0, "     12.50"},
        {3, "-3", 0, "     -3.00"},
        {3, "12345678901", st::DATAOUTBOUND, "     -3.00"},  // does not fit: unchanged
        {4, "20170331", 0, "20170331"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldSet(1, c.field, core::StrFromZ(c.value)), c.status) << c.value;
        EXPECT_EQ(Field(1, c.field), c.stored) << c.value;
    }
    EXPECT_TRUE(RecordChanged(1));
    EXPECT_EQ(Field(1, 3, Half::Saved), std::string(10, ' '));
    ASSERT_EQ(RecordCopyToSaved(1), 0);
    EXPECT_FALSE(RecordChanged(1));

    core::ClearLastError();
    EXPECT_EQ(FieldSet(1, 9, Lit("x")), st::DATAOUTBOUND);
    EXPECT_EQ(S(core::ErrorDetail()), "(File:1, Field:9)");
    EXPECT_EQ(core::StrCheck(FieldGet(7, 1)), st::DATAOUTBOUND);

    // Key values, key fields and the key prefix comparison.
    ASSERT_EQ(SetKeyFields(2, 1, Lit("D01")), st::FILENOTINIT);
    ASSERT_EQ(OpenFile(2, 1), 0);
    ASSERT_EQ(SetKeyFields(2, 1, Lit("D012  7")), 0);
    EXPECT_EQ(Field(2, 1), "D012");
    EXPECT_EQ(Field(2, 2), "  7");
    EXPECT_EQ(S(KeyValue(2, 1)), "D012  7");
    EXPECT_EQ(S(KeyValue(2, 1, Half::Current, 1)), "D012");
    EXPECT_EQ(core::StrCheck(KeyValue(2, 4)), st::DATAOUTBOUND);

    ASSERT_EQ(RecordClear(1, 2), 0);
    EXPECT_EQ(S(RecordCurrent(1)), "\x1b" + std::string(43, ' '));
    EXPECT_EQ(S(RecordSaved(1)), std::string(44, ' '));
}

TEST_F(RecordsTest, CompareKeyPrefix) {
    ASSERT_EQ(OpenFile(2, 1), 0);
    ASSERT_EQ(Find(2, 1, Lit("D010  5"), 0), 0);
    struct Case {
        const char* value;
        int flags;
        Status expected;
    };
    const Case cases[] = {{"D010", 0, 0}, {"D01", 0, 0}, {"D009", 0, 2}, {"D011", 0, 0},
                          {"D011", 4, 2}, {"D009", 4, 0}, {"D010  9", 0, 0}, {"D010  1", 0, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(CompareKeyPrefix(2, c.flags, core::StrFromZ(c.value)), c.expected) << c.value << " " << c.flags;
    EXPECT_EQ(Find(2, 1, Lit("XXXX"), 0), 2);
    EXPECT_EQ(CompareKeyPrefix(2, 0, Lit("D010")), 2);  // the last status wins
}

TEST_F(RecordsTest, NavigatesThousandsOfRowsBothWays) {
    ASSERT_EQ(OpenFile(2, 9), 0);  // bit value 8: current file, first record
    EXPECT_EQ(lang::SysGet(lang::sys::CURFIL), 2);
    ASSERT_EQ(Qty(), 0);
    EXPECT_EQ(Field(2, 1, Half::Saved), "D000");
    int expected = 0, moves = 0;
    Status s = 0;
    while ((s = Move(2, VerbAction(Lit("NXT")))) == 0) {
        ASSERT_EQ(Qty(), ++expected);
        ++moves;
    }
    EXPECT_EQ(s, 2);
    EXPECT_EQ(moves, 2999);
    EXPECT_EQ(S(RecordWhole(2)), std::string(26, ' '));  // blank after the end
    EXPECT_EQ(LastStatus(2), 2);
    ASSERT_EQ(Move(2, VerbAction(Lit("PRV"))), 0);  // previous after end of file: the last record
    ASSERT_EQ(Qty(), 2999);
    expected = 2999;
    while ((s = Move(2, VerbAction(Lit("PRV")))) == 0) ASSERT_EQ(Qty(), --expected);
    EXPECT_EQ(s, 1);  // previous on the first record
    EXPECT_EQ(expected, 0);

    struct Case {
        const char* verb;
        Status status;
        int qty;  // -1: blank record
    };
    ASSERT_EQ(Find(2, 1, Lit("D150  3"), 0), 0);
    const Case steps[] = {{"RLD", 0, 1503}, {"NXT", 0, 1504}, {"BOT", 0, 2999}, {"NXT", 2, -1},
                          {"PRV", 0, 2999}, {"TOP", 0, 0},    {"PRV", 1, -1},    {"NXT", 0, 0},
                          {"NEW", 3, -1},   {"BLS", 0, -1}};
    for (const Case& c : steps) {
        EXPECT_EQ(Move(2, VerbAction(core::StrFromZ(c.verb))), c.status) << c.verb;
        if (c.qty >= 0) {
            EXPECT_EQ(Qty(), c.qty) << c.verb;
        } else {
            EXPECT_EQ(Trim(S(RecordCurrent(2))), "") << c.verb;
        }
    }
    // The extra condition and the far end of a next move.
    ASSERT_EQ(Find(2, 1, Lit("D100  0"), 0), 0);
    ASSERT_EQ(Move(2, VerbAction(Lit("NXT")), Lit("\"QTY\" > 1995")), 0);
    EXPECT_EQ(Qty(), 1996);
    EXPECT_EQ(Move(2, VerbAction(Lit("NXT")), Lit(""), Lit("D199  9")), 0);
    EXPECT_EQ(Qty(), 1997);
    ASSERT_EQ(Find(2, 1, Lit("D199  9"), 0), 0);
    EXPECT_EQ(Move(2, VerbAction(Lit("NXT")), Lit(""), Lit("D199  9")), 2);
}

TEST_F(RecordsTest, EveryOutcomeOfAMoveOrFindIsTheLastStatus) {
    // File 3: a key whose part lies beyond the record's fields.
    ASSERT_EQ(data::DictDefineFile(0, Lit("BROKEN"), Lit("")), 0);
    ASSERT_EQ(data::DictAddField(Lit("F"), 4, 'A'), 0);
    const data::KeyPart beyond[] = {{10, 2}};
    ASSERT_EQ(data::DictAddKey(3, 1, beyond), 0);
    ASSERT_EQ(OpenFile(3, 1), 0);
    const Status broken = Move(3, VerbAction(Lit("NXT")));
    EXPECT_GE(broken, st::USER_CANCELED);
    EXPECT_EQ(LastStatus(3), broken);
    EXPECT_EQ(Find(3, 1, Lit("x"), 0), broken);
    EXPECT_EQ(LastStatus(3), broken);

    ASSERT_EQ(OpenFile(1, 1), 0);
    ASSERT_EQ(Find(1, 1, Lit("ABC"), 0), 0);
    EXPECT_EQ(Find(1, 9, Lit("ABC"), 0), st::DATAOUTBOUND);  // no key 9
    EXPECT_EQ(LastStatus(1), st::DATAOUTBOUND);
    ASSERT_EQ(Find(1, 1, Lit("ABC"), 0), 0);
    // A word that selects no move is no move: the last status stays.
    EXPECT_EQ(Move(1, VerbAction(Lit("BLS"))), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("BOT"))), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NXT"))), rec::End);
    EXPECT_EQ(Move(1, VerbAction(Lit("BLS"))), 0);
    EXPECT_EQ(LastStatus(1), rec::End);
}

TEST_F(RecordsTest, FindExactAtOrAfterAndNewRecord) {
    ASSERT_EQ(OpenFile(1, 1), 0);
    struct Case {
        const char* value;
        int flags;
        Status status;
        const char* code;  // CODE afterwards
    };
    const Case cases[] = {
        {"AB", 2, 0, "ABC   "},      // the nearest record begins with the value
        {"ABD", 2, 1, "AC    "},     // positioned on the next record
        {"AB", 0, 2, "AC    "},      // equality on the whole field: nothing, record kept
        {"AC", 0, 0, "AC    "},
        {"ZZ", 2, 2, "AC    "},
        {"", 0, 2, "AC    "},        // no value: no query
        {"", 2, 0, "ABC   "},        // at or after nothing: the first record
        {"NEWC", 1, 2, "NEWC  "},    // a new record prepared with the key
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Find(1, 1, core::StrFromZ(c.value), c.flags), c.status) << c.value << " " << c.flags;
        EXPECT_EQ(Field(1, 1), c.code) << c.value << " " << c.flags;
    }
    EXPECT_EQ(Trim(Field(1, 2)), "");  // the prepared record holds only the key

    // Values loaded through their internal forms, dates without "-".
    ASSERT_EQ(Find(1, 1, Lit("ABC"), 0), 0);
    EXPECT_EQ(Field(1, 3), "     12.50");
    EXPECT_EQ(Field(1, 4), "20170331");
    EXPECT_EQ(Field(1, 2, Half::Saved), "Abc Ltd             ");
    ASSERT_EQ(Find(1, 1, Lit("AC"), 0), 0);
    EXPECT_EQ(Field(1, 3), "      0.00");  // NULL reads as the empty text: zero in the internal form
    // By the second key; the quote in a value reaches the server quoted.
    ASSERT_EQ(Find(1, 2, Lit("O'Hara"), 0), 0);
    EXPECT_EQ(Field(1, 1), "B1    ");
    EXPECT_EQ(Find(1, 2, Lit("x' OR '1'='1"), 0), 2);
    EXPECT_EQ(Find(1, 9, Lit("x"), 0), st::DATAOUTBOUND);

    // Read exactly into one half only.
    ASSERT_EQ(Find(1, 1, Lit("ABC"), 0), 0);
    ASSERT_EQ(ReadExact(1, 1, Lit("B1"), 2), 0);
    EXPECT_EQ(Field(1, 1), "ABC   ");
    EXPECT_EQ(Field(1, 1, Half::Saved), "B1    ");
}

TEST_F(RecordsTest, SaveSendsOnlyChangedFieldsAndDetectsConcurrentChanges) {
    ASSERT_EQ(OpenFile(1, 1), 0);
    ASSERT_EQ(Find(1, 1, Lit("ABC"), 0), 0);
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = Capture; });
    g_sent.clear();
    EXPECT_EQ(Save(1, 2), 0);  // unchanged: nothing is sent
    EXPECT_TRUE(g_sent.empty());

    ASSERT_EQ(FieldSet(1, 2, Lit("Abc Limited")), 0);
    EXPECT_EQ(Save(1, 2), 0);
    ASSERT_EQ(g_sent.size(), 2u);  // the count of key 1 and the update
    EXPECT_EQ(g_sent[1], "UPDATE ONLY \"" + clients_ + "\" SET \"NAME\" = 'Abc Limited' WHERE \"CODE\" = 'ABC' AND "
                         "\"NAME\" = 'Abc Ltd';");
    EXPECT_EQ(One("SELECT \"NAME\" FROM \"" + clients_ + "\" WHERE \"CODE\" = 'ABC';"), "Abc Limited");
    EXPECT_FALSE(RecordChanged(1));  // flags 2: saved := current

    // A key change updates the row found by the old key.
    ASSERT_EQ(FieldSet(1, 1, Lit("ABX")), 0);
    ASSERT_EQ(Save(1, 0), 0);
    EXPECT_EQ(One("SELECT \"NAME\" FROM \"" + clients_ + "\" WHERE \"CODE\" = 'ABX';"), "Abc Limited");
    EXPECT_EQ(One("SELECT count(*) FROM \"" + clients_ + "\" WHERE \"CODE\" = 'ABC';"), "0");
    EXPECT_TRUE(RecordChanged(1));  // without flags 2 the saved record keeps its old content

    // A second user changes the record between our read and our save.
    ASSERT_EQ(Find(1, 1, Lit("B1"), 0), 0);
    ASSERT_EQ(db::Connect(Lit(""), D(Database()), D(User()), Lit(""), 0), 0);
    const std::int16_t other = lang::SysGet(lang::sys::SQLSTK);
    ASSERT_NE(other, 0);
    Sql("UPDATE \"" + clients_ + "\" SET \"NAME\" = 'Other user' WHERE \"CODE\" = 'B1';");
    (void)lang::SysSet(lang::sys::SQLSTK, 0);
    // A different field: both changes survive.
    ASSERT_EQ(FieldSet(1, 3, Lit("99")), 0);
    EXPECT_EQ(Save(1, 2), 0);
    EXPECT_EQ(One("SELECT \"NAME\" || '/' || \"BAL\" FROM \"" + clients_ + "\" WHERE \"CODE\" = 'B1';"),
              "Other user/99.00");
    // The same field: refused with 7, the other user's value stays.
    ASSERT_EQ(FieldSet(1, 2, Lit("Mine")), 0);
    EXPECT_EQ(Save(1, 2), rec::Refused);
    EXPECT_EQ(One("SELECT \"NAME\" FROM \"" + clients_ + "\" WHERE \"CODE\" = 'B1';"), "Other user");
    // The row deleted meanwhile: 7 as well.
    (void)lang::SysSet(lang::sys::SQLSTK, other);
    Sql("DELETE FROM \"" + clients_ + "\" WHERE \"CODE\" = 'B1';");
    (void)lang::SysSet(lang::sys::SQLSTK, 0);
    ASSERT_EQ(FieldSet(1, 3, Lit("1")), 0);
    EXPECT_EQ(Save(1, 0), rec::Refused);
}

TEST_F(RecordsTest, InsertDeleteAndSharedKeyRows) {
    ASSERT_EQ(OpenFile(1, 1), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NEW"))), 3);
    ASSERT_EQ(FieldSet(1, 1, Lit("Q9")), 0);
    ASSERT_EQ(FieldSet(1, 2, Lit("It's \\ new")), 0);
    ASSERT_EQ(FieldSet(1, 3, Lit("7.25")), 0);
    ASSERT_EQ(FieldSet(1, 4, Lit("20240229")), 0);
    ASSERT_EQ(Insert(1), 0);
    EXPECT_FALSE(RecordChanged(1));
    EXPECT_EQ(One("SELECT \"NAME\" || '|' || \"BAL\" || '|' || \"DT\" FROM \"" + clients_ + "\" WHERE \"CODE\" = 'Q9';"),
              "It's \\ new|7.25|2024-02-29");
    Sql("ALTER TABLE \"" + clients_ + "\" ADD PRIMARY KEY (\"CODE\");");
    EXPECT_EQ(Insert(1), st::DATA_ALREADY_EXIST);

    // Delete and re-position at or after the deleted key.
    ASSERT_EQ(Find(1, 1, Lit("AC"), 0), 0);
    EXPECT_EQ(Delete(1, 2), 0);
    EXPECT_EQ(Field(1, 1), "B1    ");
    EXPECT_EQ(One("SELECT count(*) FROM \"" + clients_ + "\" WHERE \"CODE\" = 'AC';"), "0");

    // Rows sharing one key-1 value: exactly the row equal to the saved
    // record is changed or deleted.
    Sql("ALTER TABLE \"" + clients_ + "\" DROP CONSTRAINT \"" + clients_ + "_pkey\";");
    Sql("INSERT INTO \"" + clients_ + "\" VALUES ('DUP', 'first', 1, NULL), ('DUP', 'second', 2, NULL);");
    ASSERT_EQ(Find(1, 2, Lit("second"), 0), 0);
    ASSERT_EQ(FieldSet(1, 3, Lit("5")), 0);
    ASSERT_EQ(Save(1, 2), 0) << S(core::ErrorDetail());
    EXPECT_EQ(One("SELECT string_agg(\"NAME\" || '=' || \"BAL\", ',' ORDER BY \"NAME\") FROM \"" + clients_ +
                  "\" WHERE \"CODE\" = 'DUP';"),
              "first=1.00,second=5.00");
    ASSERT_EQ(Delete(1, 0), 0);
    EXPECT_EQ(One("SELECT string_agg(\"NAME\", ',') FROM \"" + clients_ + "\" WHERE \"CODE\" = 'DUP';"), "first");
}

TEST_F(RecordsTest, DeleteRangeRunsInOneTransaction) {
    ASSERT_EQ(OpenFile(2, 1), 0);
    const std::string count = "SELECT count(*) FROM \"" + lines_ + "\" WHERE \"DOC\" LIKE 'D01%';";
    struct Case {
        const char* prefix;
        int flags;
        Status status;
        const char* left;  // lines left of D010..D019
    };
    const Case cases[] = {
        {"D01", 3, 7, "100"},     // flags 2: refused, nothing deleted
        {"D015  3", 0, 0, "99"},  // one line
        {"D015", 0, 0, "90"},     // the rest of one document
        {"D015", 0, 2, "90"},     // nothing left to delete
        {"D01", 0, 0, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeleteRange(2, 1, core::StrFromZ(c.prefix), c.flags), c.status) << c.prefix;
        EXPECT_FALSE(lang::SysTestBits(lang::sys::AUXSTAT, 4096)) << c.prefix;
        EXPECT_EQ(One(count), c.left) << c.prefix;
    }
    EXPECT_EQ(One("SELECT count(*) FROM \"" + lines_ + "\";"), "2900");

    // A failure part-way leaves nothing half done.
    mq::test::ChangeServices<db::Services>([&](db::Services& s) {
        s.unupdate = [](int) -> Status { return core::Raise(core::mod::DataFile, st::BADINPUTDATA); };
    });
    EXPECT_EQ(DeleteRange(2, 1, Lit("D02"), 0), st::BADINPUTDATA);
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.unupdate = nullptr; });
    EXPECT_FALSE(lang::SysTestBits(lang::sys::AUXSTAT, 4096));
    EXPECT_EQ(One("SELECT count(*) FROM \"" + lines_ + "\" WHERE \"DOC\" LIKE 'D02%';"), "100");
    // Flags with a low byte but not bit value 1 leave the transaction open.
    EXPECT_EQ(DeleteRange(2, 1, Lit("D020"), 4), 0);
    EXPECT_TRUE(lang::SysTestBits(lang::sys::AUXSTAT, 4096));
    EXPECT_EQ(EndTransaction(), 0);
    EXPECT_EQ(One("SELECT count(*) FROM \"" + lines_ + "\" WHERE \"DOC\" LIKE 'D02%';"), "90");
}

TEST_F(RecordsTest, OpenModeListsAndRestore) {
    const std::string list = clients_ + ";1," + lines_;
    ASSERT_EQ(OpenFiles(D(list)), 0) << S(core::ErrorDetail());
    EXPECT_EQ(FileCtrl(1)->mode, 1);
    EXPECT_EQ(FileCtrl(2)->mode, 8);
    EXPECT_EQ(lang::SysGet(lang::sys::CURFIL), 2);
    EXPECT_EQ(Field(2, 1), "D000");
    EXPECT_EQ(LastStatus(2), 0);

    ASSERT_EQ(OpenFiles(Lit("2;1")), 0);  // by number; the last listed gets 8 too
    EXPECT_EQ(FileCtrl(1)->mode, 0);
    EXPECT_EQ(FileCtrl(2)->mode, 9);
    ASSERT_EQ(OpenFiles(Lit("RESTORE")), 0);
    EXPECT_EQ(FileCtrl(1)->mode, 1);
    EXPECT_EQ(FileCtrl(2)->mode, 8);
    ASSERT_EQ(OpenFiles(Lit("RESTORE")), 0);
    EXPECT_EQ(FileCtrl(1)->mode, 0);
    EXPECT_EQ(FileCtrl(2)->mode, 0);

    core::ClearLastError();
    EXPECT_EQ(OpenFiles(Lit("NOSUCHFILE;1")), st::FILE_OPENING);
    EXPECT_EQ(S(core::ErrorDetail()), "NOSUCHFILE;1");
    EXPECT_EQ(OpenFiles(Lit("7")), st::FILE_OPENING);
    EXPECT_EQ(Move(5, VerbAction(Lit("NXT"))), st::DATAOUTBOUND);
}

TEST_F(RecordsTest, BuiltInsAndFieldReferences) {
    ASSERT_EQ(OpenFiles(D(clients_ + ";1," + lines_ + ";1")), 0);
    struct Case {
        std::string expression;
        std::string expected;
    };
    const Case cases[] = {
        {"FILELOCATE('TOP';2)", "0"},
        {"KEY$(2)", "D000  0"},
        {"FILELOCATE('next';2)", "0"},
        {"KEY$(2;1;1)", "D000"},
        {"QTY{2}", "1"},
        {"FILELOCATE('BOT';2)", "0"},
        {"FILELOCATE('NXT';2)", "2"},
        {"IER(2)", "2"},
        {"FILELOCATE('NOPE';2)", "E:147"},
        {"FILEFIND('AB';1;1;2)", "0"},
        {"NAME{1}", "Abc Ltd             "},
        {"CODE{" + clients_ + "}", "ABC   "},
        {"FILEFIND('AB';1;1;0)", "2"},
        {"FILEFIND('ZZ';1;1;5)", "2"},  // not found: prepared and inserted
        {"FN#FLEN('" + clients_ + "')", "4"},
        {"FN#FLEN('/no/such/disk/file')", "E:164"},
        {"FN#FLEN('" + lines_ + "')", "3000"},
        {"BAL{1} = 4.5", "4.5"},
        {"BAL{1}", "4.5"},
        {"NOPE{1}", "E:147"},
        {"FILESEL('RESTORE')", "0"},
        {"FILEREL(1;2;1)", "E:163"},
    };
    for (const Case& c : cases) EXPECT_EQ(EvalShown(c.expression), c.expected) << c.expression;
    EXPECT_EQ(One("SELECT count(*) FROM \"" + clients_ + "\" WHERE \"CODE\" = 'ZZ';"), "1");
}

TEST_F(RecordsTest, FileFindBySqlSkipsTheFirstRecord) {
    ASSERT_EQ(OpenFiles(D(clients_ + ";1," + lines_ + ";1")), 0);
    struct Case {
        std::string expression;
        std::string status;
        int qty;  // QTY afterwards, -1 blank
    };
    const Case cases[] = {
        {"FILEFIND('QTY{} >= 0';2;1;8)", "0", 1},      // the first record matches but is not tested
        {"FILEFIND('QTY{} == 2500';2;1;8)", "0", 2500},
        {"FILEFIND('QTY{} > 2900 && LN{} == 4';2;1;8)", "0", 2904},
        {"FILEFIND('QTY{} < 0';2;1;8)", "2", -1},
        {"FILEFIND('QTY{} == 0';2;1;8)", "2", -1},      // only the first record holds 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvalShown(c.expression), c.status) << c.expression << " " << S(core::ErrorDetail());
        if (c.qty >= 0) {
            EXPECT_EQ(Qty(), c.qty) << c.expression;
        } else {
            EXPECT_EQ(Trim(S(RecordCurrent(2))), "") << c.expression;
        }
    }
}

TEST_F(RecordsTest, FollowsRelations) {
    // Relation 1 of LINES to CLIENTS: key 1 with the value of an expression.
    ASSERT_EQ(data::DictAddRelation(2, Lit("1R1K1=DOC{2}")), 0);
    Sql("INSERT INTO \"" + clients_ + "\" VALUES ('D000', 'Doc client', 0, NULL);");
    ASSERT_EQ(OpenFiles(D(clients_ + ";1," + lines_ + ";9")), 0);
    EXPECT_EQ(EvalShown("FILEREL(2;1;1)"), "0") << S(core::ErrorDetail());
    EXPECT_EQ(Field(1, 2), "Doc client          ");
    EXPECT_EQ(lang::SysGet(lang::sys::RELRES), 0);
}

}  // namespace
}  // namespace mq::test
