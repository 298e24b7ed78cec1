// Dates: validity, forms, parsing with the two-digit-year window, arithmetic
// and the legacy six-character encoding.
#include "data/dates.h"

#include <ctime>
#include <string>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/locale.h"
#include "lang/variables.h"

namespace mq::data {
namespace {

using core::Lit;

// Bit value 64 of _AUXSTAT: an empty date stays empty instead of meaning today.
constexpr std::uint16_t kAuxEmptyDates = 64;

// When nonzero, DateToday returns this value instead of reading the clock; DateSetToday sets it,
// and setting 0 goes back to the clock.
DateInt g_fixed_today = 0;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of digits, or -1 when the run is empty, holds another
// character or is too long to be a date item.
int digits_value(std::string_view s) {
    // Nine digits at most keep v * 10 + digit inside int: the largest accepted run is 999,999,999.
    if (s.empty() || s.size() > 9) return -1;
    int v = 0;
    for (const char c : s) {
        if (!is_digit(c)) return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string_view trimmed(StrDesc d) { return core::StrTrim(d).view(); }

// floor(a / b) for b > 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // C++ division truncates toward zero, so a negative a with a remainder needs one less: for a =
    // -1, b = 4, q is 0 and the result is -1.
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Days from 1 January of year 0 to 1 January of year y (any sign): 365 a
// year plus one for each leap year 0, 4, 8 ... before y.
std::int64_t days_before_year(std::int64_t y) { return 365 * y + floor_div(y + 3, 4); }

std::int64_t days_before_month(std::int64_t y, int month) {
    std::int64_t days = 0;
    // The year's residue mod 4, never negative (y = -1 gives 3), is all DateMonthLength tests, so
    // negative years get the same leap rule as positive ones.
    const int year_mod = static_cast<int>(y - 4 * floor_div(y, 4));
    for (int m = 1; m < month; ++m) days += DateMonthLength(year_mod, m);
    return days;
}

// A day number for arbitrary year, month and day, carrying and borrowing as
// far as needed: months outside 1..12 move the year, days outside the
// month move through the neighbouring months.
std::int64_t day_number(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Month 14 moves one year on and becomes 2; month 0 moves one year back and becomes 12. The
    // day is only added as an offset, so days beyond the month need no normalising.
    y += floor_div(m - 1, 12);
    m = m - 1 - 12 * floor_div(m - 1, 12) + 1;
    return days_before_year(y) + days_before_month(y, static_cast<int>(m)) + d - 1;
}

// The date of a day number, clamped to kDateMin..kDateMax.
DateInt from_day_number(std::int64_t n) {
    // Below day 0 or past the last day of year 9999 the result is pinned to the range ends instead
    // of failing.
    if (n < 0) return kDateMin;
    if (n > day_number(9999, 12, 31)) return kDateMax;
    // 1461 days in every four years; year 0 of each cycle is the leap year.
    std::int64_t y = 4 * (n / 1461);
    std::int64_t r = n % 1461;
    // The first 366 days of a cycle are its leap year 0. Past them, the remaining whole 365-day
    // years are added. For n = 366, y becomes 1 and r becomes 0, giving the first day of year 1.
    if (r >= 366) {
        r -= 366;
        y += 1 + r / 365;
        r %= 365;
    }
    int m = 1;
    // y is not negative here, so % gives the true residue for the leap test.
    const int ymod = static_cast<int>(y % 4);
    while (r >= DateMonthLength(ymod, m)) r -= DateMonthLength(ymod, m++);
    return DateToInt({static_cast<int>(y), m, static_cast<int>(r) + 1});
}

// The empty date per _AUXSTAT: today, or nothing.
bool empty_means_today() { return !lang::SysTestBits(lang::sys::AUXSTAT, kAuxEmptyDates); }

// Two digits of v on `out`.
void put2(std::string& out, int v) {
    out += static_cast<char>('0' + (v / 10) % 10);
    out += static_cast<char>('0' + v % 10);
}

void put4(std::string& out, int v) {
    put2(out, v / 100);
    put2(out, v % 100);
}

StrDesc push(const std::string& s) {
    // A text too long for a 16-bit length becomes a STROUTBOUND error descriptor rather than a cut
    // copy. Otherwise the bytes are copied onto the string area.
    if (s.size() > core::kNone) return core::StrError(core::st::STROUTBOUND);
    return core::StrCopy(core::StrMake(s.data(), static_cast<std::uint16_t>(s.size())));
}

// Replaces each [D], [M] and [Y] of a template.
std::string expand_template(std::string_view tmpl, const DateParts& d, std::string_view month) {
    std::string out;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        // A marker is exactly three characters. A "[" too near the end, or with any other letter
        // inside, is copied as it stands.
        if (tmpl[i] == '[' && i + 2 < tmpl.size() && tmpl[i + 2] == ']') {
            const char k = tmpl[i + 1];
            if (k == 'D') { put2(out, d.day); i += 2; continue; }
            if (k == 'M') { out += month; i += 2; continue; }
            if (k == 'Y') { put4(out, d.year); i += 2; continue; }
        }
        out += tmpl[i];
    }
    return out;
}

}  // namespace

// Every year divisible by 4, and only those, counts as leap. from_day_number's 1461-day cycles
// rely on this same rule.
bool DateIsLeap(int year) { return year % 4 == 0; }

int DateMonthLength(int year, int month) {
    switch (month) {
        case 4: case 6: case 9: case 11: return 30;
        case 2: return DateIsLeap(year) ? 29 : 28;
        case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
        // A month outside 1..12 has length 0, so DateValid rejects it.
        default: return 0;
    }
}

// Year 0 passes here; DateParse rejects it separately.
bool DateValid(DateParts d) {
    return d.year >= 0 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= DateMonthLength(d.year, d.month);
}

// Packs the parts as decimal digits YYYYMMDD: year 12, month 3, day 5 gives 120305. DateFromInt
// unpacks them the same way.
DateInt DateToInt(DateParts d) { return d.year * 10000 + d.month * 100 + d.day; }

DateParts DateFromInt(DateInt v) { return {v / 10000, (v / 100) % 100, v % 100}; }

bool DateDayFirst() {
    core::AreaGuard guard;
    // The language is trimmed and upper-cased before it is looked up. The guard releases these
    // temporaries when the function returns.
    const StrDesc lang = core::StrCase(core::StrTrim(core::EnvValue(core::env::Language)), true);
    // A positive index from ListIndexOf counts as a match. An empty or failed language text means
    // month first.
    return lang.ok() && lang.length > 0 && core::ListIndexOf(Lit("ES,FR,IT"), lang, ',') > 0;
}

DateInt DateToday() {
    if (g_fixed_today) return g_fixed_today;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be had, the result is the lowest date.
    if (!localtime_r(&now, &local)) return kDateMin;
    return DateToInt({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
}

void DateSetToday(DateInt fixed) { g_fixed_today = fixed; }

// Two-digit years below the BKYEAR pivot fall in the BYEAR century, the others in the century
// before. With base 2000 and pivot 30, 25 gives 2025 and 45 gives 1945.
int DateWidenYear(int y) {
    const int base = lang::SysGet(lang::sys::BYEAR);
    const int pivot = lang::SysGet(lang::sys::BKYEAR);
    return y < pivot ? base + y : base - 100 + y;
}

bool DateRead(StrDesc value, DateParts* out) {
    const std::string_view v = trimmed(value);
    DateParts d;
    // Eight characters must all be digits and are read as YYYYMMDD with the year as given.
    if (v.size() == 8) {
        const int n = digits_value(v);
        if (n < 0) return false;
        d = DateFromInt(n);
    } else if (value.length == 6 && v.size() >= 5 && digits_value(v) < 0) {
        // The legacy stored form: a letter first or blanks for leading zeros.
        core::AreaGuard guard;
        // The untrimmed length of 6 with a non-digit selects the legacy form. Decoding yields
        // eight digits, or eight blanks that trim to empty and so fail. The guard frees the
        // decoded copy.
        return DateRead(LegacyDateDecode(value), out);
    } else if (v.size() == 6) {
        const int n = digits_value(v);
        if (n < 0) return false;
        d = DateFromInt(n);
        // Six plain digits are YYMMDD, and the year goes through the century window.
        d.year = DateWidenYear(d.year);
    } else {
        return false;
    }
    if (!DateValid(d)) return false;
    *out = d;
    return true;
}

StrDesc DateText(DateParts d) {
    // An invalid date gives the empty literal, not an error.
    if (!DateValid(d)) return Lit("");
    std::string s;
    put4(s, d.year);
    put2(s, d.month);
    put2(s, d.day);
    return push(s);
}

// Types: 0 is YYYYMMDD; 1 and 2 are month-day or day-month by language, with a two- or four-digit
// year; 3 is an abbreviated month name and year; 4 is the locale's long template. Other types give
// an empty text.
StrDesc DateDisplay(StrDesc value, int type) {
    if (const core::Status c = core::StrCheck(value)) return core::StrError(c);
    core::AreaGuard guard;
    DateParts d;
    bool valid = false;
    if (trimmed(value).empty()) {
        if (empty_means_today()) {
            d = DateFromInt(DateToday());
            valid = DateValid(d);
        }
    } else {
        valid = DateRead(value, &d);
    }
    if (!valid) {
        // Invalid or empty input still fills the width of types 1 and 2 (8 and 10 characters) with
        // blanks. The other types give an empty text.
        if (type == 1) return guard.Keep(Lit("        "));
        if (type == 2) return guard.Keep(Lit("          "));
        return Lit("");
    }
    const Locale l = LocaleGet();
    std::string out;
    switch (type) {
        case 0:
            put4(out, d.year);
            put2(out, d.month);
            put2(out, d.day);
            break;
        case 1:
        case 2: {
            const bool day_first = DateDayFirst();
            put2(out, day_first ? d.day : d.month);
            out += '-';
            put2(out, day_first ? d.month : d.day);
            out += '-';
            if (type == 1) put2(out, d.year % 100);
            else put4(out, d.year);
            break;
        }
        case 3: {
            const std::string_view month = LocaleMonthName(l, d.month).view();
            // Only the first three characters of the month name are used; a shorter name is used
            // whole.
            out = expand_template("[M] [Y]", d, month.substr(0, 3));
            break;
        }
        case 4:
            out = expand_template(l.long_template.view(), d, LocaleMonthName(l, d.month).view());
            break;
        default:
            return Lit("");
    }
    return guard.Keep(push(out));
}

StrDesc DateParse(StrDesc input) {
    if (const core::Status c = core::StrCheck(input)) return core::StrError(c);
    core::AreaGuard guard;
    std::string_view v = trimmed(input);
    if (v.empty()) {
        // With empty dates kept empty, the result is eight blanks, the blank form DateRead and
        // LegacyDateDecode use.
        if (!empty_means_today()) return guard.Keep(Lit("        "));
        return guard.Keep(DateText(DateFromInt(DateToday())));
    }
    const bool day_first = DateDayFirst();
    std::string reformed;
    const std::size_t sep_at = v.find_first_of("-./");
    char sep = sep_at == std::string_view::npos ? '\0' : v[sep_at];
    if (!sep && v.size() == 6) {
        // Day, month and two-digit year whatever the language: put them in
        // the language's order with separators and read them as typed.
        sep = '-';
        // In day-first order, "050612" becomes "05-06-12". Otherwise it becomes "06-05-12", so the
        // month-first reading below still takes 05 as the day.
        if (day_first) reformed = std::string(v.substr(0, 2)) + "-" + std::string(v.substr(2, 2));
        else reformed = std::string(v.substr(2, 2)) + "-" + std::string(v.substr(0, 2));
        reformed += "-" + std::string(v.substr(4, 2));
        v = reformed;
    }
    DateParts d;
    if (!sep) {
        // Without a separator, only eight digits in YYYYMMDD order are accepted.
        const int n = v.size() == 8 ? digits_value(v) : -1;
        if (n < 0) return Lit("");
        d = DateFromInt(n);
    } else {
        // Three items at the separator; a fourth makes the input invalid.
        std::string_view items[3];
        std::size_t start = 0;
        for (int i = 0; i < 3; ++i) {
            // The third item runs to the end, so a fourth separator leaves "3-4"-like text in it
            // that digits_value rejects.
            const std::size_t end = i < 2 ? v.find(sep, start) : v.size();
            if (end == std::string_view::npos) return Lit("");
            items[i] = v.substr(start, end - start);
            start = end + 1;
        }
        auto item_value = [](std::string_view s) {
            const std::size_t a = s.find_first_not_of(' ');
            const std::size_t b = s.find_last_not_of(' ');
            // Blanks around an item are ignored; an all-blank item gives -1.
            return a == std::string_view::npos ? -1 : digits_value(s.substr(a, b - a + 1));
        };
        const int first = item_value(items[0]);
        const int second = item_value(items[1]);
        std::string_view year_item = items[2];
        while (!year_item.empty() && year_item.front() == ' ') year_item.remove_prefix(1);
        while (!year_item.empty() && year_item.back() == ' ') year_item.remove_suffix(1);
        int year = digits_value(year_item);
        if (first < 0 || second < 0 || year < 0) return Lit("");
        // Only years typed with one or two digits go through the window; "0099" is year 99 as
        // typed.
        if (year_item.size() <= 2) year = DateWidenYear(year);
        d = day_first ? DateParts{year, second, first} : DateParts{year, first, second};
    }
    // A zero in any part (for instance from "00" items or year 0) makes the input invalid.
    if (d.year == 0 || d.month == 0 || d.day == 0 || !DateValid(d)) return Lit("");
    return guard.Keep(DateText(d));
}

std::int32_t DateAdd(DateInt value, std::int32_t n, int unit) {
    const DateParts a = DateFromInt(value);
    // An operand at or above kDateOperandMin is a second date, and the result is the difference in
    // the unit. Smaller operands are counts of units to add.
    if (n >= kDateOperandMin) {
        const DateParts b = DateFromInt(n);
        const std::int64_t years = static_cast<std::int64_t>(a.year) - b.year;
        if (unit == du::Years) return static_cast<std::int32_t>(years);
        if (unit == du::Months) return static_cast<std::int32_t>(years * 12 + a.month - b.month);
        // 365 days a year, then the months between the two month numbers
        // counted in the first date's year.
        std::int64_t days = years * 365 + a.day - b.day;
        const int lo = a.month < b.month ? a.month : b.month;
        const int hi = a.month < b.month ? b.month : a.month;
        std::int64_t between = 0;
        for (int m = lo < 1 ? 1 : lo; m < hi && m <= 12; ++m) between += DateMonthLength(a.year, m);
        days += a.month > b.month ? between : -between;
        return static_cast<std::int32_t>(days);
    }
    std::int64_t y = a.year;
    std::int64_t m = a.month;
    std::int64_t d = a.day;
    // Adding months or years keeps the day unless the target month is shorter. Day 31 plus one
    // month from month 1 becomes the last day of month 2. Any other unit adds days.
    if (unit == du::Months || unit == du::Years) {
        if (unit == du::Months) m += n;
        else y += n;
        // A day past the end of the month reached becomes its last day.
        y += floor_div(m - 1, 12);
        // Brings m into 1..12: 13 moves the year on by one and becomes 1.
        m = m - 12 * floor_div(m - 1, 12);
        if (y < 0) return kDateMin;
        if (y > 9999) return kDateMax;
        const int length = DateMonthLength(static_cast<int>(y), static_cast<int>(m));
        if (d > length) d = length;
    } else {
        d += n;
    }
    // Going through the linear day number lets day overflow cross months and years.
    // from_day_number then clamps the result to the valid range.
    return from_day_number(day_number(y, m, d));
}

std::int32_t DatePart(DateInt value, int part) {
    const DateParts d = DateFromInt(value);
    switch (part) {
        case du::Days: return d.day;
        case du::Months: return d.month;
        case du::Years: return d.year;
        // Whole gives back the packed value unchanged; an unknown part gives 0.
        case du::Whole: return value;
        default: return 0;
    }
}

int DateUnitFromLetter(char c) {
    switch (c) {
        case 'D': case 'd': return du::Days;
        case 'M': case 'm': return du::Months;
        case 'Y': case 'y': return du::Years;
        case 'V': case 'v': return du::Whole;
        // Letters other than D, M, Y and V, in either case, give 0.
        default: return 0;
    }
}

Status LegacyDateEncode(StrDesc value, StrDesc* out) {
    if (const core::Status c = core::StrCheck(value)) return c;
    const std::string_view v = trimmed(value);
    if (v.empty()) {
        *out = core::StrCopy(Lit("      "));
        return core::StrCheck(*out);
    }
    // A first letter A to J marks a stored 2000s date. It is kept unchanged if it reads as a valid
    // date, and refused otherwise.
    if (value.length == 6 && value.data[0] >= 'A' && value.data[0] <= 'J') {
        // Already in the stored form: keep it when it reads as a date.
        DateParts d;
        if (!DateRead(value, &d)) return core::st::DATAOUTBOUND;
        *out = core::StrCopy(value);
        return core::StrCheck(*out);
    }
    DateParts d;
    if (!DateRead(value, &d)) return core::st::DATAOUTBOUND;
    // Only the two centuries the first character can mark, 1900 to 2099, can be encoded.
    if (d.year < 1900 || d.year > 2099) return core::st::DATAOUTBOUND;
    std::string s;
    put2(s, d.year % 100);
    put2(s, d.month);
    put2(s, d.day);
    // Adding 17 turns the digits '0' to '9' into the letters 'A' to 'J'. A 2000s year of 13 starts
    // "B3", and month 04 is written " 4".
    if (d.year >= 2000) s[0] = static_cast<char>(s[0] + 17);
    if (s[2] == '0') s[2] = ' ';
    if (s[4] == '0') s[4] = ' ';
    *out = push(s);
    return core::StrCheck(*out);
}

StrDesc LegacyDateDecode(StrDesc stored) {
    if (const core::Status c = core::StrCheck(stored)) return core::StrError(c);
    const char blank8[] = "        ";
    // Wrong length or all blanks decode to eight blanks, which DateRead rejects after trimming.
    if (stored.length != 6 || trimmed(stored).empty()) return core::StrCopy(Lit(blank8));
    std::string s;
    const char first = stored.data[0];
    // A letter A to J gives the century 20 and the digit 17 codes lower. A digit gives the century
    // 19.
    if (first >= 'A' && first <= 'J') {
        s = "20";
        s += static_cast<char>(first - 17);
    } else if (is_digit(first)) {
        s = "19";
        s += first;
    } else {
        return core::StrCopy(Lit(blank8));
    }
    // Blanks in the month or day positions stand for the zeros the encoding replaced.
    for (std::uint16_t i = 1; i < 6; ++i) s += stored.data[i] == ' ' ? '0' : stored.data[i];
    return push(s);
}

}  // namespace mq::data
