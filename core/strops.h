// Basic operations on string descriptors.
//
// Each operation first checks its inputs and returns the first error
// descriptor unchanged. Results are pushed on the string area unless the
// operation is documented as a view into its input (substring, trim,
// unquote, bracketed part). Positions are 0-based; 65535 means "not found".
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/strdesc.h"

namespace mq::core {

// A copy of d on the area.
[[nodiscard]] StrDesc StrCopy(StrDesc d);
// a followed by b.
[[nodiscard]] StrDesc StrConcat(StrDesc a, StrDesc b);
// a + sep + b when both are non-empty, else a + b.
[[nodiscard]] StrDesc StrJoin(StrDesc a, StrDesc sep, StrDesc b);
// a + "=" + b; 163 when either side is empty.
[[nodiscard]] StrDesc StrNameValue(StrDesc a, StrDesc b);
// View: start < 0 counts from the end and then takes the rest whatever the
// count; count 65535 means to the end; clipped; beyond the end: empty view.
[[nodiscard]] StrDesc StrSub(StrDesc d, int start, std::uint16_t count = kNone);
// Copies source into target's bytes at position (negative: from the end,
// clamped at 0); never changes the target's length. Target must be writable.
Status StrOverwrite(StrDesc target, int position, StrDesc source);
// As StrOverwrite, on a copy of d.
[[nodiscard]] StrDesc StrOverwriteCopy(StrDesc d, int position, StrDesc source);
// d repeated n times.
[[nodiscard]] StrDesc StrRepeat(StrDesc d, std::uint16_t n);
// A one-byte string.
[[nodiscard]] StrDesc StrChar(char c);
// Copy with ASCII letters upper-cased (upper true) or lower-cased.
[[nodiscard]] StrDesc StrCase(StrDesc d, bool upper);
// View without leading (flags 1) and/or trailing (flags 2) bytes of the set.
[[nodiscard]] StrDesc StrTrim(StrDesc d, int flags, StrDesc set);
// Trim with the default set: blank and tab.
[[nodiscard]] StrDesc StrTrim(StrDesc d, int flags = 3);
// View without one pair of enclosing quotes (' or ").
[[nodiscard]] StrDesc StrUnquote(StrDesc d);
// d wrapped in the preferred quote, or the other one when d contains it;
// 163 when d contains both.
[[nodiscard]] StrDesc StrQuote(StrDesc d, char preferred = '\'');
// c + d + partner of c.
[[nodiscard]] StrDesc StrWrap(StrDesc d, char c);
// The partner of an opening bracket; other characters are their own.
[[nodiscard]] char BracketPartner(char c);
// View of the text between the first c and its matching partner; empty when none.
[[nodiscard]] StrDesc StrBracketed(StrDesc d, char c);
// Copy without the bytes of the set.
[[nodiscard]] StrDesc StrRemove(StrDesc d, StrDesc set);
// Copy with each byte of from-set replaced by the byte at the same position in to-set.
[[nodiscard]] StrDesc StrTranslate(StrDesc d, StrDesc from, StrDesc to);
// Every occurrence of old replaced by repl; plain false skips quoted text
// (a lone quote character as `old` is always searched plainly).
[[nodiscard]] StrDesc StrReplace(StrDesc d, StrDesc old, StrDesc repl, bool plain = true);
// tokens cut into chars.length equal pieces; piece i becomes chars[i].
[[nodiscard]] StrDesc StrReplaceTokens(StrDesc d, StrDesc tokens, StrDesc chars);
// Non-overlapping occurrences of s in d.
[[nodiscard]] std::uint16_t StrCount(StrDesc d, StrDesc s);

// Quote-aware finds (plain false): text between a quote and the next same
// quote is skipped; an unclosed quote ends the search unsuccessfully.
[[nodiscard]] std::uint16_t StrFindChar(StrDesc d, std::uint16_t start, char c, bool plain = true);
[[nodiscard]] std::uint16_t StrFindAny(StrDesc d, std::uint16_t start, StrDesc set,
                                       bool plain = true);
[[nodiscard]] std::uint16_t StrFind(StrDesc d, StrDesc s, bool plain = true,
                                    std::uint16_t start = 0);
[[nodiscard]] std::uint16_t StrFindLastAny(StrDesc d, StrDesc set);
[[nodiscard]] std::uint16_t StrFindLastChar(StrDesc d, char c);
[[nodiscard]] std::uint16_t StrFindLast(StrDesc d, StrDesc s);
// True when every byte of d occurs in the set.
[[nodiscard]] bool StrAllIn(StrDesc d, StrDesc set);
// -1, 0 or 1 by bytes, shorter string smaller on a tie; 159 for an invalid input.
[[nodiscard]] int StrCompare(StrDesc a, StrDesc b);
// True for YES, SI, Y, S, ON in any case.
[[nodiscard]] bool StrIsYes(StrDesc d);
// 1 for a yes word, else the decimal value (leading blanks and sign,
// stops at the first non-digit, 0 when none), as a 16-bit integer.
[[nodiscard]] std::int16_t StrToInt(StrDesc d);

// One argument of StrFormat.
struct FmtArg {
    enum class Kind : std::uint8_t { Str, Int, Real };
    Kind kind;
    StrDesc s{};
    long long i = 0;
    double r = 0;
    FmtArg(StrDesc d) : kind(Kind::Str), s(d) {}                           // NOLINT
    FmtArg(const char* z) : kind(Kind::Str), s(StrFromZ(z ? z : "")) {}    // NOLINT
    FmtArg(int v) : kind(Kind::Int), i(v) {}                               // NOLINT
    FmtArg(unsigned v) : kind(Kind::Int), i(v) {}                          // NOLINT
    FmtArg(long v) : kind(Kind::Int), i(v) {}                              // NOLINT
    FmtArg(unsigned long v) : kind(Kind::Int), i(static_cast<long long>(v)) {}  // NOLINT
    FmtArg(long long v) : kind(Kind::Int), i(v) {}                         // NOLINT
    FmtArg(double v) : kind(Kind::Real), r(v) {}                           // NOLINT
};

// Formats a %-pattern (%s %d %i %u %x %X %o %c %f %e %g %%, with flags,
// width and precision) into at most `maximum` bytes. The arguments are typed,
// so a pattern from a file cannot read beyond them: a missing argument
// formats as empty or 0, and a mismatched one is converted. A result longer
// than `maximum` records 146 in module FormatStrings and gives the error.
[[nodiscard]] StrDesc StrFormat(std::uint16_t maximum, StrDesc format,
                                std::initializer_list<FmtArg> args);

// Descriptor arrays on the area: `count` descriptors, initially empty.
[[nodiscard]] StrDesc DescArrayNew(std::uint16_t count);
[[nodiscard]] std::uint16_t DescArrayCount(StrDesc array);
// Sets element i (0-based); ignored beyond the count.
void DescArraySet(StrDesc array, std::uint16_t i, StrDesc value);
// Element i (1-based); the empty string beyond the count.
[[nodiscard]] StrDesc DescArrayGet(StrDesc array, std::uint16_t i);

}  // namespace mq::core
