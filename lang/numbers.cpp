// Fixed-point numbers: text conversion, rounding and checked arithmetic.
#include "lang/numbers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"

namespace mq::lang {
namespace {

using core::st::DATAOUTBOUND;

constexpr std::array<Num, kMaxPrecision + 1> kPow10 = [] {
    std::array<Num, kMaxPrecision + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();
static_assert(kPow10.size() == 19 && kPow10[18] == 1000000000000000000);

// Largest magnitude of a negative value (2^63), of a positive one (2^63 - 1).
constexpr std::uint64_t kMaxNegative = std::uint64_t{1} << 63;
constexpr std::uint64_t kMaxPositive = kMaxNegative - 1;

// a / b for a positive divisor, rounded half away from zero.
constexpr Num div_round(Num a, Num b) { return NumDivRound(a, b); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// m = m * 10 + digit, false on overflow past `limit`.
bool push_digit(std::uint64_t& m, char c, std::uint64_t limit) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (m > (limit - d) / 10) return false;
    m = m * 10 + d;
    return true;
}

// A magnitude with its sign as a Num, false when it does not fit.
bool signed_value(std::uint64_t m, bool negative, Num* out) {
    if (m > (negative ? kMaxNegative : kMaxPositive)) return false;
    *out = negative ? static_cast<Num>(0 - m) : static_cast<Num>(m);
    return true;
}

}  // namespace

Num Pow10(int p) { return kPow10[static_cast<std::size_t>(ClampPrecision(p))]; }

Status NumFromText(StrDesc text, int precision, Num* out) {
    if (const Status c = core::StrCheck(text)) return c;
    const int p = ClampPrecision(precision);
    const StrDesc t = core::StrTrim(text);
    std::uint16_t i = 0;
    bool negative = false;
    if (i < t.length && (t.data[i] == '-' || t.data[i] == '+')) negative = t.data[i++] == '-';

    // The integer part, capped at the 2^63 that a negative value may reach.
    std::uint64_t whole = 0;
    bool overflow = false;
    for (; i < t.length && is_digit(t.data[i]); ++i)
        overflow = overflow || !push_digit(whole, t.data[i], kMaxNegative);

    // The first p decimals, and the next one, which decides the rounding.
    std::uint64_t decimals = 0;
    int taken = 0;
    int round_digit = 0;
    bool point = false;
    if (i < t.length && t.data[i] == '.') {
        point = true;
        for (++i; i < t.length && is_digit(t.data[i]); ++i) {
            if (taken < p) {
                decimals = decimals * 10 + static_cast<std::uint64_t>(t.data[i] - '0');
                ++taken;
            } else if (taken == p) {
                round_digit = t.data[i] - '0';
                ++taken;
            }
        }
    }

    // D and a count append zeros to what stands before it: to the decimals
    // after a point (which changes nothing), else to the integer part.
    if (i < t.length && t.data[i] == 'D') {
        std::uint32_t zeros = 0;
        for (++i; i < t.length && is_digit(t.data[i]); ++i)
            zeros = std::min<std::uint32_t>(zeros * 10 + static_cast<std::uint32_t>(t.data[i] - '0'), 1000);
        if (!point)
            for (; zeros > 0 && whole != 0 && !overflow; --zeros)
                overflow = !push_digit(whole, '0', kMaxNegative);
    }
    if (overflow) return DATAOUTBOUND;

    for (; taken < p; ++taken) decimals *= 10;
    // whole * 10^p + decimals, then the rounding digit, all within 2^63.
    const auto scale = static_cast<std::uint64_t>(kPow10[static_cast<std::size_t>(p)]);
    if (whole > kMaxNegative / scale) return DATAOUTBOUND;
    std::uint64_t m = whole * scale;
    if (m > kMaxNegative - decimals) return DATAOUTBOUND;
    m += decimals;
    if (round_digit >= 5) {
        if (m == kMaxNegative) return DATAOUTBOUND;
        ++m;
    }
    Num v = 0;
    if (!signed_value(m, negative, &v)) return DATAOUTBOUND;
    *out = v;
    return core::st::OK;
}

StrDesc NumToText(Num v, int precision) {
    core::AreaGuard guard;
    const int p = ClampPrecision(precision);
    char digits[24];
    int n = 0;
    std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    for (; m != 0; m /= 10) digits[n++] = static_cast<char>('0' + m % 10);
    // digits[] holds the digits lowest first.
    char buf[48];
    int len = 0;
    if (n > 0) {
        if (v < 0) buf[len++] = '-';
        if (n <= p) {
            buf[len++] = '0';
        } else {
            for (int k = n - 1; k >= p; --k) buf[len++] = digits[k];
        }
        int last = 0;  // the lowest decimal that is not zero
        while (last < p && (last >= n || digits[last] == '0')) ++last;
        if (last < p) {
            buf[len++] = '.';
            for (int k = p - 1; k >= last; --k) buf[len++] = k < n ? digits[k] : '0';
        }
    }
    return guard.Keep(core::StrMake(buf, static_cast<std::uint16_t>(len)));
}

Status NumRound(Num v, int precision, int decimals, Num* out) {
    const int p = ClampPrecision(precision);
    if (decimals >= p) {
        *out = v;
        return core::st::OK;
    }
    const int drop = p - decimals;
    if (drop > kMaxPrecision) {
        // The unit is 10^19 or more: only a value of at least half of 10^19
        // would round away from 0, and 10^19 does not fit.
        const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        if (drop == kMaxPrecision + 1 && mag >= 5 * static_cast<std::uint64_t>(kPow10[18]))
            return DATAOUTBOUND;
        *out = 0;
        return core::st::OK;
    }
    const Num unit = kPow10[static_cast<std::size_t>(drop)];
    Num r = 0;
    if (__builtin_mul_overflow(div_round(v, unit), unit, &r)) return DATAOUTBOUND;
    *out = r;
    return core::st::OK;
}

Status NumRescale(Num v, int from, int to, Num* out) {
    const int f = ClampPrecision(from);
    const int t = ClampPrecision(to);
    if (t <= f) {
        *out = div_round(v, kPow10[static_cast<std::size_t>(f - t)]);
        return core::st::OK;
    }
    Num r = 0;
    if (__builtin_mul_overflow(v, kPow10[static_cast<std::size_t>(t - f)], &r)) return DATAOUTBOUND;
    *out = r;
    return core::st::OK;
}

Status NumFromInteger(std::int64_t i, int precision, Num* out) {
    Num r = 0;
    if (__builtin_mul_overflow(i, Pow10(precision), &r)) return DATAOUTBOUND;
    *out = r;
    return core::st::OK;
}

Status NumAdd(Num a, Num b, Num* out) {
    Num r = 0;
    if (__builtin_add_overflow(a, b, &r)) return DATAOUTBOUND;
    *out = r;
    return core::st::OK;
}

Status TextToInteger(StrDesc text, std::int64_t* out) {
    if (const Status c = core::StrCheck(text)) return c;
    if (core::StrIsYes(text)) {
        *out = 1;
        return core::st::OK;
    }
    std::uint16_t i = 0;
    while (i < text.length && is_space(text.data[i])) ++i;
    bool negative = false;
    if (i < text.length && (text.data[i] == '-' || text.data[i] == '+')) negative = text.data[i++] == '-';
    std::uint64_t m = 0;
    for (; i < text.length && is_digit(text.data[i]); ++i)
        if (!push_digit(m, text.data[i], kMaxNegative)) return DATAOUTBOUND;
    Num v = 0;
    if (!signed_value(m, negative, &v)) return DATAOUTBOUND;
    *out = v;
    return core::st::OK;
}

StrDesc NumPush(Num v) {
    StrDesc d;
    char* p = core::AreaNew(sizeof v, d);
    if (p) std::memcpy(p, &v, sizeof v);
    return d;
}

Status NumFromDesc(StrDesc d, Num* out) {
    if (const Status c = core::StrCheck(d)) return c;
    if (d.length == 0) {
        *out = 0;
        return core::st::OK;
    }
    if (d.length != sizeof(Num)) return core::st::TYPE_MISMATCH;
    std::memcpy(out, d.data, sizeof(Num));
    return core::st::OK;
}

}  // namespace mq::lang
