// Fuzzes the text-macro expander: texts of menus, screens, reports and
// scripts contain bracketed macros. The first two bytes choose the mode;
// any text must expand or end with a status, leaving the area balanced.
#include "core/status.h"
#include "core/strarea.h"
#include "fuzz/fuzz_support.h"
#include "lang/macros.h"
#include "lang/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    using namespace mq::lang;
    mq::fuzz::EnsureCore();
    mq::fuzz::GateFiles();
    static const bool vars = VarsInit() == 0;
    (void)vars;
    if (size < 2 || size > 65537) return 0;
    const auto mode = static_cast<std::uint16_t>((data[0] | (data[1] << 8)) & 0x1F7);
    const StrDesc text = StrMake(reinterpret_cast<const char*>(data + 2), static_cast<std::uint16_t>(size - 2));
    const std::uint16_t mark = AreaMark();
    {
        AreaGuard guard;
        const StrDesc r = ExpandMacros(text, mode);
        if (r.ok() && mode == 0 && r.length > 65535) __builtin_trap();
        (void)ExpandMacrosWith(text, Lit("A=1:B$='x y'"));
        (void)ReplaceDollarMacro(text, Lit("v"));
    }
    if (AreaMark() != mark) __builtin_trap();
    ClearLastError();
    return 0;
}
