// Test fixture for database tests: the script-language core plus a
// connection to the PostgreSQL server the test run started.
//
// The server is found through the libpq environment (PGHOST, PGPORT, PGUSER,
// PGDATABASE). Without one the test is skipped, except under CI=true, where
// a missing server is a failure.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/lang_fixture.h"

namespace mq::test {

// True when a test server is configured. Without one, tests that need it
// skip, except under CI=true where they fail: use NeedDatabase().
bool DatabaseConfigured();
#define MQ_NEED_DATABASE()                                                                   \
    do {                                                                                     \
        if (!::mq::test::DatabaseConfigured()) {                                             \
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")         \
                FAIL() << "CI=true but no database server is configured (PGHOST, PGDATABASE)"; \
            GTEST_SKIP() << "no database server configured (PGHOST, PGDATABASE)";            \
        }                                                                                    \
    } while (0)

class DbTest : public LangTest {
public:
    // A table name unique to this process, so parallel tests never collide.
    static std::string UniqueName(const std::string& stem);
    // The same in upper case: the name dictionary files get (file names are
    // upper-cased when they are defined).
    static std::string UniqueUpperName(const std::string& stem);
    // The database and user of the test server.
    static std::string Database();
    static std::string User();

protected:
    void SetUp() override;
    void TearDown() override;
};

// Evaluates an expression to its text: a string as it is, a number without
// its trailing decimals ("0" for zero), an error as "E:" and its code.
std::string EvalShown(const std::string& text);

// Record-access tests on tables of their own: the runtime wired as the
// program wires it, an empty dictionary, and every table NewTable named
// dropped at the end (with the tuned statements and the trace put back).
class DbTablesTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh upper-case table name (dropped if it exists, and at the end).
    std::string NewTable(const std::string& stem);
    // Runs a statement that must work (a command or rows).
    void Sql(const std::string& sql);
    // The first value of a query ("<none>" without rows, "<null>" for NULL);
    // _SQLSTK is put back.
    std::string One(const std::string& sql);

    std::vector<std::string> tables_;
};

}  // namespace mq::test
