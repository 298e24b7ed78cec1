// Test fixture for database tests.
#include "tests/support/db_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include "core/strdesc.h"
#include "db/connection.h"

namespace mq::test {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

std::string DbTest::Database() { return env("PGDATABASE"); }
std::string DbTest::User() { return env("PGUSER"); }

std::string DbTest::UniqueName(const std::string& stem) {
    return "t_" + stem + "_" + std::to_string(::getpid());
}

void DbTest::SetUp() {
    LangTest::SetUp();
    if (env("PGHOST").empty() || Database().empty()) {
        if (env("CI") == "true") FAIL() << "CI=true but no database server is configured (PGHOST, PGDATABASE)";
        GTEST_SKIP() << "no database server configured (PGHOST, PGDATABASE)";
    }
    const std::string db = Database(), user = User();
    ASSERT_EQ(db::Connect(core::Lit(""), D(db), D(user), core::Lit(""), 0), 0)
        << "cannot connect to the test database " << db;
}

void DbTest::TearDown() {
    db::DisconnectAll();
    LangTest::TearDown();
}

}  // namespace mq::test
