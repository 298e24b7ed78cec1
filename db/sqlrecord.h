// The SQL pieces that need a file's dictionary entry and its record
// buffers: key shapes (columns, widths, order), prepared field values, the
// SET and VALUES lists and the row conditions that address a stored record.
//
// Records are passed in as texts of the file's record length; every result
// is a text on the string area (or its error descriptor).
#pragma once

#include <cstdint>
#include <span>

#include "core/strdesc.h"
#include "data/dictionary.h"
#include "db/sqlbuild.h"

namespace mq::db {

// The columns a key reads by and the columns it orders by. The names are
// views into the dictionary's store lists: use them before the store changes.
struct KeyShape {
    KeyField fields[data::kMaxKeyParts];
    std::uint16_t field_count = 0;
    StrDesc order[data::kMaxKeyParts];
    std::uint16_t order_count = 0;
    [[nodiscard]] std::span<const KeyField> Fields() const { return {fields, field_count}; }
    [[nodiscard]] std::span<const StrDesc> Order() const { return {order, order_count}; }
};

// Fills `shape` for key `key` of `file`: one key field per key part (the
// part's field, the part's length, the field's type letter); the order
// columns are the key's fields, except that a key of one part lying in
// field 1 orders by fields 1, 2 and 3 (as many as the file has). 168 for a
// bad file or key, 141 for a part beyond the last field.
[[nodiscard]] Status KeyShapeOf(std::uint16_t file, std::uint16_t key, KeyShape* shape);

// The order list of a key (see KeyShapeOf and OrderList).
[[nodiscard]] StrDesc KeyOrderList(std::uint16_t file, std::uint16_t key, bool descending);

// The text field `field` sends to the database, taken from `record`: the
// stored bytes, except the legacy F date and numeric "D" conversions.
[[nodiscard]] StrDesc PreparedValue(std::uint16_t file, std::uint16_t field, StrDesc record);

// "\"col\" = literal" for every stored field whose prepared value in
// `current` differs from its prepared value in `saved`, joined with ",";
// empty when nothing differs.
[[nodiscard]] StrDesc SetList(std::uint16_t file, StrDesc current, StrDesc saved);

// The literals of the prepared values of fields 1 to the stored field
// count, joined with ",".
[[nodiscard]] StrDesc ValuesList(std::uint16_t file, StrDesc record);

// The equality of every changed stored field with its value in `saved`
// (the optimistic check of an update), joined with AND; empty when nothing
// changed.
[[nodiscard]] StrDesc ChangedFieldsCondition(std::uint16_t file, StrDesc current, StrDesc saved);

// The equality of every stored field with its value in `record`: the
// condition of exactly that row.
[[nodiscard]] StrDesc RowCondition(std::uint16_t file, StrDesc record);

// The condition "the key begins with `prefix`": equality on the whole key
// fields the prefix covers, and for a last piece shorter than its field
// the equality of that many leading characters (numbers: of the trimmed
// piece). Empty for an empty prefix.
[[nodiscard]] StrDesc KeyPrefixCondition(StrDesc prefix, std::span<const KeyField> fields);

}  // namespace mq::db
