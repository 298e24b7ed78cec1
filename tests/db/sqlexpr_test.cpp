// Expressions as SQL conditions and SET lists.
#include "db/sqlexpr.h"

#include <gtest/gtest.h>

#include "core/status.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::test {
namespace {

using namespace mq::db;
using core::Lit;

// Checks how ExpressionToCondition turns language expressions into SQL WHERE text, and how
// AssignmentList turns assignments into SET text. Each test starts from a dictionary with one
// file, CLI, which holds the text fields NAME and CITY and the numeric field QTY. The first test
// compares a table of expressions with the SQL they should give. The second covers failures, which
// return a null pointer with the status in the length, and the raw form used when a system bit is
// set. The third covers assignment lists.
class SqlExprTest : public LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        // The dictionary is reset first so that no field from an earlier test is left; the defined
        // file is then selected as file 1, the number that QTY{1} in the cases refers to.
        data::DictReset();
        ASSERT_EQ(data::DictDefineFile(0, Lit("CLI"), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("NAME"), 20, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("QTY"), 8, 'N'), 0);
        ASSERT_EQ(data::DictAddField(Lit("CITY"), 20, 'A'), 0);
        ASSERT_TRUE(data::DictSetCurrentFile(1));
    }
};

TEST_F(SqlExprTest, ConditionsFromExpressions) {
    // A$ holds 'XY' so the case NAME{} == A$ shows a variable replaced by its value inside the
    // SQL.
    ASSERT_EQ(lang::Execute(Lit("A$='XY'")), 0);
    const struct {
        const char* expression;
        const char* sql;
    } cases[] = {
        {"NAME{} == 'AB*'", "\"NAME\" ILIKE 'AB%'"},
        {"QTY{} == 0", "(\"QTY\" IS NULL OR \"QTY\" = 0)"},
        {"NAME{} == ''", "(\"NAME\" IS NULL OR \"NAME\" = '')"},
        {"NAME{} <> ''", "\"NAME\" <> ''"},
        {"NAME{} == 'x' && QTY{} > 5", "\"NAME\" = 'x' AND \"QTY\" > 5"},
        {"NAME{CLI} = 'x' || QTY{1} >= 2.5", "\"NAME\" = 'x' OR \"QTY\" >= 2.5"},
        {"QTY{} < 3", "(\"QTY\" IS NULL OR \"QTY\" < 3)"},
        {"QTY{} <= 3 && NAME{} > 'm'", "(\"QTY\" IS NULL OR \"QTY\" <= 3) AND \"NAME\" > 'm'"},
        {"NAME{} < 'm'", "\"NAME\" < 'm'"},
        {"NAME{} == A$", "\"NAME\" = 'XY'"},
        {"NAME{} == \"O'Hara\" && CITY{} == 'a\\b'", "\"NAME\" = E'O\\x27Hara' AND \"CITY\" = E'a\\\\b'"},
        // Arithmetic after a value has no SQL form: the whole comparison
        // goes, never a half-written one.
        {"QTY{} > 2 * 3", ""},
        {"QTY{} > 2 * 3 && NAME{} == 'a'", "\"NAME\" = 'a'"},
        // Parts without an SQL form are left out whole.
        {"1 == 1 && NAME{} == 'a'", "\"NAME\" = 'a'"},
        {"NAME{} == 'a' || 5 + 3", "\"NAME\" = 'a'"},
        {"(NAME{} == 'a' || NAME{} == 'b') && QTY{} >= 2",
         "(\"NAME\" = 'a' OR \"NAME\" = 'b') AND \"QTY\" >= 2"},
        {"NAME{} == 'a' @@ CITY{} == 'b'", "\"NAME\" = 'a' OR \"CITY\" = 'b'"},
        // A comparison the text ends before its value is half written: it goes.
        {"QTY{} <", ""},
        {"NAME{} == 'a' && QTY{} <=", "\"NAME\" = 'a'"},
        {"NAME{} ==", ""},
        {"", ""},
    };
    // Each case is compared as text, and the expression is printed with any failure to name the
    // case.
    for (const auto& c : cases)
        EXPECT_EQ(S(ExpressionToCondition(core::StrFromZ(c.expression))), c.sql) << c.expression;
}

TEST_F(SqlExprTest, ErrorsAndTheRawForm) {
    core::ClearLastError();
    // NOPE is no field: the result has no data, its length holds the status, and the error detail
    // quotes the expression.
    const core::StrDesc bad = ExpressionToCondition(Lit("NOPE{} == 1"));
    EXPECT_EQ(bad.data, nullptr);
    EXPECT_EQ(bad.length, core::st::SINTAXERROR);
    EXPECT_NE(S(core::ErrorDetail()).find("NOPE{} == 1"), std::string::npos) << S(core::ErrorDetail());
    EXPECT_EQ(ExpressionToCondition(Lit("NAME{} == 'x")).data, nullptr);   // unclosed quote

    // With bit 256 of AUXSTAT set, the text is taken as SQL and returned as written.
    lang::SysSetBits(lang::sys::AUXSTAT, 256, true);
    EXPECT_EQ(S(ExpressionToCondition(Lit("\"NAME\" LIKE 'a%'"))), "\"NAME\" LIKE 'a%'");
}

TEST_F(SqlExprTest, AssignmentLists) {
    // Semicolons become commas, and a trailing semicolon adds no empty item.
    EXPECT_EQ(S(AssignmentList(Lit("QTY{} = 5; NAME{} = 'z'"))), "\"QTY\" = 5,\"NAME\" = 'z'");
    EXPECT_EQ(S(AssignmentList(Lit("QTY{} = 5;"))), "\"QTY\" = 5");
    // One unknown field makes the whole list fail.
    EXPECT_EQ(AssignmentList(Lit("QTY{} = 5; NOPE{} = 1")).data, nullptr);
}

}  // namespace
}  // namespace mq::test
