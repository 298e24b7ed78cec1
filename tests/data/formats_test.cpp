// Field formats: generated masks, number and text layout, normalisation,
// rounding and the internal, input, display and database forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "data/dates.h"
#include "data/formats.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::data {
namespace {

using core::Lit;
using test::S;

constexpr const char* kOverflow = "<error 168>";

class FormatsTest : public test::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        DateSetToday(20240315);
    }
    void TearDown() override {
        DateSetToday(0);
        LangTest::TearDown();
    }
    // A locale with "," as decimal and "." as grouping separator.
    static void CommaLocale() {
        ASSERT_EQ(core::SetEnvValue(core::env::Locale,
                                    Lit(",.'0123456789.,-D',' NS','  ,NO,SI'\t"
                                        "'Enero,Febrero,Marzo,Abril,Mayo,Junio,Julio,Agosto,"
                                        "Septiembre,Octubre,Noviembre,Diciembre','[D] [M] [Y]'\t ")),
                  0);
    }
};

TEST_F(FormatsTest, GeneratedMasksAndDescriptors) {
    struct Case {
        const char* descriptor;
        const char* mask;
    };
    const Case cases[] = {
        {"28", "#####.##"},
        {"210", "#######.##"},
        {"23", "###"},  // no room for a point
        {"24", "#.##"},
        {"N5", "#####"},
        {"912", "##.#########"},
        {"A4", R"(\\\\)"},
        {"L1", R"(\)"},
        {"D8", R"(\\\\\\\\)"},
        {"B2", R"(\\)"},
        {"###.##", "###.##"},  // a mask of its own
        {R"(\\\-\\)", R"(\\\-\\)"},
        {"0000", "0000"},
        {"Ax", "Ax"},
        {"A0", "<error 163>"},
        {"N70000", "<error 163>"},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        EXPECT_EQ(S(MaskFromDescriptor(Lit(c.descriptor))), c.mask) << c.descriptor;
    }
    core::AreaGuard guard;
    EXPECT_EQ(S(MaskGenerate('2', 8, ',')), "#####,##");
}

TEST_F(FormatsTest, NumbersIntoTheirFields) {
    struct Case {
        char type;
        std::uint16_t width;
        const char* text;
        const char* internal;
    };
    const Case cases[] = {
        {'2', 8, "1234.5", " 1234.50"},
        {'2', 8, "-12.5", "  -12.50"},
        {'2', 8, "-0012.5", "-0012.50"},
        {'2', 8, "2.345", "    2.35"},  // half away from zero
        {'2', 8, "-2.345", "   -2.35"},
        {'2', 8, "2.344", "    2.34"},
        {'2', 8, "12345.678", "12345.68"},
        {'2', 8, "", "    0.00"},
        {'2', 8, "5D2", "  500.00"},
        {'2', 8, "1,234.5", " 1234.50"},
        {'2', 8, "-0", "    0.00"},
        {'2', 8, "123456.7", kOverflow},
        {'2', 8, "-12345.6", kOverflow},  // no room for the sign
        {'2', 5, ".5", " 0.50"},
        {'2', 5, "-.5", "-0.50"},
        {'1', 4, "9.99", "10.0"},
        {'N', 5, "12", "   12"},
        {'N', 5, "12.5", " 12.5"},
        {'N', 5, "1234.56", " 1235"},  // fewer decimals fit
        {'N', 5, "123.456", "123.5"},
        {'N', 5, "123456", kOverflow},
        {'L', 1, "1", "1"},
        {'V', 3, "abc", "   "},
        {'T', 2, "ab", "  "},
        {'A', 3, "abcdef", "abc"},
        {'P', 3, "ab", "ab "},
        {'C', 3, "1", "1  "},
        {'D', 6, "20240131", "240131"},
        {'D', 8, "20240131", "20240131"},
        {'F', 6, "20240131", "240131"},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        EXPECT_EQ(S(ToInternal(c.type, Lit(c.text), c.width)), c.internal)
            << c.type << c.width << " '" << c.text << "'";
    }
}

TEST_F(FormatsTest, OverflowIsRecordedWithTheValue) {
    core::AreaGuard guard;
    EXPECT_EQ(S(ToInternal('2', Lit("123456.7"), 8)), kOverflow);
    EXPECT_EQ(core::LastStatus(), (core::StatusWord{core::mod::DataFile} << 16) | core::st::DATAOUTBOUND);
    EXPECT_EQ(S(core::ErrorDetail()), "Value: 123456.7, Type: 2, Width: 8");
}

TEST_F(FormatsTest, LegacyDatesWhenCompatBit4) {
    (void)lang::SysSetBits(lang::sys::COMPAT, 4, true);
    core::AreaGuard guard;
    EXPECT_EQ(S(ToInternal('F', Lit("20240131"), 6)), "C4 131");
    EXPECT_EQ(S(ToInternal('F', Lit("19790101"), 6)), "79 1 1");
    EXPECT_EQ(S(ToInternal('D', Lit("20240131"), 6)), "240131");  // only F fields
    EXPECT_EQ(S(ToInternal('F', Lit("20241301"), 6)), kOverflow);
    EXPECT_EQ(S(DatabaseValue('F', Lit("79 1 1"), 6)), "19790101");
    EXPECT_EQ(S(DatabaseValue('F', Lit("C4 131"), 6)), "20240131");
    EXPECT_EQ(S(DatabaseValue('F', Lit("      "), 6)), "        ");
    EXPECT_EQ(S(InternalToDisplay('F', Lit("79 1 1"), 10)), "01-01-1979");
    EXPECT_EQ(S(InternalToDisplay('F', Lit("791231"), 10)), "12-31-1979");
}

TEST_F(FormatsTest, OperatorInput) {
    struct Case {
        const char* language;
        char type;
        int width;
        const char* input;
        const char* internal;
    };
    const Case cases[] = {
        {"EN", 'L', 1, "y", "1"},
        {"EN", 'L', 1, "Y", "1"},
        {"EN", 'L', 1, "no", "0"},
        {"EN", 'L', 1, "x", " "},
        {"EN", 'L', 1, "", " "},
        {"EN", 'B', 5, "12a3", "123  "},
        {"EN", 'C', 5, "12a3", "12300"},
        {"EN", 'C', 5, "1 2", "10200"},
        {"EN", 'C', 5, "abc", "     "},
        {"EN", '2', 8, "1234.5", " 1234.50"},
        {"EN", '2', 8, "-0012.5", "-0012.50"},
        {"EN", '2', 8, "0012", "   12.00"},
        {"EN", '2', 8, "0.5", "    0.50"},
        {"EN", '2', 8, "12-3", "   12.00"},
        {"EN", '2', 8, "abc", "    0.00"},
        {"EN", '2', 8, "1234567", kOverflow},
        {"EN", 'N', 4, "  42 ", "  42"},
        {"EN", 'N', -1, "  0012 ", "12"},
        {"EN", 'D', 8, "310199", "19990131"},
        {"EN", 'D', 6, "310199", "990131"},
        {"ES", 'D', 8, "31/01/99", "19990131"},
        {"EN", 'D', 8, "31/01/99", "        "},
        {"EN", 'F', 8, "", "20240315"},
        {"EN", 'A', 4, "abcdef", "abcd"},
        {"EN", 'A', -1, "abcdef", "abcdef"},
        {"EN", 'V', 2, "ab", "  "},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        ASSERT_EQ(core::SetEnvValue(core::env::Language, Lit(c.language)), 0);
        EXPECT_EQ(S(InputToInternal(c.type, Lit(c.input), c.width)), c.internal)
            << c.language << " " << c.type << c.width << " '" << c.input << "'";
    }
}

TEST_F(FormatsTest, NumberNormalisation) {
    struct Case {
        const char* input;
        const char* normalised;
    };
    const Case cases[] = {
        {"  -007.50 ", "-007.50"}, {"0012", "12"},    {"0.25", "0.25"}, {"000", "0"},
        {"1-2", "1"},              {"5D3", "5D3"},    {"12a", "12"},    {"", ""},
        {"12345678901234567890123", "12345678901234567890"},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        EXPECT_EQ(S(NumberNormalise(Lit(c.input))), c.normalised) << c.input;
    }
    CommaLocale();
    core::AreaGuard guard;
    EXPECT_EQ(S(NumberNormalise(Lit("12,5"))), "12.5");
    EXPECT_EQ(S(NumberNormalise(Lit("0,5"))), "0.5");
}

TEST_F(FormatsTest, DisplayForms) {
    struct Case {
        char type;
        std::uint16_t width;
        const char* value;
        const char* display;
    };
    const Case cases[] = {
        {'L', 3, "0", "NO "},
        {'L', 3, "1", "YES"},
        {'L', 3, " ", "   "},
        {'L', 3, "", "   "},
        {'L', 3, "x", "NO "},
        {'D', 8, "20240131", "01-31-24"},
        {'D', 10, "20240131", "01-31-2024"},
        {'D', 6, "20240131", "      "},
        {'D', 8, "        ", "03-15-24"},  // an empty D is today
        {'F', 8, "        ", "        "},  // an empty F stays empty
        {'D', 8, "20241345", "        "},
        {'2', 8, " 1234.50", " 1234.50"},
        {'2', 8, "-12.5", "  -12.50"},
        {'2', 5, "123456", "*****"},
        {'N', 4, "7", "   7"},
        {'A', 4, "ab", "ab  "},
        {'A', 2, "abcd", "ab"},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        EXPECT_EQ(S(InternalToDisplay(c.type, Lit(c.value), c.width)), c.display)
            << c.type << c.width << " '" << c.value << "'";
    }
    CommaLocale();
    core::AreaGuard guard;
    EXPECT_EQ(S(InternalToDisplay('2', Lit(" 1234.50"), 8)), " 1234,50");
    EXPECT_EQ(S(InternalToDisplay('L', Lit("1"), 2)), "SI");
    EXPECT_EQ(S(MaskApply(Lit("##,###.##"), Lit("1234.5"))), " 1.234,50");
}

TEST_F(FormatsTest, MaskApply) {
    struct Case {
        const char* mask;
        const char* value;
        const char* result;
    };
    const Case cases[] = {
        {"ABC", "xyz", "ABC"},  // no placeholder
        {"##,###.##", "1234.5", " 1,234.50"},
        {"##,###.##", "12.5", "    12.50"},  // no digit left of the comma
        {"##,###.##", "-1234.5", "-1,234.50"},
        {"#,###", "-123", " -123"},
        {"0000.00", "-12.5", "-012.50"},
        {"000", "5", "005"},
        {"0,000", "5", "0,005"},
        {"$ ###.##", "5", "$   5.00"},
        {"###", "12.5", " 13"},
        {"###", "-12.5", "-13"},
        {"##", "123", kOverflow},
        {"###", "abc", "###"},  // not a number and no text placeholder
        {R"(\\\-\\\\)", "1234567", "123-4567"},
        {R"(\\\-\\\\)", "12", "12 -    "},
        {R"(??-??)", "abcde", "ab-de"},  // by position
        {R"(\?-??)", "abcde", "ab-cd"},  // "?" after "\" acts as "\"
        {R"(\   \)", "abcdefg", "abcde"},  // blanks between two "\"
        {R"(\   x)", "ab", "a   x"},
        {R"(#\)", "ab", "#a"},
        {R"(\\\\)", "", "    "},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        EXPECT_EQ(S(MaskApply(Lit(c.mask), Lit(c.value))), c.result) << c.mask << " <- '" << c.value << "'";
    }
}

TEST_F(FormatsTest, RoundingAndNumberText) {
    struct Case {
        lang::Num v;
        int from;
        int to;
        lang::Num expected;
    };
    const Case cases[] = {
        {2345, 3, 2, 2350},  {-2345, 3, 2, -2350}, {2344, 3, 2, 2340},
        {25, 2, 4, 2500},    {15, 1, 0, 20},       {-15, 1, 0, -20},
        {7, 2, 2, 7},
    };
    for (const Case& c : cases) {
        lang::Num out = 0;
        ASSERT_EQ(RoundNumber(c.v, c.from, c.to, &out), 0) << c.v;
        EXPECT_EQ(out, c.expected) << c.v << " " << c.from << "->" << c.to;
    }
    lang::Num out = 0;
    EXPECT_EQ(RoundNumber(std::numeric_limits<lang::Num>::max(), 0, 5, &out), core::st::DATAOUTBOUND);

    core::AreaGuard guard;
    EXPECT_EQ(S(FormatNumber(123456, 2, Lit("N8"))), "    1235");
    EXPECT_EQ(S(FormatNumber(123456, 2, Lit("##,###.##"))), " 1,234.56");
    EXPECT_EQ(S(FormatNumber(0, 2, Lit(""))), "0");
    EXPECT_EQ(S(FormatNumber(-5, 2, Lit(""))), "-0.05");
}

TEST_F(FormatsTest, DatabaseValues) {
    core::AreaGuard guard;
    EXPECT_EQ(S(DatabaseValue('2', Lit("   12.50"), 8)), "   12.50");
    EXPECT_EQ(S(DatabaseValue('N', Lit("D3"), 4)), "0");
    EXPECT_EQ(S(DatabaseValue('2', Lit(" D2"), 4)), "0");
    EXPECT_EQ(S(DatabaseValue('A', Lit("D3"), 4)), "D3");
    EXPECT_EQ(S(DatabaseValue('F', Lit("240131"), 6)), "240131");  // no legacy bit
}

TEST_F(FormatsTest, TypeLetters) {
    for (const char t : kTypeLetters) {
        const bool numeric = std::string_view("NL123456789").find(t) != std::string_view::npos;
        EXPECT_EQ(TypeIsNumeric(t), numeric) << t;
    }
    EXPECT_TRUE(TypeIsPadded('c'));
    EXPECT_FALSE(TypeIsPadded('D'));
    EXPECT_TRUE(TypeIsDate('F'));
    EXPECT_EQ(TypeDecimals('7'), 7);
    EXPECT_EQ(TypeDecimals('N'), 0);
}

}  // namespace
}  // namespace mq::data
