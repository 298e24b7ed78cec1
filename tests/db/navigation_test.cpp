// Navigation at scale against the real server: the tables the runtime
// creates, the navigation indexes of the reorganization, the plans of the
// statements sent (an index range and no sort, with sequential scans
// discouraged on a small table), the order of mixed-case and accented keys
// whatever the column's collation, and the key-group count left out where a
// unique index rules duplicates out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/reorg.h"
#include "db/records.h"
#include "db/sqlbuild.h"
#include "lang/variables.h"
#include "tests/support/db_fixture.h"
#include "tests/support/services.h"

namespace mq::test {
namespace {

using namespace mq::db;
using core::Lit;

std::vector<std::string> g_sent;
void Capture(int level, core::StrDesc line) {
    if (level == 4) g_sent.push_back(S(line));
}
std::vector<std::string> g_report;
void Report(core::StrDesc line) { g_report.push_back(S(line)); }

class NavigationTest : public DbTablesTest {
protected:
    // A file of the given fields (name, width, type) and keys; its table name.
    std::string Define(const std::vector<std::tuple<const char*, std::uint16_t, char>>& fields,
                       const std::vector<std::vector<data::KeyPart>>& keys) {
        const std::string table = NewTable("nav");
        EXPECT_EQ(data::DictDefineFile(0, D(table), Lit("")), 0);
        for (const auto& [name, width, type] : fields) EXPECT_EQ(data::DictAddField(core::StrFromZ(name), width, type), 0);
        for (const auto& parts : keys)
            EXPECT_EQ(data::DictAddKey(data::DictFileCount(), static_cast<std::uint16_t>(parts.size()), parts.data()), 0);
        EXPECT_EQ(data::DictCompleteKeys(data::DictFileCount()), 0);
        return table;
    }
    // The plan of a statement, one text.
    std::string Plan(const std::string& sql) {
        const std::int16_t previous = lang::SysGet(lang::sys::SQLSTK);
        std::string plan;
        if (Execute(D("EXPLAIN " + sql)) == 0)
            for (int r = 0; r < RowCount(); ++r) plan += S(Value(r, 0)) + "\n";
        Clear();
        (void)lang::SysSet(lang::sys::SQLSTK, previous);
        return plan;
    }
};

TEST_F(NavigationTest, TablesTheRuntimeCreatesHoldNoNullInTheirKeys) {
    const std::string t = Define({{"CODE", 6, 'A'}, {"LN", 4, 'N'}, {"DT", 8, 'D'}, {"AMT", 10, '2'}, {"FLAG", 1, 'L'},
                                  {"NOTE", 12, 'A'}, {"OTHER", 3, 'A'}},
                                 {{{0, 6}, {6, 4}}, {{10, 8}}});
    EXPECT_EQ(S(CreateTableStatement(1)),
              "CREATE TABLE \"" + t + "\" (\"CODE\" varchar(6) COLLATE \"C\" NOT NULL, \"LN\" numeric NOT NULL, "
              "\"DT\" date, \"AMT\" numeric(8,2), \"FLAG\" numeric(1), \"NOTE\" varchar(12));");

    // The reorganization makes the missing table and its indexes; a blank
    // key is then stored as '' and 0, and read back as blanks.
    g_report.clear();
    int missing = 0;
    ASSERT_EQ(ReorganizeIndexes(1, true, Report, &missing), 0) << S(core::ErrorDetail());
    EXPECT_EQ(missing, 3);
    ASSERT_EQ(g_report.size(), 3u);
    EXPECT_EQ(g_report[0], "Table " + t + " is missing: created");
    EXPECT_EQ(g_report[1], "Key 1 of " + t + " has no navigation index (\"CODE\", \"LN\"): created " + t + "_nav1");
    EXPECT_EQ(g_report[2], "Key 2 of " + t + " has no navigation index (\"DT\" NULLS FIRST): created " + t + "_nav2");
    ASSERT_EQ(OpenFile(1, 1), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NEW"))), rec::New);
    ASSERT_EQ(FieldSet(1, 6, Lit("blank key")), 0);
    ASSERT_EQ(Insert(1), 0) << S(core::ErrorDetail());
    EXPECT_EQ(CountQuery(D("SELECT count(*) FROM \"" + t + "\" WHERE \"CODE\" = '' AND \"LN\" = 0;")), 1);
    // Changed again, the record is addressed by the '' and 0 it was written with.
    ASSERT_EQ(FieldSet(1, 6, Lit("changed")), 0);
    EXPECT_EQ(Save(1, 2), 0) << S(core::ErrorDetail());
    EXPECT_EQ(CountQuery(D("SELECT count(*) FROM \"" + t + "\" WHERE \"NOTE\" = 'changed';")), 1);
    ASSERT_EQ(Find(1, 1, Lit("      "), 2), 0);
    EXPECT_EQ(S(FieldGet(1, 1)), "      ");
    // Made once: a second reorganization finds everything.
    g_report.clear();
    ASSERT_EQ(ReorganizeIndexes(0, true, Report, &missing), 0);
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(g_report.empty());
}

TEST_F(NavigationTest, TheReorganizationMakesOnlyWhatIsMissing) {
    // A primary key on NOT NULL columns serves its key; a nullable key needs
    // an index with NULLS FIRST; without `create` nothing is made.
    const std::string served = Define({{"A", 4, 'A'}, {"B", 4, 'N'}}, {{{0, 4}, {4, 4}}});
    const std::string open = Define({{"K", 4, 'A'}, {"V", 4, 'N'}}, {{{0, 4}}});
    Sql("CREATE TABLE \"" + served + "\" (\"A\" varchar(4) NOT NULL, \"B\" integer NOT NULL, PRIMARY KEY (\"A\", \"B\"));");
    Sql("CREATE TABLE \"" + open + "\" (\"K\" varchar(4), \"V\" integer);");
    Sql("CREATE INDEX ON \"" + open + "\" (\"K\");");  // ascending NULLS LAST: not the order sent
    int missing = 0;
    g_report.clear();
    ASSERT_EQ(ReorganizeIndexes(0, false, Report, &missing), 0);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(g_report, std::vector<std::string>{"Key 1 of " + open +
                                                 " has no navigation index (\"K\" NULLS FIRST, \"V\" NULLS FIRST)"});
    EXPECT_EQ(CountQuery(D("SELECT count(*) FROM pg_indexes WHERE tablename = '" + open + "';")), 1);
    ASSERT_EQ(ReorganizeIndexes(2, true, nullptr, &missing), 0);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(CountQuery(D("SELECT count(*) FROM pg_indexes WHERE tablename = '" + open + "';")), 2);
    EXPECT_EQ(ReportMissingIndexes(), 0);
}

// What an index already there is worth: one read backwards serves, one in
// the column's own collation does not where the order needs byte order, and
// one of ours left from an older dictionary is made again under its name.
TEST_F(NavigationTest, TheReorganizationJudgesTheIndexesThere) {
    struct Case {
        const char* label;
        const char* columns;  // the table's columns (the file: K A4, V N4, key 1 on K)
        const char* index;    // made first; %t the table, %n key 1's navigation index name
        const char* needed;   // the columns reported missing for key 1 ("": none)
    };
    const Case cases[] = {
        {"a descending index read backwards", "\"K\" varchar(4), \"V\" integer",
         "CREATE INDEX ON %t (\"K\" DESC NULLS LAST, \"V\" DESC NULLS LAST);", ""},
        {"a primary key on a NOT NULL column", "\"K\" varchar(4) NOT NULL PRIMARY KEY, \"V\" integer", "", ""},
        {"the column's own collation where the order needs byte order",
         "\"K\" varchar(4) COLLATE \"und-x-icu\", \"V\" integer",
         "CREATE INDEX ON %t (\"K\" NULLS FIRST, \"V\" NULLS FIRST);",
         "\"K\" COLLATE \"C\" NULLS FIRST, \"V\" NULLS FIRST"},
        {"an index of ours from an older dictionary", "\"K\" varchar(4), \"V\" integer",
         "CREATE INDEX %n ON %t (\"V\" NULLS FIRST);", "\"K\" NULLS FIRST, \"V\" NULLS FIRST"},
        {"descending with NULLs at the wrong end", "\"K\" varchar(4), \"V\" integer",
         "CREATE INDEX ON %t (\"K\" DESC NULLS FIRST, \"V\" DESC NULLS FIRST);",
         "\"K\" NULLS FIRST, \"V\" NULLS FIRST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        data::DictReset();
        const std::string t = Define({{"K", 4, 'A'}, {"V", 4, 'N'}}, {{{0, 4}}});
        Sql("CREATE TABLE \"" + t + "\" (" + c.columns + ");");
        const std::string name = S(NavigationIndexName(1, 1));
        std::string index = c.index;
        for (const auto& [place, value] : {std::pair{"%n", "\"" + name + "\""}, std::pair{"%t", "\"" + t + "\""}})
            if (const auto at = index.find(place); at != std::string::npos) index.replace(at, 2, value);
        if (!index.empty()) Sql(index);
        const std::string indexes = "SELECT count(*) FROM pg_indexes WHERE tablename = '" + t + "';";
        const std::string before = One(indexes);
        std::vector<std::string> expected;
        if (*c.needed) expected.push_back("Key 1 of " + t + " has no navigation index (" + c.needed + ")");
        int missing = -1;
        g_report.clear();
        ASSERT_EQ(ReorganizeIndexes(1, false, Report, &missing), 0) << S(core::ErrorDetail());
        EXPECT_EQ(g_report, expected);
        EXPECT_EQ(missing, static_cast<int>(expected.size()));
        ASSERT_EQ(ReorganizeIndexes(1, true, nullptr, &missing), 0) << S(core::ErrorDetail());
        // Our own stale index was replaced, not kept beside the new one.
        const bool replaced = std::string(c.index).find("%n") != std::string::npos;
        EXPECT_EQ(One(indexes), std::to_string(std::stoi(before) + (*c.needed && !replaced ? 1 : 0)));
        g_report.clear();
        ASSERT_EQ(ReorganizeIndexes(1, false, Report, &missing), 0);
        EXPECT_EQ(missing, 0);
        EXPECT_TRUE(g_report.empty()) << g_report.front();
    }
}

// A table name near the server's limit of 63 bytes: the navigation index
// names of its keys are cut by us, so that the server does not cut them to
// one name.
TEST_F(NavigationTest, NavigationIndexesOfALongTableNameStayApart) {
    // NewTable names are "T_" stem digit "_" pid: 62 bytes in all.
    const std::string pid = std::to_string(::getpid());
    const std::string stem(62 - 4 - pid.size(), 'L');
    const std::string t = NewTable(stem);
    ASSERT_EQ(t.size(), 62u);
    ASSERT_EQ(data::DictDefineFile(0, D(t), Lit("")), 0);
    ASSERT_EQ(data::DictAddField(Lit("K"), 4, 'A'), 0);
    ASSERT_EQ(data::DictAddField(Lit("V"), 4, 'N'), 0);
    const data::KeyPart k[] = {{0, 4}}, v[] = {{4, 4}};
    ASSERT_EQ(data::DictAddKey(1, 1, k), 0);
    ASSERT_EQ(data::DictAddKey(1, 1, v), 0);
    ASSERT_EQ(data::DictCompleteKeys(1), 0);
    Sql("CREATE TABLE \"" + t + "\" (\"K\" varchar(4), \"V\" integer);");
    const std::string one = S(NavigationIndexName(1, 1)), two = S(NavigationIndexName(1, 2));
    EXPECT_LE(one.size(), 63u);
    EXPECT_LE(two.size(), 63u);
    EXPECT_NE(one, two);
    int missing = 0;
    ASSERT_EQ(ReorganizeIndexes(1, true, nullptr, &missing), 0) << S(core::ErrorDetail());
    EXPECT_EQ(missing, 2);
    for (const std::string& name : {one, two})
        EXPECT_EQ(One("SELECT count(*) FROM pg_indexes WHERE indexname = '" + name + "';"), "1") << name;
    ASSERT_EQ(ReorganizeIndexes(1, false, nullptr, &missing), 0);
    EXPECT_EQ(missing, 0);
}

// Every statement a walk, a find and a group read send is an index range
// without a sort, once the reorganization made the indexes.
TEST_F(NavigationTest, StatementsSentAreIndexRangesWithoutSorts) {
    const std::string nn = Define({{"A", 4, 'A'}, {"B", 5, 'N'}, {"C", 4, 'A'}, {"V", 4, 'N'}},
                                  {{{0, 4}, {4, 5}, {9, 4}}, {{0, 4}}});
    const std::string nullable = Define({{"K1", 4, 'A'}, {"K2", 5, 'N'}, {"V", 4, 'N'}}, {{{0, 4}, {4, 5}}});
    const std::string collated = Define({{"NAME", 8, 'A'}, {"V", 4, 'N'}}, {{{0, 8}}});
    const std::string dated = Define({{"D", 8, 'D'}, {"AMT", 8, '2'}, {"V", 4, 'N'}}, {{{0, 8}}, {{8, 8}}});
    Sql("CREATE TABLE \"" + nn + "\" (\"A\" varchar(4) NOT NULL, \"B\" integer NOT NULL, \"C\" varchar(4) NOT NULL, "
        "\"V\" integer, PRIMARY KEY (\"A\", \"B\", \"C\"));");
    Sql("INSERT INTO \"" + nn + "\" SELECT 'a' || (g % 7), g % 11, 'c' || (g % 5), g FROM generate_series(1, 300) g "
        "ON CONFLICT DO NOTHING;");
    Sql("CREATE TABLE \"" + nullable + "\" (\"K1\" varchar(4), \"K2\" integer, \"V\" integer);");
    Sql("INSERT INTO \"" + nullable + "\" SELECT CASE WHEN g % 9 = 0 THEN NULL ELSE 'k' || (g % 13) END, "
        "CASE WHEN g % 4 = 0 THEN NULL ELSE g % 6 END, g FROM generate_series(1, 300) g;");
    Sql("CREATE TABLE \"" + collated + "\" (\"NAME\" varchar(8) COLLATE \"und-x-icu\", \"V\" integer);");
    Sql("INSERT INTO \"" + collated + "\" SELECT 'n' || g, g FROM generate_series(1, 300) g;");
    Sql("CREATE TABLE \"" + dated + "\" (\"D\" date, \"AMT\" numeric(6,2), \"V\" integer);");
    Sql("INSERT INTO \"" + dated + "\" SELECT CASE WHEN g % 7 = 0 THEN NULL ELSE DATE '2024-01-01' + g % 40 END, "
        "CASE WHEN g % 5 = 0 THEN NULL ELSE (g % 23) - 11.5 END, g FROM generate_series(1, 300) g;");
    for (const std::string& t : tables_) Sql("ANALYZE \"" + t + "\";");
    int missing = 0;
    ASSERT_EQ(ReorganizeIndexes(0, true, nullptr, &missing), 0) << S(core::ErrorDetail());
    // On tables this small the planner would rather scan or sort: with
    // those plans discouraged, a plan still sorting means the index does
    // not serve the order.
    Sql("SET enable_seqscan TO off; SET enable_bitmapscan TO off;");
    ChangeServices<db::Services>([](db::Services& s) { s.trace = Capture; });
    g_sent.clear();
    for (int file = 1; file <= data::DictFileCount(); ++file) {
        ASSERT_EQ(OpenFile(file, 1), 0);
        for (int key = 1; key <= data::DictKeyCount(static_cast<std::uint16_t>(file)); ++key) {
            ASSERT_EQ(SetCurrentKey(file, key), 0);
            for (const char* verb : {"TOP", "NXT", "NXT", "NXT", "BOT", "PRV", "PRV", "RLD", "TOP", "PRV"})
                ASSERT_LT(Move(file, VerbAction(core::StrFromZ(verb))), 3) << file << " " << verb;
            // At or after a value of the key's first field.
            const char* value = file < 4 ? "k3" : key == 1 ? "20240115" : "   -3.50";
            ASSERT_LT(Find(file, key, core::StrFromZ(value), 2), 3) << file << " " << S(core::ErrorDetail());
        }
    }
    // Back from the first key that is not NULL: the second statement of a
    // split finds the NULLs.
    ASSERT_EQ(SetCurrentKey(2, 1), 0);
    ASSERT_EQ(Find(2, 1, Lit("k0"), 2), 0);
    ASSERT_EQ(Move(2, VerbAction(Lit("PRV"))), 0);
    EXPECT_EQ(S(FieldGet(2, 1)), "    ");
    ChangeServices<db::Services>([](db::Services& s) { s.trace = nullptr; });
    std::vector<std::string> selects;
    for (const std::string& sql : g_sent)
        if (sql.rfind("SELECT * FROM", 0) == 0 || sql.rfind("SELECT COUNT", 0) == 0) selects.push_back(sql);
    ASSERT_GT(selects.size(), 30u);
    // Keys of NOT NULL columns compare as rows; a nullable first field of a
    // previous read is split; a collation that is not byte order gets "C".
    auto sent = [&](const std::string& part) {
        return std::any_of(selects.begin(), selects.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(sent("(\"A\", \"B\", \"C\") > ("));
    EXPECT_TRUE(sent("\"K1\" IS NULL AND ("));
    EXPECT_TRUE(sent("\"NAME\" COLLATE \"C\""));
    for (const std::string& sql : selects) {
        const std::string plan = Plan(sql);
        // Nothing lies below a NULL first field: a statement known to match
        // nothing reads no table at all.
        if (plan.find("One-Time Filter: false") != std::string::npos && plan.find("Scan") == std::string::npos)
            continue;
        EXPECT_NE(plan.find("Index"), std::string::npos) << sql << "\n" << plan;
        EXPECT_EQ(plan.find("Sort"), std::string::npos) << sql << "\n" << plan;
        EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << sql << "\n" << plan;
    }
    Sql("SET enable_seqscan TO on; SET enable_bitmapscan TO on;");
}

// The order of keys is the server's byte order of its encoding, whatever the
// column's collation: mixed case and accented (Windows-1252) keys walk in
// code-point order, and the runtime's own comparison of keys agrees.
TEST_F(NavigationTest, KeysOrderByCodePointWhateverTheCollation) {
    const std::vector<std::string> stored = {"a", "B", "Z", "\xE9", "\xC9", "e", "\x8A", "\x80", "_", "ab", "A"};
    // Code points: A 41, B 42, Z 5A, _ 5F, a 61, ab, e 65, É C9, é E9, Š 160, € 20AC.
    const std::vector<std::string> expected = {"A", "B", "Z", "_", "a", "ab", "e", "\xC9", "\xE9", "\x8A", "\x80"};
    for (const char* collation : {"", " COLLATE \"und-x-icu\""}) {
        SCOPED_TRACE(collation);
        data::DictReset();
        const std::string t = Define({{"NAME", 4, 'A'}, {"ID", 4, 'N'}}, {{{0, 4}}});
        Sql("CREATE TABLE \"" + t + "\" (\"NAME\" varchar(4)" + collation + ", \"ID\" integer);");
        for (std::size_t i = 0; i < stored.size(); ++i)
            Sql("INSERT INTO \"" + t + "\" VALUES (" + S(QuoteLiteral(D(stored[i]))) + ", " + std::to_string(i) + ");");
        for (const bool tuned : {false, true}) {
            SetTunedStatements(tuned);
            ASSERT_EQ(OpenFile(1, 9), 0);
            std::vector<std::string> forwards;
            Status s = 0;
            for (; s == 0 && forwards.size() <= stored.size(); s = Move(1, VerbAction(Lit("NXT")))) {
                std::string name = S(FieldGet(1, 1));
                forwards.push_back(name.erase(name.find_last_not_of(' ') + 1));
            }
            EXPECT_EQ(forwards, expected) << tuned;
            std::vector<std::string> backwards;
            s = Move(1, VerbAction(Lit("BOT")));
            for (; s == 0 && backwards.size() <= stored.size(); s = Move(1, VerbAction(Lit("PRV")))) {
                std::string name = S(FieldGet(1, 1));
                backwards.push_back(name.erase(name.find_last_not_of(' ') + 1));
            }
            std::reverse(backwards.begin(), backwards.end());
            EXPECT_EQ(backwards, expected) << tuned;
        }
        // Positioned on é: Š lies after it, É before it.
        ASSERT_EQ(Find(1, 1, Lit("\xE9"), 0), 0);
        EXPECT_EQ(CompareKeyPrefix(1, 0, Lit("\x8A")), 0);
        EXPECT_EQ(CompareKeyPrefix(1, 0, Lit("\xC9")), rec::End);
        EXPECT_EQ(CompareKeyPrefix(1, 4, Lit("\x8A")), rec::End);
    }
}

// A key covered by a unique index on NOT NULL columns cannot be shared: a
// move sends no count. Where NULLs are possible, or without the index, it does.
TEST_F(NavigationTest, NoGroupCountWhereAUniqueIndexRulesItOut) {
    const std::string unique = Define({{"K", 4, 'A'}, {"V", 4, 'N'}}, {{{0, 4}}});
    const std::string plain = Define({{"K", 4, 'A'}, {"V", 4, 'N'}}, {{{0, 4}}});
    Sql("CREATE TABLE \"" + unique + "\" (\"K\" varchar(4) NOT NULL PRIMARY KEY, \"V\" integer);");
    Sql("CREATE TABLE \"" + plain + "\" (\"K\" varchar(4), \"V\" integer);");
    for (const std::string& t : tables_) Sql("INSERT INTO \"" + t + "\" VALUES ('a', 1), ('b', 2), ('c', 3);");
    for (const auto& [file, counts] : {std::pair{1, 0}, std::pair{2, 3}}) {
        ASSERT_EQ(OpenFile(file, 1), 0);
        ChangeServices<db::Services>([](db::Services& s) { s.trace = Capture; });
        g_sent.clear();
        ASSERT_EQ(Move(file, VerbAction(Lit("TOP"))), 0);
        ASSERT_EQ(Move(file, VerbAction(Lit("NXT"))), 0);
        ASSERT_EQ(Move(file, VerbAction(Lit("NXT"))), 0);
        ChangeServices<db::Services>([](db::Services& s) { s.trace = nullptr; });
        const auto sent = std::count_if(g_sent.begin(), g_sent.end(),
                                        [](const std::string& s) { return s.rfind("SELECT COUNT", 0) == 0; });
        EXPECT_EQ(sent, counts) << file;
    }
}

}  // namespace
}  // namespace mq::test
