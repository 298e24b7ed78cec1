// Fuzzes the script interpreter: a script that compiles runs (for at most
// 2,000 statements) with the same outcome, variables and error whether its
// statements run in chains or each on its own (tracing on keeps every
// statement out of the chains), and leaves the area as it was.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "fuzz/fuzz_support.h"
#include "lang/evaluator.h"
#include "lang/scripts.h"
#include "lang/services.h"
#include "lang/variables.h"

namespace {

using namespace mq::core;
using namespace mq::lang;

int g_pumps = 0;
bool Limit() { return ++g_pumps > 2000; }

std::string Outcome(StrDesc text, int trace, const VarMark& mark) {
    VarRestore(mark);
    {
        AreaGuard guard;
        (void)Execute(Lit("_PRECIS=2;A=9;B=4;N#=2.5;S$='abc';I=0"));
    }
    (void)SysSet(sys::TRACE, trace);
    ClearLastError();
    g_pumps = 0;
    std::string out;
    if (ScriptCompileText(text, Lit("FUZZ.PRX")) == 0) {
        out = std::to_string(ScriptRun(Lit(""), Lit(""), 0));
        ScriptsFreeAll();
    }
    (void)SysSet(sys::TRACE, 1);
    return out + ":" + std::to_string(g_pumps) + ":" +
           mq::fuzz::StateText({"A", "B", "I", "N#", "S$", "X", "X#", "_PRECIS"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mq::fuzz::EnsureCore();
    mq::fuzz::GateFiles();
    static const VarMark mark = [] {
        (void)VarsInit();
        // Traces go to a folder of the run's own.
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("mq_scriptrun_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        Services services = InstalledServices();
        services.script_pump = &Limit;
        InstallServices(services);
        AreaGuard guard;
        (void)Execute(Lit("A=0;B=0;I=0;N#=0;S$=''"));
        return VarSnapshot();
    }();
    if (size > 4000) return 0;
    const StrDesc text = StrMake(reinterpret_cast<const char*>(data), static_cast<std::uint16_t>(size));
    // Macros, EXEC$ and _TRACE are left out with the calls that depend on
    // more than the script.
    if (mq::fuzz::Mentions(text, {"SORT", "TIME", "DATE", "ACUM", "CHK", "EXP$", "_#", "_$", "_TRACE", "[", "EXEC"}))
        return 0;
    const std::uint16_t area = AreaMark();
    const std::string chained = Outcome(text, 1, mark);
    const std::string single = Outcome(text, 9, mark);
    std::error_code ec;
    std::filesystem::remove("PrcLog.txt", ec);
    if (chained != single) {
        std::fprintf(stderr, "script:\n%s\nchained: %s\nsingle:  %s\n", std::string(text.view()).c_str(),
                     chained.c_str(), single.c_str());
        __builtin_trap();
    }
    if (AreaMark() != area) __builtin_trap();
    ClearLastError();
    return 0;
}
