// Record access against the real server where hostile values, server
// settings and stored values the fixed-width buffers cannot show used to
// break it: literals under both standard_conforming_strings settings, names
// with double quotes, keys spanning fields, searches inside duplicate
// groups, LIKE characters, values too wide for their field, the optimistic
// save check with NULLs and trailing blanks, deletes of cleared records,
// dates under other DateStyles, SQLCHILD, copies of NULL decimals and the
// bytes Windows-1252 leaves undefined.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/sysflags.h"
#include "lang/variables.h"
#include "tests/support/db_fixture.h"
#include "tests/support/services.h"

namespace mq::test {
namespace {

using namespace mq::db;
using core::Lit;
namespace st = core::st;

std::vector<std::pair<int, std::string>> g_log;
void Capture(int level, core::StrDesc line) { g_log.emplace_back(level, S(line)); }

class RecordFaultsTest : public DbTablesTest {
protected:
    // File 1 CLIENTS: CODE A6 (key 1), NAME A20 (key 2), BAL 2/14, DT D8.
    void SetUp() override {
        DbTablesTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        clients_ = NewTable("faults");
        ASSERT_EQ(data::DictDefineFile(0, D(clients_), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("CODE"), 6, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("NAME"), 20, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("BAL"), 14, '2'), 0);
        ASSERT_EQ(data::DictAddField(Lit("DT"), 8, 'D'), 0);
        const data::KeyPart code[] = {{0, 6}}, name[] = {{6, 20}};
        ASSERT_EQ(data::DictAddKey(1, 1, code), 0);
        ASSERT_EQ(data::DictAddKey(1, 1, name), 0);
        ASSERT_EQ(data::DictCompleteKeys(1), 0);
        Sql("CREATE TABLE \"" + clients_ +
            "\" (\"CODE\" varchar(6), \"NAME\" varchar(20), \"BAL\" numeric(14,3), \"DT\" date);");
    }
    std::string Where(const std::string& column, const std::string& code) {
        core::AreaGuard guard;
        return One("SELECT \"" + column + "\"::text FROM \"" + clients_ + "\" WHERE \"CODE\" = " +
                   S(QuoteLiteral(D(code))) + ";");
    }
    static std::string Field(int field) { return S(FieldGet(1, field)); }
    // Reconnects (the test's connection in slot 0) with PGOPTIONS set.
    void ReconnectWith(const char* options) {
        DisconnectAll();
        ::setenv("PGOPTIONS", options, 1);
        const Status c = Connect(Lit(""), D(Database()), D(User()), Lit(""), 0);
        ::unsetenv("PGOPTIONS");
        ASSERT_EQ(c, 0) << S(core::ErrorDetail());
    }

    std::string clients_;
};

TEST_F(RecordFaultsTest, LiteralsHoldUnderBothSettingsOfTheServer) {
    // The server's default (or PGOPTIONS) says otherwise: the session is
    // pinned to what the runtime's literals and dates need.
    ReconnectWith("-c standard_conforming_strings=off -c DateStyle=German");
    EXPECT_EQ(One("SHOW standard_conforming_strings;"), "on");
    EXPECT_EQ(One("SHOW DateStyle;"), "ISO, YMD");
    const std::string probe = "pwned_" + std::to_string(::getpid());
    const std::string attack = ",NULL); CREATE TABLE " + probe + "(x int); --";
    for (const char* setting : {"on", "off"}) {
        // A script may still change the setting in the session.
        Sql(std::string("SET standard_conforming_strings TO ") + setting + ";");
        ASSERT_EQ(OpenFile(1, 1), 0);
        ASSERT_EQ(Move(1, VerbAction(Lit("NEW"))), rec::New);
        const std::string code = std::string("ab") + (setting[1] == 'n' ? "1" : "2") + "\\";
        ASSERT_EQ(FieldSet(1, 1, D(code)), 0);
        ASSERT_EQ(FieldSet(1, 2, D(attack.substr(0, 20))), 0);
        EXPECT_EQ(Insert(1), 0) << setting << " " << S(core::ErrorDetail());
        EXPECT_EQ(One("SELECT to_regclass('" + probe + "') IS NULL;"), "t") << setting;
        EXPECT_EQ(Where("NAME", code), attack.substr(0, 20)) << setting;
        // The same values find their record again.
        EXPECT_EQ(Find(1, 1, D(code), 0), 0) << setting;
        EXPECT_EQ(Field(2), attack.substr(0, 20)) << setting;
    }
    Sql("SET standard_conforming_strings TO on;");
}

TEST_F(RecordFaultsTest, NamesWithDoubleQuotesStayNames) {
    // A field named A"B orders every read; the order list quotes it.
    data::DictReset();
    const std::string t = NewTable("quoted");
    ASSERT_EQ(data::DictDefineFile(0, D(t), Lit("")), 0);
    ASSERT_EQ(data::DictAddField(Lit("A\"B"), 4, 'A'), 0);
    ASSERT_EQ(data::DictAddField(Lit("b\"; CREATE TABLE pwn2(); --"), 4, 'A'), 0);
    ASSERT_EQ(data::DictCompleteKeys(1), 0);
    Sql("CREATE TABLE \"" + t + "\" (\"A\"\"B\" varchar(4), \"b\"\"; CREATE TABLE pwn2(); --\" varchar(4));");
    Sql("INSERT INTO \"" + t + "\" VALUES ('x', '1'), ('y', '2'), ('z', '3');");
    ASSERT_EQ(OpenFile(1, 9), 0);
    std::string seen = Field(1);
    while (Move(1, VerbAction(Lit("NXT"))) == 0) seen += Field(1);
    EXPECT_EQ(seen, "x   y   z   ");
    EXPECT_EQ(One("SELECT to_regclass('pwn2') IS NULL;"), "t");
}

TEST_F(RecordFaultsTest, AKeyAcrossFieldsFindsItsLines) {
    // The default key of a file with N_LINE spans DOC and N_LINE.
    data::DictReset();
    const std::string t = NewTable("lines");
    ASSERT_EQ(data::DictDefineFile(0, D(t), Lit("")), 0);
    ASSERT_EQ(data::DictAddField(Lit("DOC"), 4, 'A'), 0);
    ASSERT_EQ(data::DictAddField(Lit("N_LINE"), 3, 'N'), 0);
    ASSERT_EQ(data::DictAddField(Lit("QTY"), 4, 'N'), 0);
    ASSERT_EQ(data::DictCompleteKeys(1), 0);
    Sql("CREATE TABLE \"" + t + "\" (\"DOC\" varchar(4), \"N_LINE\" numeric(3), \"QTY\" numeric(4));");
    Sql("INSERT INTO \"" + t + "\" VALUES ('D1', 1, 11), ('D1', 2, 12), ('D2', 1, 21);");
    ASSERT_EQ(OpenFile(1, 1), 0);
    EXPECT_EQ(EvalShown("FILEFIND('D1    2';1)"), "0") << S(core::ErrorDetail());
    EXPECT_EQ(Field(3), "  12");
    EXPECT_EQ(EvalShown("FILEFIND('D2    1';1)"), "0");
    EXPECT_EQ(Field(3), "  21");
    EXPECT_EQ(EvalShown("FILEFIND('D2    2';1)"), "2");
}

TEST_F(RecordFaultsTest, SearchesOnlyStopOnMatchingRecords) {
    Sql("INSERT INTO \"" + clients_ + "\" VALUES ('A', 'n1', 1, NULL), ('A', 'n2', 2, NULL), ('A', 'n3', 3, NULL), "
        "('B', 'n4', 5, NULL), ('C', 'a_c', 6, NULL), ('C2', 'abc', 7, NULL), ('C3', 'a%c', 8, NULL), "
        "('C4', 'A_C x', 9, NULL);");
    ASSERT_EQ(OpenFile(1, 1), 0);
    struct Case {
        const char* expression;
        const char* status;
        const char* name;  // NAME afterwards ("" for a blank record)
    };
    // The first record lies in the group of A: the condition holds inside it too.
    const Case cases[] = {
        {"FILEFIND('BAL{1} == 3';1;1;8)", "0", "n3"},
        {"FILEFIND('BAL{1} > 4';1;1;8)", "0", "n4"},
        {"FILEFIND('BAL{1} == 1';1;1;8)", "2", ""},  // only the first record holds it
        // "_" and "%" match themselves; "*" is the wildcard.
        {"FILEFIND(\"NAME{1} == 'a_*'\";1;1;8)", "0", "a_c"},
        {"FILEFIND(\"NAME{1} == 'a%*'\";1;1;8)", "0", "a%c"},
        {"FILEFIND(\"NAME{1} == 'A_C *'\";1;1;8)", "0", "A_C x"},
        {"FILEFIND(\"NAME{1} == 'ab*' && BAL{1} < 7\";1;1;8)", "2", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvalShown(c.expression), c.status) << c.expression << " " << S(core::ErrorDetail());
        std::string name = Field(2);
        name.erase(name.find_last_not_of(' ') + 1);
        EXPECT_EQ(name, c.name) << c.expression;
    }
}

TEST_F(RecordFaultsTest, AValueTooWideShowsAsterisksAndTheWalkGoesOn) {
    Sql("INSERT INTO \"" + clients_ + "\" VALUES ('A', 'a', 1, NULL), ('B', 'b', -9999999999.999, NULL), "
        "('C', 'c', 3, NULL);");
    g_log.clear();
    mq::test::ChangeServices<db::Services>([](db::Services& s) { s.trace = Capture; });
    ASSERT_EQ(OpenFile(1, 9), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NXT"))), 0) << S(core::ErrorDetail());
    EXPECT_EQ(Field(1), "B     ");
    EXPECT_EQ(Field(3), std::string(14, '*'));
    EXPECT_EQ(core::LastStatus(), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NXT"))), 0);
    EXPECT_EQ(Field(1), "C     ");
    EXPECT_EQ(Move(1, VerbAction(Lit("NXT"))), rec::End);
    mq::test::ChangeServices<db::Services>([](db::Services& s) { s.trace = nullptr; });
    std::vector<std::string> notices;
    for (const auto& [level, line] : g_log)
        if (level == 1) notices.push_back(line);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Field BAL of " + clients_ +
                              " (key 'B     '): the value -9999999999.999 does not fit in its 14 characters");
    // Copied while unchanged, the value is written back as it is stored.
    ASSERT_EQ(Find(1, 1, Lit("B"), 0), 0);
    ASSERT_EQ(FieldSet(1, 1, Lit("B2")), 0);
    ASSERT_EQ(Insert(1), 0) << S(core::ErrorDetail());
    EXPECT_EQ(Where("BAL", "B2"), "-9999999999.999");
}

TEST_F(RecordFaultsTest, SavesAreRefusedOnlyForRealConcurrentChanges) {
    Sql("INSERT INTO \"" + clients_ + "\" VALUES ('N', 'null balance', NULL, NULL), "
        "('P', 'Padded  ', 2, '2024-01-02'), ('R', 'racing', 3, NULL);");
    ASSERT_EQ(OpenFile(1, 1), 0);
    struct Case {
        const char* code;
        int field;
        const char* value;
        const char* other_user;  // an UPDATE another session runs first, or ""
        Status status;
        const char* column;      // the column checked afterwards and its value
        const char* stored;
    };
    const Case cases[] = {
        // A NULL decimal loads as 0.000: changing it compares with NULL.
        {"N", 3, "5", "", 0, "BAL", "5.000"},
        // A text stored with trailing blanks is compared as stored.
        {"P", 2, "Plain", "", 0, "NAME", "Plain"},
        // Another session changed the field meanwhile: 7, its value stays.
        {"R", 2, "Mine", "UPDATE \"%s\" SET \"NAME\" = 'theirs' WHERE \"CODE\" = 'R';", rec::Refused, "NAME", "theirs"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Find(1, 1, core::StrFromZ(c.code), 0), 0) << c.code;
        if (*c.other_user) {
            ASSERT_EQ(Connect(Lit(""), D(Database()), D(User()), Lit(""), 0), 0);
            std::string sql = c.other_user;
            sql.replace(sql.find("%s"), 2, clients_);
            Sql(sql);
            Disconnect();
        }
        ASSERT_EQ(FieldSet(1, c.field, core::StrFromZ(c.value)), 0);
        EXPECT_EQ(Save(1, 2), c.status) << c.code << " " << S(core::ErrorDetail());
        EXPECT_EQ(Where(c.column, c.code), c.stored) << c.code;
    }
    // A NULL decimal left alone stays NULL when another field is saved.
    ASSERT_EQ(Find(1, 1, Lit("N"), 0), 0);
    ASSERT_EQ(FieldSet(1, 4, Lit("20250505")), 0);
    EXPECT_EQ(Save(1, 2), 0);
    EXPECT_EQ(Where("DT", "N"), "2025-05-05");
}

TEST_F(RecordFaultsTest, CopiesKeepNullWhereTheRecordWasNull) {
    Sql("INSERT INTO \"" + clients_ + "\" VALUES ('A', 'null balance', NULL, NULL);");
    ASSERT_EQ(OpenFile(1, 1), 0);
    ASSERT_EQ(Find(1, 1, Lit("A"), 0), 0);
    EXPECT_EQ(Field(3), "          0.00");
    ASSERT_EQ(FieldSet(1, 1, Lit("COPY")), 0);
    ASSERT_EQ(Insert(1), 0) << S(core::ErrorDetail());
    EXPECT_EQ(Where("BAL", "COPY"), "<null>");
    EXPECT_EQ(Where("DT", "COPY"), "<null>");
    // A field the operator set is written as set.
    ASSERT_EQ(FieldSet(1, 1, Lit("COPY2")), 0);
    ASSERT_EQ(FieldSet(1, 3, Lit("4")), 0);
    ASSERT_EQ(Insert(1), 0);
    EXPECT_EQ(Where("BAL", "COPY2"), "4.000");
}

TEST_F(RecordFaultsTest, DeletingAClearedRecordDeletesNothing) {
    Sql("INSERT INTO \"" + clients_ + "\" VALUES (NULL, 'blank code', 1, NULL), ('', 'empty code', 2, NULL), "
        "('A', 'a', 3, NULL);");
    const std::string count = "SELECT count(*) FROM \"" + clients_ + "\";";
    ASSERT_EQ(OpenFile(1, 1), 0);
    EXPECT_EQ(Delete(1, 0), rec::BadKey);  // nothing read since the open
    ASSERT_EQ(Move(1, VerbAction(Lit("NEW"))), rec::New);
    EXPECT_EQ(Delete(1, 0), rec::BadKey);
    ASSERT_EQ(Move(1, VerbAction(Lit("BOT"))), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NXT"))), rec::End);
    EXPECT_EQ(Delete(1, 0), rec::BadKey);
    EXPECT_EQ(One(count), "3");
    // The record read is deleted, and only it.
    ASSERT_EQ(Move(1, VerbAction(Lit("TOP"))), 0);
    EXPECT_EQ(Field(2), "blank code          ");
    EXPECT_EQ(Delete(1, 0), 0);
    EXPECT_EQ(One(count), "2");
    EXPECT_EQ(One("SELECT \"NAME\" FROM \"" + clients_ + "\" WHERE \"CODE\" = '';"), "empty code");
}

// Server defaults for dates that read and write dates otherwise than ISO.
const char* const kDateStyles[] = {"-c DateStyle=SQL,DMY", "-c DateStyle=German", "-c DateStyle=SQL,MDY",
                                   "-c DateStyle=Postgres,MDY"};

TEST_F(RecordFaultsTest, DatesUnderEveryDateStyle) {
    for (const char* options : kDateStyles) {
        SCOPED_TRACE(options);
        ReconnectWith(options);
        Sql("DELETE FROM \"" + clients_ + "\";");
        Sql("INSERT INTO \"" + clients_ + "\" VALUES ('A', 'a', 1, '2024-01-02'), ('B', 'b', 2, '2024-01-13'), "
            "('C', 'c', 3, '2023-12-31');");
        ASSERT_EQ(OpenFile(1, 1), 0);
        ASSERT_EQ(Find(1, 1, Lit("A"), 0), 0) << S(core::ErrorDetail());
        EXPECT_EQ(Field(4), "20240102");
        // A copy writes the date it read.
        ASSERT_EQ(FieldSet(1, 1, Lit("A2")), 0);
        ASSERT_EQ(FieldSet(1, 2, Lit("copy")), 0);
        ASSERT_EQ(Insert(1), 0) << S(core::ErrorDetail());
        EXPECT_EQ(Where("DT", "A2"), "2024-01-02");
    }
}

TEST_F(RecordFaultsTest, DatesUnderEveryDateStyleWalkByDate) {
    data::DictReset();
    const std::string t = NewTable("dated");
    ASSERT_EQ(data::DictDefineFile(0, D(t), Lit("")), 0);
    ASSERT_EQ(data::DictAddField(Lit("DT"), 8, 'D'), 0);
    ASSERT_EQ(data::DictAddField(Lit("ID"), 4, 'N'), 0);
    ASSERT_EQ(data::DictCompleteKeys(1), 0);
    Sql("CREATE TABLE \"" + t + "\" (\"DT\" date, \"ID\" integer);");
    Sql("INSERT INTO \"" + t + "\" VALUES ('2024-01-02', 1), ('2024-02-01', 2), ('2023-12-31', 3), (NULL, 4);");
    for (const char* options : kDateStyles) {
        SCOPED_TRACE(options);
        ReconnectWith(options);
        ASSERT_EQ(OpenFile(1, 9), 0) << S(core::ErrorDetail());
        std::string ids = S(FieldGet(1, 2));
        Status s = 0;
        for (int i = 0; i < 8 && (s = Move(1, VerbAction(Lit("NXT")))) == 0; ++i) ids += S(FieldGet(1, 2));
        EXPECT_EQ(s, rec::End);
        EXPECT_EQ(ids, "   4   3   1   2");
    }
}

TEST_F(RecordFaultsTest, DatabaseBuiltInsWorkInsideSqlChild) {
    Sql("INSERT INTO \"" + clients_ + "\" VALUES ('A', 'a', 1, NULL), ('B', 'b', 2, NULL);");
    ASSERT_EQ(OpenFile(1, 9), 0);
    EXPECT_EQ(EvalShown("SQLCHILD(S=FILELOCATE('NXT';1))"), "0") << S(core::ErrorDetail());
    EXPECT_EQ(EvalShown("S"), "0");
    EXPECT_EQ(Field(1), "B     ");
    EXPECT_EQ(lang::SysGet(lang::sys::SQLSTK), 0);
}

TEST_F(RecordFaultsTest, BytesWindows1252LeavesUndefinedAreNamed) {
    ASSERT_EQ(OpenFile(1, 1), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NEW"))), rec::New);
    ASSERT_EQ(FieldSet(1, 1, Lit("X")), 0);
    ASSERT_EQ(FieldSet(1, 2, Lit("bad \x81 byte")), 0);
    core::ClearLastError();
    EXPECT_EQ(Insert(1), st::SQLERROR);
    EXPECT_EQ(S(core::ErrorDetail()), "Field NAME of " + clients_ + ": byte 0x81 has no character in Windows-1252");
    EXPECT_EQ(One("SELECT count(*) FROM \"" + clients_ + "\";"), "0");
    // In a key value searched for, the byte and where it stands.
    core::ClearLastError();
    EXPECT_EQ(Find(1, 2, Lit("a\x9D"), 0), st::SQLERROR);
    EXPECT_NE(S(core::ErrorDetail()).find("Byte 0x9D"), std::string::npos) << S(core::ErrorDetail());
}

TEST_F(RecordFaultsTest, OnlyARefusedNullsClauseSwitchesOrdersOff) {
    // The first read fails for another reason (no such table): the session
    // keeps its order lists.
    data::DictReset();
    ASSERT_EQ(data::DictDefineFile(0, Lit("NO_SUCH_TABLE_HERE"), Lit("")), 0);
    ASSERT_EQ(data::DictAddField(Lit("K"), 4, 'A'), 0);
    ASSERT_EQ(data::DictCompleteKeys(1), 0);
    EXPECT_EQ(OpenFile(1, 9), st::SQLERROR);
    EXPECT_FALSE(lang::SysTestBits(lang::sys::SYSCOMPAT, lang::syscompat::PlainOrder));
}

}  // namespace
}  // namespace mq::test
