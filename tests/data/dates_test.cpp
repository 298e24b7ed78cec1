// Dates: validity, parsing by language order and year window, display
// types, arithmetic and the legacy six-character form.
#include <gtest/gtest.h>

#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "data/dates.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::data {
namespace {

using core::Lit;
using test::D;
using test::S;

// SetUp pins today to 20240315, the date that the empty-input and windowed-year cases below
// expect.
class DatesTest : public test::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        DateSetToday(20240315);
    }
    void TearDown() override {
        DateSetToday(0);
        LangTest::TearDown();
    }
    // Sets the language environment value; the EN, ES, FR and lowercase it cases show that it
    // decides whether day or month comes first.
    static void Language(const char* code) { ASSERT_EQ(core::SetEnvValue(core::env::Language, Lit(code)), 0); }
};

TEST_F(DatesTest, ValidityHasNoCenturyRule) {
    struct Case {
        DateParts d;
        bool valid;
    };
    // 1900 and 2100 both accept February 29, so divisibility by 4 alone makes a leap year. Years
    // run from 0 to 9999, and month 0, day 0 and April 31 are rejected.
    const Case cases[] = {
        {{1900, 2, 29}, true},  {{2000, 2, 29}, true},  {{2023, 2, 29}, false},
        {{2024, 2, 29}, true},  {{2100, 2, 29}, true},  {{2023, 4, 31}, false},
        {{2023, 4, 30}, true},  {{2023, 12, 31}, true}, {{2023, 13, 1}, false},
        {{2023, 0, 1}, false},  {{2023, 1, 0}, false},  {{0, 1, 1}, true},
        {{9999, 12, 31}, true}, {{10000, 1, 1}, false}, {{-1, 1, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateValid(c.d), c.valid) << c.d.year << "-" << c.d.month << "-" << c.d.day;
}

TEST_F(DatesTest, ParseFollowsLanguageOrderAndYearWindow) {
    struct Case {
        const char* language;
        const char* input;
        const char* expected;
    };
    // ES reads day-month-year and EN reads month-day-year, so 31/01/99 fails in EN as month 31.
    // The two-digit years 79 and 80 fall on either side of the default window, giving 2079 and
    // 1980, and single digits such as 1-2-5 are accepted.
    const Case cases[] = {
        // Six digits are day, month, two-digit year whatever the language.
        {"EN", "310199", "19990131"},
        {"ES", "310199", "19990131"},
        {"ES", "31/01/99", "19990131"},
        {"EN", "31/01/99", ""},  // month 31
        {"EN", "01/31/99", "19990131"},
        {"FR", "31.01.1999", "19990131"},
        {"it", "31-01-99", "19990131"},
        {"ES", "01-01-79", "20790101"},
        {"ES", "01-01-80", "19800101"},
        {"ES", "1-2-5", "20050201"},
        {"ES", "29-02-1900", "19000229"},
        {"ES", "29-02-2023", ""},
        {"EN", "20240131", "20240131"},  // already internal
        {"EN", "20240231", ""},
        {"EN", "2024013", ""},
        {"EN", "00-01-99", ""},  // zero month
        {"EN", "1-1-1-1", ""},
        {"EN", "1-1", ""},
        {"EN", "a-b-c", ""},
        {"EN", "12/31/0099", "00991231"},  // a four-digit year is not widened
        {"EN", "  12/31/99 ", "19991231"},
        {"EN", "", "20240315"},  // today
        {"EN", "99999999999-1-1", ""},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        Language(c.language);
        EXPECT_EQ(S(DateParse(Lit(c.input))), c.expected) << c.language << " " << c.input;
    }
}

// A two-digit year below BKYEAR goes into BYEAR's century (49 gives 1949). A year at or above
// BKYEAR goes into the century before (50 gives 1850).
TEST_F(DatesTest, YearWindowFollowsSystemVariables) {
    (void)lang::SysSet(lang::sys::BYEAR, 1900);
    (void)lang::SysSet(lang::sys::BKYEAR, 50);
    EXPECT_EQ(DateWidenYear(49), 1949);
    EXPECT_EQ(DateWidenYear(50), 1850);
    core::AreaGuard guard;
    // DateParse applies the same window to the six-digit form: 010149 gives 19490101.
    EXPECT_EQ(S(DateParse(Lit("010149"))), "19490101");
}

// With AUXSTAT bit 64 set, an empty date becomes blanks sized to the form asked for: 8 for the
// parsed and type 1 forms, 10 for type 2, and nothing for type 4.
TEST_F(DatesTest, EmptyMeansTodayUnlessAuxstat64) {
    core::AreaGuard guard;
    (void)lang::SysSetBits(lang::sys::AUXSTAT, 64, true);
    EXPECT_EQ(S(DateParse(Lit(""))), "        ");
    EXPECT_EQ(S(DateDisplay(Lit(""), 1)), "        ");
    EXPECT_EQ(S(DateDisplay(Lit(""), 2)), "          ");
    EXPECT_EQ(S(DateDisplay(Lit(""), 4)), "");
    (void)lang::SysSetBits(lang::sys::AUXSTAT, 64, false);
    // With the bit cleared again, an all-blank value counts as empty, and type 0 gives today.
    EXPECT_EQ(S(DateDisplay(Lit("        "), 0)), "20240315");
}

TEST_F(DatesTest, DisplayTypes) {
    struct Case {
        const char* language;
        const char* value;
        int type;
        const char* expected;
    };
    // Type 0 is the internal YYYYMMDD, 1 a dashed form with a two-digit year, 2 the same with four
    // digits, 3 an abbreviated month and year, and 4 the full month name with no space after the
    // comma. An invalid date gives blanks of the form's width for types 1 and 2 and an empty
    // string otherwise, and unknown type 7 gives an empty string.
    const Case cases[] = {
        {"EN", "20240131", 0, "20240131"},
        {"EN", "20240131", 1, "01-31-24"},
        {"ES", "20240131", 1, "31-01-24"},
        {"EN", "20240131", 2, "01-31-2024"},
        {"FR", "20240131", 2, "31-01-2024"},
        {"EN", "20240131", 3, "Jan 2024"},
        {"EN", "20240901", 4, "September 01,2024"},
        {"EN", "240131", 2, "01-31-2024"},  // six characters: windowed year
        {"EN", "990131", 2, "01-31-1999"},
        {"EN", "20240230", 1, "        "},
        {"EN", "20240230", 2, "          "},
        {"EN", "20240230", 0, ""},
        {"EN", "garbage", 3, ""},
        {"EN", "20240131", 7, ""},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        Language(c.language);
        EXPECT_EQ(S(DateDisplay(Lit(c.value), c.type)), c.expected) << c.value << " type " << c.type;
    }
}

TEST_F(DatesTest, TranslatedMonthNamesAndTemplate) {
    ASSERT_EQ(core::SetEnvValue(core::env::Locale,
                                Lit(".,'0123456789.-D',' NS','  ,NO,SI'\t"
                                    "'Enero,Febrero,Marzo,Abril,Mayo,Junio,Julio,Agosto,Septiembre,"
                                    "Octubre,Noviembre,Diciembre','[D] de [M] de [Y]'\t ")),
              0);
    // Type 4 fills the locale template with day, month name and year. Type 3 shortens the
    // translated name to three letters, so Diciembre becomes Dic.
    core::AreaGuard guard;
    EXPECT_EQ(S(DateDisplay(Lit("20240305"), 4)), "05 de Marzo de 2024");
    EXPECT_EQ(S(DateDisplay(Lit("20241205"), 3)), "Dic 2024");
}

TEST_F(DatesTest, Addition) {
    struct Case {
        DateInt value;
        int n;
        int unit;
        DateInt expected;
    };
    // Adding months or years clamps a day past the target month's end to its last day: January 31
    // plus one month gives February 28, or 29 in 2024, and February 29 plus one year gives
    // February 28. Results outside the valid range saturate at kDateMin or kDateMax, even for
    // -2147483647.
    const Case cases[] = {
        {20230131, 1, du::Months, 20230228},
        {20240131, 1, du::Months, 20240229},
        {20240331, -1, du::Months, 20240229},
        {20230131, 13, du::Months, 20240229},  // end of month kept across years
        {20230115, -1, du::Months, 20221215},
        {20230115, -13, du::Months, 20211215},
        {20240229, 1, du::Years, 20250228},
        {20240229, 4, du::Years, 20280229},
        {20231231, 1, du::Days, 20240101},
        {20240301, -1, du::Days, 20240229},
        {20230301, -1, du::Days, 20230228},
        {19000228, 1, du::Days, 19000229},
        {20230101, 365, du::Days, 20240101},
        {20240101, 366, du::Days, 20250101},
        {20240101, 10000, du::Days, 20510519},
        {20240101, -1000000, du::Days, kDateMin},
        {99991231, 1, du::Days, kDateMax},
        {20240101, -2147483647, du::Months, kDateMin},
        {20240101, -2147483647, du::Years, kDateMin},
        {20240101, 0, du::Days, 20240101},
        {20240132, 0, du::Days, 20240201},  // an invalid day is normalised
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateAdd(c.value, c.n, c.unit), c.expected) << c.value << " + " << c.n << " unit " << c.unit;
}

TEST_F(DatesTest, Differences) {
    struct Case {
        DateInt a;
        DateInt b;
        int unit;
        std::int32_t expected;
    };
    // A span of whole years counts 365 days even when it contains February 29, as 2024 to 2025
    // shows. A span inside 2024 counts the real lengths: 31 for January plus 29 for February gives
    // 60. Months from 2022-01 to 2024-03 count 2 x 12 + 2 = 26.
    const Case cases[] = {
        {20240101, 20230101, du::Days, 365},  // whole years count 365 days
        {20250101, 20240101, du::Days, 365},
        {20010101, 20000101, du::Days, 365},
        {20240301, 20240101, du::Days, 60},  // January and a leap February
        {20230301, 20230101, du::Days, 59},
        {20240101, 20240301, du::Days, -60},
        {20240315, 20240310, du::Days, 5},
        {20240315, 20230410, du::Days, 365 - 31 + 5},  // March to April of the first year
        {20240315, 20220110, du::Months, 26},
        {20240315, 20220110, du::Years, 2},
        {20220110, 20240315, du::Years, -2},
    };
    // Passing two dates to DateAdd returns a minus b in the chosen unit.
    for (const Case& c : cases)
        EXPECT_EQ(DateAdd(c.a, c.b, c.unit), c.expected) << c.a << " - " << c.b << " unit " << c.unit;
}

TEST_F(DatesTest, PartsAndLetters) {
    EXPECT_EQ(DatePart(20240315, du::Days), 15);
    EXPECT_EQ(DatePart(20240315, du::Months), 3);
    EXPECT_EQ(DatePart(20240315, du::Years), 2024);
    EXPECT_EQ(DatePart(20240315, du::Whole), 20240315);
    // Unit 3 is neither Days, Months nor Years, and the result is 0.
    EXPECT_EQ(DatePart(20240315, 3), 0);
    // The letter codes map D to 1, m to 2, Y to 4 and v to 15; an unknown letter gives 0.
    const std::pair<char, int> letters[] = {{'D', 1}, {'m', 2}, {'Y', 4}, {'v', 15}, {'X', 0}};
    for (const auto& [c, unit] : letters) EXPECT_EQ(DateUnitFromLetter(c), unit) << c;
}

TEST_F(DatesTest, LegacyEncodingKeepsTheCentury) {
    struct Case {
        const char* value;
        const char* stored;  // nullptr: refused
        const char* decoded;
    };
    // The stored form has six characters: a two-character year, then the month and day, each
    // padded with a leading blank. Years in 19xx keep their two digits, while 20xx years start
    // with a letter (A0 for 2000, C4 for 2024), so 1979 stays 1979 instead of being windowed.
    // Years before 1900 or from 2100 on, and invalid days, are refused.
    const Case cases[] = {
        {"20240131", "C4 131", "20240131"},
        {"19990131", "99 131", "19990131"},
        {"19791231", "791231", "19791231"},  // the window would say 2079
        {"20001010", "A01010", "20001010"},
        {"20010101", "A1 1 1", "20010101"},
        {"990131", "99 131", "19990131"},  // six digits: windowed
        {"C4 131", "C4 131", "20240131"},  // already stored form
        {"", "      ", "        "},
        {"18991231", nullptr, nullptr},
        {"21000101", nullptr, nullptr},
        {"20240230", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        StrDesc out;
        const Status code = LegacyDateEncode(Lit(c.value), &out);
        if (!c.stored) {
            EXPECT_EQ(code, core::st::DATAOUTBOUND) << c.value;
            continue;
        }
        ASSERT_EQ(code, 0) << c.value;
        EXPECT_EQ(S(out), c.stored) << c.value;
        EXPECT_EQ(S(LegacyDateDecode(out)), c.decoded) << c.value;
        DateParts d;
        // DateRead is checked only for non-empty inputs, since the empty case stores six blanks.
        if (*c.value) {
            EXPECT_TRUE(DateRead(out, &d)) << c.value;
        }
    }
    core::AreaGuard guard;
    // Input that cannot be decoded, such as a leading '#' or fewer than six characters, decodes to
    // eight blanks.
    EXPECT_EQ(S(LegacyDateDecode(Lit("#12345"))), "        ");
    EXPECT_EQ(S(LegacyDateDecode(Lit("1234"))), "        ");
}

}  // namespace
}  // namespace mq::data
