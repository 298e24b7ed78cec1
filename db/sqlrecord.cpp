// SQL pieces built from a file's dictionary entry and record texts.
#include "db/sqlrecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/formats.h"
#include "db/connection.h"
#include "db/filefacts.h"

namespace mq::db {
namespace {

using namespace mq::core;

std::string_view view(StrDesc d) { return d.view(); }

// Texts longer than 0xFFFE bytes cannot be described by the 16-bit length the cast below takes, so
// they become an error instead of being cut short; otherwise the descriptor is kept by `guard` so
// it outlives the guard's scope.
StrDesc keep(AreaGuard& guard, const std::string& s) {
    if (s.size() > 0xFFFE) return StrError(Raise(mod::StructFuncs, st::STRCONCATERR));
    return guard.Keep(StrMake(s.data(), static_cast<std::uint16_t>(s.size())));
}

std::string quoted_name(StrDesc name) {
    std::string out;
    AppendIdentifier(out, view(name));
    return out;
}

// The bytes of a field inside a record text (empty when the record is too short).
StrDesc field_bytes(const data::FieldEntry& f, StrDesc record) {
    // The end is computed in 32 bits so offset plus width cannot wrap; a field ending past the
    // record yields an empty text instead of reading beyond it.
    if (std::uint32_t{f.offset} + f.width > record.length) return Lit("");
    return StrMake(record.data + f.offset, f.width);
}

// A record is usable only when its descriptor is not an error and its length is exactly the
// dictionary's record length; SetList, ValuesList and ChangedFieldsCondition refuse anything else
// with FILENOTINIT.
bool check_record(std::uint16_t file, StrDesc record) {
    return record.ok() && record.length == data::DictRecordLength(file);
}

// The byte values Windows-1252 leaves undefined: the server cannot convert them.
bool undefined_1252(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

// 162 naming the file, the field and the byte when the value holds a byte
// that has no character in Windows-1252; 0 otherwise.
Status check_bytes(std::uint16_t file, const data::FieldEntry& f, std::string_view value) {
    // Only the first undefined byte is reported; a value without one returns 0 before any area is
    // used.
    const auto bad = std::find_if(value.begin(), value.end(), [](char c) { return undefined_1252(static_cast<unsigned char>(c)); });
    if (bad == value.end()) return 0;
    AreaGuard guard;
    const Status status = Raise(mod::DataFile, st::SQLERROR);
    char byte[8];
    // The byte is shown as two hexadecimal digits, such as 0x9D; eight characters hold the prefix,
    // the digits and the terminator.
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(*bad));
    SetErrorDetail(status, StrFormat(kNone, Lit("Field %s of %s: byte %s has no character in Windows-1252"),
                                     {data::DictFieldName(file, f.number), data::DictFileName(file), StrFromZ(byte)}));
    return status;
}

// Joins, over the stored fields, the pieces `piece` makes (skipping empty ones).
template <typename Piece>
StrDesc over_stored_fields(std::uint16_t file, const char* separator, Piece piece) {
    // `guard` covers the whole join while each field gets its own inner guard, so every piece is
    // appended to `out` before its guard ends.
    AreaGuard guard;
    std::string out;
    const std::uint16_t stored = data::DictStoredFieldCount(file);
    // Field numbers start at 1 and only the first DictStoredFieldCount fields are visited.
    for (std::uint16_t i = 1; i <= stored; ++i) {
        AreaGuard inner;
        const data::FieldEntry f = data::DictField(file, i);
        // A dictionary error or an error piece ends the whole join with that error; no partial
        // list is returned.
        if (f.status) return StrError(f.status);
        const StrDesc p = piece(f);
        if (const Status c = StrCheck(p)) return StrError(c);
        // An empty piece adds no separator: pieces "a", "", "b" joined with "," give "a,b".
        if (p.length == 0) continue;
        if (!out.empty()) out += separator;
        out += view(p);
    }
    return keep(guard, out);
}

// The literal a field's prepared value is written as. A blank value is
// NULL, except in a column that holds no NULL, which gets '' or 0.
StrDesc field_literal(std::uint16_t file, const data::FieldEntry& f, StrDesc record) {
    AreaGuard guard;
    const StrDesc value = PreparedValue(file, f.number, record);
    if (!value.ok()) return value;
    // Bytes are checked before the literal is built, so an undefined byte is refused with the
    // field named rather than sent.
    if (const Status c = check_bytes(file, f, view(value))) return StrError(c);
    const StrDesc literal = SqlLiteral(value, f.type);
    // Dates keep NULL even in a NOT NULL column; for other types the not_null flag (indexed by
    // field number - 1) turns NULL into 0 for numeric columns and '' otherwise, and a field beyond
    // the flag list counts as nullable.
    if (view(literal) == "NULL" && !IsDateType(f.type)) {
        const FileFacts& facts = FactsOf(file);
        if (f.number <= facts.not_null.size() && facts.not_null[f.number - 1u])
            return IsNumericType(f.type) ? Lit("0") : Lit("''");
    }
    return guard.Keep(literal);
}

bool prepared_differ(std::uint16_t file, const data::FieldEntry& f, StrDesc current, StrDesc saved) {
    // Identical raw bytes mean no change without preparing either value; different bytes may still
    // prepare to the same text, so only then are the prepared values compared.
    if (StrEquals(field_bytes(f, current), field_bytes(f, saved))) return false;
    AreaGuard guard;
    return !StrEquals(PreparedValue(file, f.number, current), PreparedValue(file, f.number, saved));
}

// "column = value as stored": IS NULL for a NULL, the stored text exactly
// when known, else the prepared value (a blank one matching NULL or the
// empty text whatever the column's type).
StrDesc field_equality(std::uint16_t file, const data::FieldEntry& f, StrDesc record, const StoredRow* loaded) {
    AreaGuard guard;
    const StrDesc name = data::DictFieldName(file, f.number);
    const std::string column = quoted_name(name);
    // When `loaded` still matches the saved bytes of this field, the condition uses exactly what
    // the database returned; otherwise At gives an unknown value and the prepared path below is
    // taken.
    if (const StoredValue s = loaded ? loaded->At(f, record) : StoredValue{}; s.known) {
        if (s.null) return keep(guard, column + " IS NULL");
        std::string out = column + " = ";
        AppendStoredLiteral(out, s.text, f.type);
        return keep(guard, out);
    }
    const StrDesc value = PreparedValue(file, f.number, record);
    if (!value.ok()) return value;
    const StrDesc literal = SqlLiteral(value, f.type);
    if (!literal.ok()) return literal;
    // A blank prepared value may be stored as NULL or as empty text, so both are accepted; the
    // ::text cast lets the empty-text test apply to columns of any type.
    if (view(literal) == "NULL") return keep(guard, "(" + column + " IS NULL OR " + column + "::text = '')");
    return guard.Keep(SqlComparison(name, op::Eq, literal, f.type));
}

}  // namespace

Status KeyShapeOf(std::uint16_t file, std::uint16_t key, KeyShape* shape, bool whole_fields) {
    // Counts and `unique` are reset first, so an early error leaves an empty shape rather than a
    // stale one.
    shape->field_count = shape->order_count = 0;
    shape->unique = false;
    std::uint16_t firsts[data::kMaxKeyParts];
    std::uint16_t first_count = 0;
    // Checks the file, the key and that every part lies on a field.
    if (const Status c = data::DictKeyFields(file, key, firsts, &first_count)) return c;
    // firsts[p] is the first field number part p lies in, where the field scan below starts.
    data::KeyPart parts[data::kMaxKeyParts];
    const std::uint16_t part_count = data::DictKeyParts(file, key, parts);
    const std::uint16_t fields = data::DictFieldCount(file);
    const FileFacts& facts = FactsOf(file);
    // `bytes` is how much of the field the part covers; with whole_fields it is ignored and the
    // full width taken, so no field is marked partial in that mode.
    auto add = [&](std::uint16_t number, std::uint16_t bytes) -> Status {
        // The limit is checked before writing, so `fields` and `numbers` are never indexed past
        // kMaxKeyFields.
        if (shape->field_count == kMaxKeyFields) {
            SetErrorDetail(st::INTERNALERROR, StrFormat(80, Lit("(File:%d, Key:%d) covers too many fields"),
                                                        {int{file}, int{key}}));
            return Raise(mod::DataFile, st::INTERNALERROR);
        }
        const data::FieldEntry f = data::DictField(file, number);
        if (f.status) return f.status;
        const bool not_null = number <= facts.not_null.size() && facts.not_null[number - 1u];
        const bool collate_c = number <= facts.collate_c.size() && facts.collate_c[number - 1u];
        const std::uint16_t width = whole_fields ? f.width : bytes;
        shape->fields[shape->field_count] =
            KeyField{data::DictFieldName(file, number), width, f.type, width < f.width, not_null, collate_c};
        shape->numbers[shape->field_count++] = number;
        return st::OK;
    };
    // A key with no parts falls back to the whole of field 1.
    if (part_count == 0)
        if (const Status c = add(1, data::DictField(file, 1).width)) return c;
    for (std::uint16_t p = 0; p < part_count; ++p) {
        // A part covers bytes [begin, end); the scan stops at the first field starting at or after
        // end.
        const std::uint32_t begin = parts[p].offset, end = begin + parts[p].length;
        for (std::uint16_t n = firsts[p]; n <= fields; ++n) {
            const data::FieldEntry f = data::DictField(file, n);
            if (f.offset >= end) break;
            // The covered bytes are the overlap of part and field: a part at offset 4 of length 10
            // (end 14) over a field at offset 10 of width 8 gives min(14, 18) - max(4, 10) = 4,
            // fewer than 8, so that field is partial.
            const std::uint32_t covered = std::min<std::uint32_t>(end, f.offset + f.width) - std::max<std::uint32_t>(begin, f.offset);
            if (const Status c = add(n, static_cast<std::uint16_t>(covered))) return c;
        }
    }
    shape->unique = UniqueOver(facts, {shape->numbers, shape->field_count});
    bool all_not_null = true;
    for (std::uint16_t i = 0; i < shape->field_count; ++i) {
        shape->order[i] = OrderColumn{shape->fields[i].column, shape->fields[i].not_null, shape->fields[i].collate_c};
        all_not_null = all_not_null && shape->fields[i].not_null;
    }
    shape->order_count = shape->field_count;
    // Only a single key field that is field 1 gets the extended order; when statements are tuned
    // and it is unique and NOT NULL the extension is skipped. A file of two fields orders by 1 and
    // 2.
    if (shape->field_count == 1 && shape->numbers[0] == 1 && !(TunedStatements() && shape->unique && all_not_null)) {
        // One part in field 1 orders by fields 1, 2 and 3 (a unique key on
        // columns without NULL already orders every row).
        const std::uint16_t n = std::min<std::uint16_t>(3, fields);
        // Slot 0 already holds field 1; slots 1 and 2 take fields 2 and 3.
        for (std::uint16_t i = 1; i < n; ++i) {
            const auto number = static_cast<std::uint16_t>(i + 1);
            shape->order[i] = OrderColumn{data::DictFieldName(file, number),
                                          number <= facts.not_null.size() && facts.not_null[number - 1u],
                                          number <= facts.collate_c.size() && facts.collate_c[number - 1u]};
        }
        shape->order_count = n;
    }
    return st::OK;
}

void StoredRow::Begin(std::uint16_t fields) {
    // Marking the row invalid first keeps a row abandoned between Begin and Finish from answering
    // At.
    valid = false;
    nulls.clear();
    ends.clear();
    texts.clear();
    nulls.reserve(fields);
    ends.reserve(fields);
}

// Texts are concatenated in one string and `ends` holds the running end, so field i's text is
// texts[ends[i-1], ends[i]) with 0 as the first start; Add must be called once per field in
// field-number order.
void StoredRow::Add(bool null, std::string_view text) {
    nulls.push_back(null ? 1 : 0);
    texts += text;
    ends.push_back(static_cast<std::uint32_t>(texts.size()));
}

// These bytes are what At compares a half against later.
void StoredRow::Finish(StrDesc half) {
    bytes.assign(half.view());
    valid = true;
}

StoredValue StoredRow::At(const data::FieldEntry& f, StrDesc half) const {
    const std::size_t i = f.number - 1u;
    // A row not finished, field number 0 or beyond the fields added, a half of a different length
    // or a field outside the bytes gives the default, unknown value.
    if (!valid || f.number == 0 || i >= nulls.size() || half.length != bytes.size() ||
        std::uint32_t{f.offset} + f.width > bytes.size())
        return {};
    // Only this field's bytes are compared, so edits to other fields of the half leave this
    // field's stored value usable.
    if (std::memcmp(half.data + f.offset, bytes.data() + f.offset, f.width) != 0) return {};
    const std::uint32_t begin = i ? ends[i - 1] : 0;
    // The text is a view into `texts`, valid only while this row is not rebuilt.
    return StoredValue{true, nulls[i] != 0, std::string_view(texts).substr(begin, ends[i] - begin)};
}

StrDesc PreparedValue(std::uint16_t file, std::uint16_t field, StrDesc record) {
    if (const Status c = StrCheck(record)) return StrError(c);
    const data::FieldEntry f = data::DictField(file, field);
    if (f.status) return StrError(f.status);
    // A field lying past the end of the record is converted from empty bytes, as field_bytes
    // returns.
    return data::DatabaseValue(f.type, field_bytes(f, record), f.width);
}

// Only fields whose prepared value changed produce an item, so an unchanged record gives an empty
// text.
StrDesc SetList(std::uint16_t file, StrDesc current, StrDesc saved) {
    if (!check_record(file, current) || !check_record(file, saved)) return StrError(st::FILENOTINIT);
    return over_stored_fields(file, ",", [&](const data::FieldEntry& f) -> StrDesc {
        if (!prepared_differ(file, f, current, saved)) return Lit("");
        const StrDesc literal = field_literal(file, f, current);
        if (!literal.ok()) return literal;
        const std::string item = quoted_name(data::DictFieldName(file, f.number)) + " = " + std::string(view(literal));
        // The item is kept on the area until over_stored_fields appends it.
        AreaGuard guard;
        return keep(guard, item);
    });
}

StrDesc ValuesList(std::uint16_t file, StrDesc record, const StoredRow* loaded) {
    if (!check_record(file, record)) return StrError(st::FILENOTINIT);
    return over_stored_fields(file, ",", [&](const data::FieldEntry& f) -> StrDesc {
        if (const StoredValue s = loaded ? loaded->At(f, record) : StoredValue{}; s.known) {
            // Unchanged since it was loaded: written back as it was stored.
            if (s.null) return Lit("NULL");
            // Stored text is checked for undefined bytes too, since it is sent back unchanged.
            if (const Status c = check_bytes(file, f, s.text)) return StrError(c);
            std::string literal;
            AppendStoredLiteral(literal, s.text, f.type);
            AreaGuard guard;
            return keep(guard, literal);
        }
        return field_literal(file, f, record);
    });
}

StrDesc ChangedFieldsCondition(std::uint16_t file, StrDesc current, StrDesc saved, const StoredRow* loaded) {
    if (!check_record(file, current) || !check_record(file, saved)) return StrError(st::FILENOTINIT);
    return over_stored_fields(file, " AND ", [&](const data::FieldEntry& f) -> StrDesc {
        if (!prepared_differ(file, f, current, saved)) return Lit("");
        // Equality is built from `saved`, not `current`: the condition states that the row still
        // holds what was read before the change.
        return field_equality(file, f, saved, loaded);
    });
}

void ShapeStoredValues(std::uint16_t file, const KeyShape& shape, const StoredRow* loaded, StrDesc half,
                       StoredValue out[kMaxKeyFields]) {
    for (std::uint16_t i = 0; i < shape.field_count; ++i) {
        out[i] = StoredValue{};
        // Partial fields stay unknown because a stored value stands for the whole field, not the
        // leading bytes the key uses; entries past field_count are left untouched.
        if (!loaded || shape.fields[i].partial) continue;
        out[i] = loaded->At(data::DictField(file, shape.numbers[i]), half);
    }
}

StrDesc ShapeValue(std::uint16_t file, const KeyShape& shape, StrDesc record) {
    if (const Status c = StrCheck(record)) return StrError(c);
    AreaGuard guard;
    std::string out;
    for (std::uint16_t i = 0; i < shape.field_count; ++i) {
        const data::FieldEntry f = data::DictField(file, shape.numbers[i]);
        // Each field adds its shape width from its offset: whole-field widths 6 and 4 give a
        // 10-byte key; a record too short for a field is FILENOTINIT.
        if (std::uint32_t{f.offset} + shape.fields[i].width > record.length) return StrError(st::FILENOTINIT);
        out.append(record.data + f.offset, shape.fields[i].width);
    }
    return keep(guard, out);
}

bool Position::MayRepeat() const {
    for (std::uint16_t i = 0; i < shape.field_count; ++i) {
        if (stored[i].known) {
            // A known NULL can repeat under a unique index, which does not treat NULLs as equal; a
            // known non-NULL value is definite.
            if (stored[i].null) return true;
            continue;
        }
        // A blank piece typed in matches NULL and the empty text alike.
        std::size_t at = 0;
        // The piece starts after the widths of the fields before it, the layout ShapeValue builds.
        for (std::uint16_t j = 0; j < i; ++j) at += shape.fields[j].width;
        // The min keeps substr from throwing when the key is shorter; such a piece is empty and
        // counts as blank.
        const std::string_view piece = key.view().substr(std::min<std::size_t>(at, key.length), shape.fields[i].width);
        if (piece.find_first_not_of(' ') == std::string_view::npos) return true;
    }
    return false;
}

Status PositionOf(std::uint16_t file, std::uint16_t key, StrDesc half, const StoredRow* loaded, Position* out) {
    out->file = file;
    // The shape takes whole fields, so `key` holds each field's full bytes; it lives on the
    // caller's area and an error in it becomes the returned status.
    if (const Status c = KeyShapeOf(file, key, &out->shape, true)) return c;
    ShapeStoredValues(file, out->shape, loaded, half, out->stored);
    out->key = ShapeValue(file, out->shape, half);
    return StrCheck(out->key);
}

StrDesc PositionEquality(const Position& at) {
    // The stored values are passed along so known fields are compared with what the database holds
    // exactly.
    return KeyCondition(at.key, op::Eq, at.shape.Fields(), {at.stored, at.shape.field_count});
}

StrDesc KeyPrefixCondition(StrDesc prefix, std::span<const KeyField> fields) {
    if (const Status c = StrCheck(prefix)) return StrError(c);
    AreaGuard guard;
    std::string out;
    std::uint16_t at = 0;
    for (const KeyField& f : fields) {
        // The fields are taken in order while prefix bytes remain; fields after the prefix ends
        // add nothing, so an empty prefix gives an empty text.
        if (at >= prefix.length) break;
        // Each piece is the rest of the prefix capped at the field's width: a 7-byte prefix over
        // widths 4 and 6 gives a whole first piece and 3 bytes of the second.
        const std::uint16_t length = std::min<std::uint16_t>(f.width, static_cast<std::uint16_t>(prefix.length - at));
        const StrDesc piece = StrSub(prefix, at, length);
        at = static_cast<std::uint16_t>(at + length);
        std::string term;
        // A piece filling a whole non-partial field, and any numeric piece, is compared for
        // equality; a shorter or partial text piece falls to the leading-character comparison.
        if ((length == f.width && !f.partial) || IsNumericType(f.type)) {
            term = std::string(view(SqlComparison(f.column, op::Eq, SqlLiteral(piece, f.type), f.type)));
        } else {
            const StrDesc literal = SqlLiteral(piece, f.type);
            if (!literal.ok()) return literal;
            // Stored texts carry no trailing blanks, so the leading characters
            // are compared right-trimmed, like the literal; a blank piece
            // stands for a blank (NULL or empty) start.
            if (view(literal) == "NULL") {
                term = "(rtrim(left(" + quoted_name(f.column) + ", " + std::to_string(length) + ")) = '' OR " +
                       quoted_name(f.column) + " IS NULL)";
            } else {
                term = "rtrim(left(" + quoted_name(f.column) + ", " + std::to_string(length) + ")) = " +
                       std::string(view(literal));
            }
        }
        if (term.empty()) continue;
        // The terms are joined with AND in key-field order.
        out = out.empty() ? term : out + " AND " + term;
    }
    return keep(guard, out);
}

}  // namespace mq::db
