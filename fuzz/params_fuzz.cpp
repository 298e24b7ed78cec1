// Fuzzes the NAME:value parameter-string operations: parameter texts come
// from command lines and definition files. First byte: the name's length
// (0-7) and the flags; the name follows, then the text.
#include "core/lists.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    mq::fuzz::EnsureCore();
    if (size == 0 || size > 65535) return 0;
    const std::size_t name_len = data[0] & 7u;
    const bool plain = data[0] & 8u;
    if (size < 1 + name_len) return 0;
    AreaGuard guard;
    const auto* p = reinterpret_cast<const char*>(data + 1);
    const StrDesc name = StrMake(p, static_cast<std::uint16_t>(name_len));
    const StrDesc text = StrMake(p + name_len, static_cast<std::uint16_t>(size - 1 - name_len));

    const Span s = ParamFind(text, name, plain);
    if (s.found) {
        if (s.offset < name.length + 1 || s.offset + s.length > text.length) __builtin_trap();
        const char before = text.data[s.offset - 1];
        if (before != ':' && before != '=') __builtin_trap();
    }
    for (const int mode : {0, 1, 3}) {
        const StrDesc v = ParamValue(text, name, mode, plain);
        if (!v.ok() && name.length) __builtin_trap();
    }
    {
        AreaGuard push;
        (void)ParamPush(text, name);
    }
    (void)Normalise(text);
    (void)Normalise(name);
    (void)ListSetItem(text, name, ':', (data[0] >> 4) - 8);
    (void)ListItemNumber(text, ':', data[0] >> 4);
    return 0;
}
