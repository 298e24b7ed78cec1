// The procedure script interpreter against Lua 5.4 and Python 3: the same
// loop of 30,000 iterations of integer and number arithmetic with a
// condition, run by our interpreter in process and by the two reference
// interpreters as subprocesses that time the loop themselves (their start-up
// is not counted). Prints the time per loop of each and the ratios.
//
// A second loop mixes the statements business scripts are made of (string
// building, built-in function calls, wildcard comparisons) with the
// arithmetic, against the same loop in Lua: the numeric loop alone would
// favour whatever only pays on numbers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/runtime.h"
#include "core/strarea.h"
#include "lang/evaluator.h"
#include "lang/scripts.h"
#include "lang/variables.h"

namespace {

using namespace mq::core;
using namespace mq::lang;

constexpr const char* kScript =
    "I=0\nC=0\nS#=0\n"
    "DO_WHILE I<30000\n"
    "I=I+1\n"
    "S#=S#+I*0.5\n"
    "IF S#>1000\n"
    "C=C+1\n"
    "ENDIF\n"
    "LOOP\n";

// 3,000 iterations of statements as business scripts write them.
constexpr const char* kMixedScript =
    "I=0\nC=0\nT#=0\nN$='Smith'\nL$=''\n"
    "DO_WHILE I<3000\n"
    "I=I+1\n"
    "P#=I*0.25+1\n"
    "A#=P#*3-P#*3%5\n"
    "T#=T#+A#\n"
    "K$=FN$TRIM('  '+N$+'  ')+' Ltd'\n"
    "IF K$=='smi*'\n"
    "C=C+1\n"
    "ENDIF\n"
    "IF FN#SLEN(K$)>8\n"
    "L$=FN$MIDS(K$;1;5)\n"
    "ENDIF\n"
    "LOOP\n";

// Globals on both sides, as script variables are.
constexpr const char* kLua =
    "I=0 C=0 S=0 local t=os.clock() "
    "while I<30000 do I=I+1 S=S+I*0.5 if S>1000 then C=C+1 end end "
    "io.write(string.format('%.9f %d', os.clock()-t, C))";

constexpr const char* kMixedLua =
    "I=0 C=0 T=0 N='Smith' L='' local t=os.clock() "
    "while I<3000 do I=I+1 P=I*0.25+1 A=P*3-P*3*5/100 T=T+A "
    "K=(('  '..N..'  '):match('^%s*(.-)%s*$'))..' Ltd' "
    "if K:sub(1,3):lower()=='smi' then C=C+1 end "
    "if #K>8 then L=K:sub(1,5) end end "
    "io.write(string.format('%.9f %d', os.clock()-t, C))";

constexpr const char* kPython =
    "import time\n"
    "I=0\nC=0\nS=0.0\nt=time.process_time()\n"
    "while I<30000:\n"
    "    I=I+1\n"
    "    S=S+I*0.5\n"
    "    if S>1000:\n"
    "        C=C+1\n"
    "print('%.9f %d' % (time.process_time()-t, C))\n";

double g_ours = 0, g_lua = 0, g_python = 0, g_ours_mixed = 0, g_lua_mixed = 0;

void RunScript(benchmark::State& state, const char* script) {
    (void)CoreInit();
    (void)VarsInit();
    if (ScriptCompileText(Lit(script), Lit("BENCH.PRX")) != 0) {
        state.SkipWithError("script does not compile");
        return;
    }
    for (auto _ : state) {
        if (ScriptRun(Lit(""), Lit(""), 0) != 0) {
            state.SkipWithError("script failed");
            break;
        }
    }
    {
        AreaGuard guard;
        state.SetLabel("C=" + std::string(EvaluateText(Lit("C")).view()));
    }
    ScriptsFreeAll();
    VarsShutdown();
    (void)CoreShutdown();
}
void BM_Script(benchmark::State& state) { RunScript(state, kScript); }
BENCHMARK(BM_Script)->Unit(benchmark::kMillisecond);

void BM_ScriptMixed(benchmark::State& state) { RunScript(state, kMixedScript); }
BENCHMARK(BM_ScriptMixed)->Unit(benchmark::kMillisecond);

// Runs a command that prints "seconds count"; the loop's own time is the
// iteration time.
void Subprocess(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        FILE* p = ::popen(command.c_str(), "r");
        double seconds = -1;
        long count = 0;
        if (p) {
            if (std::fscanf(p, "%lf %ld", &seconds, &count) != 2) seconds = -1;
            (void)::pclose(p);
        }
        if (seconds < 0) {
            state.SkipWithError(("cannot run: " + command).c_str());
            break;
        }
        state.SetIterationTime(seconds);
        state.SetLabel("C=" + std::to_string(count));
    }
}

std::string Quoted(const char* text) {
    std::string out = "'";
    for (const char* c = text; *c; ++c) out += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
    return out + "'";
}

void BM_Lua(benchmark::State& state) { Subprocess(state, "lua5.4 -e " + Quoted(kLua)); }
BENCHMARK(BM_Lua)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LuaMixed(benchmark::State& state) { Subprocess(state, "lua5.4 -e " + Quoted(kMixedLua)); }
BENCHMARK(BM_LuaMixed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Python(benchmark::State& state) { Subprocess(state, "python3 -c " + Quoted(kPython)); }
BENCHMARK(BM_Python)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Keeps the mean time of each benchmark for the ratios: CPU time on every
// side.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            const double t = r.GetAdjustedRealTime();
            const std::string name = r.benchmark_name();
            // The references time their loop in process CPU time; ours is
            // taken the same way, so that a busy machine does not tilt the ratio.
            if (name.rfind("BM_ScriptMixed", 0) == 0) g_ours_mixed = r.GetAdjustedCPUTime();
            else if (name.rfind("BM_Script", 0) == 0) g_ours = r.GetAdjustedCPUTime();
            if (name.rfind("BM_LuaMixed", 0) == 0) g_lua_mixed = t;
            else if (name.rfind("BM_Lua", 0) == 0) g_lua = t;
            if (name.rfind("BM_Python", 0) == 0) g_python = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_ours > 0 && g_lua > 0)
        std::printf("script interpreter / Lua 5.4:  %.2f (time ratio: below 1 is faster)\n", g_ours / g_lua);
    if (g_ours_mixed > 0 && g_lua_mixed > 0)
        std::printf("mixed statements / Lua 5.4:    %.2f (time ratio: below 1 is faster)\n",
                    g_ours_mixed / g_lua_mixed);
    if (g_ours > 0 && g_python > 0)
        std::printf("script interpreter / Python 3: %.2f (time ratio: below 1 is faster)\n", g_ours / g_python);
    benchmark::Shutdown();
    return 0;
}
