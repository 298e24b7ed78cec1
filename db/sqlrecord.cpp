// SQL pieces built from a file's dictionary entry and record texts.
#include "db/sqlrecord.h"

#include <string>
#include <string_view>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/formats.h"
#include "db/connection.h"

namespace mq::db {
namespace {

using namespace mq::core;

std::string_view view(StrDesc d) { return d.view(); }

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
    if (std::uint32_t{f.offset} + f.width > record.length) return Lit("");
    return StrMake(record.data + f.offset, f.width);
}

bool check_record(std::uint16_t file, StrDesc record) {
    return record.ok() && record.length == data::DictRecordLength(file);
}

// Joins, over the stored fields, the pieces `piece` makes (skipping empty ones).
template <typename Piece>
StrDesc over_stored_fields(std::uint16_t file, const char* separator, Piece piece) {
    AreaGuard guard;
    std::string out;
    const std::uint16_t stored = data::DictStoredFieldCount(file);
    for (std::uint16_t i = 1; i <= stored; ++i) {
        AreaGuard inner;
        const data::FieldEntry f = data::DictField(file, i);
        if (f.status) return StrError(f.status);
        const StrDesc p = piece(f);
        if (const Status c = StrCheck(p)) return StrError(c);
        if (p.length == 0) continue;
        if (!out.empty()) out += separator;
        out += view(p);
    }
    return keep(guard, out);
}

// "column = saved value"; a blank (NULL) value matches NULL or the empty
// text whatever the column's type (a date column cannot be compared with '').
StrDesc field_equality(std::uint16_t file, const data::FieldEntry& f, StrDesc record);

StrDesc field_literal(std::uint16_t file, const data::FieldEntry& f, StrDesc record) {
    AreaGuard guard;
    const StrDesc value = PreparedValue(file, f.number, record);
    if (!value.ok()) return value;
    return guard.Keep(SqlLiteral(value, f.type));
}

bool prepared_differ(std::uint16_t file, const data::FieldEntry& f, StrDesc current, StrDesc saved) {
    if (StrEquals(field_bytes(f, current), field_bytes(f, saved))) return false;
    AreaGuard guard;
    return !StrEquals(PreparedValue(file, f.number, current), PreparedValue(file, f.number, saved));
}

StrDesc field_equality(std::uint16_t file, const data::FieldEntry& f, StrDesc record) {
    AreaGuard guard;
    const StrDesc literal = field_literal(file, f, record);
    if (!literal.ok()) return literal;
    const StrDesc name = data::DictFieldName(file, f.number);
    if (view(literal) == "NULL") {
        const std::string column = quoted_name(name);
        return keep(guard, "(" + column + " IS NULL OR " + column + "::text = '')");
    }
    return guard.Keep(SqlComparison(name, op::Eq, literal, f.type));
}

}  // namespace

Status KeyShapeOf(std::uint16_t file, std::uint16_t key, KeyShape* shape) {
    shape->field_count = shape->order_count = 0;
    std::uint16_t numbers[data::kMaxKeyParts];
    std::uint16_t count = 0;
    if (const Status c = data::DictKeyFields(file, key, numbers, &count)) return c;
    data::KeyPart parts[data::kMaxKeyParts];
    const std::uint16_t part_count = data::DictKeyParts(file, key, parts);
    for (std::uint16_t i = 0; i < count; ++i) {
        const data::FieldEntry f = data::DictField(file, numbers[i]);
        if (f.status) return f.status;
        const std::uint16_t width = part_count ? parts[i].length : f.width;
        shape->fields[i] = KeyField{data::DictFieldName(file, numbers[i]), width, f.type};
        shape->order[i] = shape->fields[i].column;
    }
    shape->field_count = count;
    shape->order_count = count;
    if (count == 1 && numbers[0] == 1) {
        // Field 1's name is already the first order column.
        const std::uint16_t n = std::min<std::uint16_t>(3, data::DictFieldCount(file));
        for (std::uint16_t i = 1; i < n; ++i) shape->order[i] = data::DictFieldName(file, static_cast<std::uint16_t>(i + 1));
        shape->order_count = n;
    }
    return st::OK;
}

StrDesc KeyOrderList(std::uint16_t file, std::uint16_t key, bool descending) {
    KeyShape shape;
    if (const Status c = KeyShapeOf(file, key, &shape)) return StrError(c);
    return OrderList(shape.Order(), descending);
}

StrDesc PreparedValue(std::uint16_t file, std::uint16_t field, StrDesc record) {
    if (const Status c = StrCheck(record)) return StrError(c);
    const data::FieldEntry f = data::DictField(file, field);
    if (f.status) return StrError(f.status);
    return data::DatabaseValue(f.type, field_bytes(f, record), f.width);
}

StrDesc SetList(std::uint16_t file, StrDesc current, StrDesc saved) {
    if (!check_record(file, current) || !check_record(file, saved)) return StrError(st::FILENOTINIT);
    return over_stored_fields(file, ",", [&](const data::FieldEntry& f) -> StrDesc {
        if (!prepared_differ(file, f, current, saved)) return Lit("");
        const StrDesc literal = field_literal(file, f, current);
        if (!literal.ok()) return literal;
        const std::string item = quoted_name(data::DictFieldName(file, f.number)) + " = " + std::string(view(literal));
        AreaGuard guard;
        return keep(guard, item);
    });
}

StrDesc ValuesList(std::uint16_t file, StrDesc record) {
    if (!check_record(file, record)) return StrError(st::FILENOTINIT);
    return over_stored_fields(file, ",",
                              [&](const data::FieldEntry& f) { return field_literal(file, f, record); });
}

StrDesc ChangedFieldsCondition(std::uint16_t file, StrDesc current, StrDesc saved) {
    if (!check_record(file, current) || !check_record(file, saved)) return StrError(st::FILENOTINIT);
    return over_stored_fields(file, " AND ", [&](const data::FieldEntry& f) -> StrDesc {
        if (!prepared_differ(file, f, current, saved)) return Lit("");
        return field_equality(file, f, saved);
    });
}

StrDesc RowCondition(std::uint16_t file, StrDesc record) {
    if (!check_record(file, record)) return StrError(st::FILENOTINIT);
    return over_stored_fields(file, " AND ",
                              [&](const data::FieldEntry& f) { return field_equality(file, f, record); });
}

StrDesc KeyPrefixCondition(StrDesc prefix, std::span<const KeyField> fields) {
    if (const Status c = StrCheck(prefix)) return StrError(c);
    AreaGuard guard;
    std::string out;
    std::uint16_t at = 0;
    for (const KeyField& f : fields) {
        if (at >= prefix.length) break;
        const std::uint16_t length = std::min<std::uint16_t>(f.width, static_cast<std::uint16_t>(prefix.length - at));
        const StrDesc piece = StrSub(prefix, at, length);
        at = static_cast<std::uint16_t>(at + length);
        std::string term;
        if (length == f.width || IsNumericType(f.type)) {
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
        out = out.empty() ? term : out + " AND " + term;
    }
    return keep(guard, out);
}

}  // namespace mq::db
