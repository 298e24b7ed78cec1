// Section pictures: text, masks, plain widths and grouped numbers with
// their decimals from the picture, _DX or _PRECIS; numbers too wide for
// their picture; and the accumulators of TOTALBASE% as _# reads them.
#include "output/pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::output::test {
namespace {

using mq::test::D;
using mq::test::S;

// Only the language state is needed: _PRECIS and _DX drive the decimals.
class PictureTest : public mq::test::LangTest {};

SectionValue Number(lang::Num n) {
    SectionValue v;
    v.kind = SectionValue::Kind::Number;
    v.number = n;
    return v;
}

SectionValue Text(std::string_view t) {
    SectionValue v;
    v.kind = SectionValue::Kind::Text;
    v.text = t;
    return v;
}

// The output starts empty, so the result is exactly the one section's filled text.
std::string Fill(const std::string& picture, const SectionValue& v) {
    std::string out;
    PictureFill(PictureRead(picture), v, out);
    return out;
}

TEST_F(PictureTest, ValuesTakeThePicturesWidth) {
    struct Case {
        const char* picture;
        SectionValue value;
        const char* expected;
    };
    // Numbers at _PRECIS 2: 1234.50 is 123450.
    const Case cases[] = {
        {"\\  \\", Text("ab"), "ab  "},
        {"\\  \\", Text("abcdef"), "abcd"},
        {"\\  \\", Number(300), "3   "},
        {"Pg.\\  \\", Text("12"), "Pg.12  "},
        {"#####.##", Number(123450), " 1234.50"},
        {"#####.##", Number(-1250), "  -12.50"},
        {"#####.##", Text("7.5"), "    7.50"},
        {"#####.##", Number(12345600), "********"},  // six digits for five places
        {"#####.##", Text("abc"), "abc     "},
        {"     ", Text("abcdefg"), "abcde"},
        {"     ", Number(4200), "   42"},
        {"\\  \\", SectionValue{}, "    "},
        {"#####.##", Text(""), "        "},
        {"#########,.2", Number(123456789), "1,234,567.89"},
        {"#########,.2", Number(500), "        5.00"},
        {"#########,.2", Number(-100000), "   -1,000.00"},
        {"#########,.2", Text("12.5"), "       12.50"},
        {"#########,.2", Text("n/a"), "n/a         "},
        {"#####,.0", Number(123456), "   1,235"},
        {"####,.2", Number(100000000), "*******"},
    };
    for (const Case& c : cases) EXPECT_EQ(Fill(c.picture, c.value), c.expected) << c.picture;
}

TEST_F(PictureTest, NumericPicturesWithoutDecimalsTakeDxElsePrecis) {
    // "#" or nothing after ",.": _DX decimals, or _PRECIS when _DX is 0.
    EXPECT_EQ(Fill("#######,.#", Number(123456)), "  1,234.56");
    EXPECT_EQ(Fill("#######,.", Number(123456)), " 1,234.56");
    ASSERT_EQ(lang::SysSet(lang::sys::DX, 1), 0);
    // With _DX 1, 1234.56 rounds to 1,234.6, right-aligned in the 10 columns.
    EXPECT_EQ(Fill("#######,.#", Number(123456)), "   1,234.6");
    ASSERT_EQ(lang::SysSet(lang::sys::DX, 3), 0);
    // Three decimals fill the 9 columns exactly: 1,234.560.
    EXPECT_EQ(Fill("#######,.", Number(123456)), "1,234.560");
}

std::string Eval(const std::string& expression) {
    core::AreaGuard guard;
    return S(lang::EvaluateText(D(expression)));
}

TEST_F(PictureTest, AccumulatorsAreDeclaredGrownAndClearedForUnderscoreHash) {
    ASSERT_EQ(AccumulatorAdd(1, 1050), 0);
    ASSERT_EQ(AccumulatorAdd(1, 25), 0);
    // Amounts are in _PRECIS units: 1050 + 25 = 1075 reads as 10.75.
    EXPECT_EQ(Eval("_#(1)"), "10.75");
    // An index beyond the array grows it; what it held stays.
    ASSERT_EQ(AccumulatorAdd(150, 300), 0);
    EXPECT_EQ(Eval("_#(1)"), "10.75");
    EXPECT_EQ(Eval("_#(150)"), "3");
    // Two arguments read the same value as _#(150).
    EXPECT_EQ(Eval("_#(100;50)"), "3");
    core::AreaGuard guard;
    ASSERT_EQ(lang::Execute(D("_#('CLS')")), 0);
    // After 'CLS', the sum of the cleared accumulators evaluates to the empty text.
    EXPECT_EQ(Eval("_#(1)+_#(150)"), "");
    EXPECT_EQ(AccumulatorAdd(-1, 1), core::st::DATAOUTBOUND);
    // Both a negative index and kMaxAccumulator + 1 are rejected.
    EXPECT_EQ(AccumulatorAdd(kMaxAccumulator + 1, 1), core::st::DATAOUTBOUND);
}

}  // namespace
}  // namespace mq::output::test
