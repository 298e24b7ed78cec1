// Record navigation against bare libpq, in two parts.
//
// Record access: NXT through 20,000 records, PRV back, and finds of 5,000
// random keys. The runtime's first pass records the statements it sends;
// the bare side sends exactly those statements on a connection of its own
// and reads every value of their rows. Both run in interleaved rounds; the
// medians give the time per statement of each and the ratio, i.e. what
// record access adds per record, by wall and CPU time.
//
// At scale (nav_scale.h): moves on tables of 25,000 and 1,000,000 rows
// against a bare keyset walk by primary key, and the plans of what was sent.
//
// Needs a server in the libpq environment (PGHOST, PGDATABASE, ...).
// MQ_BENCH_ROWS and MQ_BENCH_ROUNDS change the table size and round count.
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/interleave.h"
#include "bench/nav_scale.h"
#include "bench/pin.h"
#include "core/runtime.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "db/services.h"
#include "lang/variables.h"
#include "shell/wiring.h"

namespace {

using namespace mq;
using core::Lit;

int g_rows = 20000;
int g_rounds = 3;
constexpr int kFinds = 5000;

// Where the trace writer puts the statements sent (null: nowhere).
std::vector<std::string>* g_record = nullptr;

void trace(int, core::StrDesc line) {
    if (g_record) g_record->emplace_back(line.data, line.length);
}

std::vector<std::string> g_keys;

// Steps of the workloads: 0 when a record was loaded.
core::Status step_next(int i) {
    if (i == 0) {
        const core::Status c = db::OpenFile(1, 9);
        return c ? c : db::LastStatus(1);
    }
    return db::Move(1, db::VerbAction(Lit("NXT")));
}

core::Status step_previous(int) { return db::Move(1, db::VerbAction(Lit("PRV"))); }

core::Status step_find(int i) {
    core::AreaGuard guard;
    const std::string& key = g_keys[static_cast<std::size_t>(i)];
    return db::Find(1, 1, core::StrMake(key.data(), static_cast<std::uint16_t>(key.size())), 0);
}

// One workload: its steps, the statements its first pass sent (and how many
// had been sent at the end of each step), and the times of both sides.
struct Workload {
    const char* label;
    core::Status (*step)(int);
    int steps;       // steps of a pass
    int expected;    // records a pass loads
    std::vector<std::string> sent;
    std::vector<std::size_t> ends;
    bench::Rounds ours, bare;
};

// Sends the statements on the bare connection and reads every value.
struct Bare {
    PGconn* conn = nullptr;
    std::size_t checksum = 0, failures = 0;

    // Sends statements [from, to) of the list.
    void replay(const std::vector<std::string>& statements, std::size_t from, std::size_t to) {
        for (std::size_t n = from; n < to && n < statements.size(); ++n) {
            const std::string& sql = statements[n];
            PGresult* r = PQexec(conn, sql.c_str());
            const ExecStatusType kind = PQresultStatus(r);
            if (kind == PGRES_TUPLES_OK) {
                const int rows = PQntuples(r), columns = PQnfields(r);
                for (int i = 0; i < rows; ++i)
                    for (int j = 0; j < columns; ++j)
                        checksum += static_cast<std::size_t>(PQgetlength(r, i, j)) + (PQgetvalue(r, i, j)[0] != 0);
            } else if (kind != PGRES_COMMAND_OK) {
                ++failures;
            }
            PQclear(r);
        }
    }
};

constexpr int kPiece = 100;  // steps of a piece of a round

// One round of a workload in interleaved pieces of kPiece steps; the first
// round records the statements. False when a pass did not load what it should.
bool run_round(Workload& w, Bare& bare, bool first) {
    int loaded = 0;
    if (first) g_record = &w.sent;
    const int pieces = (w.steps + kPiece - 1) / kPiece;
    bench::InterleavedRound(
        pieces, first, w.ours, w.bare,
        [&](int piece) {
            const int end = std::min(w.steps, (piece + 1) * kPiece);
            for (int i = piece * kPiece; i < end; ++i) {
                loaded += w.step(i) == 0;
                if (first) w.ends.push_back(w.sent.size());
            }
        },
        [&](int piece) {
            const std::size_t from = piece ? w.ends[static_cast<std::size_t>(piece * kPiece - 1)] : 0;
            const std::size_t to = w.ends[static_cast<std::size_t>(std::min(w.steps, (piece + 1) * kPiece) - 1)];
            bare.replay(w.sent, from, to);
        });
    g_record = nullptr;
    if (loaded == w.expected) return true;
    std::printf("bench_nav: %s loaded %d records, expected %d\n", w.label, loaded, w.expected);
    return false;
}

bool exec(PGconn* conn, const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) std::printf("bench_nav: %s", PQerrorMessage(conn));
    PQclear(r);
    return ok;
}

// The table, with the index whose order ("CODE" NULLS FIRST, read backwards
// for DESC NULLS LAST) the navigation statements can use, and the file.
bool make_table(PGconn* conn, const std::string& table) {
    const std::string q = "\"" + table + "\"";
    if (!exec(conn, "CREATE TABLE " + q +
                        " (\"CODE\" varchar(8) PRIMARY KEY, \"NAME\" varchar(20), \"QTY\" numeric(8));"
                        "INSERT INTO " + q + " SELECT 'C' || lpad(g::text, 7, '0'), 'Name ' || g, g "
                        "FROM generate_series(0, " + std::to_string(g_rows - 1) + ") g;"
                        "CREATE UNIQUE INDEX ON " + q + " (\"CODE\" NULLS FIRST);"
                        "ANALYZE " + q + ";"))
        return false;
    data::DictReset();
    if (data::DictDefineFile(0, core::StrMake(table.data(), static_cast<std::uint16_t>(table.size())), Lit("")))
        return false;
    if (data::DictAddField(Lit("CODE"), 8, 'A') || data::DictAddField(Lit("NAME"), 20, 'A') ||
        data::DictAddField(Lit("QTY"), 8, 'N'))
        return false;
    const data::KeyPart code[] = {{0, 8}};
    return data::DictAddKey(1, 1, code) == 0;
}

}  // namespace

int main() {
    if (!std::getenv("PGHOST") && !std::getenv("PGDATABASE")) {
        std::printf("bench_nav: no database configured (PGHOST, PGDATABASE); nothing measured\n");
        return 0;
    }
    if (const char* rows = std::getenv("MQ_BENCH_ROWS")) g_rows = std::max(10, std::atoi(rows));
    if (const char* rounds = std::getenv("MQ_BENCH_ROUNDS")) g_rounds = std::max(1, std::atoi(rounds));
    if (core::CoreInit() != 0 || lang::VarsInit() != 0) return 1;
    shell::WireRuntime();
    if (db::Connect(Lit(""), Lit(""), Lit(""), Lit(""), 0) != 0) {
        std::printf("bench_nav: cannot connect: %.*s\n", core::ErrorDetail().length, core::ErrorDetail().data);
        return 1;
    }
    Bare bare;
    bare.conn = PQconnectdb("client_encoding=WIN1252");
    if (PQstatus(bare.conn) != CONNECTION_OK) {
        std::printf("bench_nav: bare connection failed: %s", PQerrorMessage(bare.conn));
        return 1;
    }
    const std::string table = "BENCH_NAV_" + std::to_string(::getpid());
    if (!make_table(bare.conn, table)) {
        std::printf("bench_nav: set-up failed\n");
        return 1;
    }
    std::mt19937 random(12345);
    for (int i = 0; i < kFinds; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "C%07d", static_cast<int>(random() % static_cast<unsigned>(g_rows)));
        g_keys.emplace_back(key);
    }

    // NXT: the open's first record, the rest, and the move past the end;
    // PRV: from the end (the last record) back, and the move before the first.
    Workload next{"NXT walk", step_next, g_rows + 1, g_rows, {}, {}, {}, {}};
    Workload previous{"PRV walk", step_previous, g_rows + 1, g_rows, {}, {}, {}, {}};
    Workload finds{"FILEFIND random keys", step_find, kFinds, kFinds, {}, {}, {}, {}};
    const bool pinned = bench::PinToOneProcessor(bare.conn);
    const db::Services wired = db::InstalledServices();
    db::Services counting = wired;
    counting.trace = trace;
    db::InstallServices(counting);
    bool ok = true;
    for (int round = 0; round < g_rounds && ok; ++round)
        for (Workload* w : {&next, &previous, &finds}) ok = ok && run_round(*w, bare, round == 0);
    db::InstallServices(wired);
    if (bare.failures) {
        std::printf("bench_nav: %zu bare statements failed\n", bare.failures);
        ok = false;
    }
    if (ok) {
        std::printf("bench_nav: %d records, %d rounds of interleaved pieces, runtime / bare libpq per "
                    "statement%s (checksum %zu)\n",
                    g_rows, g_rounds, pinned ? ", client and servers on one processor" : "", bare.checksum);
        (void)bench::PrintComparison(next.label, next.sent.size(), next.ours, next.bare);
        (void)bench::PrintComparison(previous.label, previous.sent.size(), previous.ours, previous.bare);
        (void)bench::PrintComparison("NXT + PRV", next.sent.size() + previous.sent.size(),
                                     bench::Join(next.ours, previous.ours), bench::Join(next.bare, previous.bare));
        (void)bench::PrintComparison(finds.label, finds.sent.size(), finds.ours, finds.bare);
        std::printf("  (the target is at most 1.15: record access adds at most 15%% per record)\n");
    }
    (void)exec(bare.conn, "DROP TABLE \"" + table + "\";");
    if (ok) {
        db::InstallServices(counting);
        ok = bench::RunScaleComparison(bare.conn, g_rounds, g_record);
        db::InstallServices(wired);
    }
    PQfinish(bare.conn);
    db::DisconnectAll();
    lang::VarsShutdown();
    std::uint16_t owner = 0;
    (void)core::CoreShutdown(&owner);
    return ok ? 0 : 1;
}
