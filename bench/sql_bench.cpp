// The connection's slot layer against bare libpq: the statements the SQL
// builder sends for a walk of 20,000 records with "next" (one row each)
// are sent once through Execute/Value and once with PQexec/PQgetvalue on a
// second connection, interleaved, in the same run. Prints the time per
// statement of each and the ratios (wall and CPU). Needs a server (PGHOST,
// PGDATABASE...).
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/interleave.h"
#include "bench/pin.h"
#include "core/runtime.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "db/connection.h"
#include "db/sqlbuild.h"
#include "lang/variables.h"

namespace {

using namespace mq::core;

int kRows = 20000;
constexpr int kRounds = 3;

}  // namespace

int main() {
    if (!std::getenv("PGHOST") && !std::getenv("PGDATABASE")) {
        std::printf("bench_sql: no database configured (PGHOST, PGDATABASE); nothing measured\n");
        return 0;
    }
    if (const char* rows = std::getenv("MQ_BENCH_ROWS")) kRows = std::max(10, std::atoi(rows));
    if (CoreInit() != 0 || mq::lang::VarsInit() != 0) return 1;
    if (mq::db::Connect(Lit(""), Lit(""), Lit(""), Lit(""), 0) != 0) {
        std::printf("bench_sql: cannot connect: %.*s\n", ErrorDetail().length, ErrorDetail().data);
        return 1;
    }
    const std::string table = "bench_sql_" + std::to_string(::getpid());
    const auto exec = [](const std::string& sql) {
        return mq::db::Execute(StrMake(sql.data(), static_cast<std::uint16_t>(sql.size())));
    };
    if (exec("CREATE TABLE " + table + " (\"K\" char(6) PRIMARY KEY, \"V\" varchar(20));") ||
        exec("INSERT INTO " + table + " SELECT lpad(g::text, 6, '0'), 'value ' || g FROM generate_series(1, " +
             std::to_string(kRows) + ") g;") ||
        exec("ANALYZE " + table + ";")) {
        std::printf("bench_sql: set-up failed: %.*s\n", ErrorDetail().length, ErrorDetail().data);
        return 1;
    }

    // The walk: each statement reads the record after the previous one, as
    // record access sends it for a primary key (its column holds no NULL,
    // so the key's own index serves the order).
    const mq::db::KeyField key[] = {{Lit("K"), 6, 'A', false, true}};
    const mq::db::OrderColumn order[] = {{Lit("K"), true}};
    std::vector<std::string> statements;
    std::string current = "      ";
    for (int i = 0; i < kRows; ++i) {
        AreaGuard guard;
        mq::db::NavigationQuery query;
        query.table = StrMake(table.data(), static_cast<std::uint16_t>(table.size()));
        query.fields = key;
        query.order = order;
        query.key = StrMake(current.data(), 6);
        query.action = 16;
        mq::db::NavigationStatements built;
        if (mq::db::BuildNavigation(query, &built) != 0) break;
        const StrDesc sql = built.first;
        statements.emplace_back(sql.data, sql.length);
        if (mq::db::Execute(sql) != 0) break;
        const StrDesc v = mq::db::Value(0, 0);
        current.assign(v.data, v.length);
    }
    if (static_cast<int>(statements.size()) != kRows) {
        std::printf("bench_sql: the walk stopped after %zu rows\n", statements.size());
        return 1;
    }

    // The reference: a bare connection of its own to the same server.
    PGconn* raw = PQconnectdb("client_encoding=WIN1252");
    if (PQstatus(raw) != CONNECTION_OK) {
        std::printf("bench_sql: bare connection failed: %s", PQerrorMessage(raw));
        return 1;
    }
    const bool pinned = mq::bench::PinToOneProcessor(raw);
    mq::bench::Rounds ours, bare;
    std::size_t checksum = 0, bare_failures = 0;
    // Pieces of 200 statements, each sent by both sides back to back.
    constexpr int kPiece = 200;
    const auto piece_range = [&](int piece) {
        const std::size_t from = static_cast<std::size_t>(piece) * kPiece;
        return std::pair{from, std::min(statements.size(), from + kPiece)};
    };
    const auto run_ours = [&](int piece) {
        const auto [from, to] = piece_range(piece);
        for (std::size_t i = from; i < to; ++i) {
            AreaGuard guard;
            const std::string& sql = statements[i];
            (void)mq::db::Execute(StrMake(sql.data(), static_cast<std::uint16_t>(sql.size())));
            checksum += mq::db::Value(0, 0).length;
        }
    };
    const auto run_bare = [&](int piece) {
        const auto [from, to] = piece_range(piece);
        for (std::size_t i = from; i < to; ++i) {
            PGresult* r = PQexec(raw, statements[i].c_str());
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
                checksum += std::string(PQgetvalue(r, 0, 0)).size();
            else
                ++bare_failures;
            PQclear(r);
        }
    };
    const int pieces = static_cast<int>((statements.size() + kPiece - 1) / kPiece);
    for (int round = 0; round < kRounds; ++round)
        mq::bench::InterleavedRound(pieces, false, ours, bare, run_ours, run_bare);
    PQfinish(raw);
    if (bare_failures) {
        std::printf("bench_sql: %zu bare statements failed\n", bare_failures);
        return 1;
    }
    (void)exec("DROP TABLE " + table + ";");
    std::printf("bench_sql: walk of %d records with next, %d rounds of interleaved pieces%s (checksum %zu)\n", kRows,
                kRounds, pinned ? ", client and servers on one processor" : "", checksum);
    std::printf("  slot layer / bare libpq, per statement (the target is at most 1.10):\n");
    (void)mq::bench::PrintComparison("NXT statements", statements.size(), ours, bare);
    mq::db::DisconnectAll();
    mq::lang::VarsShutdown();
    std::uint16_t owner = 0;
    (void)CoreShutdown(&owner);
    return 0;
}
