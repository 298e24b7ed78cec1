// Fuzzes the script compiler: any file text must compile or end with a
// status, never touch memory outside the record, and leave the area and the
// block table as they were once the compiled script is freed.
#include "core/blocks.h"
#include "core/status.h"
#include "core/strarea.h"
#include "fuzz/fuzz_support.h"
#include "lang/scripts.h"
#include "lang/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    using namespace mq::lang;
    mq::fuzz::EnsureCore();
    static const bool vars = VarsInit() == 0;
    (void)vars;
    if (size > 65535) return 0;
    const std::uint16_t mark = AreaMark();
    const std::uint16_t blocks = BlocksInUse();
    const StrDesc text = StrMake(reinterpret_cast<const char*>(data), static_cast<std::uint16_t>(size));
    const Status s = ScriptCompileText(text, Lit("FUZZ.PRX"));
    if (s == 0 && ScriptCount() != 1) __builtin_trap();
    if (s != 0 && ScriptCount() != 0) __builtin_trap();
    ScriptsFreeAll();
    if (AreaMark() != mark || BlocksInUse() != blocks) __builtin_trap();
    ClearLastError();
    return 0;
}
