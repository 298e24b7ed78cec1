// Field formats: type letters, the internal, display and input forms of a
// field value, masks and number layout.
//
// A field value lives inside the fixed-width record as text in its internal
// form; screens and reports show it in a display form and operator input is
// converted back. Results are pushed on the string area. Functions named
// Mask... and Fit... report a value that does not fit as the error
// descriptor 168 (DATAOUTBOUND) without recording it; the field conversions
// ToInternal and InputToInternal record it in module DataFile with the value,
// type and width as the detail.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/strdesc.h"
#include "lang/numbers.h"

namespace mq::data {

using core::Status;
using core::StrDesc;
using lang::Num;

// Every type letter.
inline constexpr std::string_view kTypeLetters = "123456789ABCDFLNTV";
// Numeric for SQL purposes (L included).
inline constexpr std::string_view kNumericTypes = "NL123456789";
// Values simply padded or cut.
inline constexpr std::string_view kPaddedTypes = "ABCP";
// Placeholder characters of masks.
inline constexpr std::string_view kMaskPlaceholders = "\\?#0";
// Characters a value may hold for a numeric mask to lay it out as a number.
inline constexpr std::string_view kMaskNumberChars = ".-1234567890,D ";

[[nodiscard]] bool TypeIsNumeric(char type);
[[nodiscard]] bool TypeIsPadded(char type);
[[nodiscard]] bool TypeIsDate(char type);
// Decimals of a digit letter 1-9; 0 for every other letter.
[[nodiscard]] int TypeDecimals(char type);

// The generated mask of a type and width: the width repeated of "\" (A, B,
// D, L and the letters without a number layout) or "#" (N, 1-9); for a digit
// letter d with d + 1 below the width, position width - (d + 1) holds
// `point` (letter 2, width 8: "#####.##"). Masks are written with "." as the
// decimal point; pass another point only to show a mask to the operator.
[[nodiscard]] StrDesc MaskGenerate(char type, std::uint16_t width, char point = '.');

// A mask descriptor to its mask: a type letter followed by a width ("210")
// stands for the generated mask; anything else (a descriptor starting with
// "\", "#" or "0" ...) is itself the mask. 163 (BADINPUTDATA, not recorded)
// for a letter followed by a width of 0 or more than 65535.
[[nodiscard]] StrDesc MaskFromDescriptor(StrDesc descriptor);

// Applies a mask to a value for display (the locale's separators): a mask
// without placeholders is returned as it is; a mask whose first placeholder
// is "#" or "0" lays out a value made only of kMaskNumberChars as a number,
// and shows itself for another value unless it also has "\" or "?";
// otherwise the text placeholders are used. 168 when a number does not fit.
[[nodiscard]] StrDesc MaskApply(StrDesc mask, StrDesc value);

// Lays a number into the number placeholders of a mask (see the header of
// formats.cpp for the rules), showing the mask's "." as `point` and its ","
// as `thousands`. Text before the first "#" or "0" is copied. The value is
// read as an optional sign, digits, "." and decimals (grouping commas and
// surrounding blanks ignored, D and a count as in number reading); a value
// with more decimals than the mask is read at _PRECIS decimals and rounded
// half away from zero. 168 when the integer digits and sign do not fit.
[[nodiscard]] StrDesc MaskLayNumber(StrDesc mask, StrDesc value, char point, char thousands);

// Lays text into the text placeholders: "\" takes the next unused character
// of the value, "?" the character at its own position when the mask's first
// placeholder is "?" (else it acts as "\"); positions past the value show
// blanks; blanks between two "\" become "\" positions. Other characters of
// the mask are copied.
[[nodiscard]] StrDesc MaskLayText(StrDesc mask, StrDesc value);

// Numeric input normalised (see formats.cpp): at most 20 characters of the
// accepted numeric characters, "-" only first, leading zeros dropped, the
// locale decimal separator turned into ".".
[[nodiscard]] StrDesc NumberNormalise(StrDesc input);

// A number moved from `from` decimals to `to`: fewer are rounded half away
// from zero and kept at the starting scale, more multiply by the power of
// ten. 168 on overflow.
[[nodiscard]] Status RoundNumber(Num v, int from, int to, Num* out);

// A number at `precision` shown through a mask descriptor (MaskFromDescriptor
// then MaskApply); an empty descriptor gives the plain number text, 0 for zero.
[[nodiscard]] StrDesc FormatNumber(Num v, int precision, StrDesc descriptor);

// Fits a text to a field of the type and width: blanks for V, T and unknown
// letters; padded or cut for A, B, C, P; for D and F an 8-character date in
// a 6-character field loses its century; numbers trimmed and right-aligned,
// or re-laid with fewer decimals, or 168 when the integer part is wider
// than the field.
[[nodiscard]] StrDesc FitByType(char type, StrDesc text, std::uint16_t width);

// The internal form a field of the type and width stores for a text (the
// path of every field assignment): digit letters lay the number into the
// generated mask, other letters fit by type; an F field of width 6 takes the
// legacy encoding when bit value 4 of _COMPAT is set. 168 recorded when the
// value does not fit; the field must then be left unchanged.
[[nodiscard]] StrDesc ToInternal(char type, StrDesc text, std::uint16_t width);

// Operator input to the internal form. B and C keep digits and blanks (C
// then turns blanks into "0"), D and F parse a date, L takes the first
// character's position in the logical input letters, numbers are normalised
// and laid into the generated mask; then the result is fitted unless width
// is -1 (and numbers are then left normalised).
[[nodiscard]] StrDesc InputToInternal(char type, StrDesc input, int width);

// The display form of an internal value: dates in the short (width 8) or
// long (width 10) form, logical values as their words, numbers through the
// generated mask with the locale separators, others fitted to the width. A
// number too wide for the display width shows asterisks.
[[nodiscard]] StrDesc InternalToDisplay(char type, StrDesc value, std::uint16_t width);

// The text written to the database for a stored field: the stored text,
// except that a legacy F date (width 6, bit value 4 of _COMPAT) is decoded
// to YYYYMMDD and a numeric value starting with "D" is read as a number
// (D and a count give that many zeros, which with nothing before them is 0).
[[nodiscard]] StrDesc DatabaseValue(char type, StrDesc value, std::uint16_t width);

}  // namespace mq::data
