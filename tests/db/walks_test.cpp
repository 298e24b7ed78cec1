// Walks through whole tables against the real server: whatever the key
// columns hold (NULLs, blanks and empty texts, 0 and negatives, duplicates,
// keys shorter than their field, several fields, trailing blanks, more
// decimals than the field shows, a value too wide for its field, dates),
// NXT from TOP and PRV from BOT visit every row exactly once, NXT ending
// with 2 and PRV with 1. Each walk runs with the plain and with the tuned
// statements, which must load the same records with the same statuses; so
// must finds of the key values met and of their beginnings, and walks that
// end at those values.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "db/sqlbuild.h"
#include "lang/variables.h"
#include "tests/support/db_fixture.h"
#include "tests/support/services.h"

namespace mq::test {
namespace {

using namespace mq::db;
using core::Lit;

struct Column {
    const char* name;
    const char* sql;  // the column's SQL type and constraints
    std::uint16_t width;
    char type;
};

struct WalkCase {
    const char* label;
    std::vector<Column> columns;                 // the last one is ID, unique per row
    std::vector<std::vector<data::KeyPart>> keys;  // none: the default key
    std::vector<std::string> rows;               // the values of a row, as SQL
    std::string table_extra;                     // constraints after the columns
};

// One step of a walk: its status, the record it left in the buffer and
// that record's value of the current key.
struct Step {
    Status status;
    std::string record;
    std::string key;
    bool operator==(const Step&) const = default;
};

Step Now(Status status) {
    core::AreaGuard guard;
    return {status, S(RecordCurrent(1)), S(KeyValue(1, FileCtrl(1)->key))};
}

class WalksTest : public DbTablesTest {
protected:
    // Defines file 1 and its table from the case.
    void Define(const WalkCase& c) {
        data::DictReset();
        const std::string table = NewTable("walk");
        ASSERT_EQ(data::DictDefineFile(0, D(table), Lit("")), 0);
        std::string columns;
        for (const Column& col : c.columns) {
            ASSERT_EQ(data::DictAddField(core::StrFromZ(col.name), col.width, col.type), 0);
            columns += std::string(columns.empty() ? "" : ", ") + "\"" + col.name + "\" " + col.sql;
        }
        for (const auto& parts : c.keys)
            ASSERT_EQ(data::DictAddKey(1, static_cast<std::uint16_t>(parts.size()), parts.data()), 0);
        ASSERT_EQ(data::DictCompleteKeys(1), 0);
        Sql("CREATE TABLE \"" + table + "\" (" + columns + c.table_extra + ");");
        for (const std::string& row : c.rows) Sql("INSERT INTO \"" + table + "\" VALUES (" + row + ");");
        ASSERT_EQ(OpenFile(1, 1), 0);
    }

    // The statuses and records of steps, for a failure message.
    static std::string Shown(const std::vector<Step>& steps) {
        std::string out;
        for (const Step& s : steps) out += std::to_string(s.status) + " '" + s.record + "' ";
        return out;
    }

    // A walk from `start` by `step` (up to the far end `upper` when given)
    // until a move fails, at most `cap` steps.
    static std::vector<Step> Walk(std::uint16_t start, std::uint16_t step, std::size_t cap,
                                  const std::string& upper = "") {
        core::AreaGuard guard;
        std::vector<Step> steps;
        Status s = Move(1, start);
        steps.push_back(Now(s));
        while (s == 0 && steps.size() <= cap) {
            s = Move(1, step, Lit(""), D(upper));
            steps.push_back(Now(s));
        }
        return steps;
    }

    // The IDs of the records a walk loaded, sorted.
    static std::vector<std::string> Ids(const std::vector<Step>& steps, const data::FieldEntry& id) {
        std::vector<std::string> ids;
        for (const Step& s : steps) {
            if (s.status != 0) continue;
            std::string v = s.record.substr(id.offset, id.width);
            v.erase(0, v.find_first_not_of(' '));
            ids.push_back(v);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Walks every key of the case both ways, plain and tuned.
    void WalkAll(const WalkCase& c) {
        Define(c);
        if (HasFatalFailure()) return;
        const std::uint16_t id_field = static_cast<std::uint16_t>(c.columns.size());
        const data::FieldEntry id = data::DictField(1, id_field);
        std::vector<std::string> all;
        for (std::size_t i = 1; i <= c.rows.size(); ++i) all.push_back(std::to_string(i));
        std::sort(all.begin(), all.end());
        const std::size_t cap = c.rows.size() * 2 + 4;
        for (int key = 1; key <= data::DictKeyCount(1); ++key) {
            ASSERT_EQ(SetCurrentKey(1, key), 0);
            std::vector<Step> plain[2], tuned[2];
            for (const bool tune : {false, true}) {
                SetTunedStatements(tune);
                std::vector<Step>* out = tune ? tuned : plain;
                out[0] = Walk(VerbAction(Lit("TOP")), VerbAction(Lit("NXT")), cap);
                out[1] = Walk(VerbAction(Lit("BOT")), VerbAction(Lit("PRV")), cap);
                const std::string label = std::string(c.label) + ", key " + std::to_string(key) +
                                          (tune ? ", tuned" : ", plain");
                EXPECT_EQ(Ids(out[0], id), all) << label << " forwards " << S(core::ErrorDetail());
                EXPECT_EQ(out[0].back().status, rec::End) << label;
                EXPECT_EQ(Ids(out[1], id), all) << label << " backwards " << S(core::ErrorDetail());
                EXPECT_EQ(out[1].back().status, rec::NotFound) << label;
            }
            EXPECT_TRUE(plain[0] == tuned[0]) << c.label << ", key " << key << ": tuned forwards differs";
            EXPECT_TRUE(plain[1] == tuned[1]) << c.label << ", key " << key << ": tuned backwards differs";
            // Finds, exact and at or after, of every key value the walk met
            // and of its shorter beginnings, each followed by NXT: the tuned
            // statements land where the plain ones land.
            std::set<std::string> probes;
            for (const Step& s : plain[0]) {
                if (s.status != 0 || s.key.empty()) continue;
                probes.insert(s.key);
                if (s.key.size() > 1) probes.insert(s.key.substr(0, s.key.size() - 1));
                probes.insert(s.key.substr(0, 1));
            }
            for (const std::string& probe : probes) {
                for (const int flags : {0, 2}) {
                    core::AreaGuard guard;
                    std::vector<Step> landed[2];
                    for (const bool tune : {false, true}) {
                        SetTunedStatements(tune);
                        ASSERT_EQ(OpenFile(1, 1), 0);
                        ASSERT_EQ(SetCurrentKey(1, key), 0);
                        landed[tune].push_back(Now(Find(1, key, D(probe), flags)));
                        landed[tune].push_back(Now(Move(1, VerbAction(Lit("NXT")))));
                    }
                    EXPECT_TRUE(landed[0] == landed[1])
                        << c.label << ", key " << key << ": tuned find of '" << probe << "' with flags " << flags
                        << " differs: plain " << Shown(landed[0]) << ", tuned " << Shown(landed[1]);
                }
                // The value as the far end of walks both ways.
                for (const bool backwards : {false, true}) {
                    std::vector<Step> bounded[2];
                    for (const bool tune : {false, true}) {
                        SetTunedStatements(tune);
                        bounded[tune] = Walk(VerbAction(Lit(backwards ? "BOT" : "TOP")),
                                             VerbAction(Lit(backwards ? "PRV" : "NXT")), cap, probe);
                    }
                    EXPECT_TRUE(bounded[0] == bounded[1])
                        << c.label << ", key " << key << ": tuned walk " << (backwards ? "down" : "up") << " to '"
                        << probe << "' differs: plain " << Shown(bounded[0]) << ", tuned " << Shown(bounded[1]);
                }
            }
        }
        SetTunedStatements(true);
    }
};

const Column kId{"ID", "integer", 4, 'N'};

TEST_F(WalksTest, EveryRowOnceWhateverTheKeysHold) {
    const WalkCase cases[] = {
        {"blank texts: NULL, empty, a blank",
         {{"CODE", "varchar(6)", 6, 'A'}, kId},
         {{{0, 6}}},
         {"NULL, 1", "'', 2", "NULL, 3", "'a', 4", "'', 5", "'b', 6", "' ', 7", "'a', 8"},
         ""},
        {"numbers: NULL next to 0 and negatives",
         {{"N", "numeric(6,2)", 9, '2'}, kId},
         {{{0, 9}}},
         {"NULL, 1", "0, 2", "-1, 3", "-2.5, 4", "1, 5", "NULL, 6", "0, 7", "-1, 8", "-0.01, 9"},
         ""},
        {"a key part shorter than its field",
         {{"NAME", "varchar(20)", 20, 'A'}, kId},
         {{{0, 3}}, {{0, 20}}},
         {"'Alpha', 1", "'Alpine', 2", "'Alp', 3", "'Al', 4", "'Beta', 5", "NULL, 6", "'', 7", "'Alpha', 8",
          "'Al x', 9"},
         ""},
        {"two fields with NULLs and duplicates",
         {{"A", "varchar(2)", 2, 'A'}, {"B", "numeric(4)", 4, 'N'}, kId},
         {{{0, 2}, {2, 4}}},
         {"'x', NULL, 1", "'x', 1, 2", "NULL, 1, 3", "NULL, NULL, 4", "'', 2, 5", "'x', -1, 6", "'x', 1, 7",
          "'y', 0, 8", "NULL, -3, 9", "'x', 0, 10", "'', NULL, 11"},
         ""},
        {"trailing blanks, more decimals than shown, a value too wide",
         {{"T", "varchar(8)", 8, 'A'}, {"V", "numeric(14,3)", 10, '2'}, kId},
         {{{0, 8}}, {{8, 10}}},
         {"'abc', 1.001, 1", "'abc  ', 1.004, 2", "'abc ', 1.005, 3", "'abd', -9999999999.999, 4", "NULL, NULL, 5",
          "'abc', 12.345, 6", "'abc', 12.34, 7", "'ab', -9999999999.998, 8"},
         ""},
        {"dates with NULLs and duplicates",
         {{"D", "date", 8, 'D'}, kId},
         {{{0, 8}}},
         {"NULL, 1", "'2024-01-02', 2", "'2024-01-02', 3", "'1999-12-31', 4", "NULL, 5", "'2024-01-03', 6"},
         ""},
        {"the default key across DOC and N_LINE",
         {{"DOC", "varchar(4)", 4, 'A'}, {"N_LINE", "numeric(3)", 3, 'N'}, kId},
         {},
         {"'D1', 1, 1", "'D1', 2, 2", "'D1', 10, 3", "'D2', 1, 4", "'D2', NULL, 5", "'D1', NULL, 6", "NULL, 1, 7"},
         ""},
        {"three NOT NULL fields under a primary key",
         {{"A", "varchar(3) NOT NULL", 3, 'A'}, {"B", "integer NOT NULL", 5, 'N'}, {"C", "varchar(3) NOT NULL", 3, 'A'},
          kId},
         {{{0, 3}, {3, 5}, {8, 3}}, {{8, 3}}},
         {"'a', 1, 'x', 1", "'a', 1, 'y', 2", "'a', 2, 'x', 3", "'b', -1, 'x', 4", "'', 0, '', 5", "'B', 1, 'x', 6",
          "'a', 10, 'x', 7"},
         ", PRIMARY KEY (\"A\", \"B\", \"C\")"},
        {"a unique key that holds NULLs",
         {{"U", "varchar(4) UNIQUE", 4, 'A'}, {"W", "integer", 5, 'N'}, kId},
         {{{0, 4}}, {{4, 5}}},
         {"'k1', 1, 1", "NULL, 2, 2", "NULL, 2, 3", "'k0', NULL, 4", "'', 3, 5", "'k2', NULL, 6"},
         ""},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.label);
        WalkAll(c);
    }
}

// A delete is not a move: deleting each record of a duplicate group as it
// is visited deletes the whole group, and the walk goes on past it.
TEST_F(WalksTest, DeletingInsideAGroupDeletesEveryDuplicate) {
    const WalkCase c{"three rows with one key",
                     {{"CODE", "varchar(4)", 4, 'A'}, kId},
                     {{{0, 4}}},
                     {"'a', 1", "'k', 2", "'k', 3", "'k', 4", "'z', 5"},
                     ""};
    Define(c);
    ASSERT_EQ(Find(1, 1, Lit("k"), 0), 0);
    std::vector<std::string> left;
    Status s = 0;
    for (int i = 0; s == 0 && i < 10; ++i) {
        ASSERT_EQ(Delete(1, 0), 0) << S(core::ErrorDetail());
        s = Move(1, VerbAction(Lit("NXT")));
        if (s == 0) left.push_back(S(FieldGet(1, 1)));
        if (s == 0 && left.back() == "z   ") break;
    }
    EXPECT_EQ(left, (std::vector<std::string>{"k   ", "k   ", "z   "}));
    EXPECT_EQ(db::CountQuery(D("SELECT count(*) FROM \"" + tables_.back() + "\" WHERE \"CODE\" = 'k';")), 0);
    EXPECT_EQ(db::CountQuery(D("SELECT count(*) FROM \"" + tables_.back() + "\";")), 2);
}

}  // namespace
}  // namespace mq::test
