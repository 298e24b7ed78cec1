// Fuzzes the expression evaluator: expressions come from definition files,
// scripts and operators. Any text must end with a value or a status, leave
// the string area where it was, and keep the nesting counter balanced.
#include "core/status.h"
#include "core/strarea.h"
#include "fuzz/fuzz_support.h"
#include "lang/evaluator.h"
#include "lang/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    using namespace mq::lang;
    mq::fuzz::EnsureCore();
    mq::fuzz::GateFiles();
    static const bool vars = VarsInit() == 0;
    (void)vars;
    if (size > 65535) return 0;
    const StrDesc text = StrMake(reinterpret_cast<const char*>(data), static_cast<std::uint16_t>(size));
    const std::uint16_t mark = AreaMark();
    {
        AreaGuard guard;
        const Status c = Evaluate(text);
        if (c > 1 && c < 122) __builtin_trap();
        (void)EvaluateCondition(text);
        (void)EvaluateText(text);
    }
    if (AreaMark() != mark) __builtin_trap();
    // Nesting must be back at the top level: a plain expression still works.
    AreaGuard guard;
    if (Evaluate(Lit("1+1")) != 0) __builtin_trap();
    ClearLastError();
    return 0;
}
