// Fuzzes compiled expressions against the text evaluation: for any text, the
// program of the text must give the same status, value, recorded error and
// variable changes as evaluating the text, first run and rerun alike.
#include <cstdio>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "fuzz/fuzz_support.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

using namespace mq::core;
using namespace mq::lang;

// The variables a text may read or write, set to the same values each time
// (variables made by a run are dropped by the restore).
void Reset(const VarMark& mark) {
    VarRestore(mark);
    AreaGuard guard;
    (void)Execute(Lit("_PRECIS=2;A=9;B=4;N#=2.5;S$='abc';T$=''"));
}

std::string Outcome(StrDesc text, const ExprProgram* program) {
    ClearLastError();
    std::string out;
    {
        AreaGuard guard;
        const Status c = program ? EvaluateCompiled(*program) : Evaluate(text);
        out = std::to_string(c) + ":";
        if (c == 0) {
            Num n = 0;
            (void)NumFromDesc(AreaTop(), &n);
            out += std::to_string(n);
        } else if (c == 1) {
            out += std::string(AreaTop().view());
        }
    }
    return out + ":" + mq::fuzz::StateText({"A", "B", "N#", "S$", "T$", "X", "X$", "_PRECIS"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mq::fuzz::EnsureCore();
    mq::fuzz::GateFiles();
    static const VarMark mark = [] {
        (void)VarsInit();
        AreaGuard guard;
        (void)Execute(Lit("A=0;B=0;N#=0;S$='';T$=''"));
        return VarSnapshot();
    }();
    if (size > 2000) return 0;
    const StrDesc text = StrMake(reinterpret_cast<const char*>(data), static_cast<std::uint16_t>(size));
    if (mq::fuzz::Mentions(text, {"SORT", "TIME", "DATE", "ACUM", "CHK", "EXP$", "_#", "_$"})) return 0;
    Reset(mark);
    const std::string expected = Outcome(text, nullptr);
    const ExprProgramPtr program = CompileExpression(text);
    if (program) {
        for (int run = 0; run < 2; ++run) {
            Reset(mark);
            const std::string got = Outcome(text, program.get());
            if (got != expected) {
                std::fprintf(stderr, "text:     %s\nprogram:  %s\nexpected: %s\n", std::string(text.view()).c_str(),
                             got.c_str(), expected.c_str());
                __builtin_trap();
            }
        }
    }
    Reset(mark);
    ClearLastError();
    return 0;
}
