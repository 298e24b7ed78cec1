// Delimited lists, NAME:value parameter strings and small text utilities.
//
// Nearly all structured text is a list of items separated by one character;
// a separator inside a pair of apostrophes or double quotes does not split
// (except with the NUL separator, which is searched plainly). Items are
// numbered from 1 and returned as views into the list, quotes and blanks kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/strdesc.h"

namespace mq::core {

// View of everything after the first separator; empty (at the list's end)
// when there is none.
[[nodiscard]] StrDesc ListRest(StrDesc list, char sep);

// View of item n. n beyond the count gives an empty view at the end of the
// list; n <= 0 an empty view at its start.
[[nodiscard]] StrDesc ListItem(StrDesc list, char sep, int n);

// Length of item 1 (0 for an invalid list).
[[nodiscard]] std::uint16_t ListFirstLength(StrDesc list, char sep);

// The item count: separators found by the quote-aware scan plus one, one
// more when the last character is the separator; 0 for the empty or an
// invalid list. A 65,535-byte list of separators has 65,536 items, hence int.
[[nodiscard]] int ListCount(StrDesc list, char sep);

// 1-based number of the first item equal to value (whole item, same bytes),
// 0 when absent or for an invalid input.
[[nodiscard]] int ListIndexOf(StrDesc list, StrDesc value, char sep);

// Item n normalised (Normalise) and converted to an integer (StrToInt).
[[nodiscard]] std::int16_t ListItemNumber(StrDesc list, char sep, int n);

// A copy of the list on the area with item n replaced by text. When the list
// has fewer than n items (the empty list counting as one), separators are
// appended so that item n exists as the last. n = 0 appends an item; n < 0
// deletes item -n with the separator before it (item 1 with the one after
// it); deleting beyond the count changes nothing. A result longer than
// 65,535 bytes gives the error 153.
[[nodiscard]] StrDesc ListSetItem(StrDesc list, StrDesc text, char sep, int n);

// The largest (or with `shortest` the smallest) length of the unquoted items;
// 0 for a list without items.
[[nodiscard]] std::uint16_t ListLongest(StrDesc list, char sep, bool shortest = false);

// A followed by every non-empty item of B that is in neither A nor earlier
// in B, each appended after a separator; on the area.
[[nodiscard]] StrDesc ListUnion(StrDesc a, StrDesc b, char sep = ',');

// The items of A that are not in B, joined with the separator; on the area.
[[nodiscard]] StrDesc ListDifference(StrDesc a, StrDesc b, char sep = ',');

// An array of item views (a descriptor array, see strops.h: DescArrayCount
// gives the count), allocated on the area.
[[nodiscard]] StrDesc ListToArray(StrDesc list, char sep);

// Descriptor i (1-based) of an array of `count`; empty beyond the count.
[[nodiscard]] StrDesc ArrayItem(StrDesc array, std::uint16_t count, std::uint16_t i);

// 1-based number of the first comma item that is a range lo-hi (or a single
// number) containing `number`; 0 when none does. A leading minus is a sign.
[[nodiscard]] int ListInRanges(StrDesc ranges, std::int64_t number);

// Trims blanks and tabs at both ends and removes one pair of enclosing
// quotes; when neither changed anything the item is upper-cased (a copy on
// the area), so bare keywords compare without case and quoted values keep it.
[[nodiscard]] StrDesc Normalise(StrDesc item);

// A position and length inside a text, or nothing found.
struct Span {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    bool found = false;
};

// The value of NAME in a parameter string. NAME followed by a colon is
// searched first, then NAME followed by an equals sign; a match counts only
// at the start or after a colon, blank, ampersand or slash (plain: after a
// NUL). The value ends at the first colon, blank, ampersand or slash outside
// quotes (plain: at the first NUL) or at the end of the text.
[[nodiscard]] Span ParamFind(StrDesc text, StrDesc name, bool plain = false);

// The value as a view: mode 3 (bit value 2) normalised, mode 1 unquoted,
// mode 0 raw; the empty string when the name is absent.
[[nodiscard]] StrDesc ParamValue(StrDesc text, StrDesc name, int mode, bool plain = false);

// Pushes the unquoted value (the raw value when the name contains %) on the
// area for the caller to take with AreaTop. 0 when found, 1 when absent
// (nothing pushed), or the area's error.
[[nodiscard]] Status ParamPush(StrDesc text, StrDesc name);

// A copy in which every run of c is reduced to one c.
[[nodiscard]] StrDesc CollapseRuns(StrDesc text, char c);

// The text between the first `close` that has an `open` before it and the
// last `open` before that close, searching from start.
[[nodiscard]] Span InnermostPair(StrDesc text, char open, char close, std::uint16_t start = 0);

// True when the text is at least two bytes long, starts with c and ends with
// the partner of c (BracketPartner).
[[nodiscard]] bool BracketTest(StrDesc text, char c);

// Sorts `count` records of `record_size` bytes in place, ascending by bytes;
// equal records keep their order.
void SortRecords(void* data, std::size_t record_size, std::size_t count);

// A fixed-capacity line buffer with a sticky error, for writers that
// assemble fixed-size lines and check the outcome once, at the end.
struct BoundedBuffer {
    Status error = 0;
    std::uint16_t capacity = 0;
    char* data = nullptr;
    std::uint16_t used = 0;
};

// Writes text at position (kNone: at the used length) and returns a view of
// the written bytes. A write beyond the capacity sets error 153 and writes
// nothing; once the error is set nothing more is written. An invalid text
// sets its own code as the error.
StrDesc BufferWrite(BoundedBuffer& buffer, StrDesc text, std::uint16_t position = kNone);

// 16-bit element i (0-based) of an array of words. An index beyond the count
// or a length that is not a multiple of 2 reads 0 and writes nothing (168).
[[nodiscard]] std::uint16_t WordArrayGet(StrDesc array, std::uint16_t i);
[[nodiscard]] Status WordArraySet(StrDesc array, std::uint16_t i, std::uint16_t value);

}  // namespace mq::core
