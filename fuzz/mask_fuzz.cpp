// Fuzzes the mask formatter and the field conversions: masks come from
// screen and report definitions, values from records and operators. Input:
// type letter, width byte, then mask and value separated by a NUL. A result
// always has the mask's (or the field's) width; the only failure is 168.
#include <cstring>

#include "core/status.h"
#include "core/strarea.h"
#include "data/formats.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq;
    fuzz::EnsureCore();
    static const bool vars = lang::VarsInit() == 0;
    if (!vars || size < 2 || size > 4096) return 0;
    core::AreaGuard guard;
    const char type = static_cast<char>(data[0]);
    const auto width = static_cast<std::uint16_t>(data[1]);
    const char* text = reinterpret_cast<const char*>(data + 2);
    const std::size_t n = size - 2;
    const char* nul = static_cast<const char*>(std::memchr(text, '\0', n));
    const std::size_t mask_len = nul ? static_cast<std::size_t>(nul - text) : n;
    const core::StrDesc mask = core::StrMake(text, static_cast<std::uint16_t>(mask_len));
    const core::StrDesc value = nul ? core::StrMake(nul + 1, static_cast<std::uint16_t>(n - mask_len - 1))
                                    : core::Lit("");
    auto check = [](core::StrDesc r, std::size_t expected) {
        if (r.ok() ? r.length != expected : r.length != core::st::DATAOUTBOUND) __builtin_trap();
    };
    check(data::MaskApply(mask, value), mask_len);
    const core::StrDesc generated = data::MaskFromDescriptor(mask);
    if (generated.ok()) check(data::MaskApply(generated, value), generated.length);
    check(data::ToInternal(type, value, width), width);
    check(data::InputToInternal(type, value, width), width);
    check(data::InternalToDisplay(type, value, width), width);
    (void)data::DatabaseValue(type, value, width);
    core::ClearLastError();
    return 0;
}
