// Fuzzes the %-pattern formatter: patterns come from catalogs and language
// files that operators may edit. First byte: the maximum length.
#include <string>

#include "core/strarea.h"
#include "core/strops.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    mq::fuzz::EnsureCore();
    if (size == 0 || size > 65535) return 0;
    const std::uint16_t maximum = static_cast<std::uint16_t>(data[0] * 97u);
    AreaGuard guard;
    const StrDesc pattern = StrMake(reinterpret_cast<const char*>(data + 1),
                                    static_cast<std::uint16_t>(size - 1));
    const StrDesc out = StrFormat(maximum, pattern, {Lit("text"), 42, 3.5, Lit("")});
    if (out.ok() && out.length > maximum) __builtin_trap();
    return 0;
}
