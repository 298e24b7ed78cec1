// Expression evaluation from text: a mix of arithmetic, string, comparison
// and function expressions, as report lines and script loops evaluate them.
//
// Reported as evaluations per second (items_per_second) for each kind, with
// the token cache and without it (BM_EvaluateLexed), and against native C++
// computing the same values (BM_Native), as a ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "core/strarea.h"
#include "lang/evaluator.h"
#include "lang/token_cache.h"
#include "lang/variables.h"

namespace {

using namespace mq::core;
using namespace mq::lang;

constexpr std::array<std::string_view, 8> kMix = {
    "QTY*PRICE#-QTY*PRICE#%DISC#",
    "(A+B)*(A-B)/7",
    "NAME$+' '+CITY$",
    "NAME$=='sm*'",
    "TOTAL#>=1000&&QTY<50",
    "FN$MIDS(NAME$;2;3)+FN$TRIM('  x  ')",
    "FN#SLEN(CITY$)*2+FN#PARM('a,b,c';'b')",
    "N#=N#+1;N#<100",
};

void Setup() {
    (void)CoreInit();
    (void)VarsInit();
    (void)Execute(Lit("QTY=12;PRICE#=3.75;DISC#=5;A=9;B=4;NAME$='Smith';CITY$='Leeds';TOTAL#=1200"));
}

void Teardown() {
    VarsShutdown();
    (void)CoreShutdown();
}

void BM_Evaluate(benchmark::State& state) {
    Setup();
    const StrDesc text = Lit(kMix[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) {
        const std::uint16_t m = AreaMark();
        benchmark::DoNotOptimize(Evaluate(text));
        AreaRelease(m);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(text.view()));
    Teardown();
}
BENCHMARK(BM_Evaluate)->DenseRange(0, kMix.size() - 1);

// The same texts lexed on every evaluation (the token cache off), for the
// ratio the cache gains.
void BM_EvaluateLexed(benchmark::State& state) {
    TokenCacheEnable(false);
    BM_Evaluate(state);
    TokenCacheEnable(true);
}
BENCHMARK(BM_EvaluateLexed)->DenseRange(0, kMix.size() - 1);

// The same first three values computed natively, for the ratio.
void BM_Native(benchmark::State& state) {
    volatile long qty = 12, price = 375, disc = 500, a = 9, b = 4;
    const std::string name = "Smith", city = "Leeds";
    for (auto _ : state) {
        long v = qty * price - (qty * price * disc / 100) / 100;
        benchmark::DoNotOptimize(v);
        long w = (a + b) * (a - b) * 100 / 7;
        benchmark::DoNotOptimize(w);
        std::string s = name + " " + city;
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_Native);

}  // namespace

BENCHMARK_MAIN();
