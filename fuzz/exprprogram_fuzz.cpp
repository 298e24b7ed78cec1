// Fuzzes compiled expressions against the text evaluation: for any text, the
// program of the text must give the same status, value, recorded error and
// variable changes as evaluating the text, executing it or testing it as a
// condition, first run and reruns alike.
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

// How the text is run: for its value, for its side effects, as a condition.
enum class Way { Evaluate, Execute, Condition };

std::string Outcome(StrDesc text, const ExprProgram* program, Way way) {
    ClearLastError();
    std::string out;
    {
        AreaGuard guard;
        Status c = 0;
        switch (way) {
            case Way::Evaluate: c = program ? EvaluateCompiled(*program) : Evaluate(text); break;
            case Way::Execute: c = program ? ExecuteCompiled(*program) : Execute(text); break;
            case Way::Condition: c = program ? EvaluateConditionCompiled(*program) : EvaluateCondition(text); break;
        }
        out = std::to_string(c) + ":";
        if (way == Way::Evaluate && c == 0) {
            Num n = 0;
            (void)NumFromDesc(AreaTop(), &n);
            out += std::to_string(n);
        } else if (way == Way::Evaluate && c == 1) {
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
    const ExprProgramPtr program = CompileExpression(text);
    // The first run reads the literals; the later ones run as far as they
    // can on the places of the variables.
    for (const Way way : {Way::Evaluate, Way::Execute, Way::Condition}) {
        Reset(mark);
        const std::string expected = Outcome(text, nullptr, way);
        for (int run = 0; program && run < 3; ++run) {
            Reset(mark);
            const std::string got = Outcome(text, program.get(), way);
            if (got != expected) {
                std::fprintf(stderr, "text:     %s\nway:      %d\nprogram:  %s\nexpected: %s\n",
                             std::string(text.view()).c_str(), static_cast<int>(way), got.c_str(), expected.c_str());
                __builtin_trap();
            }
        }
    }
    Reset(mark);
    ClearLastError();
    return 0;
}
