// The SQL statement builder: literals, comparisons that order NULL lowest,
// key conditions (exact and lexicographic), ranges, order lists and the
// statement templates of record access.
//
// The builder works on key descriptions (column name, width, type letter)
// so that it needs nothing of the dictionary; record access passes the
// fields of the key it reads by. Results are texts on the string area.
#pragma once

#include <cstdint>
#include <span>

#include "core/status.h"
#include "core/strdesc.h"

namespace mq::db {

using core::Status;
using core::StrDesc;

// One key field as the builder sees it.
struct KeyField {
    StrDesc column;        // the field's name, written as a quoted identifier
    std::uint16_t width;   // bytes of the key value it takes
    char type;             // the field's type letter
};

// Comparison operators by number (position in "=,>,>=,<,<=,<>,IS,IS NOT").
namespace op {
inline constexpr int Eq = 1, Gt = 2, Ge = 3, Lt = 4, Le = 5, Ne = 6, Is = 7, IsNot = 8;
}  // namespace op

// The statement templates.
namespace tpl {
inline constexpr const char* Read = "SELECT * FROM \"%s\" WHERE %s ORDER BY %s LIMIT 1;";
inline constexpr const char* FirstLast = "SELECT * FROM \"%s\"%s ORDER BY %s LIMIT 1;";
inline constexpr const char* Block = "SELECT * FROM \"%s\" %s %s ORDER BY %s LIMIT %s;";
inline constexpr const char* Group = "SELECT * FROM \"%s\" WHERE %s ORDER BY %s;";
inline constexpr const char* Count = "SELECT COUNT (*) FROM \"%s\" ";
inline constexpr const char* Insert = "INSERT INTO \"%s\" VALUES (%s);";
inline constexpr const char* Update = "UPDATE ONLY \"%s\" SET %s WHERE %s;";
inline constexpr const char* Delete = "DELETE FROM ONLY \"%s\" WHERE %s;";
inline constexpr const char* Empty = "DELETE FROM ONLY \"%s\";";
}  // namespace tpl

// True for the type letters whose values are written as numbers: "NL123456789".
[[nodiscard]] bool IsNumericType(char type);

// The SQL text of a value of a type: cut at a NUL; numbers and logicals
// trimmed and written bare, text trimmed on the right and quoted; an empty
// value is NULL. A "number" that is not one is quoted like text, so a value
// can never be read as SQL.
[[nodiscard]] StrDesc SqlLiteral(StrDesc value, char type);

// "column op literal", ordering NULL as the lowest value: a NULL literal
// compares as 0 or '', wrapped with "OR column IS NULL" when the operator
// includes equality and the value was NULL, or includes "less" and it was
// not. An empty literal gives an empty condition.
[[nodiscard]] StrDesc SqlComparison(StrDesc column, int op, StrDesc literal, char type);

// The condition of a key value over the key's fields, each field taking
// its width of bytes (the last piece may be shorter, fields past the end of
// the value are not used): equality of every piece for op 1, otherwise
// lexicographic. Empty for an empty key value.
[[nodiscard]] StrDesc KeyCondition(StrDesc key, int op, std::span<const KeyField> fields);

// left AND/OR right; a side holding the other connective outside
// parentheses is put in parentheses; an empty side leaves the other alone.
[[nodiscard]] StrDesc SqlJoin(StrDesc left, StrDesc connective, StrDesc right);

// The rows from `from` up to `to` (to empty or the single byte 255: no far
// end), with the extra condition ANDed in.
[[nodiscard]] StrDesc RangeCondition(std::span<const KeyField> fields, StrDesc from, StrDesc to,
                                     StrDesc extra, int op);

// ORDER BY columns: ascending " NULLS FIRST", descending " DESC NULLS LAST";
// with _SYSCOMPAT bit value 1 nothing and " DESC".
[[nodiscard]] StrDesc OrderList(std::span<const StrDesc> columns, bool descending);

// Fills a template's %s places in order (a quoted identifier is written
// with its double quotes doubled) and removes "WHERE " when the condition
// that follows it came out empty.
[[nodiscard]] StrDesc SqlFill(const char* templ, std::span<const StrDesc> values);

// The read statement of a navigation action word (low byte masked with
// 0x34): 0 exact (at or after with bit value 2), 16 next, 20 previous,
// 32 last, 36 first. An empty descriptor for any other action.
// `order` are the key's ordering columns.
[[nodiscard]] StrDesc NavigationStatement(StrDesc table, std::span<const KeyField> fields,
                                          std::span<const StrDesc> order, StrDesc key,
                                          std::uint16_t action, StrDesc extra, StrDesc upper);

// "SELECT COUNT (*) FROM ..." with the condition when there is one.
[[nodiscard]] StrDesc CountStatement(StrDesc table, StrDesc condition);

}  // namespace mq::db
