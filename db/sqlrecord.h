// The SQL pieces that need a file's dictionary entry and its record
// buffers: key shapes (columns, widths, order), what a record half was
// loaded with, prepared field values, the SET and VALUES lists and the
// conditions that address a stored record.
//
// Records are passed in as texts of the file's record length; every result
// is a text on the string area (or its error descriptor).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/strdesc.h"
#include "data/dictionary.h"
#include "db/sqlbuild.h"

namespace mq::db {

// A key covers at most this many fields (five parts, each possibly
// spanning several fields).
inline constexpr std::uint16_t kMaxKeyFields = 16;

// The columns a key reads by and the columns it orders by. The names are
// views into the dictionary's store lists: use them before the store changes.
struct KeyShape {
    KeyField fields[kMaxKeyFields];
    std::uint16_t numbers[kMaxKeyFields];  // the field number of each key field
    std::uint16_t field_count = 0;
    OrderColumn order[kMaxKeyFields];
    std::uint16_t order_count = 0;
    bool unique = false;  // one unique index covers exactly the key's fields
    [[nodiscard]] std::span<const KeyField> Fields() const { return {fields, field_count}; }
    [[nodiscard]] std::span<const OrderColumn> Order() const { return {order, order_count}; }
};

// Fills `shape` for key `key` of `file`: one key field for every field the
// key's parts cover, in part order, taking as many bytes of the key value
// as the part covers of it (a part spanning DOC and N_LINE gives both
// fields); a part covering only the leading bytes of a field marks it
// partial. With `whole_fields` each covered field takes its whole width
// instead: the shape of a position, which is a record, not a key text.
// The order columns are the key's fields, except that a key of one part
// lying in field 1 orders by fields 1, 2 and 3 (as many as the file has);
// tuned, a key covered by a unique index on NOT NULL columns orders by its
// fields alone. What the catalog says of the columns is filled in. 168 for
// a bad file or key, 141 for a part beyond the last field or a key of more
// than kMaxKeyFields fields.
[[nodiscard]] Status KeyShapeOf(std::uint16_t file, std::uint16_t key, KeyShape* shape, bool whole_fields = false);

// What one half of a record buffer was loaded with from the database: for
// each field NULL or the stored text exactly, and the half's bytes as
// loaded. A field's stored value counts only while the half still holds
// the bytes it was loaded as (an edited field is compared by its text).
struct StoredRow {
    bool valid = false;
    std::string bytes;
    std::vector<std::uint8_t> nulls;   // by field number - 1
    std::vector<std::uint32_t> ends;   // end of each field's text in `texts`
    std::string texts;

    void Reset() { valid = false; }
    // Starts a row of `fields` fields; Add appends them in order; Finish
    // records the half's bytes.
    void Begin(std::uint16_t fields);
    void Add(bool null, std::string_view text);
    void Finish(StrDesc half);
    // The stored value of the field when `half` still holds what was loaded for it.
    [[nodiscard]] StoredValue At(const data::FieldEntry& f, StrDesc half) const;
};

// The text field `field` sends to the database, taken from `record`: the
// stored bytes, except the legacy F date and numeric "D" conversions.
[[nodiscard]] StrDesc PreparedValue(std::uint16_t file, std::uint16_t field, StrDesc record);

// "\"col\" = literal" for every stored field whose prepared value in
// `current` differs from its prepared value in `saved`, joined with ",";
// empty when nothing differs. A blank value of a column that holds no NULL
// is written '' or 0; a byte Windows-1252 leaves undefined is refused (162)
// naming the field and the byte.
[[nodiscard]] StrDesc SetList(std::uint16_t file, StrDesc current, StrDesc saved);

// The literals of fields 1 to the stored field count, joined with ",": the
// prepared values, except that a field still holding what `loaded` (may be
// null) was loaded with is written as it was stored (NULL stays NULL). The
// same rules for blanks and undefined bytes as SetList.
[[nodiscard]] StrDesc ValuesList(std::uint16_t file, StrDesc record, const StoredRow* loaded = nullptr);

// The optimistic check of an update: for every changed stored field, the
// column still holds what `saved` was loaded with (`loaded`, may be null):
// IS NULL, or equal to the stored text exactly; a field whose stored value
// is unknown is compared with its prepared saved value. Joined with AND;
// empty when nothing changed.
[[nodiscard]] StrDesc ChangedFieldsCondition(std::uint16_t file, StrDesc current, StrDesc saved,
                                             const StoredRow* loaded = nullptr);

// The stored values of a shape's fields in a half (unknown where `loaded`
// is null or the field was edited).
void ShapeStoredValues(std::uint16_t file, const KeyShape& shape, const StoredRow* loaded, StrDesc half,
                       StoredValue out[kMaxKeyFields]);

// The bytes of a shape's fields in a record, concatenated (each field its
// width in the shape): the key value of a position.
[[nodiscard]] StrDesc ShapeValue(std::uint16_t file, const KeyShape& shape, StrDesc record);

// A record's place in the order of a key: the key's fields whole, their
// bytes in the record, and their stored values where the record still
// holds what was loaded. Navigation moves from it and duplicate groups are
// the rows at it.
struct Position {
    std::uint16_t file = 0;
    KeyShape shape;
    StoredValue stored[kMaxKeyFields];
    StrDesc key{"", 0};  // on the area of the caller of PositionOf
    // True when several rows may stand at the position although a unique
    // index covers the key: a field is NULL, or blank and not loaded.
    [[nodiscard]] bool MayRepeat() const;
};
// The position of the record `half` of `file` in key `key`; `loaded` is
// what the half was loaded with (may be null).
[[nodiscard]] Status PositionOf(std::uint16_t file, std::uint16_t key, StrDesc half, const StoredRow* loaded,
                                Position* out);
// The condition of the rows at the position (equal on every key field,
// exactly to the stored values where they are known).
[[nodiscard]] StrDesc PositionEquality(const Position& at);

// The condition "the key begins with `prefix`": equality on the whole key
// fields the prefix covers, and for a last piece shorter than its field
// the equality of that many leading characters (numbers: of the trimmed
// piece). Empty for an empty prefix.
[[nodiscard]] StrDesc KeyPrefixCondition(StrDesc prefix, std::span<const KeyField> fields);

}  // namespace mq::db
