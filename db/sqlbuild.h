// The SQL statement builder: literals, comparisons that order NULL lowest,
// key conditions (exact and lexicographic), ranges, order lists and the
// statement templates of record access.
//
// The builder works on key descriptions (column name, width, type letter,
// what the catalog says of the column) so that it needs nothing of the
// dictionary; record access passes the fields of the key it reads by.
// Results are texts on the string area.
//
// Two forms of the navigation statements exist. The plain form is the
// documented text (templates, lexicographic conditions, NULLS FIRST orders).
// The tuned form, the default, returns the same rows with statements an
// ordinary index serves as a range without sorting: row-value comparisons
// for keys that cannot hold NULL, the first field's implied bound ANDed in
// front of a lexicographic condition, the "OR ... IS NULL" arm of a nullable
// first field split into a second statement, order lists without NULLS
// clauses on NOT NULL columns, and group counts that stop at two.
// SetTunedStatements(false) keeps the plain texts (tests of exact texts).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/status.h"
#include "core/strdesc.h"

namespace mq::db {

using core::Status;
using core::StrDesc;

// One key field as the builder sees it.
struct KeyField {
    StrDesc column;          // the field's name, written as a quoted identifier
    std::uint16_t width;     // bytes of the key value it takes
    char type;               // the field's type letter
    bool partial = false;    // the key holds only the first `width` bytes of a wider field
    bool not_null = false;   // the catalog says the column holds no NULL
    bool collate_c = false;  // the column's collation is not byte order: compare with COLLATE "C"
};

// A column of an order list.
struct OrderColumn {
    StrDesc column;
    bool not_null = false;
    bool collate_c = false;
};

// The value of a key field at a record loaded from the database, when the
// record still holds what was loaded for it: NULL, or the stored text
// exactly (trailing blanks, every decimal). Positions taken from it find
// the neighbours of exactly that row, where the fixed-width buffer text
// could not tell NULL from 0 or 'abc' from 'abc  '.
struct StoredValue {
    bool known = false;
    bool null = false;
    std::string_view text;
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

// The tuned statements (the default) or the plain texts.
void SetTunedStatements(bool tuned);
[[nodiscard]] bool TunedStatements();

// True for the type letters whose values are written as numbers: "NL123456789".
[[nodiscard]] bool IsNumericType(char type);
// True for the date type letters "D" and "F".
[[nodiscard]] bool IsDateType(char type);

// The SQL text of a value of a type: cut at a NUL; numbers and logicals
// trimmed and written bare, text trimmed on the right and quoted; an empty
// value is NULL. A "number" that is not one is quoted like text, so a value
// can never be read as SQL.
[[nodiscard]] StrDesc SqlLiteral(StrDesc value, char type);
// The literal of a stored text exactly as the server holds it: numbers bare
// (quoted when not a number), anything else quoted without trimming.
void AppendStoredLiteral(std::string& out, std::string_view text, char type);

// "column op literal", ordering NULL as the lowest value: a NULL literal
// compares as 0 or '', wrapped with "OR column IS NULL" when the operator
// includes equality and the value was NULL, or includes "less" and it was
// not. An empty literal gives an empty condition.
[[nodiscard]] StrDesc SqlComparison(StrDesc column, int op, StrDesc literal, char type);

// The condition of a key value over the key's fields, each field taking
// its width of bytes (the last piece may be shorter, fields past the end of
// the value are not used): equality of every piece for op 1, otherwise
// lexicographic. Empty for an empty key value. A field whose stored value
// is given in `stored` (same order as `fields`) is compared with that value
// instead of its piece of the key text. A partial field compares its
// leading characters for equality.
[[nodiscard]] StrDesc KeyCondition(StrDesc key, int op, std::span<const KeyField> fields,
                                   std::span<const StoredValue> stored = {});

// left AND/OR right; a side holding the other connective outside
// parentheses is put in parentheses; an empty side leaves the other alone.
[[nodiscard]] StrDesc SqlJoin(StrDesc left, StrDesc connective, StrDesc right);

// The rows from `from` up to `to` (to empty or the single byte 255: no far
// end), with the extra condition ANDed in.
[[nodiscard]] StrDesc RangeCondition(std::span<const KeyField> fields, StrDesc from, StrDesc to,
                                     StrDesc extra, int op);

// ORDER BY columns: ascending " NULLS FIRST", descending " DESC NULLS LAST";
// with _SYSCOMPAT bit value 1 nothing and " DESC". The OrderColumn form
// adds COLLATE "C" where a column asks for it and, tuned, leaves the NULLS
// clause off NOT NULL columns (the order an ordinary index has).
[[nodiscard]] StrDesc OrderList(std::span<const StrDesc> columns, bool descending);
[[nodiscard]] StrDesc OrderList(std::span<const OrderColumn> columns, bool descending);

// Fills a template's %s places in order (a quoted identifier is written
// with its double quotes doubled) and removes "WHERE " when the condition
// that follows it came out empty.
[[nodiscard]] StrDesc SqlFill(const char* templ, std::span<const StrDesc> values);

// The read statement of a navigation action word (its move kind): exact (at
// or after with bit value 2), next, previous, last, first. An empty
// descriptor for any other action. `order` are the key's ordering columns.
// Always the plain text.
[[nodiscard]] StrDesc NavigationStatement(StrDesc table, std::span<const KeyField> fields,
                                          std::span<const StrDesc> order, StrDesc key,
                                          std::uint16_t action, StrDesc extra, StrDesc upper);

// A navigation read from a record's position, in the form the setting
// chooses. `stored` holds the stored values of the key fields (or is empty).
struct NavigationQuery {
    StrDesc table;
    std::span<const KeyField> fields;
    std::span<const OrderColumn> order;
    StrDesc key;
    std::span<const StoredValue> stored;
    std::uint16_t action = 0;
    StrDesc extra{"", 0};
    StrDesc upper{"", 0};
};
// One statement, or two when a nullable first field is split: the second
// runs only when the first finds nothing, and together they return what the
// single statement would. `first` is empty for an action that reads nothing.
struct NavigationStatements {
    StrDesc first{"", 0};
    StrDesc second{"", 0};
};
[[nodiscard]] Status BuildNavigation(const NavigationQuery& query, NavigationStatements* out);

// "SELECT COUNT (*) FROM ..." with the condition when there is one.
[[nodiscard]] StrDesc CountStatement(StrDesc table, StrDesc condition);
// The count for a "more than one?" question: tuned, it counts at most two rows.
[[nodiscard]] StrDesc GroupCountStatement(StrDesc table, StrDesc condition);

}  // namespace mq::db
