// Fuzzes date input parsing: dates are typed by operators and read from
// transfer files. A parsed date is empty, blank or a valid YYYYMMDD that
// reads back as the same date and shows in every display type; arithmetic
// on it stays within the valid range.
#include "core/strarea.h"
#include "core/strstore.h"
#include "data/dates.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq;
    fuzz::EnsureCore();
    static const bool vars = lang::VarsInit() == 0;
    if (!vars || size < 1 || size > 1024) return 0;
    core::AreaGuard guard;
    const bool day_first = (data[0] & 1) != 0;
    (void)core::SetEnvValue(core::env::Language, core::Lit(day_first ? "ES" : "EN"));
    const core::StrDesc input = core::StrMake(reinterpret_cast<const char*>(data + 1),
                                              static_cast<std::uint16_t>(size - 1));
    const core::StrDesc parsed = data::DateParse(input);
    if (!parsed.ok() || (parsed.length != 0 && parsed.length != 8)) __builtin_trap();
    data::DateParts d;
    if (parsed.length == 8) {
        if (!data::DateRead(parsed, &d)) __builtin_trap();
        const data::DateInt v = data::DateToInt(d);
        for (int type = 0; type <= 4; ++type)
            if (!data::DateDisplay(parsed, type).ok()) __builtin_trap();
        for (const int unit : {data::du::Days, data::du::Months, data::du::Years}) {
            const auto n = static_cast<std::int32_t>(static_cast<std::int8_t>(data[0])) * 78;  // below 10001: an amount
            const data::DateInt r = data::DateAdd(v, n, unit);
            if (!data::DateValid(data::DateFromInt(r))) __builtin_trap();
            (void)data::DateAdd(v, r, unit);
        }
    }
    (void)data::DateRead(input, &d);
    return 0;
}
