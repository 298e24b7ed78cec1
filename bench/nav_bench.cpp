// Record navigation against bare libpq: NXT through 20,000 records and PRV
// back, and finds of 5,000 random keys. Each runtime pass records the
// statements it sends; the libpq pass sends exactly those statements on a
// connection of its own, so the ratio is what record access adds per record.
//
// Needs a server in the libpq environment (PGHOST, PGDATABASE, ...).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/records.h"
#include "lang/variables.h"

namespace {

using namespace mq;
using core::Lit;

constexpr int kRows = 20000;
constexpr int kFinds = 5000;
const char* kTable = "BENCH_NAV";

std::vector<std::string> g_sent;
bool g_record = false;
PGconn* g_raw = nullptr;
std::vector<std::string> g_keys;

void Trace(int, core::StrDesc line) {
    if (g_record) g_sent.emplace_back(line.data, line.length);
}

bool Setup() {
    static bool ready = false, tried = false;
    if (tried) return ready;
    tried = true;
    if (!std::getenv("PGDATABASE")) return false;
    if (core::CoreInit() || lang::VarsInit()) return false;
    db::RecordsInstall();
    if (db::Connect(Lit(""), core::StrFromZ(std::getenv("PGDATABASE")), Lit(""), Lit(""), 0)) return false;
    g_raw = PQconnectdb("");
    if (PQstatus(g_raw) != CONNECTION_OK) return false;
    (void)PQsetClientEncoding(g_raw, "WIN1252");
    const std::string sql = std::string("DROP TABLE IF EXISTS \"") + kTable + "\"; CREATE TABLE \"" + kTable +
                            "\" (\"CODE\" varchar(8) PRIMARY KEY, \"NAME\" varchar(20), \"QTY\" numeric(8));"
                            "INSERT INTO \"" + kTable + "\" SELECT 'C' || lpad(g::text, 7, '0'), 'Name ' || g, g "
                            "FROM generate_series(0, " + std::to_string(kRows - 1) + ") g;";
    PQclear(PQexec(g_raw, sql.c_str()));
    data::DictReset();
    if (data::DictDefineFile(0, core::StrFromZ(kTable), Lit(""))) return false;
    (void)data::DictAddField(Lit("CODE"), 8, 'A');
    (void)data::DictAddField(Lit("NAME"), 20, 'A');
    (void)data::DictAddField(Lit("QTY"), 8, 'N');
    const data::KeyPart code[] = {{0, 8}};
    if (data::DictAddKey(1, 1, code)) return false;
    std::mt19937 random(12345);
    for (int i = 0; i < kFinds; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "C%07d", static_cast<int>(random() % kRows));
        g_keys.emplace_back(key);
    }
    db::SetTraceWriter(Trace);
    ready = true;
    return true;
}

void Replay(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& sql : g_sent) PQclear(PQexec(g_raw, sql.c_str()));
}

void NavRuntime() {
    (void)db::OpenFile(1, 9);
    while (db::Move(1, db::VerbAction(Lit("NXT"))) == 0) {
    }
    while (db::Move(1, db::VerbAction(Lit("PRV"))) == 0) {
    }
}

void FindRuntime() {
    for (const std::string& key : g_keys) {
        core::AreaGuard guard;
        (void)db::Find(1, 1, core::StrMake(key.data(), static_cast<std::uint16_t>(key.size())), 0);
    }
}

template <void (*Run)()>
void BM_Runtime(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no database server (PGDATABASE)");
        return;
    }
    g_sent.clear();
    g_record = true;
    Run();
    g_record = false;
    for (auto _ : state) Run();
    state.counters["statements"] = static_cast<double>(g_sent.size());
}

template <void (*Run)()>
void BM_Libpq(benchmark::State& state) {
    if (!Setup()) {
        state.SkipWithError("no database server (PGDATABASE)");
        return;
    }
    g_sent.clear();
    g_record = true;
    Run();
    g_record = false;
    Replay(state);
    state.counters["statements"] = static_cast<double>(g_sent.size());
}

BENCHMARK(BM_Runtime<NavRuntime>)->Name("Nav/NxtPrv20000/runtime")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libpq<NavRuntime>)->Name("Nav/NxtPrv20000/libpq")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Runtime<FindRuntime>)->Name("Nav/Find5000/runtime")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libpq<FindRuntime>)->Name("Nav/Find5000/libpq")->Unit(benchmark::kMillisecond);

}  // namespace

// Runs the benchmarks, then prints runtime/libpq ratios of the mean times.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Ratios : benchmark::ConsoleReporter {
        std::vector<std::pair<std::string, double>> times;
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs) times.emplace_back(r.benchmark_name(), r.GetAdjustedRealTime());
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (std::size_t i = 0; i + 1 < reporter.times.size(); i += 2)
        if (reporter.times[i + 1].second > 0)
            std::printf("%s / libpq: %.3f\n", reporter.times[i].first.c_str(),
                        reporter.times[i].second / reporter.times[i + 1].second);
    if (g_raw) {
        PQclear(PQexec(g_raw, (std::string("DROP TABLE IF EXISTS \"") + kTable + "\";").c_str()));
        PQfinish(g_raw);
    }
    db::DisconnectAll();
    return 0;
}
