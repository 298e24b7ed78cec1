// Fuzzes the delimited-list operations over arbitrary list texts: lists come
// from definition files, messages and scripts. First byte: the separator and
// a number; the rest is the list.
#include <cstring>

#include "core/lists.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "fuzz/fuzz_support.h"

// Takes the separator from the first byte's low three bits and n from the rest minus eight: byte
// 0xFF gives '\0' and n = 31 - 8 = 23. Each item up to index count + 1 (at most 64) must point
// inside the list, and the array form must hold count items. For positive n in a list without
// quotes, setting item n to "X" must put it there, with the count becoming the larger of count and
// n. A found innermost bracket pair must end within the list; the other list, range, run and
// bracket calls need only return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    mq::fuzz::EnsureCore();
    if (size == 0 || size > 65535) return 0;
    static constexpr char kSeps[] = {',', ';', ':', '\t', ' ', '-', '\\', '\0'};
    const char sep = kSeps[data[0] % 8];
    const int n = (data[0] >> 3) - 8;  // -8 .. 23
    AreaGuard guard;
    const StrDesc list = StrMake(reinterpret_cast<const char*>(data + 1), static_cast<std::uint16_t>(size - 1));
    const bool has_quotes = std::memchr(list.data, '\'', list.length) || std::memchr(list.data, '"', list.length);

    const int count = ListCount(list, sep);
    for (int k = 0; k <= count + 1 && k < 64; ++k) {
        const StrDesc item = ListItem(list, sep, k);
        if (!item.ok() || item.data < list.data || item.data + item.length > list.data + list.length)
            __builtin_trap();
    }
    const StrDesc array = ListToArray(list, sep);
    if (array.ok() && DescArrayCount(array) != count) __builtin_trap();

    const StrDesc set = ListSetItem(list, Lit("X"), sep, n);
    // Without quotes the new item lands exactly where it was asked for.
    if (set.ok() && !has_quotes && n > 0 && sep != 'X') {
        if (!StrEquals(ListItem(set, sep, n), Lit("X"))) __builtin_trap();
        if (ListCount(set, sep) != (count > n ? count : n)) __builtin_trap();
    }
    (void)ListIndexOf(list, ListItem(list, sep, n), sep);
    (void)ListLongest(list, sep, n & 1);
    const StrDesc half = StrSub(list, 0, static_cast<std::uint16_t>(list.length / 2));
    (void)ListUnion(half, StrSub(list, list.length / 2), sep);
    (void)ListDifference(list, half, sep);
    (void)ListInRanges(list, n);
    (void)CollapseRuns(list, sep);
    const Span pair = InnermostPair(list, '(', ')', static_cast<std::uint16_t>(n < 0 ? 0 : n));
    if (pair.found && pair.offset + pair.length > list.length) __builtin_trap();
    (void)BracketTest(list, list.length ? list.data[0] : '[');
    return 0;
}
