// Test fixture for database tests.
#include "tests/support/db_fixture.h"

#include <unistd.h>

#include <cctype>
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

std::string DbTest::UniqueUpperName(const std::string& stem) {
    std::string s = UniqueName(stem);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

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

}  // namespace mq::test
