// Navigation at scale for bench_nav: NXT from the top, PRV and BOT at the
// far end, and FILEFIND of random keys, through record access on tables of
// 25,000 and 1,000,000 rows with a one-field and a three-field primary key,
// against bare libpq walking the same table by its primary key
// ("k > last ORDER BY k LIMIT 1", the row-value form for three fields).
// The cost of a move must not grow with the table: the target is at most
// 1.2 times the reference at every size. The plan of every statement the
// runtime sent is checked too: an index range, no sort, no sequential scan.
//
// MQ_NAV_SIZES (a comma list, default "25000,1000000") sets the sizes.
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/interleave.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/records.h"
#include "db/services.h"

namespace mq::bench {

// One table of the comparison: its file, its key, the bare statements.
struct ScaleTable {
    std::string name;
    int fields = 1;  // key fields: 1 or 3
    int rows = 0;
    // The key of row g, as the record holds it and as SQL values.
    std::string record_key(int g) const {
        char b[32];
        if (fields == 1) {
            std::snprintf(b, sizeof b, "C%07d", g);
        } else {
            std::snprintf(b, sizeof b, "a%03d%6dc%02d   ", g / 10000, (g / 100) % 100, g % 100);
        }
        return b;
    }
    std::string columns() const { return fields == 1 ? "\"CODE\"" : "(\"A\", \"B\", \"C\")"; }
    std::string order(bool desc) const {
        return fields == 1 ? (desc ? "\"CODE\" DESC" : "\"CODE\"")
                           : (desc ? "\"A\" DESC, \"B\" DESC, \"C\" DESC" : "\"A\", \"B\", \"C\"");
    }
};

// The bare side of a walk: the statements of a keyset walk by the primary
// key, built from the last row read, every value of each row read.
struct BareWalk {
    PGconn* conn;
    const ScaleTable& table;
    std::string last;  // the key of the last row as SQL values
    std::size_t checksum = 0, failures = 0;

    // Runs one statement; keeps the key of its row.
    void run(const std::string& sql) {
        PGresult* r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            ++failures;
        } else if (PQntuples(r) > 0) {
            const int columns = PQnfields(r);
            for (int j = 0; j < columns; ++j) checksum += static_cast<std::size_t>(PQgetlength(r, 0, j));
            if (table.fields == 1) {
                last = std::string("'") + PQgetvalue(r, 0, 0) + "'";
            } else {
                last = std::string("('") + PQgetvalue(r, 0, 0) + "', " + PQgetvalue(r, 0, 1) + ", '" +
                       PQgetvalue(r, 0, 2) + "')";
            }
        }
        PQclear(r);
    }
    std::string head() const { return "SELECT * FROM \"" + table.name + "\""; }
    void first(bool desc) { run(head() + " ORDER BY " + table.order(desc) + " LIMIT 1;"); }
    void step(bool desc) {
        run(head() + " WHERE " + table.columns() + (desc ? " < " : " > ") + last + " ORDER BY " + table.order(desc) +
            " LIMIT 1;");
    }
    void find(int g) {
        std::string where;
        if (table.fields == 1) {
            where = "\"CODE\" = '" + table.record_key(g) + "'";
        } else {
            char b[96];
            std::snprintf(b, sizeof b, "\"A\" = 'a%03d' AND \"B\" = %d AND \"C\" = 'c%02d'", g / 10000, (g / 100) % 100,
                          g % 100);
            where = b;
        }
        run(head() + " WHERE " + where + " LIMIT 1;");
    }
};

inline bool scale_exec(PGconn* conn, const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) std::printf("bench_nav: %s", PQerrorMessage(conn));
    PQclear(r);
    return ok;
}

// The tables of one size and their files 1 (one field) and 2 (three).
inline bool make_scale_tables(PGconn* conn, int rows, ScaleTable* one, ScaleTable* three) {
    const std::string suffix = std::to_string(::getpid()) + "_" + std::to_string(rows);
    *one = ScaleTable{"BENCH_K1_" + suffix, 1, rows};
    *three = ScaleTable{"BENCH_K3_" + suffix, 3, rows};
    const std::string n = std::to_string(rows - 1);
    if (!scale_exec(conn, "CREATE TABLE \"" + one->name + "\" (\"CODE\" varchar(8) NOT NULL PRIMARY KEY, "
                          "\"NAME\" varchar(20), \"QTY\" numeric(8));"
                          "INSERT INTO \"" + one->name + "\" SELECT 'C' || lpad(g::text, 7, '0'), 'Name ' || g, g "
                          "FROM generate_series(0, " + n + ") g;"
                          "ANALYZE \"" + one->name + "\";") ||
        !scale_exec(conn, "CREATE TABLE \"" + three->name + "\" (\"A\" varchar(4) NOT NULL, \"B\" integer NOT NULL, "
                          "\"C\" varchar(3) NOT NULL, \"QTY\" numeric(8), PRIMARY KEY (\"A\", \"B\", \"C\"));"
                          "INSERT INTO \"" + three->name + "\" SELECT 'a' || lpad((g / 10000)::text, 3, '0'), "
                          "(g / 100) % 100, 'c' || lpad((g % 100)::text, 2, '0'), g FROM generate_series(0, " + n + ") g;"
                          "ANALYZE \"" + three->name + "\";"))
        return false;
    data::DictReset();
    auto desc = [](const std::string& s) { return core::StrMake(s.data(), static_cast<std::uint16_t>(s.size())); };
    if (data::DictDefineFile(0, desc(one->name), core::Lit("")) || data::DictAddField(core::Lit("CODE"), 8, 'A') ||
        data::DictAddField(core::Lit("NAME"), 20, 'A') || data::DictAddField(core::Lit("QTY"), 8, 'N'))
        return false;
    const data::KeyPart code[] = {{0, 8}};
    if (data::DictAddKey(1, 1, code)) return false;
    if (data::DictDefineFile(0, desc(three->name), core::Lit("")) || data::DictAddField(core::Lit("A"), 4, 'A') ||
        data::DictAddField(core::Lit("B"), 6, 'N') || data::DictAddField(core::Lit("C"), 6, 'A') ||
        data::DictAddField(core::Lit("QTY"), 8, 'N'))
        return false;
    const data::KeyPart abc[] = {{0, 4}, {4, 6}, {10, 6}};
    return data::DictAddKey(2, 3, abc) == 0 && db::OpenFile(1, 1) == 0 && db::OpenFile(2, 1) == 0;
}

// Every statement the runtime sent, with what it cost the plan: false, and
// the plan printed, for one that scans or sorts instead of reading an index range.
inline bool plans_use_index_ranges(PGconn* conn, const std::vector<std::string>& sent, std::size_t* checked) {
    bool ok = true;
    std::vector<std::string> seen;
    for (const std::string& sql : sent) {
        // The reads of records (not the catalog queries learning the tables),
        // one statement of each shape: the text up to its first literal.
        if (sql.rfind("SELECT * FROM \"BENCH_", 0) != 0 && sql.rfind("SELECT COUNT", 0) != 0) continue;
        const std::string shape = sql.substr(0, sql.find('\''));
        if (std::find(seen.begin(), seen.end(), shape) != seen.end()) continue;
        seen.push_back(shape);
        PGresult* r = PQexec(conn, ("EXPLAIN " + sql).c_str());
        std::string plan;
        for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
            plan += std::string(PQgetvalue(r, i, 0)) + "\n";
        PQclear(r);
        ++*checked;
        if (plan.find("Index") == std::string::npos || plan.find("Sort") != std::string::npos ||
            plan.find("Seq Scan") != std::string::npos) {
            std::printf("bench_nav: not an index range without a sort:\n  %s\n%s", sql.c_str(), plan.c_str());
            ok = false;
        }
    }
    return ok;
}

// Runs the comparison at every size; false when a walk went wrong or a plan
// was not an index range. `record` collects the statements the runtime sends.
inline bool RunScaleComparison(PGconn* bare, int rounds, std::vector<std::string>*& record) {
    std::vector<int> sizes;
    const char* env = std::getenv("MQ_NAV_SIZES");
    for (std::string list = env ? env : "25000,1000000"; !list.empty();) {
        const std::size_t comma = list.find(',');
        sizes.push_back(std::max(1000, std::atoi(list.substr(0, comma).c_str())));
        list = comma == std::string::npos ? "" : list.substr(comma + 1);
    }
    constexpr int kSteps = 5000, kPiece = 100, kBots = 1000;
    bool ok = true;
    std::vector<std::string> sent;
    std::size_t checked = 0;
    std::printf("bench_nav: navigation at scale, runtime / bare keyset walk by primary key, per move "
                "(the target is at most 1.2 at every size)\n");
    for (const int size : sizes) {
        ScaleTable tables[2];
        if (!make_scale_tables(bare, size, &tables[0], &tables[1])) return false;
        std::mt19937 random(777);
        std::vector<int> keys;
        for (int i = 0; i < kSteps; ++i) keys.push_back(static_cast<int>(random() % static_cast<unsigned>(size)));
        for (int file = 1; file <= 2; ++file) {
            const ScaleTable& table = tables[file - 1];
            struct Load {
                const char* label;
                int steps;
                std::function<core::Status(int)> ours;
                std::function<void(BareWalk&, int)> bare;
                Rounds ours_times, bare_times;
                int loaded = 0;
            };
            const auto move = [file](const char* verb) {
                return db::Move(file, db::VerbAction(core::StrFromZ(verb)));
            };
            Load loads[] = {
                {"NXT from TOP", kSteps, [&](int i) { return move(i ? "NXT" : "TOP"); },
                 [](BareWalk& b, int i) { i ? b.step(false) : b.first(false); }, {}, {}, 0},
                {"PRV from BOT", kSteps, [&](int i) { return move(i ? "PRV" : "BOT"); },
                 [](BareWalk& b, int i) { i ? b.step(true) : b.first(true); }, {}, {}, 0},
                {"BOT", kBots, [&](int) { return move("BOT"); }, [](BareWalk& b, int) { b.first(true); }, {}, {}, 0},
                {"FILEFIND", kSteps,
                 [&](int i) {
                     core::AreaGuard guard;
                     const std::string key = table.record_key(keys[static_cast<std::size_t>(i)]);
                     return db::Find(file, 1, core::StrMake(key.data(), static_cast<std::uint16_t>(key.size())), 0);
                 },
                 [&](BareWalk& b, int i) { b.find(keys[static_cast<std::size_t>(i)]); }, {}, {}, 0},
            };
            BareWalk walk{bare, table, "", 0, 0};
            for (Load& load : loads) {
                for (int round = 0; round < rounds; ++round) {
                    if (round == 0) record = &sent;
                    load.loaded = 0;
                    InterleavedRound(
                        (load.steps + kPiece - 1) / kPiece, false, load.ours_times, load.bare_times,
                        [&](int piece) {
                            for (int i = piece * kPiece; i < std::min(load.steps, (piece + 1) * kPiece); ++i)
                                load.loaded += load.ours(i) == 0;
                        },
                        [&](int piece) {
                            for (int i = piece * kPiece; i < std::min(load.steps, (piece + 1) * kPiece); ++i)
                                load.bare(walk, i);
                        });
                    record = nullptr;
                }
                char label[64];
                std::snprintf(label, sizeof label, "%d rows, key of %d: %s", size, table.fields, load.label);
                (void)PrintComparison(label, static_cast<std::size_t>(load.steps), load.ours_times, load.bare_times);
                if (load.loaded != load.steps) {
                    std::printf("bench_nav: %s loaded %d records, expected %d\n", label, load.loaded, load.steps);
                    ok = false;
                }
            }
            if (walk.failures) {
                std::printf("bench_nav: %zu bare statements failed\n", walk.failures);
                ok = false;
            }
        }
        ok = plans_use_index_ranges(bare, sent, &checked) && ok;
        sent.clear();
        for (const ScaleTable& t : tables) (void)scale_exec(bare, "DROP TABLE \"" + t.name + "\";");
    }
    std::printf("  plans: %zu kinds of statement sent, %s\n", checked,
                ok ? "each an index range without a sort" : "see above");
    return ok;
}

}  // namespace mq::bench
