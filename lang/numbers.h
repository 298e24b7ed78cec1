// Fixed-point numbers: 64-bit integers scaled by 10 to the power of a precision.
//
// Variables, expressions, built-in functions and field formats all compute
// with this one representation. These functions are pure: they report
// overflow as a status (168, DATAOUTBOUND) and never record it, so each
// caller records the error with its own module. A precision is clamped to
// 0..18, the powers of ten a 64-bit integer can hold.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::lang {

using Num = std::int64_t;
using core::Status;
using core::StrDesc;

inline constexpr int kMaxPrecision = 18;

// The precision clamped to 0..18.
[[nodiscard]] constexpr int ClampPrecision(int p) {
    return p < 0 ? 0 : (p > kMaxPrecision ? kMaxPrecision : p);
}

// 10 to the power of the clamped precision.
[[nodiscard]] Num Pow10(int p);

// Text to a number at `precision` decimals. Blanks and tabs around the text
// are ignored; then an optional sign, digits, an optional point and
// decimals; the first other character ends the number, except that D
// followed by a count appends that many zeros to the text before it (5D3 is
// 5000, and 1.5D3 only lengthens the decimals). Decimals beyond the
// precision round half away from zero. Text without digits is 0.
// 168 when the value does not fit 64 bits (`out` is then unchanged).
[[nodiscard]] Status NumFromText(StrDesc text, int precision, Num* out);

// A number as text, pushed on the string area: a point before the last
// `precision` digits, trailing decimal zeros and a bare point dropped, at
// least one digit before the point (5 at precision 2 is 0.05, 150 is 1.5,
// -5 is -0.05). Zero gives the empty text, which callers that show a value
// turn into 0 where they need to.
[[nodiscard]] StrDesc NumToText(Num v, int precision);

// Rounds v (at `precision` decimals) half away from zero to `decimals`
// decimals, keeping the scale: 1.255 at precision 3 rounded to 2 decimals
// is 1.260. Negative decimals round to tens, hundreds, ... 168 on overflow.
[[nodiscard]] Status NumRound(Num v, int precision, int decimals, Num* out);

// Moves v from one precision to another: fewer decimals round half away
// from zero, more multiply. 168 on overflow.
[[nodiscard]] Status NumRescale(Num v, int from, int to, Num* out);

// a / b for a positive divisor, rounded half away from zero.
[[nodiscard]] constexpr Num NumDivRound(Num a, Num b) {
    Num q = a / b;
    const Num r = a % b;
    if ((r < 0 ? -r : r) >= b - (r < 0 ? -r : r)) q += a < 0 ? -1 : 1;
    return q;
}

// The integer value of a number, rounded half away from zero (2.5 -> 3).
// Inline, and the usual precisions divide by a constant, which compiles to
// a multiplication: integer variables are stored through it.
[[nodiscard]] inline std::int64_t NumToInteger(Num v, int precision) {
    switch (ClampPrecision(precision)) {
        case 0: return v;
        case 1: return NumDivRound(v, 10);
        case 2: return NumDivRound(v, 100);
        case 3: return NumDivRound(v, 1000);
        case 4: return NumDivRound(v, 10000);
        default: return NumDivRound(v, Pow10(precision));
    }
}

// An integer as a number at `precision`; 168 on overflow.
[[nodiscard]] Status NumFromInteger(std::int64_t i, int precision, Num* out);

// a + b; 168 on overflow.
[[nodiscard]] Status NumAdd(Num a, Num b, Num* out);

// The integer value of a text as a variable conversion reads it: 1 for a
// yes word (YES, SI, Y, S, ON), else leading blanks, an optional sign and
// digits, cut at the first other character (2.5 gives 2, text without
// digits 0). 168 when the digits do not fit 64 bits.
[[nodiscard]] Status TextToInteger(StrDesc text, std::int64_t* out);

// The 8-byte number descriptor: the raw value pushed on the string area.
[[nodiscard]] StrDesc NumPush(Num v);

// The value of a number descriptor: the empty descriptor is 0; an error
// descriptor gives its code; any length other than 0 or 8 is 128 (Type
// Mismatch).
[[nodiscard]] Status NumFromDesc(StrDesc d, Num* out);

}  // namespace mq::lang
