// Test fixture for database tests.
#include "tests/support/db_fixture.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "core/strdesc.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/sqlbuild.h"
#include "core/status.h"
#include "core/strarea.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "tests/support/services.h"

namespace mq::test {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable reads as empty text.
    return v ? v : "";
}

}  // namespace

std::string DbTest::Database() { return env("PGDATABASE"); }
std::string DbTest::User() { return env("PGUSER"); }

std::string DbTest::UniqueName(const std::string& stem) {
    // The process id keeps runs in separate processes apart, e.g. "t_orders_4321".
    return "t_" + stem + "_" + std::to_string(::getpid());
}

std::string DbTest::UniqueUpperName(const std::string& stem) {
    std::string s = UniqueName(stem);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A database test needs both the host and the database name set.
bool DatabaseConfigured() { return !env("PGHOST").empty() && !env("PGDATABASE").empty(); }

void DbTest::SetUp() {
    LangTest::SetUp();
    MQ_NEED_DATABASE();
    const std::string db = Database(), user = User();
    ASSERT_EQ(db::Connect(core::Lit(""), D(db), D(user), core::Lit(""), 0), 0)
        << "cannot connect to the test database " << db;
}

void DbTest::TearDown() {
    db::DisconnectAll();
    LangTest::TearDown();
}

// Evaluates inside an AreaGuard. A failure gives "E:" with its status, and a string result is
// given as it is. A number is formatted at the current precision, with empty text shown as "0".
std::string EvalShown(const std::string& text) {
    core::AreaGuard guard;
    const core::Status c = lang::Evaluate(D(text));
    if (core::IsFailure(c)) return "E:" + std::to_string(c);
    if (c == lang::ev::String) return S(core::AreaTop());
    lang::Num n = 0;
    (void)lang::NumFromDesc(core::AreaTop(), &n);
    const std::string shown = S(lang::NumToText(n, lang::Precision()));
    return shown.empty() ? "0" : shown;
}

void DbTablesTest::SetUp() {
    DbTest::SetUp();
    // A skipped or failed base setup leaves the dictionary and wiring untouched.
    if (IsSkipped() || HasFatalFailure()) return;
    data::DictReset();
    shell::WireRuntime();
}

void DbTablesTest::TearDown() {
    ChangeServices<db::Services>([](db::Services& s) { s.trace = nullptr; });
    if (!IsSkipped()) {
        // A fresh connection: a test may have left its own settings or slots.
        db::DisconnectAll();
        if (db::Connect(core::Lit(""), D(Database()), D(User()), core::Lit(""), 0) == 0)
            for (const std::string& t : tables_) (void)db::Execute(D("DROP TABLE IF EXISTS \"" + t + "\";"));
    }
    db::SetTunedStatements(true);
    data::DictReset();
    DbTest::TearDown();
}

std::string DbTablesTest::NewTable(const std::string& stem) {
    // The table count is part of the stem, so a test's first and second tables from "ord" become
    // "T_ORD0_<pid>" and "T_ORD1_<pid>".
    const std::string table = UniqueUpperName(stem + std::to_string(tables_.size()));
    tables_.push_back(table);
    (void)db::Execute(D("DROP TABLE IF EXISTS \"" + table + "\";"));
    return table;
}

void DbTablesTest::Sql(const std::string& sql) {
    // Any even status from Execute passes, and an odd one fails with the SQL and the error detail.
    ASSERT_EQ(db::Execute(D(sql)) % 2, 0) << sql << " " << S(core::ErrorDetail());
}

std::string DbTablesTest::One(const std::string& sql) {
    // SQLSTK is restored after the query, so fetching one value does not change the setting the
    // test sees.
    const std::int16_t previous = lang::SysGet(lang::sys::SQLSTK);
    std::string value = "<none>";
    if (db::Execute(D(sql)) == 0) value = db::IsNull(0, 0) ? "<null>" : S(db::Value(0, 0));
    (void)lang::SysSet(lang::sys::SQLSTK, previous);
    return value;
}

}  // namespace mq::test
