// Delimited lists, parameter strings and small text utilities.
//
// Every item walk goes through first_sep/ListRest, so quotes protect
// separators in exactly one place. Builders measure first and allocate once.
#include "core/lists.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"

namespace mq::core {
namespace {

// Position of the first separator outside quotes (plain for NUL), or kNone.
std::uint16_t first_sep(StrDesc list, char sep) {
    return StrFindChar(list, 0, sep, sep == '\0');
}

// Without a separator the whole remainder is the item, so the last item runs to the list's end.
StrDesc first_item(StrDesc list, char sep) {
    const std::uint16_t at = first_sep(list, sep);
    return at == kNone ? list : StrMake(list.data, at);
}

// Points just past the last byte, so offsets measured from it equal the list length, as
// ListSetItem relies on.
StrDesc empty_at_end(StrDesc d) { return StrMake(d.data + d.length, 0); }

// Calls fn(item) for each of the ListCount items, in order.
template <typename Fn>
void for_each_item(StrDesc list, char sep, Fn fn) {
    if (StrCheck(list) || list.empty()) return;
    for (StrDesc rem = list; !rem.empty(); rem = ListRest(rem, sep)) fn(first_item(rem, sep));
    // The loop stops on an empty remainder, so a trailing separator's empty item is added here:
    // "a,b," walks a, b and an empty item.
    if (list.data[list.length - 1] == sep) fn(empty_at_end(list));
}

// Routes STRCONCATERR through Raise for the STRCONCAT module; every builder over 65,535 bytes ends
// here.
StrDesc too_long() { return StrError(Raise(mod::STRCONCAT, st::STRCONCATERR)); }

// Builds a result in two passes over `walk(emit)`: the first measures, the
// second writes into one allocation.
template <typename Walk>
StrDesc build(Walk walk) {
    // The walk runs twice and must emit the same pieces both times; summing in 32 bits catches an
    // oversize total before the narrowing cast.
    std::uint32_t n = 0;
    walk([&](StrDesc piece) { n += piece.length; });
    if (n > kNone) return too_long();
    StrDesc out;
    char* p = AreaNew(static_cast<std::uint16_t>(n), out);
    if (!p) return out;
    walk([&](StrDesc piece) {
        if (piece.length) std::memmove(p, piece.data, piece.length);
        p += piece.length;
    });
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer: leading blanks, an optional sign, digits; 0 when none.
// Saturates instead of overflowing.
std::int64_t parse_int(StrDesc d) {
    d = StrTrim(d);
    std::uint16_t i = 0;
    bool neg = false;
    if (i < d.length && (d.data[i] == '-' || d.data[i] == '+')) neg = d.data[i++] == '-';
    std::int64_t v = 0;
    constexpr std::int64_t kMax = 999'999'999'999'999'999;
    for (; i < d.length && is_digit(d.data[i]); ++i) {
        const int digit = d.data[i] - '0';
        // If v*10+digit would pass kMax, v sticks at kMax for every later digit; digits end at the
        // first non-digit, so "12ab" gives 12.
        v = v > (kMax - digit) / 10 ? kMax : v * 10 + digit;
    }
    return neg ? -v : v;
}

}  // namespace

StrDesc ListRest(StrDesc list, char sep) {
    if (StrCheck(list)) return list;
    const std::uint16_t at = first_sep(list, sep);
    return at == kNone ? empty_at_end(list) : StrSub(list, at + 1);
}

StrDesc ListItem(StrDesc list, char sep, int n) {
    if (StrCheck(list)) return list;
    if (n <= 0) return StrMake(list.data, 0);
    StrDesc rem = list;
    // Advances n - 1 items or until the list runs out; in "a,b," item 3 is its trailing empty item
    // and item 4 an empty view at the end.
    for (; n > 1 && !rem.empty(); --n) rem = ListRest(rem, sep);
    return n == 1 ? first_item(rem, sep) : StrMake(rem.data, 0);
}

std::uint16_t ListFirstLength(StrDesc list, char sep) {
    return StrCheck(list) ? 0 : first_item(list, sep).length;
}

int ListCount(StrDesc list, char sep) {
    int n = 0;
    for_each_item(list, sep, [&](StrDesc) { ++n; });
    return n;
}

int ListIndexOf(StrDesc list, StrDesc value, char sep) {
    if (StrCheck(list) || StrCheck(value)) return 0;
    int k = 0;
    // Stops when the remainder is shorter than value, as no item in it can match; numbering
    // follows for_each_item, which ListUnion relies on.
    for (StrDesc rem = list; !rem.empty() && rem.length >= value.length; rem = ListRest(rem, sep)) {
        ++k;
        if (StrEquals(first_item(rem, sep), value)) return k;
    }
    return 0;
}

std::int16_t ListItemNumber(StrDesc list, char sep, int n) {
    // The guard scopes the area copy Normalise may make; only the integer leaves.
    AreaGuard guard;
    return StrToInt(Normalise(ListItem(list, sep, n)));
}

StrDesc ListSetItem(StrDesc list, StrDesc text, char sep, int n) {
    if (StrCheck(list)) return list;
    if (StrCheck(text)) return text;
    const int count = ListCount(list, sep);
    if (n < 0) {
        const int k = -n;
        if (k > count) return StrCopy(list);
        const StrDesc item = ListItem(list, sep, k);
        const std::uint32_t off = static_cast<std::uint32_t>(item.data - list.data);
        std::uint32_t end = off + item.length;
        // Item 1 has no separator before it, so the one after it goes: "a,b,c" with n = -1 gives
        // "b,c".
        if (k == 1) {
            if (end < list.length) ++end;  // the separator after item 1
            return StrCopy(StrSub(list, static_cast<int>(end)));
        }
        return build([&](auto emit) {
            // off - 1 drops the separator before item k: for "a,b,c" and n = -2, off 2 and end 3
            // give "a" + ",c".
            emit(StrMake(list.data, static_cast<std::uint16_t>(off - 1)));
            emit(StrSub(list, static_cast<int>(end)));
        });
    }
    if (n == 0) n = count + 1;
    // The empty list counts as one item, so its item 1 is replaced, not padded.
    const int have = std::max(count, 1);
    if (n > have) {
        const std::int64_t pad = std::int64_t{n} - have;
        // Checked up front since the pad loop runs once per separator in both passes: "a,b" with n
        // = 5 pads three, giving "a,b,,,X".
        if (pad + list.length + text.length > kNone) return too_long();
        const char sep_text[1] = {sep};
        return build([&](auto emit) {
            emit(list);
            for (std::int64_t i = 0; i < pad; ++i) emit(StrMake(sep_text, 1));
            emit(text);
        });
    }
    // "a,b,c" with n = 2 and "XY" keeps the bytes around item 2: "a,XY,c".
    const StrDesc item = ListItem(list, sep, n);
    const std::uint16_t off = static_cast<std::uint16_t>(item.data - list.data);
    return build([&](auto emit) {
        emit(StrMake(list.data, off));
        emit(text);
        emit(StrSub(list, off + item.length));
    });
}

std::uint16_t ListLongest(StrDesc list, char sep, bool shortest) {
    bool any = false;
    std::uint16_t best = 0;
    for_each_item(list, sep, [&](StrDesc item) {
        const std::uint16_t len = StrUnquote(item).length;
        // The first item seeds best, since a minimum against the starting 0 would stay 0.
        best = !any ? len : shortest ? std::min(best, len) : std::max(best, len);
        any = true;
    });
    return best;
}

StrDesc ListUnion(StrDesc a, StrDesc b, char sep) {
    if (StrCheck(a)) return a;
    if (StrCheck(b)) return b;
    const char sep_text[1] = {sep};
    return build([&](auto emit) {
        emit(a);
        bool any = !a.empty();
        int k = 0;
        for_each_item(b, sep, [&](StrDesc item) {
            // k numbers B's items as ListIndexOf does, so a different index means an earlier
            // duplicate: A "x,y", B "y,z,z" gives "x,y,z".
            ++k;
            // The first occurrence within B, and not in A.
            if (item.empty() || ListIndexOf(b, item, sep) != k || ListIndexOf(a, item, sep)) return;
            if (any) emit(StrMake(sep_text, 1));
            emit(item);
            any = true;
        });
    });
}

StrDesc ListDifference(StrDesc a, StrDesc b, char sep) {
    if (StrCheck(a)) return a;
    if (StrCheck(b)) return b;
    const char sep_text[1] = {sep};
    return build([&](auto emit) {
        bool any = false;
        for_each_item(a, sep, [&](StrDesc item) {
            // Only membership in B is tested, so duplicates in A stay: "a,b,a" minus "b" gives
            // "a,a".
            if (ListIndexOf(b, item, sep)) return;
            if (any) emit(StrMake(sep_text, 1));
            emit(item);
            any = true;
        });
    });
}

StrDesc ListToArray(StrDesc list, char sep) {
    if (StrCheck(list)) return list;
    const int count = ListCount(list, sep);
    // The descriptors must fit one area string of at most 65,535 bytes.
    if (std::uint32_t(count) * sizeof(StrDesc) > kNone) return too_long();
    const StrDesc array = DescArrayNew(static_cast<std::uint16_t>(count));
    if (StrCheck(array)) return array;
    std::uint16_t i = 0;
    for_each_item(list, sep, [&](StrDesc item) { DescArraySet(array, i++, item); });
    return array;
}

StrDesc ArrayItem(StrDesc array, std::uint16_t count, std::uint16_t i) {
    if (i == 0 || i > count) return Lit("");
    return DescArrayGet(array, i);
}

int ListInRanges(StrDesc ranges, std::int64_t number) {
    int k = 0;
    int hit = 0;
    for_each_item(ranges, ',', [&](StrDesc item) {
        // Empty items still advance k, so the result is the item's position in the list.
        ++k;
        if (hit) return;
        const StrDesc t = StrTrim(item);
        if (t.empty()) return;
        // A hyphen after the first character separates the bounds; one in
        // front is the sign of the lower bound.
        const std::uint16_t dash = StrFindChar(t, 1, '-');
        // "1-3, 7, -5--2" with -3: the third item splits at index 2 into -5 and -2, giving 3; a
        // range written high to low never matches.
        const std::int64_t lo = parse_int(dash == kNone ? t : StrSub(t, 0, dash));
        const std::int64_t hi = dash == kNone ? lo : parse_int(StrSub(t, dash + 1));
        if (lo <= number && number <= hi) hit = k;
    });
    return hit;
}

StrDesc Normalise(StrDesc item) {
    if (StrCheck(item)) return item;
    const StrDesc trimmed = StrTrim(item);
    const StrDesc bare = StrUnquote(trimmed);
    // Compared with the untrimmed item, so trimming alone counts as a change: "abc" gives "ABC", "
    // abc" gives "abc".
    if (bare.length == item.length) return StrCase(item, true);
    return bare;
}

Span ParamFind(StrDesc text, StrDesc name, bool plain) {
    // A 65,535-byte name is refused because the needle needs one byte more than a 16-bit length
    // holds.
    if (StrCheck(text) || StrCheck(name) || name.empty() || name.length == kNone) return {};
    AreaGuard guard;
    // A qualifying NAME: anywhere wins over an earlier NAME=, which is searched only after the
    // colon form fails.
    for (const char name_sep : {':', '='}) {
        StrDesc needle;
        char* p = AreaNew(static_cast<std::uint16_t>(name.length + 1), needle);
        if (!p) return {};
        std::memcpy(p, name.data, name.length);
        p[name.length] = name_sep;
        for (std::uint32_t from = 0; from < text.length;) {
            const std::uint16_t at = StrFind(text, needle, plain, static_cast<std::uint16_t>(from));
            if (at == kNone) break;
            from = at + 1u;
            const char before = at ? text.data[at - 1] : '\0';
            // before is tested non-zero because strchr also finds the terminating NUL. "A:1 B=x/y"
            // for B gives offset 6, length 1, the x.
            const bool starts = at == 0 || (plain ? before == '\0' : before && std::strchr(": &/", before));
            if (!starts) continue;
            const std::uint16_t value = static_cast<std::uint16_t>(at + needle.length);
            std::uint16_t end = plain ? StrFindChar(text, value, '\0') : StrFindAny(text, value, Lit(": &/"), false);
            if (end == kNone) end = text.length;
            return {value, static_cast<std::uint16_t>(end - value), true};
        }
    }
    return {};
}

StrDesc ParamValue(StrDesc text, StrDesc name, int mode, bool plain) {
    if (StrCheck(text)) return text;
    if (StrCheck(name)) return name;
    const Span s = ParamFind(text, name, plain);
    if (!s.found) return Lit("");
    const StrDesc raw = StrSub(text, s.offset, s.length);
    // Bit 2 is tested first, so mode 3 normalises rather than only unquoting.
    if (mode & 2) return Normalise(raw);
    if (mode & 1) return StrUnquote(raw);
    return raw;
}

Status ParamPush(StrDesc text, StrDesc name) {
    if (const Status c = StrCheck(text)) return c;
    if (const Status c = StrCheck(name)) return c;
    const Span s = ParamFind(text, name);
    if (!s.found) return 1;
    const StrDesc raw = StrSub(text, s.offset, s.length);
    const bool keep_raw = std::memchr(name.data, '%', name.length) != nullptr;
    return AreaPush(keep_raw ? raw : StrUnquote(raw));
}

StrDesc CollapseRuns(StrDesc text, char c) {
    if (StrCheck(text)) return text;
    return build([&](auto emit) {
        std::uint16_t from = 0;
        for (std::uint16_t i = 0; i < text.length; ++i) {
            // A c whose predecessor is also c is cut out: "a,,,b" with ',' emits "a,", an empty
            // piece and "b", giving "a,b".
            if (text.data[i] == c && i > 0 && text.data[i - 1] == c) {
                emit(StrMake(text.data + from, static_cast<std::uint16_t>(i - from)));
                from = static_cast<std::uint16_t>(i + 1);
            }
        }
        emit(StrSub(text, from));
    });
}

Span InnermostPair(StrDesc text, char open, char close, std::uint16_t start) {
    if (StrCheck(text)) return {};
    std::uint32_t last_open = kNone;
    for (std::uint32_t i = start; i < text.length; ++i) {
        const char b = text.data[i];
        // The first close after any open pairs with the latest open: "(a(b)c)" gives offset 3,
        // length 1; closes before every open are passed over.
        if (b == close && last_open != kNone)
            return {static_cast<std::uint16_t>(last_open + 1), static_cast<std::uint16_t>(i - last_open - 1), true};
        if (b == open) last_open = i;
    }
    return {};
}

bool BracketTest(StrDesc text, char c) {
    return text.ok() && text.length >= 2 && text.data[0] == c &&
           text.data[text.length - 1] == BracketPartner(c);
}

void SortRecords(void* data, std::size_t record_size, std::size_t count) {
    if (!data || record_size == 0 || count < 2) return;
    auto* base = static_cast<unsigned char*>(data);
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted, not the records, whose size is known only at run time; memcmp orders
    // bytes as unsigned values.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return std::memcmp(base + x * record_size, base + y * record_size, record_size) < 0;
    });
    // A temporary of count * record_size bytes holds the new order before it is copied back.
    std::vector<unsigned char> sorted(count * record_size);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(sorted.data() + i * record_size, base + order[i] * record_size, record_size);
    std::memcpy(base, sorted.data(), sorted.size());
}

StrDesc BufferWrite(BoundedBuffer& buffer, StrDesc text, std::uint16_t position) {
    // Checked first, so after a failure later writes leave the buffer untouched.
    if (buffer.error) return StrError(buffer.error);
    if (const Status c = StrCheck(text)) {
        buffer.error = c;
        return text;
    }
    const std::uint32_t at = position == kNone ? buffer.used : position;
    if (!buffer.data || at + text.length > buffer.capacity) {
        buffer.error = st::STRCONCATERR;
        return StrError(st::STRCONCATERR);
    }
    if (text.length) std::memmove(buffer.data + at, text.data, text.length);
    // used only grows: with 10 used, 3 bytes at position 2 overwrite in place and used stays 10.
    buffer.used = static_cast<std::uint16_t>(std::max<std::uint32_t>(buffer.used, at + text.length));
    return StrMake(buffer.data + at, text.length);
}

std::uint16_t WordArrayGet(StrDesc array, std::uint16_t i) {
    if (StrCheck(array) || array.length % 2 || i >= array.length / 2) return 0;
    std::uint16_t v;
    // memcpy avoids any alignment demand; the word is read in host byte order.
    std::memcpy(&v, array.data + std::size_t{i} * 2, 2);
    return v;
}

Status WordArraySet(StrDesc array, std::uint16_t i, std::uint16_t value) {
    if (const Status c = StrCheck(array)) return c;
    if (array.length % 2 || i >= array.length / 2) return st::DATAOUTBOUND;
    std::memcpy(AreaBytes(array) + std::size_t{i} * 2, &value, 2);
    return st::OK;
}

}  // namespace mq::core
