// Basic operations on string descriptors.
#include "core/strops.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/status.h"
#include "core/strarea.h"

namespace mq::core {
namespace {

// True only for the single-quote and double-quote bytes. Both quote-aware scanning and
// StrUnquote/StrQuote/StrReplace rely on exactly these two.
constexpr bool is_quote(unsigned char b) { return b == '\'' || b == '"'; }

// Allocates a result of `len` bytes; null (with out = error) when it would
// exceed the 16-bit length or the area is full.
char* alloc_result(std::uint32_t len, StrDesc& out) {
    // Callers add or multiply 16-bit lengths in 32 bits, so an oversize result is caught here
    // instead of wrapping. For example, 40000 + 30000 = 70000 is above kNone and gives the
    // STRCONCAT error.
    if (len > kNone) {
        out = StrError(Raise(mod::STRCONCAT, st::STRCONCATERR));
        return nullptr;
    }
    return AreaNew(static_cast<std::uint16_t>(len), out);
}

bool in_set(StrDesc set, unsigned char b) {
    // An empty set never matches. The length test also keeps memchr from being called on a set
    // with no bytes.
    return set.length && std::memchr(set.data, b, set.length) != nullptr;
}

bool matches_at(StrDesc d, std::uint32_t i, StrDesc s) {
    // The bounds test comes first, so a candidate too close to the end fails without reading past
    // d. i + s.length is summed in 32 bits and cannot wrap.
    return i + s.length <= d.length && std::memcmp(d.data + i, s.data, s.length) == 0;
}

// The index of the quote that closes the one at i, or kNone.
std::uint32_t closing_quote(StrDesc d, std::uint32_t i) {
    // Looks only after i, for the same byte that opened the quote; the length excludes the opening
    // quote itself. Callers ensure i < d.length. For d = a'bc'd and i = 1, the result is 4.
    const void* q = std::memchr(d.data + i + 1, d.data[i], d.length - i - 1);
    return q ? static_cast<std::uint32_t>(static_cast<const char*>(q) - d.data) : kNone;
}

// Quote-aware scan from `start`: calls hit(i) at each candidate position and
// stops when it returns true. Returns that position or kNone.
template <typename Hit>
std::uint16_t scan(StrDesc d, std::uint32_t start, bool plain, Hit hit) {
    // hit is tested before the quote check, so a target that starts at a quote byte still matches
    // there. Setting i to the closing quote lets ++i resume just after it. For x'a,b',c with hit
    // on ',', the scan jumps from 1 to 5 and returns 6.
    for (std::uint32_t i = start; i < d.length; ++i) {
        if (hit(i)) return static_cast<std::uint16_t>(i);
        if (!plain && is_quote(d.at(static_cast<std::uint16_t>(i)))) {
            const std::uint32_t j = closing_quote(d, i);
            // An unclosed quote stops the whole search, even if a later position would have
            // matched.
            if (j == kNone) return kNone;
            i = j;
        }
    }
    return kNone;
}

}  // namespace

StrDesc StrCopy(StrDesc d) {
    // An invalid d is passed back as the error. A failed AreaPush becomes an error descriptor, and
    // on success AreaTop is the pushed copy.
    if (StrCheck(d)) return d;
    if (const Status c = AreaPush(d)) return StrError(c);
    return AreaTop();
}

StrDesc StrConcat(StrDesc a, StrDesc b) {
    if (StrCheck(a)) return a;
    if (StrCheck(b)) return b;
    StrDesc out;
    // The 32-bit sum lets alloc_result reject results longer than 65535 bytes.
    char* p = alloc_result(std::uint32_t{a.length} + b.length, out);
    if (!p) return out;
    std::memmove(p, a.data, a.length);
    std::memmove(p + a.length, b.data, b.length);
    return out;
}

StrDesc StrJoin(StrDesc a, StrDesc sep, StrDesc b) {
    if (StrCheck(a)) return a;
    if (StrCheck(sep)) return sep;
    if (StrCheck(b)) return b;
    // The separator is dropped, as a zero-length view over its own bytes, when either side is
    // empty. So ("a", ",", "") gives "a" and ("a", ",", "b") gives "a,b".
    const StrDesc mid = (a.length && b.length) ? sep : StrMake(sep.data, 0);
    StrDesc out;
    char* p = alloc_result(std::uint32_t{a.length} + mid.length + b.length, out);
    if (!p) return out;
    std::memmove(p, a.data, a.length);
    std::memmove(p + a.length, mid.data, mid.length);
    std::memmove(p + a.length + mid.length, b.data, b.length);
    return out;
}

StrDesc StrNameValue(StrDesc a, StrDesc b) {
    if (StrCheck(a)) return a;
    if (StrCheck(b)) return b;
    // Both name and value must be non-empty; otherwise the result is the BADINPUTDATA error, not a
    // join.
    if (!a.length || !b.length) return StrError(st::BADINPUTDATA);
    return StrJoin(a, Lit("="), b);
}

StrDesc StrSub(StrDesc d, int start, std::uint16_t count) {
    if (StrCheck(d)) return d;
    // A negative start counts back from the end and ignores count. For length 10, start -3 becomes
    // 7 with the rest taken, and -20 clamps to 0, giving the whole string.
    if (start < 0) {
        start = std::max(int{d.length} + start, 0);
        count = kNone;
    }
    // A start at or past the end gives an empty view positioned at the end of d, not an error.
    if (start >= d.length) return StrMake(d.data + d.length, 0);
    const std::uint32_t left = d.length - static_cast<std::uint32_t>(start);
    // For length 10, start 7 and count 5, left is 3, so n is 3.
    const std::uint32_t n = count == kNone ? left : std::min<std::uint32_t>(count, left);
    return StrMake(d.data + start, static_cast<std::uint16_t>(n));
}

Status StrOverwrite(StrDesc target, int position, StrDesc source) {
    if (const Status c = StrCheck(target)) return c;
    if (const Status c = StrCheck(source)) return c;
    // The negative-position rule matches StrSub's. A position past the end copies nothing and
    // still reports OK.
    if (position < 0) position = std::max(int{target.length} + position, 0);
    if (position >= target.length) return st::OK;
    // The copy is clipped to the bytes left in target, so the target never grows. Target 5,
    // position 3 and a 4-byte source copy 2 bytes.
    const std::uint32_t n =
        std::min<std::uint32_t>(source.length, target.length - static_cast<std::uint32_t>(position));
    // AreaBytes gives the writable bytes behind target, so target must be a descriptor the area
    // can write.
    std::memmove(AreaBytes(target) + position, source.data, n);
    return st::OK;
}

StrDesc StrOverwriteCopy(StrDesc d, int position, StrDesc source) {
    // source is checked before the guard, so an invalid source returns before any copy is made.
    if (StrCheck(source)) return source;
    AreaGuard guard;
    // An invalid d makes StrCopy return d's error; StrOverwrite's check then returns that status
    // as the error. Both paths pass their result through guard.Keep.
    const StrDesc copy = StrCopy(d);
    if (const Status c = StrOverwrite(copy, position, source)) return guard.Keep(StrError(c));
    return guard.Keep(copy);
}

StrDesc StrRepeat(StrDesc d, std::uint16_t n) {
    if (StrCheck(d)) return d;
    StrDesc out;
    // The product is taken in 32 bits, so 300 bytes times 300 (90000) is rejected instead of
    // wrapping. n = 0 or an empty d gives an empty result.
    char* p = alloc_result(std::uint32_t{d.length} * n, out);
    if (!p) return out;
    for (std::uint16_t i = 0; i < n; ++i) std::memmove(p + std::size_t{i} * d.length, d.data, d.length);
    return out;
}

StrDesc StrChar(char c) {
    StrDesc out;
    char* p = AreaNew(1, out);
    // out is returned either way. When AreaNew yields no bytes, nothing is written and out carries
    // what AreaNew set.
    if (p) *p = c;
    return out;
}

StrDesc StrCase(StrDesc d, bool upper) {
    // The copy is made first and then changed in place. Checking out covers both an invalid d and
    // a failed push.
    const StrDesc out = StrCopy(d);
    if (StrCheck(out)) return out;
    char* p = AreaBytes(out);
    for (std::uint16_t i = 0; i < out.length; ++i) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        // Only ASCII letters change, by the 32 between 'a' and 'A'. Bytes of 128 and above are
        // untouched.
        if (upper && b >= 'a' && b <= 'z') p[i] = static_cast<char>(b - 32);
        if (!upper && b >= 'A' && b <= 'Z') p[i] = static_cast<char>(b + 32);
    }
    return out;
}

StrDesc StrTrim(StrDesc d, int flags, StrDesc set) {
    if (StrCheck(d)) return d;
    if (StrCheck(set)) return set;
    std::uint16_t b = 0;
    std::uint16_t e = d.length;
    // Bit 1 strips the front and bit 2 the back; flags 0 returns d whole. For "  ab " with flags
    // 3, b becomes 2 and e becomes 4, giving "ab". The e > b test stops an all-blank string at an
    // empty view.
    if (flags & 1)
        while (b < e && in_set(set, d.at(b))) ++b;
    if (flags & 2)
        while (e > b && in_set(set, d.at(static_cast<std::uint16_t>(e - 1)))) --e;
    return StrMake(d.data + b, static_cast<std::uint16_t>(e - b));
}

// Only blank and tab are trimmed by default; CR and LF stay.
StrDesc StrTrim(StrDesc d, int flags) { return StrTrim(d, flags, Lit(" \t")); }

StrDesc StrUnquote(StrDesc d) {
    if (StrCheck(d)) return d;
    // The last byte must equal the opening quote, so 'abc" stays as it is. A lone quote is too
    // short to strip, and '' gives an empty view.
    if (d.length >= 2 && is_quote(d.at(0)) && d.data[d.length - 1] == d.data[0])
        return StrMake(d.data + 1, static_cast<std::uint16_t>(d.length - 2));
    return d;
}

StrDesc StrQuote(StrDesc d, char preferred) {
    if (StrCheck(d)) return d;
    // Any preferred byte other than a double quote picks the double quote as the alternative.
    const char other = preferred == '"' ? '\'' : '"';
    const bool has_pref = std::memchr(d.data, preferred, d.length) != nullptr;
    const bool has_other = std::memchr(d.data, other, d.length) != nullptr;
    if (has_pref && has_other) return StrError(st::BADINPUTDATA);
    // For it's with preferred ', has_pref is true, so the result is "it's".
    return StrWrap(d, has_pref ? other : preferred);
}

char BracketPartner(char c) {
    // Only these four openers map to a different byte. Quotes and closers map to themselves, so
    // StrWrap with a quote puts the same byte at both ends.
    switch (c) {
        case '[': return ']';
        case '(': return ')';
        case '{': return '}';
        case '<': return '>';
        default: return c;
    }
}

StrDesc StrWrap(StrDesc d, char c) {
    if (StrCheck(d)) return d;
    StrDesc out;
    char* p = alloc_result(std::uint32_t{d.length} + 2, out);
    if (!p) return out;
    p[0] = c;
    std::memmove(p + 1, d.data, d.length);
    // For c = '(' and d = x, the result is (x).
    p[d.length + 1] = BracketPartner(c);
    return out;
}

StrDesc StrBracketed(StrDesc d, char c) {
    if (StrCheck(d)) return d;
    const char close = BracketPartner(c);
    // Only the first c opens, and depth counts only this bracket pair. When close equals c
    // (quotes), the close branch is tested first, so the next same byte ends the match at once.
    // For f(a(b)c)d and '(', the result is a(b)c.
    const void* first = std::memchr(d.data, c, d.length);
    if (!first) return StrMake(d.data, 0);
    const std::uint32_t open_at = static_cast<std::uint32_t>(static_cast<const char*>(first) - d.data);
    int depth = 1;
    for (std::uint32_t i = open_at + 1; i < d.length; ++i) {
        const char b = d.data[i];
        if (b == close) {
            if (--depth == 0)
                return StrMake(d.data + open_at + 1, static_cast<std::uint16_t>(i - open_at - 1));
        } else if (b == c) {
            ++depth;
        }
    }
    // An opener with no matching close gives the same empty view as no opener at all.
    return StrMake(d.data, 0);
}

StrDesc StrRemove(StrDesc d, StrDesc set) {
    if (StrCheck(d)) return d;
    if (StrCheck(set)) return set;
    std::uint32_t n = 0;
    // The first pass counts the kept bytes so the second can fill an exactly sized result. n never
    // exceeds d.length.
    for (std::uint16_t i = 0; i < d.length; ++i) n += !in_set(set, d.at(i));
    StrDesc out;
    char* p = alloc_result(n, out);
    if (!p) return out;
    for (std::uint16_t i = 0; i < d.length; ++i)
        if (!in_set(set, d.at(i))) *p++ = d.data[i];
    return out;
}

StrDesc StrTranslate(StrDesc d, StrDesc from, StrDesc to) {
    // from and to are checked here; d is checked through the StrCopy result.
    if (StrCheck(from)) return from;
    if (StrCheck(to)) return to;
    const StrDesc out = StrCopy(d);
    if (StrCheck(out)) return out;
    char* p = AreaBytes(out);
    for (std::uint16_t i = 0; i < out.length; ++i) {
        // memchr finds the first position of the byte in from, so a byte listed twice maps by its
        // first entry.
        const void* f = std::memchr(from.data, p[i], from.length);
        if (!f) continue;
        const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(f) - from.data);
        // A from byte with no partner in to is kept, not deleted. From "abc" to "xy" maps a to x
        // and b to y, and leaves c alone.
        if (k < to.length) p[i] = to.data[k];
    }
    return out;
}

StrDesc StrReplace(StrDesc d, StrDesc old, StrDesc repl, bool plain) {
    if (StrCheck(d)) return d;
    if (StrCheck(old)) return old;
    if (StrCheck(repl)) return repl;
    // An empty old would match at every position without advancing, so d is returned as a plain
    // copy.
    if (old.length == 0) return StrCopy(d);
    if (old.length == 1 && is_quote(old.at(0))) plain = true;
    // First pass counts, second pass writes.
    auto next = [&](std::uint32_t from) {
        return scan(d, from, plain, [&](std::uint32_t i) { return matches_at(d, i, old); });
    };
    std::uint32_t hits = 0;
    // The counting pass and the writing pass use the same next, so they see the same matches. Each
    // search resumes after the previous match, so matches never overlap.
    for (std::uint32_t i = next(0); i != kNone; i = next(i + old.length)) ++hits;
    StrDesc out;
    // The signed difference lets the result shrink. For "a.b.c" with old "." and repl "--", the
    // size is 5 + 2 × 1 = 7.
    char* p = alloc_result(d.length + hits * (std::int64_t{repl.length} - old.length), out);
    if (!p) return out;
    std::uint32_t from = 0;
    // Each match copies the gap before it, then repl, then moves from past the match.
    for (std::uint32_t i = next(0); i != kNone; i = next(i + old.length)) {
        std::memmove(p, d.data + from, i - from);
        p += i - from;
        std::memmove(p, repl.data, repl.length);
        p += repl.length;
        from = i + old.length;
    }
    // The bytes after the last match, or all of d when nothing matched.
    std::memmove(p, d.data + from, d.length - from);
    return out;
}

StrDesc StrReplaceTokens(StrDesc d, StrDesc tokens, StrDesc chars) {
    if (StrCheck(d)) return d;
    if (StrCheck(tokens)) return tokens;
    if (StrCheck(chars)) return chars;
    // Requiring tokens.length >= chars.length makes piece at least 1, so the walk always advances.
    if (chars.length == 0 || tokens.length < chars.length) return StrCopy(d);
    // Bytes left over after the division are ignored. For tokens "&lt;&gt;" (8 bytes) and chars
    // "<>", piece is 4, so "&lt;" becomes '<' and "&gt;" becomes '>'.
    const std::uint16_t piece = static_cast<std::uint16_t>(tokens.length / chars.length);
    // Walks d once, calling emit for each output byte; run twice: count, then write.
    auto walk = [&](auto emit) {
        for (std::uint32_t i = 0; i < d.length;) {
            bool replaced = false;
            // At each position the earliest matching piece wins. A byte that starts no piece is
            // copied unchanged.
            for (std::uint16_t k = 0; k < chars.length && !replaced; ++k) {
                if (matches_at(d, i, StrMake(tokens.data + std::size_t{k} * piece, piece))) {
                    emit(chars.data[k]);
                    i += piece;
                    replaced = true;
                }
            }
            if (!replaced) emit(d.data[i++]);
        }
    };
    std::uint32_t n = 0;
    walk([&](char) { ++n; });
    StrDesc out;
    char* p = alloc_result(n, out);
    if (!p) return out;
    walk([&](char c) { *p++ = c; });
    return out;
}

std::uint16_t StrCount(StrDesc d, StrDesc s) {
    if (StrCheck(d) || StrCheck(s) || s.length == 0) return 0;
    std::uint16_t n = 0;
    // After a match, the search jumps past it, so "aaaa" counted for "aa" gives 2. An empty s
    // gives 0.
    for (std::uint32_t i = 0; i + s.length <= d.length;) {
        if (matches_at(d, i, s)) {
            ++n;
            i += s.length;
        } else {
            ++i;
        }
    }
    return n;
}

std::uint16_t StrFindChar(StrDesc d, std::uint16_t start, char c, bool plain) {
    if (StrCheck(d)) return kNone;
    // A start at or beyond d.length gives kNone without scanning.
    return scan(d, start, plain, [&](std::uint32_t i) { return d.data[i] == c; });
}

std::uint16_t StrFindAny(StrDesc d, std::uint16_t start, StrDesc set, bool plain) {
    if (StrCheck(d) || StrCheck(set)) return kNone;
    return scan(d, start, plain,
                [&](std::uint32_t i) { return in_set(set, d.at(static_cast<std::uint16_t>(i))); });
}

std::uint16_t StrFind(StrDesc d, StrDesc s, bool plain, std::uint16_t start) {
    if (StrCheck(d) || StrCheck(s)) return kNone;
    // An empty s is found at start itself, including start == d.length.
    if (s.length == 0) return start <= d.length ? start : kNone;
    return scan(d, start, plain, [&](std::uint32_t i) { return matches_at(d, i, s); });
}

std::uint16_t StrFindLastAny(StrDesc d, StrDesc set) {
    if (StrCheck(d) || StrCheck(set)) return kNone;
    // i-- > 0 tests and then decrements, so the body sees d.length - 1 down to 0 and the unsigned
    // i never wraps into it. The reverse finds are never quote-aware.
    for (std::uint32_t i = d.length; i-- > 0;)
        if (in_set(set, d.at(static_cast<std::uint16_t>(i)))) return static_cast<std::uint16_t>(i);
    return kNone;
}

std::uint16_t StrFindLastChar(StrDesc d, char c) {
    if (StrCheck(d)) return kNone;
    for (std::uint32_t i = d.length; i-- > 0;)
        if (d.data[i] == c) return static_cast<std::uint16_t>(i);
    return kNone;
}

std::uint16_t StrFindLast(StrDesc d, StrDesc s) {
    if (StrCheck(d) || StrCheck(s) || s.length > d.length) return kNone;
    // The first position tried is d.length - s.length, the last place s fits. An empty s is found
    // at d.length.
    for (std::uint32_t i = d.length - s.length + 1; i-- > 0;)
        if (matches_at(d, i, s)) return static_cast<std::uint16_t>(i);
    return kNone;
}

bool StrAllIn(StrDesc d, StrDesc set) {
    // An empty d with a valid set gives true. Any byte of a non-empty d fails against an empty
    // set.
    if (StrCheck(d) || StrCheck(set)) return false;
    for (std::uint16_t i = 0; i < d.length; ++i)
        if (!in_set(set, d.at(i))) return false;
    return true;
}

int StrCompare(StrDesc a, StrDesc b) {
    // Invalid input gives the STROUTBOUND code rather than -1, 0 or 1. So callers must treat any
    // other value as an error.
    if (StrCheck(a) || StrCheck(b)) return st::STROUTBOUND;
    const int c = std::memcmp(a.data, b.data, std::min(a.length, b.length));
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.length == b.length) return 0;
    // A tie on the common prefix is settled by length: "ab" against "abc" gives -1.
    return a.length < b.length ? -1 : 1;
}

bool StrIsYes(StrDesc d) {
    // Words over three bytes are never yes, and blanks are not trimmed, so "yes " is false.
    if (StrCheck(d) || d.length > 3 || d.length == 0) return false;
    char up[4] = {};
    for (std::uint16_t i = 0; i < d.length; ++i) {
        const char b = d.data[i];
        // Only ASCII lower-case letters are raised, so "on" becomes "ON" and matches.
        up[i] = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : b;
    }
    const std::string_view w(up, d.length);
    return w == "YES" || w == "SI" || w == "Y" || w == "S" || w == "ON";
}

std::int16_t StrToInt(StrDesc d) {
    if (StrCheck(d)) return 0;
    // A yes word gives 1, so "Y" converts to 1 rather than 0.
    if (StrIsYes(d)) return 1;
    std::uint16_t i = 0;
    // The six skipped bytes are the C-locale whitespace characters.
    while (i < d.length && (d.data[i] == ' ' || d.data[i] == '\t' || d.data[i] == '\n' ||
                            d.data[i] == '\r' || d.data[i] == '\v' || d.data[i] == '\f'))
        ++i;
    bool neg = false;
    if (i < d.length && (d.data[i] == '-' || d.data[i] == '+')) neg = d.data[i++] == '-';
    long long v = 0;
    for (; i < d.length && d.data[i] >= '0' && d.data[i] <= '9'; ++i)
        v = std::min(v * 10 + (d.data[i] - '0'), 0x7FFFFFFFLL);
    // After the sign, only the low 16 bits remain. "70000" gives 4464, "40000" gives -25536, and
    // "-1" gives -1.
    if (neg) v = -v;
    // The conversion gives an int; the 16-bit result keeps its low half.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
}

StrDesc StrFormat(std::uint16_t maximum, StrDesc format, std::initializer_list<FmtArg> args) {
    if (StrCheck(format)) return format;
    // Output goes straight into the area's free bytes and is claimed with AreaNew only at the end.
    // So nothing may allocate from the area in between.
    const StrDesc space = AreaFreeDesc();
    if (StrCheck(space)) return space;
    char* out = AreaBytes(space);
    const std::uint32_t room = space.length;
    std::uint32_t n = 0;
    bool too_long = false;
    // Stops at the first byte that would pass maximum or the free room and sets too_long. The main
    // loop then ends.
    auto put = [&](const char* p, std::size_t len) {
        for (std::size_t k = 0; k < len; ++k) {
            if (n >= maximum || n >= room) {
                too_long = true;
                return;
            }
            out[n++] = p[k];
        }
    };
    const FmtArg* next = args.begin();
    // Arguments are handed out in order; once they run out, take gives null.
    auto take = [&]() -> const FmtArg* { return next != args.end() ? next++ : nullptr; };
    const char* f = format.data;
    const char* end = format.data + format.length;
    while (f < end && !too_long) {
        if (*f != '%') {
            put(f++, 1);
            continue;
        }
        // spec_start keeps the '%' so an unfinished or unknown spec can be copied literally.
        const char* spec_start = f++;
        if (f < end && *f == '%') {
            put(f++, 1);
            continue;
        }
        char flags[8] = {};
        int nflags = 0;
        while (f < end && std::strchr("-+ 0#", *f) && nflags < 7) flags[nflags++] = *f++;
        int width = -1;
        int precision = -1;
        // '*' takes the next argument, with 0 if it is not an integer. Digits are clamped at 4096,
        // so "%99999d" uses width 4096, which fits buf.
        auto number = [&](int& target) {
            if (f < end && *f == '*') {
                const FmtArg* a = take();
                target = a && a->kind == FmtArg::Kind::Int ? static_cast<int>(a->i) : 0;
                ++f;
                return;
            }
            int v = 0;
            bool any = false;
            while (f < end && *f >= '0' && *f <= '9') {
                v = std::min(v * 10 + (*f++ - '0'), 4096);
                any = true;
            }
            if (any) target = v;
        };
        number(width);
        if (f < end && *f == '.') {
            ++f;
            // A '.' with no digits means precision 0, as in printf.
            precision = 0;
            number(precision);
        }
        while (f < end && std::strchr("hlLqjzt", *f)) ++f;
        // A pattern ending inside a spec copies the rest from the '%' unchanged.
        if (f >= end) {
            put(spec_start, static_cast<std::size_t>(end - spec_start));
            break;
        }
        const char conv = *f++;
        const FmtArg* a = nullptr;
        // Only these conversions consume an argument; any other byte leaves the next argument for
        // the next spec.
        if (std::strchr("sdiuxXocfeEgG", conv)) a = take();
        char spec[32];
        int sp = 0;
        spec[sp++] = '%';
        for (int k = 0; k < nflags; ++k) spec[sp++] = flags[k];
        // Width and precision are always passed as '*' arguments. A precision of -1 counts as
        // absent, and w is never negative.
        spec[sp++] = '*';
        spec[sp++] = '.';
        spec[sp++] = '*';
        char buf[4200];
        int len = 0;
        const int w = std::max(width, 0);
        switch (conv) {
            case 's': {
                StrDesc s = Lit("");
                // A missing or invalid string formats as empty. Integers and reals are first
                // printed with %lld and %g.
                if (a && a->kind == FmtArg::Kind::Str && a->s.ok()) s = a->s;
                if (a && a->kind != FmtArg::Kind::Str) {
                    len = a->kind == FmtArg::Kind::Int ? std::snprintf(buf, sizeof buf, "%lld", a->i)
                                                       : std::snprintf(buf, sizeof buf, "%g", a->r);
                    s = StrMake(buf, static_cast<std::uint16_t>(len));
                }
                std::uint32_t sl = s.length;
                if (precision >= 0) sl = std::min<std::uint32_t>(sl, static_cast<std::uint32_t>(precision));
                const bool left = std::memchr(flags, '-', static_cast<std::size_t>(nflags)) != nullptr;
                // For "%-5s" with "ab", pad is 3 and the blanks go after the text: "ab   ".
                const std::uint32_t pad = static_cast<std::uint32_t>(w) > sl ? static_cast<std::uint32_t>(w) - sl : 0;
                for (std::uint32_t k = 0; !left && k < pad; ++k) put(" ", 1);
                put(s.data, sl);
                for (std::uint32_t k = 0; left && k < pad; ++k) put(" ", 1);
                continue;
            }
            case 'c': {
                // The character is an integer's low byte or a string's first byte, with a blank
                // otherwise.
                char ch = a ? (a->kind == FmtArg::Kind::Int ? static_cast<char>(a->i)
                                                            : (a->kind == FmtArg::Kind::Str && a->s.ok() &&
                                                               a->s.length ? a->s.data[0] : ' '))
                            : ' ';
                put(&ch, 1);
                continue;
            }
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
                long long v = 0;
                if (a) {
                    // Reals are truncated. Strings go through StrToInt, so "Y" formats as 1 and
                    // large values keep only 16 bits.
                    if (a->kind == FmtArg::Kind::Int) v = a->i;
                    else if (a->kind == FmtArg::Kind::Real) v = static_cast<long long>(a->r);
                    else v = StrToInt(a->s);
                }
                // The argument is a long long, so 'll' is added, and 'i' becomes 'd'.
                spec[sp++] = 'l';
                spec[sp++] = 'l';
                spec[sp++] = conv == 'i' ? 'd' : conv;
                spec[sp] = 0;
                len = std::snprintf(buf, sizeof buf, spec, w, precision, v);
                break;
            }
            case 'f': case 'e': case 'E': case 'g': case 'G': {
                double v = 0;
                if (a) {
                    if (a->kind == FmtArg::Kind::Real) v = a->r;
                    else if (a->kind == FmtArg::Kind::Int) v = static_cast<double>(a->i);
                    else {
                        // A local copy: the area's free space holds the output.
                        char num[64];
                        // At most 63 bytes are parsed; an invalid or empty string parses as 0.
                        const std::size_t k = std::min<std::size_t>(a->s.ok() ? a->s.length : 0, 63);
                        if (k) std::memcpy(num, a->s.data, k);
                        num[k] = 0;
                        v = std::strtod(num, nullptr);
                    }
                }
                spec[sp++] = conv;
                spec[sp] = 0;
                len = std::snprintf(buf, sizeof buf, spec, w, precision, v);
                break;
            }
            default:
                // Not a conversion: the text stands as written.
                put(spec_start, static_cast<std::size_t>(f - spec_start));
                continue;
        }
        // snprintf reports the untruncated length, which a large '*' width can push past buf, so
        // len is capped at what buf holds. A negative len writes nothing.
        if (len > 0) put(buf, std::min<std::size_t>(static_cast<std::size_t>(len), sizeof buf - 1));
    }
    if (too_long) {
        // Running out of free room before reaching maximum is out of memory. Otherwise maximum was
        // hit, and STRINGTOOLONG is raised. With maximum 10 and plenty of room, a 12-byte result
        // takes the second path.
        if (n >= room && room < maximum) return StrError(st::OUTOFMEMORY);
        return StrError(Raise(mod::FormatStrings, st::STRINGTOOLONG));
    }
    StrDesc result;
    // result is returned either way; on failure it carries what AreaNew set.
    if (!AreaNew(static_cast<std::uint16_t>(n), result)) return result;
    return result;
}

StrDesc DescArrayNew(std::uint16_t count) {
    StrDesc out;
    // count times the descriptor size must stay within the 16-bit length limit.
    char* p = alloc_result(std::uint32_t{count} * sizeof(StrDesc), out);
    if (!p) return out;
    static const char kEmpty[1] = {0};
    const StrDesc empty{kEmpty, 0};
    // Each slot starts as an empty descriptor over a static byte, so no slot holds a null data
    // pointer.
    for (std::uint16_t i = 0; i < count; ++i)
        std::memcpy(p + std::size_t{i} * sizeof(StrDesc), &empty, sizeof empty);
    return out;
}

std::uint16_t DescArrayCount(StrDesc array) {
    // An invalid array counts as 0, so DescArraySet ignores it and DescArrayGet returns empty.
    return StrCheck(array) ? 0 : static_cast<std::uint16_t>(array.length / sizeof(StrDesc));
}

void DescArraySet(StrDesc array, std::uint16_t i, StrDesc value) {
    // Set is 0-based while Get is 1-based: DescArraySet(a, 0, v) is read back by DescArrayGet(a,
    // 1). Only the descriptor is stored, not the bytes it points to.
    if (i >= DescArrayCount(array)) return;
    // memcpy copies the descriptor byte by byte, so the area's bytes need no alignment for
    // StrDesc.
    std::memcpy(AreaBytes(array) + std::size_t{i} * sizeof(StrDesc), &value, sizeof value);
}

StrDesc DescArrayGet(StrDesc array, std::uint16_t i) {
    static const char kEmpty[1] = {0};
    // Index 0 and indexes past the count both give the empty string.
    if (i == 0 || i > DescArrayCount(array)) return StrDesc{kEmpty, 0};
    StrDesc v;
    std::memcpy(&v, array.data + (std::size_t{i} - 1) * sizeof(StrDesc), sizeof v);
    return v;
}

}  // namespace mq::core
