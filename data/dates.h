// Dates: validity, the internal and display forms, input parsing with the
// language order and the two-digit-year window, and arithmetic.
//
// The one date implementation of the runtime: field formats, screens and the
// built-in date functions all call these. Dates are held as text YYYYMMDD
// (YYMMDD in six-character fields) and computed as integers
// year x 10000 + month x 100 + day. The calendar has a leap year in every
// year divisible by 4 (no century exception), so 29 February 1900 is valid.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::data {

using core::Status;
using core::StrDesc;

// A date in integer form: year x 10000 + month x 100 + day.
using DateInt = std::int32_t;

// The units of date arithmetic and the parts of a date (bit values).
namespace du {
inline constexpr int Days = 1;
inline constexpr int Months = 2;
inline constexpr int Years = 4;
inline constexpr int Whole = 15;  // all four bits: the integer form
}  // namespace du

// Arithmetic with a second operand of at least this value takes it as a date
// and gives a difference; smaller operands are amounts to add.
inline constexpr std::int32_t kDateOperandMin = 10001;

// The smallest and largest dates: results of arithmetic are clamped to them.
inline constexpr DateInt kDateMin = 101;       // 1 January of year 0
inline constexpr DateInt kDateMax = 99991231;  // 31 December 9999

struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
};

// True for a year divisible by 4.
[[nodiscard]] bool DateIsLeap(int year);
// Days in the month (28-31); 0 for a month outside 1..12.
[[nodiscard]] int DateMonthLength(int year, int month);
// Year 0..9999, month 1..12, day 1..month length.
[[nodiscard]] bool DateValid(DateParts d);
[[nodiscard]] DateInt DateToInt(DateParts d);
// The parts of an integer date, without validation.
[[nodiscard]] DateParts DateFromInt(DateInt v);

// True when the language (environment value 4) writes day before month:
// "ES", "FR" and "IT"; every other language writes month first.
[[nodiscard]] bool DateDayFirst();

// Today's date from the local clock, or the fixed date set by DateSetToday.
[[nodiscard]] DateInt DateToday();
// Fixes "today" (tests, reproducible runs); 0 returns to the clock.
void DateSetToday(DateInt fixed);

// A two-digit year y widened with _BYEAR (default 2000) and _BKYEAR (default
// 80): _BYEAR + y when y < _BKYEAR, else _BYEAR - 100 + y.
[[nodiscard]] int DateWidenYear(int y);

// Reads a stored value: YYYYMMDD, YYMMDD (year widened as above) or the
// legacy six-character form (see LegacyDateDecode); blanks around it are
// ignored. True and the parts when the value is a valid date.
[[nodiscard]] bool DateRead(StrDesc value, DateParts* out);

// The date as YYYYMMDD on the string area; the empty text when invalid.
[[nodiscard]] StrDesc DateText(DateParts d);

// The value shown in display type 0-4, on the string area:
//   0 YYYYMMDD; 1 DD-MM-YY or MM-DD-YY by the language order; 2 the same
//   with the four-digit year; 3 "[M] [Y]" with a three-letter month name;
//   4 the long-date template of message 0117 with the full month name.
// An empty value means today unless bit value 64 of _AUXSTAT is set. An
// invalid value shows 8 blanks (type 1), 10 blanks (type 2) or the empty
// text. Another type shows the empty text.
[[nodiscard]] StrDesc DateDisplay(StrDesc value, int type);

// Operator input to YYYYMMDD on the string area. Six characters without a
// separator are day, month and two-digit year; other input without one of
// "-./" must be YYYYMMDD; with a separator the three items follow the
// language order. Items of one or two digits as the year are widened. An
// empty input is today, or 8 blanks when bit value 64 of _AUXSTAT is set.
// Anything that is not a valid date gives the empty text; never an error.
[[nodiscard]] StrDesc DateParse(StrDesc input);

// Date arithmetic. With n below kDateOperandMin, adds n days (unit 1),
// months (2) or years (4) to the date and normalises the result: months
// carry into years, days beyond the month's end carry into the next month
// and days below 1 borrow from the previous one; a day past the end of the
// month reached by adding months or years becomes that month's last day
// (31 January + 1 month = end of February). With n of kDateOperandMin or
// more, n is a second date and the result is value - n in years (4), in
// months (2, years x 12 + months) or in days (1): 365 per year of
// difference, plus the difference of the days, plus the lengths of the
// months between the two month numbers taken in the first date's year.
// Any other unit counts as days. Results of addition are clamped to
// kDateMin..kDateMax. Never fails.
[[nodiscard]] std::int32_t DateAdd(DateInt value, std::int32_t n, int unit);

// A part of a date: 1 day, 2 month, 4 year, 15 the integer form; 0 for any
// other part.
[[nodiscard]] std::int32_t DatePart(DateInt value, int part);

// The part or unit named by a letter of "DMYV" (either case): 1, 2, 4 or 15;
// 0 for any other letter.
[[nodiscard]] int DateUnitFromLetter(char c);

// Legacy six-character dates (F fields of width 6 when bit value 4 of
// _COMPAT is set). The stored form is YYMMDD with a first character raised
// by 17 for the years 2000-2099 (a digit becomes a letter A-J) and kept as a
// digit for 1900-1999, and a "0" at the third and fifth positions written
// as a blank. The century is therefore kept exactly for 1900-2099.
//
// Encodes a value (YYYYMMDD, YYMMDD widened by the window, or an already
// encoded value, which is kept) into `out` (6 characters on the string
// area). An empty value gives 6 blanks. 168 (DATAOUTBOUND, not recorded)
// for a year outside 1900-2099 or a value that is not a date.
[[nodiscard]] Status LegacyDateEncode(StrDesc value, StrDesc* out);
// Decodes a stored legacy value into YYYYMMDD on the string area: a letter
// A-J first gives 20 and its digit, a digit gives 19 and itself, blanks in
// the rest become "0". An empty or unreadable value gives 8 blanks.
[[nodiscard]] StrDesc LegacyDateDecode(StrDesc stored);

}  // namespace mq::data
