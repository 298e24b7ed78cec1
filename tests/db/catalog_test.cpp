// The dictionary built from the catalog of a freshly connected database.
#include "db/catalog.h"

#include <gtest/gtest.h>

#include <string>

#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "lang/variables.h"
#include "tests/support/db_fixture.h"

namespace mq::test {
namespace {

using namespace mq::db;
using core::Lit;

class CatalogTest : public DbTest {
protected:
    void TearDown() override {
        if (!db_.empty()) {
            DisconnectAll();
            (void)Connect(Lit(""), D(Database()), D(User()), Lit(""), 0);
            (void)Execute(D("DROP DATABASE IF EXISTS " + db_ + ";"));
        }
        DbTest::TearDown();
    }
    std::string db_;
};

TEST_F(CatalogTest, AFreshConnectionDescribesItsTables) {
    // A database of its own, so the tables of other tests stay out.
    db_ = UniqueName("catalog");
    ASSERT_EQ(Execute(D("CREATE DATABASE " + db_ + ";")), 0);
    DisconnectAll();
    ASSERT_EQ(Connect(Lit(""), D(db_), D(User()), Lit(""), 0), 0);
    ASSERT_EQ(Execute(Lit("CREATE TABLE cli (code char(6) PRIMARY KEY, name varchar(30), balance numeric(12,2));")), 0);
    ASSERT_EQ(Execute(Lit("CREATE TABLE note (txt text);")), 0);
    DisconnectAll();

    data::DictReset();
    ASSERT_EQ(Connect(Lit(""), D(db_), D(User()), Lit(""), cflag::CatalogFull), 0) << S(core::ErrorDetail());
    ASSERT_EQ(data::DictFileCount(), 2);
    const std::uint16_t cli = data::DictFileByName(Lit("CLI"));
    ASSERT_NE(cli, 0);
    EXPECT_EQ(data::DictFieldCount(cli), 3);
    // File names follow the naming rule (upper case); columns keep their own.
    EXPECT_EQ(S(data::DictFieldName(cli, 2)), "name");
    EXPECT_EQ(data::DictField(cli, 1).width, 6);
    EXPECT_GE(data::DictKeyCount(cli), 1);
    // The file variables exist once the build is complete.
    EXPECT_EQ(S(lang::VarRead(Lit("cli"))).size(), 8u);
    // A second connection does not build again: files are defined.
    ASSERT_EQ(Connect(Lit(""), D(db_), D(User()), Lit(""), cflag::CatalogFull), 0);
    EXPECT_EQ(data::DictFileCount(), 2);
    EXPECT_TRUE(Connected());
}

}  // namespace
}  // namespace mq::test
