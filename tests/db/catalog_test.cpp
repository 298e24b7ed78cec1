// The dictionary built from the catalog of a freshly connected database.
#include "db/catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "lang/sysflags.h"
#include "data/dictload.h"
#include "lang/variables.h"
#include "tests/support/db_fixture.h"
#include "tests/support/services.h"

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
    // Tables and columns keep the names the catalog gives; a file name is
    // found in any case.
    EXPECT_EQ(S(data::DictFileName(cli)), "cli");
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

std::vector<std::string> g_notices;
void Notice(int level, core::StrDesc line) {
    if (level == 1) g_notices.push_back(S(line));
}

// An ordinary schema, as an application author finds it: lower-case names,
// text, varchar without a length, numeric with and without a precision, a
// primary key made after another index, a column whose name holds a double
// quote, and a table without columns.
TEST_F(CatalogTest, AnOrdinarySchemaIsUsable) {
    db_ = UniqueName("schema");
    ASSERT_EQ(Execute(D("CREATE DATABASE " + db_ + ";")), 0);
    DisconnectAll();
    ASSERT_EQ(Connect(Lit(""), D(db_), D(User()), Lit(""), 0), 0);
    for (const char* sql : {
             "CREATE TABLE customers (name varchar, note text, amount numeric(14,3), total numeric, code varchar(8));",
             "CREATE INDEX customers_by_name ON customers (name);",
             "ALTER TABLE customers ADD PRIMARY KEY (code);",
             "INSERT INTO customers VALUES ('Zed', 'a note longer than its first line', -12345678901.123, 1.5, 'C3'), "
             "('Amy', NULL, NULL, NULL, 'C1'), ('Bob', '', 0, 12345678901234567890.125, 'C2');",
             "CREATE TABLE odd (\"b\"\"; CREATE TABLE pwn2(); --\" varchar(4) PRIMARY KEY);",
             "INSERT INTO odd VALUES ('x'), ('y');",
             "CREATE TABLE nothing ();",
         })
        ASSERT_EQ(Execute(core::StrFromZ(sql)) % 2, 0) << sql << " " << S(core::ErrorDetail());
    DisconnectAll();

    data::DictReset();
    g_notices.clear();
    mq::test::ChangeServices<db::Services>([](db::Services& s) { s.trace = Notice; });
    ASSERT_EQ(Connect(Lit(""), D(db_), D(User()), Lit(""), cflag::CatalogFull), 0) << S(core::ErrorDetail());
    mq::test::ChangeServices<db::Services>([](db::Services& s) { s.trace = nullptr; });
    EXPECT_EQ(g_notices, std::vector<std::string>{"Catalog: table without columns left out: nothing"});
    ASSERT_EQ(data::DictFileCount(), 2);
    const std::uint16_t customers = data::DictFileByName(Lit("customers"));
    ASSERT_NE(customers, 0);
    EXPECT_EQ(S(data::DictFileName(customers)), "customers");
    struct Case {
        std::uint16_t field;
        char type;
        std::uint16_t width;
    };
    for (const Case c : {Case{1, 'A', data::kCatalogTextWidth}, Case{2, 'A', data::kCatalogTextWidth},
                         Case{3, '3', 16}, Case{4, 'N', data::kCatalogNumberWidth}, Case{5, 'A', 8}}) {
        EXPECT_EQ(data::DictField(customers, c.field).type, c.type) << c.field;
        EXPECT_EQ(data::DictField(customers, c.field).width, c.width) << c.field;
    }
    // The primary key is key 1, though another index came first.
    data::KeyPart parts[data::kMaxKeyParts];
    ASSERT_EQ(data::DictKeyParts(customers, 1, parts), 1);
    EXPECT_EQ(parts[0].offset, data::DictField(customers, 5).offset);

    // Records walk, find, change and copy with the names as they are.
    ASSERT_EQ(OpenFiles(Lit("customers")), 0) << S(core::ErrorDetail());
    std::string codes = S(FieldGet(customers, 5));
    while (Move(customers, VerbAction(Lit("NXT"))) == 0) codes += S(FieldGet(customers, 5));
    EXPECT_EQ(codes, "C1      C2      C3      ");
    EXPECT_FALSE(lang::SysTestBits(lang::sys::SYSCOMPAT, lang::syscompat::PlainOrder));
    ASSERT_EQ(Find(customers, 1, Lit("C3"), 0), 0);
    EXPECT_EQ(S(FieldGet(customers, 3)), "-12345678901.123");
    EXPECT_EQ(S(FieldGet(customers, 2)).substr(0, 34), "a note longer than its first line ");
    ASSERT_EQ(FieldSet(customers, 1, Lit("Zoe")), 0);
    EXPECT_EQ(Save(customers, 2), 0) << S(core::ErrorDetail());
    ASSERT_EQ(FieldSet(customers, 5, Lit("C4")), 0);
    EXPECT_EQ(Insert(customers), 0) << S(core::ErrorDetail());
    EXPECT_EQ(CountQuery(Lit("SELECT count(*) FROM customers WHERE name = 'Zoe' AND amount = -12345678901.123;")), 2);

    // The column with a double quote in its name orders the other table.
    const std::uint16_t odd = data::DictFileByName(Lit("odd"));
    ASSERT_NE(odd, 0);
    ASSERT_EQ(OpenFile(odd, 9), 0) << S(core::ErrorDetail());
    EXPECT_EQ(Move(odd, VerbAction(Lit("NXT"))), 0);
    EXPECT_EQ(S(FieldGet(odd, 1)), "y   ");
    EXPECT_EQ(CountQuery(Lit("SELECT count(*) FROM pg_class WHERE relname = 'pwn2';")), 0);
}

}  // namespace
}  // namespace mq::test
