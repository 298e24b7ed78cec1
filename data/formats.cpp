// Field formats: masks, number layout and the conversions between the
// internal, display and input forms of field values.
//
// Number layout: the value's integer digits fill the "#" and "0" positions
// left of the mask's decimal point from the right; "#" shows a blank and
// "0" a zero where no digit falls; a "," shows the grouping separator when a
// digit lies left of it, else a blank; decimals fill from the point to the
// right, padded with zeros; a value without integer digits gets one "0"
// before the point; a negative value's "-" takes the position left of its
// first digit (or replaces the leftmost zero fill). Digits that do not fit
// are an error (168), never cut.
#include "data/formats.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dates.h"
#include "data/locale.h"
#include "lang/variables.h"

namespace mq::data {
namespace {

using core::Lit;
using core::st::DATAOUTBOUND;

// Bit value 4 of _COMPAT: F fields of width 6 hold the legacy date form.
constexpr std::uint16_t kCompatLegacyDates = 4;
// Input characters kept by number normalisation.
constexpr std::size_t kNormaliseMax = 20;

// Generated-mask characters by the letter's position in kMaskLetters.
constexpr std::string_view kMaskLetters = "ABDLNN123456789";
constexpr std::string_view kMaskChars = "\\\\\\\\###########0";
static_assert(kMaskChars.size() == 16 && kMaskLetters.size() == 15);

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool has(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

StrDesc push(const std::string& s) {
    if (s.size() > core::kNone) return core::StrError(core::st::STROUTBOUND);
    return core::StrCopy(core::StrMake(s.data(), static_cast<std::uint16_t>(s.size())));
}

std::string_view trimmed(StrDesc d) { return core::StrTrim(d).view(); }

// The text padded with blanks to the width (on the left when `right`) or
// cut to it, straight on the area. The text may lie in released area
// space that the new bytes cover: it is moved before the blanks are laid.
StrDesc push_padded(std::string_view text, std::uint16_t width, bool right = false) {
    StrDesc out{};
    char* p = core::AreaNew(width, out);
    if (!p) return out;
    const std::size_t n = std::min<std::size_t>(text.size(), width);
    if (right) {
        if (n) std::memmove(p + width - n, text.data(), n);
        std::memset(p, ' ', width - n);
    } else {
        if (n) std::memmove(p, text.data(), n);
        std::memset(p + n, ' ', width - n);
    }
    return out;
}

bool legacy_date_field(char type, std::uint16_t width) {
    return upper(type) == 'F' && width == 6 &&
           lang::SysTestBits(lang::sys::COMPAT, kCompatLegacyDates);
}

// Text padded with blanks or cut to the width.
std::string pad(std::string_view text, std::size_t width) {
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
}

// A number read from a value: sign, integer digits (kept as typed, leading
// zeros included) and decimals.
struct NumberText {
    bool negative = false;
    std::string whole;
    std::string decimals;
};

// Reads the sign, digits, point and decimals of a value; grouping commas and
// surrounding blanks are skipped; the first other character ends it.
NumberText read_number_text(std::string_view v) {
    NumberText n;
    std::size_t i = 0;
    while (i < v.size() && v[i] == ' ') ++i;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) n.negative = v[i++] == '-';
    for (; i < v.size() && (is_digit(v[i]) || v[i] == ','); ++i)
        if (v[i] != ',') n.whole += v[i];
    if (i < v.size() && v[i] == '.')
        for (++i; i < v.size() && is_digit(v[i]); ++i) n.decimals += v[i];
    return n;
}

// The value's digits at `decimals` decimals, read at _PRECIS first and then
// rounded half away from zero. 168 when the number does not fit 64 bits.
Status rounded_number_text(StrDesc value, int decimals, NumberText* out) {
    core::AreaGuard guard;
    const int p = lang::Precision();
    Num v = 0;
    if (const Status c = lang::NumFromText(value, p, &v)) return c;
    if (decimals < p)
        if (const Status c = lang::NumRound(v, p, decimals, &v)) return c;
    *out = read_number_text(lang::NumToText(v, p).view());
    out->negative = v < 0;
    if (out->whole.empty() && out->decimals.empty()) out->whole = "0";
    return core::st::OK;
}

// The number layout of the file header. `point` and `thousands` are the
// characters shown for the mask's "." and ",".
Status lay_number(std::string_view mask, StrDesc value, char point, char thousands, std::string* out) {
    const std::size_t first = mask.find_first_of("#0");
    if (first == std::string_view::npos) {
        *out = std::string(mask);
        return core::st::OK;
    }
    const std::size_t dp = mask.find('.', first);
    const std::size_t int_end = dp == std::string_view::npos ? mask.size() : dp;
    int mask_decimals = 0;
    if (dp != std::string_view::npos)
        for (std::size_t i = dp + 1; i < mask.size(); ++i) mask_decimals += has("#0", mask[i]);

    NumberText n = read_number_text(value.view());
    const std::string_view v = value.view();
    if (v.find('D') != std::string_view::npos ||
        n.decimals.size() > static_cast<std::size_t>(mask_decimals)) {
        if (const Status c = rounded_number_text(value, mask_decimals, &n)) return c;
    }
    if (n.whole.empty() && dp != std::string_view::npos) n.whole = "0";
    if (n.negative && n.whole.find_first_not_of('0') == std::string::npos &&
        n.decimals.find_first_not_of('0') == std::string::npos)
        n.negative = false;  // no "-0"

    std::string s(mask);
    // kind: 0 literal, 1 value digit, 2 zero fill, 3 blank fill.
    std::string kind(mask.size(), '\0');
    std::size_t digit = n.whole.size();
    for (std::size_t i = int_end; i-- > first;) {
        if (!has("#0", mask[i])) continue;
        if (digit > 0) {
            s[i] = n.whole[--digit];
            kind[i] = 1;
        } else if (mask[i] == '0') {
            kind[i] = 2;
        } else {
            s[i] = ' ';
            kind[i] = 3;
        }
    }
    if (digit > 0) return DATAOUTBOUND;
    // Grouping marks, with a digit or a zero fill to their left or not.
    bool digit_left = false;
    std::size_t leftmost = core::kNone;  // the leftmost shown digit
    std::size_t first_value = core::kNone;
    for (std::size_t i = first; i < int_end; ++i) {
        if (kind[i] == 1 || kind[i] == 2) {
            if (!digit_left) leftmost = i;
            if (kind[i] == 1 && first_value == core::kNone) first_value = i;
            digit_left = true;
        } else if (mask[i] == ',') {
            s[i] = digit_left ? thousands : ' ';
        }
    }
    if (n.negative) {
        std::size_t at = core::kNone;
        if (leftmost != core::kNone && kind[leftmost] == 2) {
            at = leftmost;
        } else {
            const std::size_t d = first_value == core::kNone ? int_end : first_value;
            if (d > first && (kind[d - 1] == 3 || mask[d - 1] == ',')) at = d - 1;
        }
        if (at == core::kNone) return DATAOUTBOUND;
        s[at] = '-';
    }
    if (dp != std::string_view::npos) {
        s[dp] = point;
        std::size_t k = 0;
        for (std::size_t i = dp + 1; i < mask.size(); ++i) {
            if (!has("#0", mask[i])) continue;
            s[i] = k < n.decimals.size() ? n.decimals[k] : '0';
            ++k;
        }
    }
    *out = std::move(s);
    return core::st::OK;
}

StrDesc lay_number_desc(std::string_view mask, StrDesc value, char point, char thousands) {
    std::string out;
    if (const Status c = lay_number(mask, value, point, thousands, &out)) return core::StrError(c);
    return push(out);
}

// Records a value that does not fit its field, naming value, type and width.
StrDesc fail_fit(Status code, StrDesc value, char type, std::uint16_t width) {
    if (code < 128) return core::StrError(code);
    const bool first = core::LastStatus() == 0;
    (void)core::Raise(core::mod::DataFile, code);
    const char t[2] = {type, '\0'};
    (void)core::SetErrorDetail(
        code,
        core::StrFormat(200, Lit("Value: %s, Type: %s, Width: %d"),
                        {core::StrSub(value, 0, 120), t, int{width}}),
        !first);
    return core::StrError(code);
}

// The digits-and-blanks part of B and C input.
std::string digits_and_blanks(std::string_view v) {
    std::string s;
    for (const char c : v)
        if (is_digit(c) || c == ' ') s += c;
    return s;
}

}  // namespace

bool TypeIsNumeric(char type) { return has(kNumericTypes, upper(type)); }
bool TypeIsPadded(char type) { return has(kPaddedTypes, upper(type)); }
bool TypeIsDate(char type) { return upper(type) == 'D' || upper(type) == 'F'; }
int TypeDecimals(char type) { return (type >= '1' && type <= '9') ? type - '0' : 0; }

StrDesc MaskGenerate(char type, std::uint16_t width, char point) {
    type = upper(type);
    const std::size_t at = kMaskLetters.find(type);
    const char fill = at == std::string_view::npos ? '\\' : kMaskChars[at];
    std::string s(width, fill);
    const int d = TypeDecimals(type);
    if (d > 0 && d + 1 < width) s[static_cast<std::size_t>(width - (d + 1))] = point;
    return push(s);
}

StrDesc MaskFromDescriptor(StrDesc descriptor) {
    if (const Status c = core::StrCheck(descriptor)) return core::StrError(c);
    const std::string_view d = descriptor.view();
    // A type letter followed by digits only: the generated mask of that width.
    if (d.size() >= 2 && has(kTypeLetters, upper(d[0])) &&
        d.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
        std::uint32_t width = 0;
        for (const char c : d.substr(1)) {
            width = width * 10 + static_cast<std::uint32_t>(c - '0');
            if (width > core::kNone) return core::StrError(core::st::BADINPUTDATA);
        }
        if (width == 0) return core::StrError(core::st::BADINPUTDATA);
        return MaskGenerate(d[0], static_cast<std::uint16_t>(width));
    }
    return descriptor;
}

StrDesc MaskApply(StrDesc mask, StrDesc value) {
    if (const Status c = core::StrCheck(mask)) return core::StrError(c);
    if (const Status c = core::StrCheck(value)) return core::StrError(c);
    const std::string_view m = mask.view();
    const std::size_t first = m.find_first_of(kMaskPlaceholders);
    if (first == std::string_view::npos) return mask;
    if (m[first] == '#' || m[first] == '0') {
        const std::string_view v = value.view();
        if (v.find_first_not_of(kMaskNumberChars) == std::string_view::npos) {
            const Locale l = LocaleGet();
            return MaskLayNumber(mask, value, l.decimal, l.thousands);
        }
        if (m.find_first_of("\\?") == std::string_view::npos) return mask;
    }
    return MaskLayText(mask, value);
}

StrDesc MaskLayNumber(StrDesc mask, StrDesc value, char point, char thousands) {
    if (const Status c = core::StrCheck(mask)) return core::StrError(c);
    if (const Status c = core::StrCheck(value)) return core::StrError(c);
    core::AreaGuard guard;
    return guard.Keep(lay_number_desc(mask.view(), value, point, thousands));
}

StrDesc MaskLayText(StrDesc mask, StrDesc value) {
    if (const Status c = core::StrCheck(mask)) return core::StrError(c);
    if (const Status c = core::StrCheck(value)) return core::StrError(c);
    std::string m(mask.view());
    // Blanks between two "\" are "\" positions as well.
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i] != '\\') continue;
        std::size_t j = i + 1;
        while (j < m.size() && m[j] == ' ') ++j;
        if (j > i + 1 && j < m.size() && m[j] == '\\')
            for (std::size_t k = i + 1; k < j; ++k) m[k] = '\\';
        i = j - 1;
    }
    const std::size_t first = m.find_first_of(kMaskPlaceholders);
    const bool by_position = first != std::string::npos && m[first] == '?';
    const std::string_view v = value.view();
    std::size_t next = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i] == '?' && by_position) {
            m[i] = i < v.size() ? v[i] : ' ';
            if (next < i + 1) next = i + 1;
        } else if (m[i] == '\\' || m[i] == '?') {
            m[i] = next < v.size() ? v[next] : ' ';
            ++next;
        }
    }
    return push(m);
}

StrDesc NumberNormalise(StrDesc input) {
    if (const Status c = core::StrCheck(input)) return core::StrError(c);
    const Locale l = LocaleGet();
    const std::string_view v = trimmed(input);
    const std::string_view accepted = l.numeric_chars.view();
    std::string s;
    for (std::size_t i = 0; i < v.size() && s.size() < kNormaliseMax; ++i) {
        const char c = v[i];
        if (c == '-' && i != 0) break;
        if (!has(accepted, c) && c != '.' && c != l.decimal) break;
        s += c;
    }
    // Leading zeros go, except one before the decimal separator or the last digit.
    std::size_t zeros = 0;
    while (zeros + 1 < s.size() && s[zeros] == '0' && s[zeros + 1] != '.' && s[zeros + 1] != l.decimal)
        ++zeros;
    s.erase(0, zeros);
    for (char& c : s)
        if (c == l.decimal) c = '.';
    return push(s);
}

Status RoundNumber(Num v, int from, int to, Num* out) {
    if (to < from) return lang::NumRound(v, from, to, out);
    return lang::NumRescale(v, from, to, out);
}

StrDesc FormatNumber(Num v, int precision, StrDesc descriptor) {
    core::AreaGuard guard;
    StrDesc text = lang::NumToText(v, precision);
    if (text.ok() && text.length == 0) text = Lit("0");
    if (!descriptor.ok() || descriptor.length == 0) return guard.Keep(text);
    const StrDesc mask = MaskFromDescriptor(descriptor);
    return guard.Keep(MaskApply(mask, text));
}

StrDesc FitByType(char type, StrDesc text, std::uint16_t width) {
    if (const Status c = core::StrCheck(text)) return core::StrError(c);
    core::AreaGuard guard;
    const char t = upper(type);
    if (has(kPaddedTypes, t)) return guard.Keep(push_padded(text.view(), width));
    if (t == 'D' || t == 'F') {
        if (width == 6 && text.length == 8) return guard.Keep(push(std::string(text.view().substr(2))));
        return guard.Keep(push_padded(text.view(), width));
    }
    if (!has(kNumericTypes, t)) return guard.Keep(push_padded({}, width));
    const std::string_view v = trimmed(text);
    if (v.size() <= width) return guard.Keep(push_padded(v, width, true));
    const std::size_t dot = v.find('.');
    const std::size_t whole = dot == std::string_view::npos ? v.size() : dot;
    if (whole > width) return core::StrError(DATAOUTBOUND);
    const std::size_t room = width - whole;
    const char letter = room <= 1 ? 'N' : static_cast<char>('0' + (room - 1 > 9 ? 9 : room - 1));
    const StrDesc mask = MaskGenerate(letter, width);
    if (!mask.ok()) return mask;
    return guard.Keep(lay_number_desc(mask.view(), core::StrMake(v.data(), static_cast<std::uint16_t>(v.size())), '.', ','));
}

StrDesc ToInternal(char type, StrDesc text, std::uint16_t width) {
    if (const Status c = core::StrCheck(text)) return core::StrError(c);
    core::AreaGuard guard;
    const char t = upper(type);
    StrDesc r;
    if (t >= '1' && t <= '9') {
        const StrDesc mask = MaskGenerate(t, width);
        r = mask.ok() ? lay_number_desc(mask.view(), text, '.', ',') : mask;
    } else if (legacy_date_field(t, width)) {
        StrDesc encoded;
        const Status c = LegacyDateEncode(text, &encoded);
        r = c ? core::StrError(c) : encoded;
    } else {
        r = FitByType(t, text, width);
    }
    if (!r.ok()) return fail_fit(r.length, text, type, width);
    return guard.Keep(r);
}

StrDesc InputToInternal(char type, StrDesc input, int width) {
    if (const Status c = core::StrCheck(input)) return core::StrError(c);
    if (width > core::kNone || width < -1) return core::StrError(core::st::BADINPUTDATA);
    core::AreaGuard guard;
    const char t = upper(type);
    StrDesc r = input;
    if (t == 'B' || t == 'C') {
        r = push(digits_and_blanks(input.view()));
        if (r.ok() && width >= 0) r = FitByType(t, r, static_cast<std::uint16_t>(width));
        if (r.ok() && t == 'C' && !trimmed(r).empty()) r = core::StrTranslate(r, Lit(" "), Lit("0"));
        return r.ok() ? guard.Keep(r) : fail_fit(r.length, input, type, static_cast<std::uint16_t>(width < 0 ? 0 : width));
    }
    if (t == 'D' || t == 'F') {
        r = DateParse(input);
    } else if (t == 'L') {
        const Locale l = LocaleGet();
        const char c = input.length ? upper(input.data[0]) : ' ';
        const std::size_t at = l.logical_letters.view().find(c);
        r = Lit(at == 1 ? "0" : at == 2 ? "1" : " ");
    } else if (t == 'N' || (t >= '1' && t <= '9')) {
        r = NumberNormalise(input);
        if (r.ok() && width >= 0) {
            const StrDesc mask = MaskGenerate(t, static_cast<std::uint16_t>(width));
            r = mask.ok() ? lay_number_desc(mask.view(), r, '.', ',') : mask;
        }
    }
    if (r.ok() && width >= 0) r = FitByType(t, r, static_cast<std::uint16_t>(width));
    if (!r.ok()) return fail_fit(r.length, input, type, static_cast<std::uint16_t>(width < 0 ? 0 : width));
    return guard.Keep(r);
}

StrDesc InternalToDisplay(char type, StrDesc value, std::uint16_t width) {
    if (const Status c = core::StrCheck(value)) return core::StrError(c);
    core::AreaGuard guard;
    const char t = upper(type);
    if (t == 'D' || t == 'F') {
        StrDesc v = value;
        if (legacy_date_field(t, value.length)) v = LegacyDateDecode(value);
        if ((width == 8 || width == 10) && (t == 'D' || !trimmed(v).empty()))
            return guard.Keep(DateDisplay(v, width == 8 ? 1 : 2));
        return guard.Keep(push(std::string(width, ' ')));
    }
    if (t == 'L') {
        const Locale l = LocaleGet();
        const char c = value.length ? value.data[0] : ' ';
        const int word = c == ' ' ? 1 : c == '1' ? 3 : 2;
        return guard.Keep(push(pad(LocaleLogicalWord(l, word).view(), width)));
    }
    if (t == 'N' || (t >= '1' && t <= '9')) {
        const Locale l = LocaleGet();
        const StrDesc mask = MaskGenerate(t, width);
        const std::string_view v = trimmed(value);
        const StrDesc r = mask.ok() ? lay_number_desc(mask.view(),
                                                      core::StrMake(v.data(), static_cast<std::uint16_t>(v.size())),
                                                      l.decimal, l.thousands)
                                    : mask;
        if (r.ok()) return guard.Keep(r);
        return guard.Keep(push(std::string(width, '*')));
    }
    if (value.length == width) return value;
    const StrDesc r = FitByType(t, value, width);
    return r.ok() ? guard.Keep(r) : r;
}

StrDesc DatabaseValue(char type, StrDesc value, std::uint16_t width) {
    if (const Status c = core::StrCheck(value)) return core::StrError(c);
    core::AreaGuard guard;
    const char t = upper(type);
    if (legacy_date_field(t, width) && value.length == 6) return guard.Keep(LegacyDateDecode(value));
    if (has(kNumericTypes, t)) {
        const std::string_view v = trimmed(value);
        if (!v.empty() && v[0] == 'D') {
            const int p = lang::Precision();
            Num n = 0;
            if (const Status c = lang::NumFromText(value, p, &n)) return core::StrError(c);
            StrDesc r = lang::NumToText(n, p);
            if (r.ok() && r.length == 0) r = Lit("0");
            return guard.Keep(r);
        }
    }
    return value;
}

}  // namespace mq::data
