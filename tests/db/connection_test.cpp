// The connection layer against the real server: slots, statuses, quoting,
// transactions and the asynchronous path.
#include "db/connection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strops.h"
#include "lang/variables.h"
#include "tests/support/core_fixture.h"
#include "tests/support/services.h"
#include "tests/support/db_fixture.h"

namespace mq::test {
namespace {

using namespace mq::db;
using core::Lit;
using lang::sys::AUXSTAT;
using lang::sys::SQLSTK;

core::Status Exec(const std::string& sql, std::uint16_t slot = kAnySlot, std::uint32_t* rows = nullptr) {
    return Execute(D(sql), slot, rows);
}

// The literal of a value as the connection quotes it.
core::StrDesc SqlLiteralText(const std::string& v) { return QuoteLiteral(D(v)); }

std::vector<std::pair<int, std::string>> g_traced;
void Capture(int level, core::StrDesc line) { g_traced.emplace_back(level, S(line)); }

class PureTest : public CoreTest {};

TEST_F(PureTest, QuoteLiteralQuotesAndBackslashes) {
    struct Case {
        const char* text;
        const char* literal;
    };
    const Case cases[] = {
        {"ab", "'ab'"},
        {"", "''"},
        {"O'Hara", "E'O\\x27Hara'"},
        {"say \"hi\"", "E'say \\x22hi\\x22'"},
        {"a\\b", "E'a\\\\b'"},                 // a backslash is never sent in a plain literal
        {"a\\'b", "E'a\\\\\\x27b'"},            // backslash doubled in the E form
        {"x\\", "E'x\\\\'"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(QuoteLiteral(core::StrFromZ(c.text))), c.literal) << c.text;
}

class ConnectionTest : public DbTest {};

TEST_F(ConnectionTest, QuotedLiteralsReadBackExactly) {
    // Hostile values come back unchanged from the server: no value can end
    // its literal early.
    const char* values[] = {"ab", "O'Hara", "a\"b", "back\\slash", "\\'; DROP TABLE x; --", "trail\\", "\\x27"};
    for (const char* v : values) {
        const std::string sql = "SELECT " + S(QuoteLiteral(core::StrFromZ(v))) + "::text;";
        ASSERT_EQ(Exec(sql), 0) << sql << " " << S(core::ErrorDetail());
        EXPECT_EQ(S(Value(0, 0)), v) << sql;
    }
}

TEST_F(ConnectionTest, HostileValuesRoundTripThroughInsertAndSelect) {
    const std::string t = UniqueName("hostile");
    ASSERT_EQ(Exec("CREATE TEMP TABLE " + t + " (n int, v text);"), 0);
    const std::string values[] = {"O'Hara", "say \"hi\"", "back\\slash", "\\'); DROP TABLE x; --",
                                  "trail\\", "\\x27", "''", "a\tb\r\nc", "\xE1\xF1\xFC \x80 \xFF"};
    int n = 0;
    for (const std::string& v : values) {
        const std::string sql = "INSERT INTO " + t + " VALUES (" + std::to_string(++n) + "," +
                                S(SqlLiteralText(v)) + ");";
        ASSERT_EQ(Exec(sql), 0) << sql << " " << S(core::ErrorDetail());
    }
    n = 0;
    for (const std::string& v : values) {
        ASSERT_EQ(Exec("SELECT v FROM " + t + " WHERE n=" + std::to_string(++n) + ";"), 0);
        EXPECT_EQ(S(Value(0, 0)), v) << n;
        // The value also finds its own row when it is the condition.
        ASSERT_EQ(Exec("SELECT n FROM " + t + " WHERE v=" + S(SqlLiteralText(v)) + ";"), 0) << v;
        EXPECT_EQ(S(Value(0, 0)), std::to_string(n)) << v;
    }
}

TEST_F(ConnectionTest, StatementsGiveTheirStatuses) {
    const std::string t = UniqueName("exec");
    ASSERT_EQ(Exec("CREATE TEMP TABLE " + t + " (k int PRIMARY KEY, v text);"), 0);
    std::uint32_t rows = 0;
    ASSERT_EQ(Exec("INSERT INTO " + t + " VALUES (1,'a'),(2,'b'),(3,NULL);", kAnySlot, &rows), 0);
    EXPECT_EQ(rows, 3u);

    // A duplicate key is its own status, with the server's text and the statement.
    core::ClearLastError();
    EXPECT_EQ(Exec("INSERT INTO " + t + " VALUES (1,'x');"), core::st::DATA_ALREADY_EXIST);
    EXPECT_NE(S(core::ErrorDetail()).find("INSERT INTO " + t), std::string::npos);
    EXPECT_EQ(core::LastStatus() >> 16, core::mod::SQLEXEC);

    core::ClearLastError();
    EXPECT_EQ(Exec("SELECT nothing FROM " + t + ";"), core::st::SQLERROR);
    EXPECT_NE(S(core::ErrorDetail()).find("nothing"), std::string::npos);

    // One row: the lowest slot of the connection. NULL reads as empty.
    ASSERT_EQ(Exec("SELECT v FROM " + t + " WHERE k=3;"), 0);
    EXPECT_EQ(lang::SysGet(SQLSTK), 0);
    EXPECT_EQ(S(Value(0, 0)), "");
    ASSERT_EQ(Exec("SELECT v FROM " + t + " WHERE k=1;"), 0);
    // No rows: status 2 and the previous result stays.
    EXPECT_EQ(Exec("SELECT v FROM " + t + " WHERE k=99;"), 2);
    EXPECT_EQ(S(Value(0, 0)), "a");
    EXPECT_EQ(RowCount(), 1);
    // Updates report the rows they touched.
    ASSERT_EQ(Exec("UPDATE " + t + " SET v='z' WHERE k>1;", kAnySlot, &rows), 0);
    EXPECT_EQ(rows, 2u);
}

TEST_F(ConnectionTest, SeveralRowsTakeFreshSlotsUntilNoneIsLeft) {
    const std::string two = "SELECT g FROM generate_series(1,2) g;";
    for (int expected = 1; expected < kSlots; ++expected) {
        ASSERT_EQ(Exec(two), 0) << expected;
        EXPECT_EQ(lang::SysGet(SQLSTK), expected);
        EXPECT_EQ(RowCount(), 2);
    }
    core::ClearLastError();
    EXPECT_EQ(Exec(two), core::st::DATAOUTBOUND);
    // A named slot is always taken; reading a slot makes it current.
    ASSERT_EQ(Exec("SELECT 'named';", 3), 0);
    EXPECT_EQ(S(Value(0, 0, 3)), "named");
    EXPECT_EQ(S(Value(1, 0, 5)), "2");
    EXPECT_EQ(lang::SysGet(SQLSTK), 5);
    Clear(5);
    EXPECT_EQ(RowCount(5), 0);
    ASSERT_EQ(Exec(two), 0);
    EXPECT_EQ(lang::SysGet(SQLSTK), 5);
}

TEST_F(ConnectionTest, ASlotBeyondTheTableIsRefused) {
    lang::SysSet(SQLSTK, 9);
    EXPECT_EQ(Exec("SELECT 1;"), core::st::DATAOUTBOUND);
    EXPECT_EQ(S(Value(0, 0)), "");
    lang::SysSet(SQLSTK, 0);
}

TEST_F(ConnectionTest, TransactionsCommitAndFailuresRollBack) {
    g_traced.clear();
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = Capture; });
    EXPECT_EQ(EndTransaction(), 0);
    EXPECT_TRUE(g_traced.empty()) << "ending no transaction sends nothing";

    const std::string t = UniqueName("tx");
    ASSERT_EQ(Exec("CREATE TEMP TABLE " + t + " (k int PRIMARY KEY);"), 0);
    ASSERT_EQ(BeginTransaction(), 0);
    EXPECT_TRUE(lang::SysTestBits(AUXSTAT, 4096));
    ASSERT_EQ(Exec("INSERT INTO " + t + " VALUES (1);"), 0);
    ASSERT_EQ(EndTransaction(), 0);
    EXPECT_FALSE(lang::SysTestBits(AUXSTAT, 4096));

    // A failing statement inside the transaction rolls it back: the session
    // keeps working instead of refusing every later statement.
    ASSERT_EQ(BeginTransaction(), 0);
    ASSERT_EQ(Exec("INSERT INTO " + t + " VALUES (2);"), 0);
    EXPECT_EQ(Exec("INSERT INTO " + t + " VALUES (1);"), core::st::DATA_ALREADY_EXIST);
    EXPECT_FALSE(lang::SysTestBits(AUXSTAT, 4096));
    EXPECT_EQ(CountQuery(D("SELECT count(*) FROM " + t + ";")), 1);
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = nullptr; });
    ASSERT_FALSE(g_traced.empty());
    EXPECT_EQ(g_traced.front().first, 4);
}

TEST_F(ConnectionTest, TransactionScopesCommitKeepOrRollBack) {
    const std::string t = UniqueName("scope");
    ASSERT_EQ(Exec("CREATE TEMP TABLE " + t + " (k int);"), 0);
    const std::string count = "SELECT count(*) FROM " + t + ";";
    const auto insert = [&](int k) { return Exec("INSERT INTO " + t + " VALUES (" + std::to_string(k) + ");"); };
    {
        // Left without a commit (an early return): what it began is taken back.
        TransactionScope scope;
        ASSERT_EQ(scope.Begin(), 0);
        EXPECT_TRUE(InTransaction());
        ASSERT_EQ(insert(1), 0);
    }
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(CountQuery(D(count)), 0);
    {
        TransactionScope scope;
        ASSERT_EQ(scope.Begin(), 0);
        ASSERT_EQ(insert(2), 0);
        EXPECT_EQ(scope.Commit(), 0);
    }
    EXPECT_EQ(CountQuery(D(count)), 1);
    {
        // Kept open: the caller ends it.
        TransactionScope scope;
        ASSERT_EQ(scope.Begin(), 0);
        ASSERT_EQ(insert(3), 0);
        scope.Keep();
    }
    EXPECT_TRUE(InTransaction());
    {
        // Joining an open transaction: leaving the scope ends nothing.
        TransactionScope inner;
        ASSERT_EQ(inner.Begin(), 0);
        ASSERT_EQ(insert(4), 0);
        EXPECT_EQ(inner.Commit(), 0);
        EXPECT_TRUE(InTransaction());
    }
    EXPECT_TRUE(InTransaction());
    EXPECT_EQ(RollbackTransaction(), 0);
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(CountQuery(D(count)), 1);
    EXPECT_EQ(RollbackTransaction(), 0);  // none open: nothing to do
}

TEST_F(ConnectionTest, TableListNamesThePublicTables) {
    const std::string t = UniqueName("listed");
    ASSERT_EQ(Exec("CREATE TABLE " + t + " (k int);"), 0);
    const std::string list = "," + S(TableList()) + ",";
    EXPECT_NE(list.find("," + t + ","), std::string::npos) << list;
    EXPECT_GE(TableCount(), 1);
    EXPECT_EQ(Exec("DROP TABLE " + t + ";"), 0);
}

TEST_F(ConnectionTest, ConnectionFailuresAndSlots) {
    // The fixture's connection is in slot 0; a second one takes slot 1.
    ASSERT_EQ(Connect(Lit(""), D(Database()), D(User()), Lit(""), 0), 0);
    EXPECT_EQ(lang::SysGet(SQLSTK), 1);
    EXPECT_TRUE(lang::SysTestBits(AUXSTAT, 2048));
    Disconnect();
    EXPECT_EQ(lang::SysGet(SQLSTK), 0);
    EXPECT_TRUE(Connected());

    // An empty user name connects as PGUSER, and without it as "guest", a
    // role the test server lacks.
    lang::SysSet(SQLSTK, 2);
    ASSERT_EQ(Connect(Lit(""), D(Database()), Lit(""), Lit(""), 0), 0);
    Disconnect();
    const std::string pguser = User();
    ::unsetenv("PGUSER");
    lang::SysSet(SQLSTK, 2);
    core::ClearLastError();
    EXPECT_EQ(Connect(Lit(""), D(Database()), Lit(""), Lit(""), 0), core::st::SQLERROR);
    ::setenv("PGUSER", pguser.c_str(), 1);
    EXPECT_EQ(core::LastStatus() >> 16, core::mod::SQLCONNECT);
    EXPECT_NE(S(core::ErrorDetail()).find("guest"), std::string::npos) << S(core::ErrorDetail());
    EXPECT_EQ(lang::SysGet(SQLSTK), 0) << "the failed slot is closed and the stack steps down";
    EXPECT_TRUE(Connected());
}

int g_hook_calls[3];
core::Status CountingHook(int phase) {
    ++g_hook_calls[phase];
    return phase == 2 && g_hook_calls[2] >= 3 ? core::st::USER_CANCELED : 0;
}

TEST_F(ConnectionTest, TheQueryHookSeesProgressAndCancels) {
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.query = CountingHook; });
    ASSERT_EQ(Exec("SELECT 1;"), 0);
    EXPECT_EQ(g_hook_calls[0], 1);
    EXPECT_EQ(g_hook_calls[1], 1);
    EXPECT_EQ(S(Value(0, 0)), "1");

    // A long statement is cancelled on the server after the hook says so,
    // and the connection stays usable.
    g_hook_calls[2] = 0;
    EXPECT_EQ(Exec("SELECT pg_sleep(30);"), core::st::USER_CANCELED);
    EXPECT_EQ(g_hook_calls[2], 3);
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.query = nullptr; });
    ASSERT_EQ(Exec("SELECT 2;"), 0);
    EXPECT_EQ(S(Value(0, 0)), "2");
}

TEST_F(PureTest, CleanServerMessageTrimsAndConverts) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ERROR:  relation \xC2\xAB" "x\xC2\xBB does not exist\n", "ERROR:  relation \"x\" does not exist"},
        {"no connection to the server\n", "no connection to the server"},
        {"port 5432.\n  ", "port"},
        {"cami\xC3\xB3n a\xC3\xB1o", "cami\xF3n a\xF1o"},
        {"\xAB" "q\xBB" "x", "\"q\"x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(S(CleanServerMessage(core::StrFromZ(c.in))), c.out) << c.in;
}

}  // namespace
}  // namespace mq::test
