// Multi-row reads against the real server: blocks on the result stack and
// their page boundary, scans through thousands of rows whose key groups
// cross the page boundary, duplicate-key groups in both directions, cursor
// updates and deletes of one row among equal keys, and the hand-over file.
#include "db/multirow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "db/sqlbuild.h"
#include "lang/variables.h"
#include "shell/wiring.h"
#include "tests/support/db_fixture.h"
#include "tests/support/services.h"

namespace mq::test {
namespace {

using namespace mq::db;
using core::Lit;
namespace st = core::st;

std::vector<std::string> g_sent;
void Capture(int, core::StrDesc line) { g_sent.push_back(S(line)); }
std::vector<std::string> g_notified;
void Notify(core::StrDesc value) { g_notified.push_back(S(value)); }

class MultiRowTest : public DbTest {
protected:
    // File 1 ITEMS: CODE A6 (key 1), NAME A6, QTY N6; 3000 rows in groups of
    // seven equal codes G0000..G0428 (QTY 0..2999), so groups cross every
    // 512-row page boundary.
    // File 2 DOCS: KEYV A6 (key 1), LN N4; K0000..K0499 once each, then 100
    // rows K0500 and 520 rows Z.
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        data::DictReset();
        shell::WireRuntime();
        items_ = UniqueUpperName("items");
        docs_ = UniqueUpperName("docs");
        ASSERT_EQ(data::DictDefineFile(0, D(items_), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("CODE"), 6, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("NAME"), 6, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("QTY"), 6, 'N'), 0);
        const data::KeyPart code[] = {{0, 6}};
        ASSERT_EQ(data::DictAddKey(1, 1, code), 0);
        ASSERT_EQ(data::DictDefineFile(0, D(docs_), Lit("")), 0);
        ASSERT_EQ(data::DictAddField(Lit("KEYV"), 6, 'A'), 0);
        ASSERT_EQ(data::DictAddField(Lit("LN"), 4, 'N'), 0);
        ASSERT_EQ(data::DictAddKey(2, 1, code), 0);
        Drop();
        Sql("CREATE TABLE \"" + items_ + "\" (\"CODE\" varchar(6), \"NAME\" varchar(6), \"QTY\" numeric(6));");
        Sql("CREATE TABLE \"" + docs_ + "\" (\"KEYV\" varchar(6), \"LN\" numeric(4));");
        Sql("INSERT INTO \"" + items_ + "\" SELECT 'G' || lpad((g / 7)::text, 4, '0'), 'N' || lpad(g::text, 4, '0'), g "
            "FROM generate_series(0, 2999) g;");
        Sql("INSERT INTO \"" + docs_ + "\" SELECT CASE WHEN g < 500 THEN 'K' || lpad(g::text, 4, '0') "
            "WHEN g < 600 THEN 'K0500' ELSE 'Z' END, g FROM generate_series(0, 1119) g;");
    }
    void TearDown() override {
        if (!IsSkipped() && db::Connected()) {
            (void)lang::SysSet(lang::sys::SQLSTK, 0);
            Drop();
        }
        mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = nullptr; });
        data::DictReset();
        DbTest::TearDown();
    }
    void Drop() { Sql("DROP TABLE IF EXISTS \"" + items_ + "\"; DROP TABLE IF EXISTS \"" + docs_ + "\";"); }
    void Sql(const std::string& sql) { ASSERT_EQ(Execute(D(sql)) % 2, 0) << sql << " " << S(core::ErrorDetail()); }
    std::string One(const std::string& sql) {
        const std::int16_t previous = lang::SysGet(lang::sys::SQLSTK);
        std::string value = "<none>";
        if (Execute(D(sql)) == 0) value = S(Value(0, 0));
        (void)lang::SysSet(lang::sys::SQLSTK, previous);
        return value;
    }
    static std::string Field(int file, int field, Half half = Half::Current) { return S(FieldGet(file, field, half)); }
    static int Number(int file, int field) { return std::stoi(Field(file, field)); }

    std::string items_, docs_;
};

TEST_F(MultiRowTest, BlockReadsKeepKeyGroupsWhole) {
    ASSERT_EQ(OpenFile(1, 1), 0);
    ASSERT_EQ(OpenFile(2, 1), 0);
    struct Case {
        int file;
        const char* from;
        const char* to;
        int limit;
        int op;
        const char* extra;
        Status status;
        int rows, last;               // rows held, last usable row
        const char* first_key;        // key of row 0
    };
    const Case cases[] = {
        // 600 lines whose last 100 share a key: 500 usable, the rest read again from K0500.
        {2, "", "", 512, 3, "", 0, 512, 499, "K0000 "},
        {2, "K0500", "", 512, 3, "", 0, 512, 99, "K0500 "},
        // A page of one key value only.
        {2, "Z", "", 512, 3, "", st::DATAOUTBOUND, 0, -1, ""},
        // A block that holds the whole range is never cut.
        {2, "K0500", "", 65535, 3, "", 0, 620, 619, "K0500 "},
        {2, "Z", "", 600, 3, "", 0, 520, 519, "Z     "},
        // Groups of seven: row 511 lies in G0073 (rows 511..517).
        {1, "", "", 512, 3, "", 0, 512, 510, "G0000 "},
        {1, "G0010", "G0011", 512, 3, "", 0, 14, 13, "G0010 "},
        {1, "G0010", "", 512, 2, "", 0, 512, 510, "G0011 "},
        {1, "G0010", "", 10, 4, "", 0, 10, 9, "G0009 "},  // descending
        {1, "", "", 512, 3, "QTY{} > 2990", 0, 9, 8, "G0427 "},
        {1, "H", "", 512, 3, "", 2, 0, -1, ""},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.file) + " " + c.from + ".." + c.to + " " + c.extra;
        (void)lang::SysSet(lang::sys::CURFIL, static_cast<std::int16_t>(c.file));
        EXPECT_EQ(BlockRead(c.file, 1, core::StrFromZ(c.from), core::StrFromZ(c.to), c.limit, c.op,
                            core::StrFromZ(c.extra)),
                  c.status)
            << label << " " << S(core::ErrorDetail());
        EXPECT_EQ(BlockRows(c.file), c.rows) << label;
        EXPECT_EQ(BlockLastUsable(c.file), c.last) << label;
        if (c.rows) {
            ASSERT_EQ(BlockLoadRow(c.file, 3, 0), 0) << label;
            EXPECT_EQ(Field(c.file, 1), c.first_key) << label;
            EXPECT_EQ(BlockLoadRow(c.file, 3, c.rows), st::DATAOUTBOUND) << label;
        }
        BlockRelease(c.file);
        EXPECT_EQ(BlockRows(c.file), 0) << label;
    }
    EXPECT_EQ(lang::SysGet(lang::sys::SQLSTK), 0);
}

TEST_F(MultiRowTest, ResultStackHoldsThreeBlocks) {
    ASSERT_EQ(OpenFile(1, 1), 0);
    const char* froms[] = {"G0001", "G0002", "G0003"};
    for (const char* from : froms) ASSERT_EQ(BlockRead(1, 1, core::StrFromZ(from), Lit(""), 3, 3, Lit("")), 0) << from;
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = Capture; });
    g_sent.clear();
    EXPECT_EQ(BlockRead(1, 1, Lit("G0004"), Lit(""), 3, 3, Lit("")), st::DATAOUTBOUND);
    EXPECT_TRUE(g_sent.empty());  // refused before anything is sent
    // Releasing pops back to the block pushed before.
    for (int i = 2; i >= 0; --i) {
        ASSERT_EQ(BlockLoadRow(1, 3, 0), 0);
        EXPECT_EQ(Field(1, 1), std::string(froms[i]) + " ") << i;
        BlockRelease(1);
    }
    EXPECT_EQ(BlockRows(1), 0);
    EXPECT_EQ(BlockLoadRow(1, 3, 0), st::DATAOUTBOUND);
    ASSERT_EQ(CloseFile(1), 0);
}

TEST_F(MultiRowTest, ScansThousandsOfRowsAcrossPages) {
    struct Case {
        const char* filter;
        const char* upper;
        int mode;                  // open mode (2: record by record)
        std::vector<int> expected; // QTY of every record the scan stops on
    };
    std::vector<int> all(3000);
    for (int i = 0; i < 3000; ++i) all[static_cast<std::size_t>(i)] = i;
    const Case cases[] = {
        {"", "", 9, all},
        {"QTY{} > 2995", "", 9, {2996, 2997, 2998, 2999}},
        {"QTY{} == 700 || QTY{} == 1500", "", 9, {700, 1500}},
        {"", "G0001", 9, {7, 8, 9, 10, 11, 12, 13}},
        {"QTY{} == 10 || QTY{} == 20", "G0001", 9, {10}},
        {"QTY{} == 10 || QTY{} == 1600", "", 11, {10, 1600}},
        {"QTY{} > 5", "G0000", 11, {6}},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.filter) + " / " + c.upper + " / " + std::to_string(c.mode);
        ASSERT_EQ(OpenFile(1, c.mode), 0) << label;
        if (*c.upper) ASSERT_EQ(Find(1, 1, core::StrFromZ(c.upper), 0), 0) << label;
        std::vector<int> seen;
        g_notified.clear();
        Status s = Scan(1, 0, core::StrFromZ(c.filter), core::StrFromZ(c.upper), Notify);
        while (s == 0 && seen.size() <= c.expected.size()) {
            seen.push_back(Number(1, 3));
            s = Scan(1, 128 | act::Relative, core::StrFromZ(c.filter), core::StrFromZ(c.upper), Notify);
        }
        EXPECT_EQ(s, 2) << label << " " << S(core::ErrorDetail());
        EXPECT_EQ(LastStatus(1), 2) << label;
        EXPECT_EQ(seen, c.expected) << label;
        EXPECT_EQ(BlockRows(1), 0) << label;  // the end released the page
        if (!g_notified.empty()) EXPECT_EQ(g_notified.front().substr(0, 1), "G") << label;
        ASSERT_EQ(CloseFile(1), 0);
    }
    EXPECT_EQ(lang::SysGet(lang::sys::SQLSTK), 0);
}

TEST_F(MultiRowTest, DuplicateGroupsForwardsAndBackwards) {
    ASSERT_EQ(OpenFile(1, 1), 0);
    Sql("DELETE FROM \"" + items_ + "\" WHERE \"QTY\" > 20 OR \"QTY\" IN (7, 8, 9, 10);");  // G0001 keeps three
    ASSERT_EQ(Find(1, 1, Lit("G0001"), 0), 0);
    EXPECT_EQ(Number(1, 3), 11);
    EXPECT_GE(FileCtrl(1)->group_slot, 1);
    struct Step {
        const char* verb;
        Status status;
        int qty;
    };
    const Step steps[] = {
        {"NXT", 0, 12}, {"NXT", 0, 13}, {"NXT", 0, 14},   // the whole group, then the next key
        {"NXT", 0, 15}, {"PRV", 0, 14}, {"PRV", 0, 13},   // back into the group on its last row
        {"PRV", 0, 12}, {"PRV", 0, 11}, {"PRV", 0, 6},    // and out of it before its first
        {"BOT", 0, 20}, {"NXT", 2, -1}, {"PRV", 0, 20},   // previous after the end: the last record
        {"PRV", 0, 19}, {"TOP", 0, 0},  {"PRV", 1, -1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Move(1, VerbAction(core::StrFromZ(s.verb))), s.status) << s.verb << " to " << s.qty;
        if (s.qty >= 0) EXPECT_EQ(Number(1, 3), s.qty) << s.verb;
    }
    // A save with flags 2 inside a group finds the saved record again.
    ASSERT_EQ(Find(1, 1, Lit("G0002"), 0), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NXT"))), 0);
    ASSERT_EQ(Number(1, 3), 15);
    ASSERT_EQ(FieldSet(1, 2, Lit("M")), 0);  // sorts first in the group now
    ASSERT_EQ(Save(1, 2), 0) << S(core::ErrorDetail());
    EXPECT_EQ(FileCtrl(1)->group_row, 0);
    EXPECT_EQ(Number(1, 3), 15);
    ASSERT_EQ(Move(1, VerbAction(Lit("NXT"))), 0);
    EXPECT_EQ(Number(1, 3), 14);

    // A group that reads back fewer than two rows is an internal error.
    Sql("DELETE FROM \"" + items_ + "\" WHERE \"QTY\" BETWEEN 1 AND 6;");
    for (const char* key : {"G0000", "G0009"}) {
        core::ClearLastError();
        EXPECT_EQ(GroupRead(1, core::StrFromZ(key), 0), st::INTERNALERROR) << key;
        EXPECT_EQ(S(core::ErrorDetail()), std::string("sqlMultiRead: key=") + key);
        EXPECT_FALSE(GroupShared(1, 1, core::StrFromZ(key))) << key;
        EXPECT_EQ(FileCtrl(1)->group_slot, -1) << key;
    }
    EXPECT_TRUE(GroupShared(1, 1, Lit("G0002")));
    EXPECT_FALSE(GroupShared(1, 1, Lit("")));
    EXPECT_EQ(lang::SysGet(lang::sys::SQLSTK), 0);
}

TEST_F(MultiRowTest, CursorWritesChangeExactlyTheSavedRow) {
    ASSERT_EQ(OpenFile(1, 1), 0);
    const std::string group = "SELECT string_agg(\"NAME\" || '=' || \"QTY\", ',' ORDER BY \"NAME\") FROM \"" + items_ +
                              "\" WHERE \"CODE\" = 'G0002';";
    // Rows whose other fields differ: the third of the group is deleted.
    ASSERT_EQ(Find(1, 1, Lit("G0002"), 0), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NXT"))), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NXT"))), 0);
    ASSERT_EQ(Number(1, 3), 16);
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = Capture; });
    g_sent.clear();
    SetTunedStatements(false);  // the plain texts of the builder
    ASSERT_EQ(Delete(1, 0), 0) << S(core::ErrorDetail());
    SetTunedStatements(true);
    const std::vector<std::string> expected = {
        "SELECT COUNT (*) FROM \"" + items_ + "\" WHERE \"CODE\" = 'G0002';",
        "START TRANSACTION;",
        "DECLARE curs_0 CURSOR FOR SELECT * FROM \"" + items_ +
            "\" WHERE \"CODE\" = 'G0002' ORDER BY \"CODE\" NULLS FIRST,\"NAME\" NULLS FIRST,\"QTY\" NULLS FIRST FOR UPDATE;",
        "FETCH FIRST FROM \"curs_0\";",
        "FETCH NEXT FROM \"curs_0\";",
        "FETCH NEXT FROM \"curs_0\";",
        "DELETE FROM \"" + items_ + "\" WHERE CURRENT OF curs_0;",
        "CLOSE curs_0;",
        "COMMIT;",
    };
    EXPECT_EQ(g_sent, expected);
    EXPECT_EQ(One(group), "N0014=14,N0015=15,N0017=17,N0018=18,N0019=19,N0020=20");

    // An update changes the one row only.
    ASSERT_EQ(Find(1, 1, Lit("G0002"), 0), 0);
    ASSERT_EQ(Move(1, VerbAction(Lit("NXT"))), 0);
    ASSERT_EQ(FieldSet(1, 3, Lit("99")), 0);
    ASSERT_EQ(Save(1, 0), 0) << S(core::ErrorDetail());
    EXPECT_EQ(One(group), "N0014=14,N0015=99,N0017=17,N0018=18,N0019=19,N0020=20");
    EXPECT_FALSE(lang::SysTestBits(lang::sys::AUXSTAT, 4096));

    // A row changed by another user meanwhile is not found: 7 for the
    // update, 2 for the delete, nothing changed, the transaction ended.
    ASSERT_EQ(Find(1, 1, Lit("G0003"), 0), 0);
    Sql("UPDATE \"" + items_ + "\" SET \"QTY\" = 9999 WHERE \"NAME\" = 'N0021';");
    ASSERT_EQ(FieldSet(1, 2, Lit("X")), 0);
    EXPECT_EQ(Save(1, 0), rec::Refused);
    EXPECT_EQ(Delete(1, 0), rec::End);
    EXPECT_EQ(One("SELECT \"NAME\" FROM \"" + items_ + "\" WHERE \"QTY\" = 9999;"), "N0021");
    EXPECT_FALSE(lang::SysTestBits(lang::sys::AUXSTAT, 4096));
    EXPECT_EQ(lang::SysGet(lang::sys::SQLSTK), 0);
}

TEST_F(MultiRowTest, NestedCursorsShareOneTransaction) {
    ASSERT_EQ(OpenFile(1, 1), 0);
    ASSERT_EQ(Find(1, 1, Lit("G0004"), 0), 0);
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.trace = Capture; });
    g_sent.clear();
    int outer = -1;
    ASSERT_EQ(CursorOpen(1, &outer), 0);
    EXPECT_EQ(outer, 0);
    Sql("DECLARE curs_0 CURSOR FOR SELECT 1;");
    ASSERT_EQ(Delete(1, 0), 0);  // the nested write takes curs_1
    ASSERT_EQ(CursorClose(outer), 0);
    int starts = 0, commits = 0;
    for (const std::string& line : g_sent) {
        starts += line == "START TRANSACTION;";
        commits += line == "COMMIT;";
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(g_sent.back(), "COMMIT;");
    EXPECT_EQ(g_sent[g_sent.size() - 2], "CLOSE curs_0;");
    EXPECT_NE(std::find(g_sent.begin(), g_sent.end(), "CLOSE curs_1;"), g_sent.end());
    EXPECT_EQ(One("SELECT count(*) FROM \"" + items_ + "\" WHERE \"CODE\" = 'G0004';"), "6");

    // Inside a transaction opened by someone else the cursor neither starts
    // nor commits one: a later rollback takes its change back too.
    ASSERT_EQ(BeginTransaction(), 0);
    g_sent.clear();
    ASSERT_EQ(Find(1, 1, Lit("G0005"), 0), 0);
    ASSERT_EQ(Delete(1, 0), 0);
    for (const std::string& line : g_sent) EXPECT_TRUE(line != "START TRANSACTION;" && line != "COMMIT;") << line;
    Sql("ROLLBACK;");
    lang::SysSetBits(lang::sys::AUXSTAT, 4096, false);
    EXPECT_EQ(One("SELECT count(*) FROM \"" + items_ + "\" WHERE \"CODE\" = 'G0005';"), "7");

    // Every cursor taken: refused with 65535 and nothing sent.
    std::vector<int> taken;
    int n = -1;
    while (CursorOpen(1, &n) == 0) taken.push_back(n);
    EXPECT_EQ(taken.size(), static_cast<std::size_t>(kCursorCount));
    g_sent.clear();
    EXPECT_EQ(Delete(1, 0), 65535);
    EXPECT_TRUE(g_sent.size() == 1 && g_sent[0].rfind("SELECT COUNT", 0) == 0);
    for (int t : taken) (void)CursorClose(t);
    EXPECT_FALSE(lang::SysTestBits(lang::sys::AUXSTAT, 4096));
}

TEST_F(MultiRowTest, HandOverFileIsOwnerOnly) {
    char folder[] = "/tmp/mq-handover-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/sqlrunprm.dat";
    struct Case {
        const char* values;
        const char* before;  // "file" an existing world-readable file, "link" a symbolic link
        Status status;
        const char* content;  // nullptr: no file written
    };
    const Case cases[] = {
        {"", "", 0, nullptr},
        {"host,db,user,secret,0", "", 0, "host,db,user,secret,0"},
        {"h2,db2,u2,p2,1", "file", 0, "h2,db2,u2,p2,1"},
        {"h3,db3,u3,p3,0", "link", st::FILE_OPENING, nullptr},
    };
    for (const Case& c : cases) {
        std::remove(path.c_str());
        if (std::string(c.before) == "file") {
            std::ofstream(path) << "old";
            ::chmod(path.c_str(), 0644);
        } else if (std::string(c.before) == "link") {
            ASSERT_EQ(::symlink("/tmp/mq-handover-target", path.c_str()), 0);
        }
        ASSERT_EQ(core::SetEnvValue(core::env::Connection, core::StrFromZ(c.values)), 0);
        EXPECT_EQ(WriteHandOver(core::StrFromZ(folder)), c.status) << c.values;
        struct stat info{};
        if (c.content) {
            ASSERT_EQ(::stat(path.c_str(), &info), 0) << c.values;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << c.values;
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), c.content);
        } else if (std::string(c.before) != "link") {
            EXPECT_NE(::stat(path.c_str(), &info), 0) << c.values;
        }
    }
    std::remove(path.c_str());
    ::rmdir(folder);
    (void)core::SetEnvValue(core::env::Connection, Lit(""));
}

}  // namespace
}  // namespace mq::test
