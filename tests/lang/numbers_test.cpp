// Fixed-point numbers: text conversion both ways, rounding half away from
// zero, integer conversion and overflow reported as a status.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "lang/numbers.h"
#include "tests/support/core_fixture.h"

namespace mq::lang {
namespace {

using core::st::DATAOUTBOUND;
using test::D;
using test::S;

// The bounds of Num serve as the edge values for the overflow cases.
constexpr Num kMax = std::numeric_limits<Num>::max();
constexpr Num kMin = std::numeric_limits<Num>::min();

class NumbersTest : public test::CoreTest {};

TEST_F(NumbersTest, TextToNumber) {
    struct Case {
        std::string text;
        int precision;
        Num expected;
        Status code;
    };
    // NumFromText scales the text to `precision` decimals and rounds half away from zero, e.g.
    // "1.255" at 2 is 125.5, which becomes 126. Reading stops at the first character that is not
    // part of a number, so "12abc" gives 1200, "1,5" gives 100, and text with no digits gives 0
    // with status 0. "D" scales by a power of ten: "5D3" at 2 is 5000 × 100 = 500000. Values past
    // the Num range, including "…58.075", whose round-up passes kMax, give DATAOUTBOUND.
    const Case cases[] = {
        {"1.255", 2, 126, 0},
        {"-1.255", 2, -126, 0},
        {"1.254", 2, 125, 0},
        {"1.2549", 2, 125, 0},
        {"0.005", 2, 1, 0},
        {"-0.005", 2, -1, 0},
        {"0.0049", 2, 0, 0},
        {"2.5", 0, 3, 0},
        {"-2.5", 0, -3, 0},
        {"2.49", 0, 2, 0},
        {"1.2345", 3, 1235, 0},
        {"  12.5 \t", 2, 1250, 0},
        {".5", 2, 50, 0},
        {"-.5", 2, -50, 0},
        {"5.", 2, 500, 0},
        {"+3", 2, 300, 0},
        {"7", 4, 70000, 0},
        {"12abc", 2, 1200, 0},
        {"1,5", 2, 100, 0},
        {"1 000", 2, 100, 0},
        {"abc", 2, 0, 0},
        {"", 2, 0, 0},
        {"-", 2, 0, 0},
        {"5D3", 2, 500000, 0},
        {"-5D2", 0, -500, 0},
        {"1.5D3", 2, 150, 0},
        {"D3", 2, 0, 0},
        {"0D999", 0, 0, 0},
        {"1D18", 0, 1000000000000000000, 0},
        {"1.255", 20, 1255000000000000000, 0},
        {"1.5", -1, 2, 0},
        {"9223372036854775807", 0, kMax, 0},
        {"-9223372036854775808", 0, kMin, 0},
        {"92233720368547758.07", 2, kMax, 0},
        {"0009223372036854775807", 0, kMax, 0},
        {"9223372036854775808", 0, 0, DATAOUTBOUND},
        {"92233720368547758.08", 2, 0, DATAOUTBOUND},
        {"92233720368547758.075", 2, 0, DATAOUTBOUND},
        {"99999999999999999999", 2, 0, DATAOUTBOUND},
        {"100000000000000000", 2, 0, DATAOUTBOUND},
        {"1D19", 0, 0, DATAOUTBOUND},
        {"9D999", 0, 0, DATAOUTBOUND},
    };
    for (const Case& c : cases) {
        // v starts at 77 so that the check below can see the output is left untouched when a
        // status is returned.
        Num v = 77;
        EXPECT_EQ(NumFromText(D(c.text), c.precision, &v), c.code) << c.text;
        EXPECT_EQ(v, c.code ? 77 : c.expected) << c.text << " at " << c.precision;
    }
    Num v = 0;
    // A descriptor that carries an error code passes that code (here 163) through as the status.
    EXPECT_EQ(NumFromText(core::StrError(163), 2, &v), 163);
}

TEST_F(NumbersTest, NumberToText) {
    struct Case {
        Num value;
        int precision;
        std::string text;
    };
    // NumToText drops trailing zeros and the point with them, e.g. 150 at 2 gives "1.5" and 100
    // gives "1". Zero gives empty text. kMin prints in full without overflowing on negation.
    const Case cases[] = {
        {5, 2, "0.05"},
        {150, 2, "1.5"},
        {100, 2, "1"},
        {123456, 2, "1234.56"},
        {-5, 2, "-0.05"},
        {-150, 2, "-1.5"},
        {10, 3, "0.01"},
        {0, 2, ""},
        {7, 0, "7"},
        {1000, 0, "1000"},
        {1, 18, "0.000000000000000001"},
        {kMax, 18, "9.223372036854775807"},
        {kMin, 0, "-9223372036854775808"},
        {kMin, 2, "-92233720368547758.08"},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        EXPECT_EQ(S(NumToText(c.value, c.precision)), c.text) << c.value << " at " << c.precision;
    }
}

TEST_F(NumbersTest, RoundingHalfAwayFromZero) {
    struct Case {
        Num value;
        int precision, decimals;
        Num expected;
        Status code;
    };
    // NumRound keeps the value at `precision` but rounds it to `decimals` places, e.g. 1255 at 3
    // is 1.255, which becomes 1.26, stored as 1260. A negative `decimals` rounds left of the
    // point: 12500 at 2 is 125, which to -1 becomes 130, stored as 13000. A value of `decimals` at
    // or above `precision` leaves the value as is. 5e18 to -19 would round up to 1e19, past kMax,
    // hence DATAOUTBOUND.
    const Case cases[] = {
        {1255, 3, 2, 1260, 0},
        {-1255, 3, 2, -1260, 0},
        {1254, 3, 2, 1250, 0},
        {1005, 3, 2, 1010, 0},
        {12345, 2, 0, 12300, 0},
        {12449, 2, -1, 12000, 0},
        {12500, 2, -1, 13000, 0},
        {-12500, 2, -1, -13000, 0},
        {12345, 2, 2, 12345, 0},
        {12345, 2, 5, 12345, 0},
        {4000000000000000000, 0, -19, 0, 0},
        {-4000000000000000000, 0, -19, 0, 0},
        {kMax, 0, -20, 0, 0},
        {5000000000000000000, 0, -19, 0, DATAOUTBOUND},
        {kMax, 0, -1, 0, DATAOUTBOUND},
        {kMin, 0, -1, 0, DATAOUTBOUND},
    };
    for (const Case& c : cases) {
        Num v = 77;
        EXPECT_EQ(NumRound(c.value, c.precision, c.decimals, &v), c.code) << c.value;
        EXPECT_EQ(v, c.code ? 77 : c.expected) << c.value << " to " << c.decimals;
    }
}

TEST_F(NumbersTest, IntegerAndScaleConversions) {
    // NumToInteger drops all decimals with the same half-away rounding; at precision 0 even kMin
    // comes back unchanged.
    EXPECT_EQ(NumToInteger(250, 2), 3) << "2.5 rounds away from zero";
    EXPECT_EQ(NumToInteger(249, 2), 2);
    EXPECT_EQ(NumToInteger(-250, 2), -3);
    EXPECT_EQ(NumToInteger(kMin, 0), kMin);

    struct Case {
        Num value;
        int from, to;
        Num expected;
        Status code;
    };
    // NumRescale moves a value between precisions with rounding, e.g. 1255 from 3 to 2 gives
    // 125.5, which becomes 126. Growing kMax by one decimal overflows.
    const Case rescale[] = {
        {250, 2, 0, 3, 0},       {-250, 2, 0, -3, 0},  {3, 0, 2, 300, 0},
        {1255, 3, 2, 126, 0},    {kMax, 0, 1, 0, DATAOUTBOUND},
    };
    for (const Case& c : rescale) {
        Num v = 77;
        EXPECT_EQ(NumRescale(c.value, c.from, c.to, &v), c.code) << c.value;
        EXPECT_EQ(v, c.code ? 77 : c.expected) << c.value;
    }

    Num v = 0;
    EXPECT_EQ(NumFromInteger(5, 2, &v), 0);
    EXPECT_EQ(v, 500);
    // 32767 at 18 decimals would need about 3.3e22, beyond Num.
    EXPECT_EQ(NumFromInteger(32767, 18, &v), DATAOUTBOUND);
    EXPECT_EQ(NumAdd(kMax, 1, &v), DATAOUTBOUND);
    EXPECT_EQ(NumAdd(kMin, -1, &v), DATAOUTBOUND);
    EXPECT_EQ(NumAdd(-5, 3, &v), 0);
    EXPECT_EQ(v, -2);
}

TEST_F(NumbersTest, TextToIntegerCutsDecimals) {
    struct Case {
        std::string text;
        std::int64_t expected;
        Status code;
    };
    const Case cases[] = {
        {"2.5", 2, 0},        {"YES", 1, 0},   {"on", 1, 0},       {"  -12x", -12, 0},
        {"", 0, 0},           {"abc", 0, 0},   {"70000", 70000, 0}, {"+4", 4, 0},
        {"99999999999999999999", 0, DATAOUTBOUND},
    };
    for (const Case& c : cases) {
        std::int64_t v = 77;
        EXPECT_EQ(TextToInteger(D(c.text), &v), c.code) << c.text;
        EXPECT_EQ(v, c.code ? 77 : c.expected) << c.text;
    }
}

TEST_F(NumbersTest, NumberDescriptor) {
    core::AreaGuard guard;
    // NumPush stores a number as an 8-byte descriptor, and NumFromDesc reads it back exactly,
    // extremes included.
    for (Num n : {Num{0}, Num{-126}, kMax, kMin}) {
        const StrDesc d = NumPush(n);
        ASSERT_EQ(d.length, 8);
        Num v = 77;
        EXPECT_EQ(NumFromDesc(d, &v), 0);
        EXPECT_EQ(v, n);
    }
    Num v = 77;
    EXPECT_EQ(NumFromDesc(core::Lit(""), &v), 0) << "an empty descriptor reads as 0";
    EXPECT_EQ(v, 0);
    // Text that is neither empty nor 8 bytes long is reported as a type mismatch.
    EXPECT_EQ(NumFromDesc(core::Lit("abc"), &v), core::st::TYPE_MISMATCH);
    EXPECT_EQ(NumFromDesc(core::StrError(145), &v), 145);
}

}  // namespace
}  // namespace mq::lang
