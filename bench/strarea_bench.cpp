// String-area temporaries against std::string for the everyday path: build a
// text from three pieces and keep the result.
//
// Reported as a ratio: run both and compare the per-iteration times
// (BM_StdString / BM_StringArea > 1 means the area is faster).
#include <benchmark/benchmark.h>

#include <string>

#include "core/runtime.h"
#include "core/strarea.h"
#include "core/strops.h"

namespace {

using namespace mq::core;

// The runtime's form: a function takes a mark, builds with temporaries and
// keeps only its result.
StrDesc BuildPath(StrDesc folder, StrDesc name, StrDesc ext) {
    AreaGuard guard;
    const StrDesc a = StrJoin(folder, Lit("/"), name);
    const StrDesc b = StrConcat(a, Lit("."));
    return guard.Keep(StrConcat(b, ext));
}

void BM_StringArea(benchmark::State& state) {
    (void)CoreInit();
    const StrDesc folder = Lit("/srv/apps/stock/data");
    const StrDesc name = Lit("CUSTOMERS");
    const StrDesc ext = Lit("DAT");
    for (auto _ : state) {
        const std::uint16_t m = AreaMark();
        const StrDesc r = BuildPath(folder, name, ext);
        benchmark::DoNotOptimize(r.data);
        AreaRelease(m);  // the caller's own release
    }
    (void)CoreShutdown();
}
BENCHMARK(BM_StringArea);

std::string BuildPathStd(const std::string& folder, const std::string& name, const std::string& ext) {
    std::string a = folder.empty() || name.empty() ? folder + name : folder + "/" + name;
    std::string b = a + ".";
    return b + ext;
}

void BM_StdString(benchmark::State& state) {
    const std::string folder = "/srv/apps/stock/data";
    const std::string name = "CUSTOMERS";
    const std::string ext = "DAT";
    for (auto _ : state) {
        std::string r = BuildPathStd(folder, name, ext);
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_StdString);

}  // namespace

BENCHMARK_MAIN();
