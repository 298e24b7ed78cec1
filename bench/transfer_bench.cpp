// Transactions against the server's own bulk path: a delimited export and
// a delimited import of 200,000 records (MQ_BENCH_ROWS) through the
// transaction engine, and the same data sent through bare libpq with
// COPY TO STDOUT into a file and COPY FROM STDIN out of one, in the same
// run. The import with per-record triggers (the apply phase one record at a
// time, each under its savepoint) is measured on a tenth of the rows
// against bare INSERTs sent in a libpq pipeline. Each side's import starts
// from an empty table and runs in one transaction. Prints the time per
// record of each and the ratios (wall and CPU). Needs a server (PGHOST,
// PGDATABASE...).
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/interleave.h"
#include "bench/pin.h"
#include "core/environ.h"
#include "core/messages.h"
#include "core/runtime.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "lang/sysflags.h"
#include "lang/variables.h"
#include "platform/msgbox.h"
#include "shell/wiring.h"
#include "transfer/engine.h"
#include "transfer/transparams.h"
#include "transfer/transrun.h"

namespace {

using namespace mq::core;
namespace tr = mq::transfer;

// Rows in the table and in each full export and import. main replaces it with MQ_BENCH_ROWS, but
// never with fewer than 100.
int kRows = 200000;
// Rounds of the whole sequence. MQ_BENCH_ROUNDS replaces it, never with fewer than 1.
int kRounds = 3;

// The length is narrowed to 16 bits, so texts passed here must stay under 65,536 bytes.
StrDesc D(const std::string& s) { return StrMake(s.data(), static_cast<std::uint16_t>(s.size())); }

// One bare statement that must work.
bool bare_exec(PGconn* conn, const std::string& sql) {
    // A command status and a tuples status both count as success, so BEGIN, COMMIT and
    // ANALYZE-like statements all fit. The error text is printed before PQclear because it lives
    // in the result.
    PGresult* r = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) std::printf("bench_transfer: %s: %s", sql.c_str(), PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

// COPY TO STDOUT into a file.
bool bare_export(PGconn* conn, const std::string& table, const std::string& path) {
    PGresult* r = PQexec(conn, ("COPY \"" + table + "\" TO STDOUT (FORMAT csv);").c_str());
    // Only a COPY_OUT status means rows will follow; anything else ends here with nothing written.
    const bool started = PQresultStatus(r) == PGRES_COPY_OUT;
    PQclear(r);
    if (!started) return false;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    char* row = nullptr;
    int n = 0;
    // With async 0 the call blocks. It returns a row length above 0 for each row, -1 when the copy
    // is finished and -2 on an error. Each row buffer belongs to libpq and is released with
    // PQfreemem.
    while ((n = PQgetCopyData(conn, &row, 0)) > 0) {
        std::fwrite(row, 1, static_cast<std::size_t>(n), out);
        PQfreemem(row);
    }
    std::fclose(out);
    // Only -1 marks a complete copy; -2 leaves ok false.
    bool ok = n == -1;
    // The command's final status still has to be read until PQgetResult returns null, or the
    // connection is not ready for the next statement.
    while (PGresult* end = PQgetResult(conn)) {
        ok = ok && PQresultStatus(end) == PGRES_COMMAND_OK;
        PQclear(end);
    }
    return ok;
}

// COPY FROM STDIN out of a file, in one transaction.
bool bare_import(PGconn* conn, const std::string& table, const std::string& path) {
    // The COPY runs inside an explicit transaction, so the whole import is committed once, as the
    // engine's import is.
    if (!bare_exec(conn, "BEGIN;")) return false;
    PGresult* r = PQexec(conn, ("COPY \"" + table + "\" FROM STDIN (FORMAT csv);").c_str());
    const bool started = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!started) return false;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    // The file is sent in 64 KiB pieces. PQputCopyData accepts any split, so a piece may end in
    // the middle of a row.
    std::vector<char> buffer(1 << 16);
    std::size_t n = 0;
    bool ok = in != nullptr;
    while (ok && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        ok = PQputCopyData(conn, buffer.data(), static_cast<int>(n)) == 1;
    if (in) std::fclose(in);
    // A non-null message makes the server abort the COPY. PQputCopyEnd is called first, so the
    // copy is closed even when ok is already false.
    ok = PQputCopyEnd(conn, ok ? nullptr : "failed") == 1 && ok;
    while (PGresult* end = PQgetResult(conn)) {
        ok = ok && PQresultStatus(end) == PGRES_COMMAND_OK;
        PQclear(end);
    }
    // The COMMIT or ROLLBACK must succeed too for the import to count.
    return bare_exec(conn, ok ? "COMMIT;" : "ROLLBACK;") && ok;
}

// The rows of a CSV file of plain values (no quotes, commas or line ends
// inside a value), each cut into its values.
std::vector<std::vector<std::string>> plain_rows(const std::string& path, int limit) {
    // Reading stops after limit rows. An empty line gives a row with a single empty value.
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (static_cast<int>(rows.size()) < limit && std::getline(in, line)) {
        // Dropping a carriage return makes CRLF lines cut the same way as LF lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> values;
        std::size_t at = 0;
        for (;;) {
            const std::size_t comma = line.find(',', at);
            // Example: "C0000001,Customer 1,City 1" gives three values. A trailing comma gives an
            // empty last value.
            values.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

// One INSERT per row sent in a pipeline, in one transaction.
bool bare_pipelined(PGconn* conn, const std::string& table, const std::vector<std::vector<std::string>>& rows) {
    // BEGIN goes through bare_exec before pipeline mode starts, because bare_exec waits for its
    // result.
    if (!bare_exec(conn, "BEGIN;") || PQenterPipelineMode(conn) != 1) return false;
    // There is one parameter per table column, in the order CODE, NAME, CITY, BALANCE, QTY.
    const std::string sql = "INSERT INTO \"" + table + "\" VALUES ($1, $2, $3, $4, $5);";
    bool ok = true;
    std::size_t pending = 0;
    const auto drain = [&] {
        // The results of the statements sent, then that of the sync.
        for (; pending > 0; --pending) {
            // Each statement's results end with a null from PQgetResult, so the inner loop runs
            // once per pending statement. One PIPELINE_SYNC result follows them all.
            while (PGresult* r = PQgetResult(conn)) {
                ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
                PQclear(r);
            }
        }
        PGresult* sync = PQgetResult(conn);
        ok = ok && sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
    };
    for (const std::vector<std::string>& row : rows) {
        const char* values[5];
        // A missing or empty value is sent as a null pointer, which makes it SQL NULL rather than
        // an empty text. All values go in text format.
        for (std::size_t i = 0; i < 5; ++i) values[i] = i < row.size() && !row[i].empty() ? row[i].c_str() : nullptr;
        ok = ok && PQsendQueryParams(conn, sql.c_str(), 5, nullptr, values, nullptr, nullptr, 0) == 1;
        // Every 1,000 statements a sync is sent and all replies are drained, which bounds the
        // unread results. Example: 2,000 rows give two syncs here and none after the loop.
        if (++pending == 1000) {
            ok = ok && PQpipelineSync(conn) == 1;
            drain();
        }
    }
    // The remainder gets a final sync; for example, 2,500 rows leave 500 for this one.
    if (pending > 0) {
        ok = ok && PQpipelineSync(conn) == 1;
        drain();
    }
    // The exit is tried even after a failure. It needs every result read, which drain has done.
    ok = PQexitPipelineMode(conn) == 1 && ok;
    return bare_exec(conn, ok ? "COMMIT;" : "ROLLBACK;") && ok;
}

}  // namespace

int main() {
    // Without either variable no server is assumed, and the run ends successfully with nothing
    // measured.
    if (!std::getenv("PGHOST") && !std::getenv("PGDATABASE")) {
        std::printf("bench_transfer: no database configured (PGHOST, PGDATABASE); nothing measured\n");
        return 0;
    }
    if (const char* rows = std::getenv("MQ_BENCH_ROWS")) kRows = std::max(100, std::atoi(rows));
    if (const char* rounds = std::getenv("MQ_BENCH_ROUNDS")) kRounds = std::max(1, std::atoi(rounds));
    // Example: 200,000 rows give 20,000 trigger rows; 100 rows give the minimum of 10.
    const int trigger_rows = std::max(10, kRows / 10);
    mq::platform::SetMessageBoxEcho(false);
    mq::shell::WireRuntime();
    if (CoreInit() != 0 || mq::lang::VarsInit() != 0) return 1;
    // The folder is named by process id, so runs at the same time keep their files apart. It
    // becomes the working directory, so the relative names ours.csv and bare.csv land there.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench_transfer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    (void)SetEnvValue(env::DefaultFolder, D(dir.string()));
    {
        // The number and date locale texts, as start-up writes them for the
        // field formats (without them every conversion asks the catalog).
        AreaGuard guard;
        const char separator = env::kLocaleSeparator;
        const StrDesc sep = StrMake(&separator, 1);
        (void)SetEnvValue(env::Locale, StrConcat(StrConcat(StrConcat(Msg(19), sep), StrConcat(Msg(117), sep)), Lit(" ")));
    }
    // libpq takes the server settings from the PG environment variables, which were checked above.
    if (mq::db::Connect(Lit(""), Lit(""), Lit(""), Lit(""), 0) != 0) {
        std::printf("bench_transfer: cannot connect: %.*s\n", ErrorDetail().length, ErrorDetail().data);
        return 1;
    }
    // The process id keeps concurrent runs on one server apart. Every statement quotes the name,
    // which keeps its upper case.
    const std::string table = "BENCH_TRANSFER_" + std::to_string(::getpid());
    const auto exec = [](const std::string& sql) { return mq::db::Execute(D(sql)); };
    // CODE is 'C' plus seven digits, exactly the eight characters the key allows; QTY cycles
    // through 1 to 999.
    if (exec("CREATE TABLE \"" + table + "\" (\"CODE\" varchar(8) COLLATE \"C\" PRIMARY KEY, \"NAME\" varchar(30), "
             "\"CITY\" varchar(20), \"BALANCE\" numeric(12,2), \"QTY\" numeric(6));") ||
        exec("INSERT INTO \"" + table + "\" SELECT 'C' || lpad(g::text, 7, '0'), 'Customer ' || g, 'City ' || (g % 7), "
             "g * 1.25, 1 + g % 999 FROM generate_series(1, " + std::to_string(kRows) + ") g;") ||
        exec("ANALYZE \"" + table + "\";")) {
        std::printf("bench_transfer: set-up failed: %.*s\n", ErrorDetail().length, ErrorDetail().data);
        return 1;
    }
    // The dictionary is rebuilt from empty with the five columns in table order, widths matching
    // the column sizes, and one key. The table is opened only after every step returns 0.
    mq::data::DictReset();
    const mq::data::KeyPart code[] = {{0, 8}};
    if (mq::data::DictDefineFile(0, D(table), D(dir.string())) || mq::data::DictAddField(Lit("CODE"), 8, 'A') ||
        mq::data::DictAddField(Lit("NAME"), 30, 'A') || mq::data::DictAddField(Lit("CITY"), 20, 'A') ||
        mq::data::DictAddField(Lit("BALANCE"), 12, '2') || mq::data::DictAddField(Lit("QTY"), 6, 'N') ||
        mq::data::DictAddKey(1, 1, code) || mq::data::DictCompleteKeys(1) || mq::db::OpenFiles(D(table + ";8"))) {
        std::printf("bench_transfer: dictionary set-up failed\n");
        return 1;
    }
    // The bare side's connection has its own session, so its transactions never mix with the
    // engine's.
    PGconn* raw = PQconnectdb("client_encoding=WIN1252");
    if (PQstatus(raw) != CONNECTION_OK) {
        std::printf("bench_transfer: bare connection failed: %s", PQerrorMessage(raw));
        return 1;
    }
    // The result only changes the heading printed at the end.
    const bool pinned = mq::bench::PinToOneProcessor(raw);

    // The engine's runs, in batch mode (no dialogs, no report).
    bool failed = false;
    // Parameters are cleared on every call. The UPSTAT trigger bit follows whether a trigger is
    // given, so a trigger run does not leave it set for the next plain run. The call returns
    // applied plus processed.
    const auto run = [&](std::uint16_t mode, const std::string& target, const std::string& trigger) {
        AreaGuard guard;
        tr::TransParamsClear();
        (void)tr::TransParamSet(tr::tkey::File, D(table));
        if (!trigger.empty()) (void)tr::TransParamSet(tr::tkey::Trigger, D(trigger));
        mq::lang::SysSetBits(mq::lang::sys::UPSTAT, mq::lang::upstat::Triggers, !trigger.empty());
        tr::TransOutcome out;
        const Status s = tr::TransRun(D(target), mode | tr::tmode::BatchMode, &out);
        // Even one rejected record marks the whole benchmark as failed, whatever the status.
        if (s != 0 || out.rejected != 0) {
            std::printf("bench_transfer: mode %u on %s gave %u, %llu refused: %.*s\n", mode, target.c_str(), s,
                        static_cast<unsigned long long>(out.rejected), ErrorDetail().length, ErrorDetail().data);
            failed = true;
        }
        return out.applied + out.processed;
    };
    // Each import starts from an empty table; otherwise the primary key would refuse the second
    // copy of every row.
    const auto empty_table = [&] { (void)exec("TRUNCATE \"" + table + "\";"); };
    // The trigger run leaves only a tenth of the rows, so the table is refilled and the next
    // round's exports see all kRows.
    const auto reload = [&] {
        empty_table();
        (void)exec("INSERT INTO \"" + table + "\" SELECT 'C' || lpad(g::text, 7, '0'), 'Customer ' || g, 'City ' || "
                   "(g % 7), g * 1.25, 1 + g % 999 FROM generate_series(1, " + std::to_string(kRows) + ") g;");
    };

    // The trigger run reads a file of its own: the first tenth of the rows.
    mq::bench::Rounds export_ours, export_bare, import_ours, import_bare, trigger_ours, trigger_bare;
    std::vector<std::vector<std::string>> trigger_input;
    // Rounds stop at the first failure.
    for (int round = 0; round < kRounds && !failed; ++round) {
        // Each Rounds gets one new wall entry and one new CPU entry before any piece of this round
        // is timed.
        for (mq::bench::Rounds* r : {&export_ours, &export_bare, &import_ours, &import_bare, &trigger_ours, &trigger_bare}) {
            r->wall.emplace_back();
            r->cpu.emplace_back();
        }
        // Even rounds run the engine first and odd rounds run bare libpq first, so neither side
        // always runs second.
        const bool ours_first = round % 2 == 0;
        // Exports of the full table.
        const auto ours_export = [&] {
            mq::bench::TimePiece(export_ours, [&] { (void)run(tr::tkind::ExportDelimited, "ours.csv", ""); });
        };
        const auto bare_export_piece = [&] {
            mq::bench::TimePiece(export_bare, [&] { failed |= !bare_export(raw, table, "bare.csv"); });
        };
        if (ours_first) { ours_export(); bare_export_piece(); } else { bare_export_piece(); ours_export(); }
        // Only round 0 writes the trigger inputs. Later rounds reuse them, since reload restores
        // the same rows.
        if (round == 0) {
            // The trigger run's input: the first tenth of the exported rows.
            std::ifstream in("ours.csv", std::ios::binary);
            std::ofstream out("ours-part.csv", std::ios::binary);
            std::string line;
            // Example: with 200,000 rows, the first 20,000 lines of ours.csv are copied, each
            // ended by LF.
            for (int i = 0; i < trigger_rows && std::getline(in, line); ++i) out << line << '\n';
            // The bare side's trigger rows come from COPY's own file, cut into values for the
            // pipelined INSERTs.
            trigger_input = plain_rows("bare.csv", trigger_rows);
        }
        // Imports into the emptied table.
        const auto ours_import = [&] {
            empty_table();
            mq::bench::TimePiece(import_ours, [&] {
                // The count must equal kRows exactly; for example, 200,000 rows need 200,000
                // applied or processed.
                if (run(tr::tkind::ImportDelimited, "ours.csv", "") != static_cast<std::uint32_t>(kRows)) failed = true;
            });
        };
        const auto bare_import_piece = [&] {
            empty_table();
            mq::bench::TimePiece(import_bare, [&] { failed |= !bare_import(raw, table, "bare.csv"); });
        };
        if (ours_first) { ours_import(); bare_import_piece(); } else { bare_import_piece(); ours_import(); }
        const auto ours_trigger = [&] {
            empty_table();
            mq::bench::TimePiece(trigger_ours, [&] {
                // Passing "1" sets the trigger parameter and turns the UPSTAT bit on, so each
                // record is applied under its own savepoint.
                if (run(tr::tkind::ImportDelimited, "ours-part.csv", "1") != static_cast<std::uint32_t>(trigger_rows))
                    failed = true;
            });
        };
        const auto bare_trigger = [&] {
            empty_table();
            mq::bench::TimePiece(trigger_bare, [&] { failed |= !bare_pipelined(raw, table, trigger_input); });
        };
        if (ours_first) { ours_trigger(); bare_trigger(); } else { bare_trigger(); ours_trigger(); }
        reload();
    }
    PQfinish(raw);
    // Ratios are printed only if every run succeeded. The table and folder are removed either way.
    if (!failed) {
        std::printf("bench_transfer: %d records (%d with triggers), %d rounds%s\n", kRows, trigger_rows, kRounds,
                    pinned ? ", client and servers on one processor" : "");
        std::printf("  engine / bare libpq, per record (targets: export and import at most 2.0, with triggers at most 1.0):\n");
        (void)mq::bench::PrintComparison("export / COPY TO", static_cast<std::size_t>(kRows), export_ours, export_bare);
        (void)mq::bench::PrintComparison("import / COPY FROM", static_cast<std::size_t>(kRows), import_ours, import_bare);
        (void)mq::bench::PrintComparison("triggers / pipeline", static_cast<std::size_t>(trigger_rows), trigger_ours,
                                         trigger_bare);
    }
    (void)exec("DROP TABLE \"" + table + "\";");
    // The process leaves the folder first because it is still the working directory.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    mq::db::DisconnectAll();
    // Any failed run gives exit status 1.
    return failed ? 1 : 0;
}
