// The SQL builder: texts for the documented cases, and navigation over a
// real table that must visit the rows in key order, NULLs lowest.
#include "db/sqlbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/strarea.h"
#include "core/strops.h"
#include "db/connection.h"
#include "lang/variables.h"
#include "tests/support/db_fixture.h"

namespace mq::test {
namespace {

using namespace mq::db;
using core::Lit;

// Two key fields of widths 2 and 3, so a key text such as "xxyyy" splits into A = "xx" and B =
// "yyy", and "xxy" gives A = "xx" and the partial B = "y".
const KeyField kAB[] = {{Lit("A"), 2, 'A'}, {Lit("B"), 3, 'A'}};
const core::StrDesc kABColumns[] = {Lit("A"), Lit("B")};

// The exact texts are the plain builder's.
class SqlBuildTest : public LangTest {
protected:
    // Tuned statements are off for every test here, so the expected texts below are compared
    // against plain-builder output.
    void SetUp() override {
        LangTest::SetUp();
        SetTunedStatements(false);
    }
    // Tuned statements are switched back on after each test so the plain mode set in SetUp does
    // not carry into later tests.
    void TearDown() override {
        SetTunedStatements(true);
        LangTest::TearDown();
    }
};

TEST_F(SqlBuildTest, Literals) {
    const struct {
        const char* value;
        char type;
        const char* sql;
    } cases[] = {
        {"ab  ", 'A', "'ab'"},
        {"  ab", 'A', "'  ab'"},      // text keeps its leading blanks
        {"   ", 'A', "NULL"},
        {"", 'N', "NULL"},
        {" 12.50 ", 'N', "12.50"},
        {"-3", '2', "-3"},
        {"1; DROP TABLE x", 'N', "'1; DROP TABLE x'"},   // not a number: never bare SQL
        {"O'Hara", 'A', "E'O\\x27Hara'"},
        {"1", 'L', "1"},
    };
    // Trailing blanks are cut and leading blanks of text are kept. An all-blank or empty value
    // becomes NULL, and a numeric value is trimmed and left bare only when it reads as a number. A
    // single quote turns the literal into an E-string with the quote escaped.
    for (const auto& c : cases)
        EXPECT_EQ(S(SqlLiteral(core::StrFromZ(c.value), c.type)), c.sql) << c.value << " " << c.type;
    // A value is cut at its first NUL.
    EXPECT_EQ(S(SqlLiteral(core::StrMake("ab\0cd", 5), 'A')), "'ab'");
}

// NULL ranks as the lowest value. That is why < and <= also accept IS NULL, while > and >= need no
// NULL branch. An equality with NULL matches the zero or empty value as well as NULL, except for
// date columns, where a blank means NULL only.
TEST_F(SqlBuildTest, ComparisonsOrderNullLowest) {
    const struct {
        const char* column;
        int op;
        const char* literal;
        char type;
        const char* sql;
    } cases[] = {
        {"N", op::Eq, "NULL", 'N', "(\"N\" = 0 OR \"N\" IS NULL)"},
        {"T", op::Eq, "NULL", 'A', "(\"T\" = '' OR \"T\" IS NULL)"},
        {"T", op::Gt, "'x'", 'A', "\"T\" > 'x'"},
        {"T", op::Ge, "'x'", 'A', "\"T\" >= 'x'"},
        {"T", op::Lt, "'x'", 'A', "(\"T\" < 'x' OR \"T\" IS NULL)"},
        {"T", op::Le, "'x'", 'A', "(\"T\" <= 'x' OR \"T\" IS NULL)"},
        {"T", op::Lt, "NULL", 'A', "\"T\" < ''"},
        {"T", 99, "'x'", 'A', "\"T\" IS NOT 'x'"},
        {"T", op::Eq, "", 'A', ""},
        {"a\"b", op::Eq, "1", 'N', "\"a\"\"b\" = 1"},
        // A blank date is NULL, the lowest date: no comparison with ''.
        {"D", op::Eq, "NULL", 'D', "\"D\" IS NULL"},
        {"D", op::Gt, "NULL", 'D', "\"D\" IS NOT NULL"},
        {"D", op::Ge, "NULL", 'D', "TRUE"},
        {"D", op::Lt, "NULL", 'D', "FALSE"},
        {"D", op::Le, "NULL", 'F', "\"D\" IS NULL"},
        {"D", op::Gt, "'20260101'", 'D', "\"D\" > '20260101'"},
    };
    // An empty literal yields an empty condition, an operator outside the op set (99) gives IS
    // NOT, and a double quote inside a column name is doubled.
    for (const auto& c : cases)
        EXPECT_EQ(S(SqlComparison(core::StrFromZ(c.column), c.op, core::StrFromZ(c.literal), c.type)), c.sql)
            << c.column << " " << c.op << " " << c.literal;
}

// Every field before the last is compared strictly, with an equality branch that carries on to the
// next field. Only the last field present takes the requested operator. For Ge on "xxyyy", that
// gives A > 'xx' OR (A = 'xx' AND B >= 'yyy').
TEST_F(SqlBuildTest, KeyConditions) {
    const struct {
        const char* key;
        int op;
        const char* sql;
    } cases[] = {
        {"xxyyy", op::Eq, "\"A\" = 'xx' AND \"B\" = 'yyy'"},
        {"xxyyy", op::Ge, "\"A\" > 'xx' OR (\"A\" = 'xx' AND \"B\" >= 'yyy')"},
        {"xxyyy", op::Gt, "\"A\" > 'xx' OR (\"A\" = 'xx' AND \"B\" > 'yyy')"},
        {"xxyyy", op::Lt,
         "(\"A\" < 'xx' OR \"A\" IS NULL) OR (\"A\" = 'xx' AND (\"B\" < 'yyy' OR \"B\" IS NULL))"},
        {"x", op::Gt, "\"A\" > 'x'"},              // a partial key compares what it has
        {"xxy", op::Ge, "\"A\" > 'xx' OR (\"A\" = 'xx' AND \"B\" >= 'y')"},
        {"", op::Gt, ""},
        {"  yyy", op::Eq, "(\"A\" = '' OR \"A\" IS NULL) AND \"B\" = 'yyy'"},
    };
    // A key shorter than the fields compares only what it has: "x" gives just A > 'x', and an
    // empty key gives no condition at all.
    for (const auto& c : cases) EXPECT_EQ(S(KeyCondition(core::StrFromZ(c.key), c.op, kAB)), c.sql) << c.key << " " << c.op;
    const KeyField numeric[] = {{Lit("N"), 4, 'N'}};
    // A four-wide numeric field of blanks matches zero or NULL, mirroring the NULL literal rule
    // for type 'N'.
    EXPECT_EQ(S(KeyCondition(Lit("    "), op::Eq, numeric)), "(\"N\" = 0 OR \"N\" IS NULL)");
}

// SqlJoin wraps a side in parentheses only when it holds the other connective outside quotes. An
// already parenthesised side is not wrapped again, and an empty side returns the other side
// unchanged.
TEST_F(SqlBuildTest, JoinsParenthesiseTheOtherConnective) {
    const struct {
        const char *left, *connective, *right, *sql;
    } cases[] = {
        {"a = 1 OR b = 2", "AND", "c = 3", "(a = 1 OR b = 2) AND c = 3"},
        {"(a = 1 OR b = 2)", "AND", "c = 3", "(a = 1 OR b = 2) AND c = 3"},
        {"a = 1 AND b = 2", "OR", "c = 3", "(a = 1 AND b = 2) OR c = 3"},
        {"a = ' OR '", "AND", "c = 3", "a = ' OR ' AND c = 3"},
        {"", "AND", "c = 3", "c = 3"},
        {"a = 1", "OR", "", "a = 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(SqlJoin(core::StrFromZ(c.left), core::StrFromZ(c.connective), core::StrFromZ(c.right))), c.sql)
            << c.left << " " << c.connective << " " << c.right;
}

// In the first case both bounds share "xx", so A becomes an equality, and B is bounded below by
// the given operator and above by <= with a NULL branch.
TEST_F(SqlBuildTest, RangesAndOrders) {
    // From xxaaa to xxmmm: the shared field is an equality, the rest a range.
    EXPECT_EQ(S(RangeCondition(kAB, Lit("xxaaa"), Lit("xxmmm"), Lit(""), op::Ge)),
              "\"A\" = 'xx' AND \"B\" >= 'aaa' AND (\"B\" <= 'mmm' OR \"B\" IS NULL)");
    // With every field shared, the last stays a range unless bit value 1 is set.
    EXPECT_EQ(S(RangeCondition(kAB, Lit("xxaaa"), Lit("xxaaa"), Lit(""), op::Gt)),
              "\"A\" = 'xx' AND \"B\" > 'aaa' AND (\"B\" <= 'aaa' OR \"B\" IS NULL)");
    // With this upper bound the expected text has no upper comparison. It holds only the lower key
    // condition, parenthesised because it contains OR, joined with the extra condition.
    EXPECT_EQ(S(RangeCondition(kAB, Lit("xxaaa"), Lit("\xFF"), Lit("\"C\" = 1"), op::Gt)),
              "(\"A\" > 'xx' OR (\"A\" = 'xx' AND \"B\" > 'aaa')) AND \"C\" = 1");

    // Ascending order puts NULLs first and descending puts them last, keeping NULL as the lowest
    // value in both directions.
    EXPECT_EQ(S(OrderList(kABColumns, false)), "\"A\" NULLS FIRST,\"B\" NULLS FIRST");
    EXPECT_EQ(S(OrderList(kABColumns, true)), "\"A\" DESC NULLS LAST,\"B\" DESC NULLS LAST");
    // A name with a double quote stays one identifier.
    const core::StrDesc quoted[] = {Lit("a\"b"), Lit("b\"; DROP TABLE x; --")};
    // Each column name is quoted as one identifier, with its inner double quotes doubled, so the
    // semicolon and comment marks stay inside the name.
    EXPECT_EQ(S(OrderList(quoted, false)), "\"a\"\"b\" NULLS FIRST,\"b\"\"; DROP TABLE x; --\" NULLS FIRST");
    // With bit value 1 of SYSCOMPAT set, the NULLS clauses are left out in both directions.
    lang::SysSetBits(lang::sys::SYSCOMPAT, 1, true);
    EXPECT_EQ(S(OrderList(kABColumns, false)), "\"A\",\"B\"");
    EXPECT_EQ(S(OrderList(kABColumns, true)), "\"A\" DESC,\"B\" DESC");
}

// Each case pairs an action word with a key and extra condition against the full expected text.
// Action 36 ignores its key and has no WHERE, action 32 keeps only the extra condition and orders
// descending, and action 4 with a key yields an empty text.
TEST_F(SqlBuildTest, NavigationStatements) {
    const struct {
        std::uint16_t action;
        const char* key;
        const char* extra;
        const char* sql;
    } cases[] = {
        {16, "xxyyy", "",
         "SELECT * FROM \"T\" WHERE \"A\" > 'xx' OR (\"A\" = 'xx' AND \"B\" > 'yyy') "
         "ORDER BY \"A\" NULLS FIRST,\"B\" NULLS FIRST LIMIT 1;"},
        {0, "xxyyy", "\"C\" = 1",
         "SELECT * FROM \"T\" WHERE \"A\" = 'xx' AND \"B\" = 'yyy' ORDER BY \"A\" NULLS FIRST,\"B\" NULLS FIRST LIMIT 1;"},
        {2, "xx", "",
         "SELECT * FROM \"T\" WHERE \"A\" >= 'xx' ORDER BY \"A\" NULLS FIRST,\"B\" NULLS FIRST LIMIT 1;"},
        // An empty condition drops "WHERE " and leaves its blanks.
        {0, "", "", "SELECT * FROM \"T\"  ORDER BY \"A\" NULLS FIRST,\"B\" NULLS FIRST LIMIT 1;"},
        {36, "zz", "", "SELECT * FROM \"T\" ORDER BY \"A\" NULLS FIRST,\"B\" NULLS FIRST LIMIT 1;"},
        {32, "", "\"C\" = 1",
         "SELECT * FROM \"T\" WHERE \"C\" = 1 ORDER BY \"A\" DESC NULLS LAST,\"B\" DESC NULLS LAST LIMIT 1;"},
        {4, "x", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(NavigationStatement(Lit("T"), kAB, kABColumns, core::StrFromZ(c.key), c.action,
                                        core::StrFromZ(c.extra), Lit(""))),
                  c.sql)
            << c.action << " " << c.key;
    // CountStatement adds a WHERE clause only when given a non-empty condition.
    EXPECT_EQ(S(CountStatement(Lit("T"), Lit(""))), "SELECT COUNT (*) FROM \"T\";");
    EXPECT_EQ(S(CountStatement(Lit("T"), Lit("\"A\" = 1"))), "SELECT COUNT (*) FROM \"T\" WHERE \"A\" = 1;");
}

// Walks a real table forwards and backwards with the navigation statements
// and checks that every row is visited in key order, NULL keys lowest.
class SqlNavigationTest : public DbTest {};

// A temporary table with char columns, whose widths match kAB, is walked with the same navigation
// statements the records code issues.
TEST_F(SqlNavigationTest, NextAndPreviousVisitEveryRowInOrder) {
    const std::string t = UniqueName("nav");
    ASSERT_EQ(Execute(D("CREATE TEMP TABLE " + t + " (\"A\" char(2), \"B\" char(3));")), 0);
    // Keys padded to the field widths, as record buffers hold them; NULLs
    // stand for blank fields.
    const std::vector<std::string> keys = {"aaaaa", "aabbb", "ab   ", "  ccc", "b zzz", "ba   ", "zzzzz", "     "};
    for (const std::string& k : keys) {
        auto lit = [](const std::string& s) {
            // An all-blank part is inserted as NULL: "  ccc" stores A as NULL, and "     " stores
            // both columns as NULL.
            return s.find_first_not_of(' ') == std::string::npos ? std::string("NULL") : "'" + s + "'";
        };
        ASSERT_EQ(Execute(D("INSERT INTO " + t + " VALUES (" + lit(k.substr(0, 2)) + "," + lit(k.substr(2)) + ");")), 0);
    }
    // A byte-wise sort puts blanks before letters, giving "     ", "  ccc", "aaaaa", "aabbb", "ab
    // ", "b zzz", "ba   ", "zzzzz". In "b zzz" against "ba   ", the blank in second place comes
    // before 'a'.
    std::vector<std::string> sorted = keys;
    // Blank (NULL) fields sort lowest, as blanks do byte-wise.
    std::sort(sorted.begin(), sorted.end());

    // Each read maps status 2 to "<eof>" and pads both columns back to widths 2 and 3. The result
    // therefore has the same shape as a key and can be fed to the next read.
    auto read = [&](std::uint16_t action, const std::string& key) -> std::string {
        core::AreaGuard guard;
        const core::StrDesc sql =
            NavigationStatement(D(t), kAB, kABColumns, D(key), action, Lit(""), Lit(""));
        const core::Status s = Execute(sql);
        if (s == 2) return "<eof>";
        if (s != 0) return "<error " + std::to_string(s) + ">";
        auto pad = [](std::string v, std::size_t w) { v.resize(w, ' '); return v; };
        return pad(S(Value(0, 0)), 2) + pad(S(Value(0, 1)), 3);
    };
    // The forward walk starts with action 36 and steps with action 16 from the row just read. The
    // size cap limits it to one read more than there are rows.
    std::vector<std::string> forward{read(36, "")};
    while (forward.back() != "<eof>" && forward.size() <= keys.size()) forward.push_back(read(16, forward.back()));
    // Dropping the final "<eof>" leaves only visited rows for comparison with the sorted keys.
    forward.pop_back();
    EXPECT_EQ(forward, sorted);

    // The backward walk starts with action 32 and steps with action 20, and must visit the rows in
    // exactly the reverse sorted order.
    std::vector<std::string> backward{read(32, "")};
    while (backward.back() != "<eof>" && backward.size() <= keys.size()) backward.push_back(read(20, backward.back()));
    backward.pop_back();
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(backward, sorted);
}

}  // namespace
}  // namespace mq::test

namespace mq::test {
namespace {

// A single date column holds NULL and two dates. The blank eight-character key stands for the NULL
// row, which must act as the lowest date.
TEST_F(SqlNavigationTest, BlankDatesAreTheLowestDates) {
    const std::string t = UniqueName("dates");
    ASSERT_EQ(db::Execute(D("CREATE TEMP TABLE " + t + " (\"D\" date);")), 0);
    ASSERT_EQ(db::Execute(D("INSERT INTO " + t + " VALUES (NULL),('2026-01-01'),('2026-02-01');")), 0);
    // A date key field of width 8, so "20260101" is one whole key value.
    const db::KeyField date[] = {{core::Lit("D"), 8, 'D'}};
    const core::StrDesc order[] = {core::Lit("D")};
    const struct {
        std::uint16_t action;
        const char* key;
        // Traced cases: from the blank key, action 16 reaches 2026-01-01, and action 20 from
        // 20260101 falls back to the NULL row. Action 20 from the blank key finds nothing below
        // NULL.
        const char* found;   // "" for the NULL row, "<eof>" for none
    } cases[] = {
        {0, "        ", ""},
        {16, "        ", "2026-01-01"},
        {16, "20260101", "2026-02-01"},
        {20, "20260101", ""},
        {20, "        ", "<eof>"},
        {2, "        ", ""},
    };
    for (const auto& c : cases) {
        core::AreaGuard guard;
        const core::StrDesc sql = db::NavigationStatement(D(t), date, order, core::StrFromZ(c.key), c.action,
                                                          core::Lit(""), core::Lit(""));
        const core::Status s = db::Execute(sql);
        // Any status other than a row (0) or the end (2) stops the test and shows the statement
        // and the error detail.
        ASSERT_TRUE(s == 0 || s == 2) << S(sql) << " " << S(core::ErrorDetail());
        EXPECT_EQ(s == 2 ? std::string("<eof>") : S(db::Value(0, 0)), c.found) << S(sql);
    }
}

}  // namespace
}  // namespace mq::test
