// Fuzzes number text conversion: texts come from definition files, screens
// and operators. At every precision a converted text must convert back to
// the same number, the text must be in its shortest form, neighbouring
// precisions must agree within rounding, and overflow must only grow with
// the precision.
#include <cstring>

#include "core/status.h"
#include "core/strarea.h"
#include "fuzz/fuzz_support.h"
#include "lang/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::lang;
    mq::fuzz::EnsureCore();
    if (size > 1024) return 0;
    mq::core::AreaGuard guard;
    const StrDesc text = mq::core::StrMake(reinterpret_cast<const char*>(data),
                                           static_cast<std::uint16_t>(size));
    Num previous = 0;
    bool previous_ok = false;
    for (int p = 0; p <= kMaxPrecision; ++p) {
        Num v = 0;
        const Status code = NumFromText(text, p, &v);
        if (code != 0 && code != mq::core::st::DATAOUTBOUND) __builtin_trap();
        const bool ok = code == 0;
        if (p > 0 && ok && !previous_ok) __builtin_trap();  // overflow vanished
        if (ok && previous_ok) {
            const __int128 diff = static_cast<__int128>(previous) * 10 - v;
            if (diff > 5 || diff < -5) __builtin_trap();
        }
        if (ok) {
            mq::core::AreaGuard inner;
            const StrDesc back = NumToText(v, p);
            if (!back.ok() || back.length > 22) __builtin_trap();
            const char* point = static_cast<const char*>(std::memchr(back.data, '.', back.length));
            if (point) {
                const auto decimals = back.data + back.length - point - 1;
                if (decimals < 1 || decimals > p || back.data[back.length - 1] == '0') __builtin_trap();
            }
            Num again = 0;
            if (NumFromText(back, p, &again) != 0 || again != v) __builtin_trap();
        }
        previous = v;
        previous_ok = ok;
    }
    return 0;
}
