// Fuzzes the command line: normalisation, option lookup by name and
// position, and action parsing, which read text typed by the user.
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"
#include "shell/actions.h"
#include "shell/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    mq::fuzz::EnsureCore();
    mq::fuzz::GateFiles();  // macros in an action may call file functions
    static const bool vars = mq::lang::VarsInit() == 0;
    if (!vars || size > 4096) return 0;
    AreaGuard guard;
    const StrDesc raw = StrMake(reinterpret_cast<const char*>(data), static_cast<std::uint16_t>(size));
    const StrDesc line = mq::shell::NormaliseCommandLine(raw);
    if (!line.ok()) return 0;
    if (line.length > raw.length) __builtin_trap();   // normalising never lengthens
    // Normalising twice changes nothing more.
    if (!StrEquals(mq::shell::NormaliseCommandLine(line), line)) __builtin_trap();
    if (SetEnvValue(env::CommandLine, line)) return 0;
    for (int n = 0; n <= 20; ++n) (void)mq::shell::OptionByPosition(n);
    (void)mq::shell::OptionIndexIn(3, Lit("A,B,C"));
    (void)mq::shell::OptionValue(StrSub(line, 1, 6));
    (void)mq::shell::ActionParse(line);
    (void)mq::shell::ActionCompose(line, 10);
    return 0;
}
