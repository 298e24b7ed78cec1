// Test fixture for database tests: the script-language core plus a
// connection to the PostgreSQL server the test run started.
//
// The server is found through the libpq environment (PGHOST, PGPORT, PGUSER,
// PGDATABASE). Without one the test is skipped, except under CI=true, where
// a missing server is a failure.
#pragma once

#include <string>

#include "tests/support/lang_fixture.h"

namespace mq::test {

class DbTest : public LangTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A table name unique to this process, so parallel tests never collide.
    static std::string UniqueName(const std::string& stem);
    // The database and user of the test server.
    static std::string Database();
    static std::string User();
};

}  // namespace mq::test
