// The SQL statement builder.
#include "db/sqlbuild.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/lists.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "db/connection.h"
#include "db/records.h"
#include "lang/sysflags.h"
#include "lang/variables.h"

namespace mq::db {
namespace {

using namespace mq::core;

constexpr auto kOperators = std::to_array<std::string_view>({"=", ">", ">=", "<", "<=", "<>", "IS", "IS NOT"});
static_assert(kOperators.size() == op::IsNot);

// Key values hold at most this many pieces (a key has five parts; a part
// may span several fields).
constexpr std::size_t kMaxPieces = 64;

bool g_tuned = true;

std::string_view view(StrDesc d) { return d.data ? std::string_view(d.data, d.length) : std::string_view(); }

// The builder assembles in a std::string, appending every piece in place,
// and hands the result over on the area; a statement longer than a
// descriptor can hold is refused (153).
StrDesc keep(const std::string& s) {
    if (s.size() > 0xFFFE) return StrError(Raise(mod::StructFuncs, st::STRCONCATERR));
    return StrCopy(StrMake(s.data(), static_cast<std::uint16_t>(s.size())));
}

int clamp_op(int n) { return n < 1 ? op::Eq : n > 8 ? op::IsNot : n; }

bool is_number_text(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            digits = true;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// True when `word` occurs in `text` outside parentheses and quotes.
bool outside_parentheses(std::string_view text, std::string_view word) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && text.compare(i, word.size(), word) == 0) {
            return true;
        }
    }
    return false;
}

// Appends "connective right" to `left` (see SqlJoin), in place.
void append_join(std::string& left, std::string_view connective, std::string_view right) {
    if (right.empty()) return;
    if (left.empty()) {
        left = right;
        return;
    }
    const std::string_view other = connective == "AND" ? " OR " : " AND ";
    if (outside_parentheses(left, other)) {
        left.insert(left.begin(), '(');
        left += ')';
    }
    left += ' ';
    left += connective;
    left += ' ';
    if (outside_parentheses(right, other)) {
        left += '(';
        left += right;
        left += ')';
    } else {
        left += right;
    }
}

// Appends the SQL text of a value (see SqlLiteral).
void append_literal(std::string& out, std::string_view v, char type) {
    if (const std::size_t nul = v.find('\0'); nul != std::string_view::npos) v = v.substr(0, nul);
    const bool numeric = IsNumericType(type);
    std::size_t begin = 0, end = v.size();
    if (numeric)
        while (begin < end && v[begin] == ' ') ++begin;
    while (end > begin && v[end - 1] == ' ') --end;
    const std::string_view trimmed = v.substr(begin, end - begin);
    if (trimmed.empty()) {
        out += "NULL";
    } else if (numeric && is_number_text(trimmed)) {
        out += trimmed;
    } else {
        AppendQuotedLiteral(out, trimmed);
    }
}

// The column as compared and ordered: its name, with COLLATE "C" when its
// own collation is not byte order.
void append_column(std::string& out, const KeyField& f) {
    AppendIdentifier(out, view(f.column));
    if (f.collate_c) out += " COLLATE \"C\"";
}

// Appends the comparison of a column with NULL, the lowest value, equal
// to NULL only: each operator says directly which rows it keeps.
void append_null_comparison(std::string& out, const KeyField& f, int n) {
    switch (n) {
        case op::Ge: out += "TRUE"; return;
        case op::Lt: out += "FALSE"; return;
        case op::Gt:
        case op::Ne:
        case op::IsNot:
            AppendIdentifier(out, view(f.column));
            out += " IS NOT NULL";
            return;
        default:
            AppendIdentifier(out, view(f.column));
            out += " IS NULL";
            return;
    }
}

// Appends "column op value", wrapped with "OR column IS NULL" when `or_null`.
void append_operation(std::string& out, const KeyField& f, int n, std::string_view value, bool or_null) {
    if (or_null) out += '(';
    append_column(out, f);
    out += ' ';
    out += kOperators[static_cast<std::size_t>(n - 1)];
    out += ' ';
    out += value;
    if (or_null) {
        out += " OR ";
        AppendIdentifier(out, view(f.column));
        out += " IS NULL)";
    }
}

// Appends the comparison of a column with a literal (see SqlComparison);
// `no_arm` leaves out the "OR column IS NULL" arm (the column holds no NULL).
void append_comparison(std::string& out, const KeyField& f, int n, std::string_view literal, bool no_arm) {
    if (literal.empty()) return;
    n = clamp_op(n);
    const bool was_null = literal == "NULL";
    // A date column has no empty value to compare with: a blank date is NULL.
    if (was_null && IsDateType(f.type)) return append_null_comparison(out, f, n);
    const std::string_view value = was_null ? (IsNumericType(f.type) ? "0" : "''") : literal;
    append_operation(out, f, n, value, !no_arm && (((n & 1) && was_null) || ((n & 4) && !was_null)));
}

// One field's share of a key value: its bytes of the key text, or the
// value stored for it.
struct Piece {
    const KeyField* field;
    std::string_view bytes;
    const StoredValue* stored;  // null: compare with `bytes`
    bool more;                  // more of the key value follows
};

// Cuts the key value into pieces (see KeyCondition); the count used.
std::size_t cut(std::string_view key, std::span<const KeyField> fields, std::span<const StoredValue> stored,
                Piece (&pieces)[kMaxPieces]) {
    std::size_t used = 0, at = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (at >= key.size() || used == kMaxPieces) break;
        const std::size_t length = std::min<std::size_t>(fields[i].width, key.size() - at);
        const StoredValue* s = i < stored.size() && stored[i].known ? &stored[i] : nullptr;
        pieces[used++] = {&fields[i], key.substr(at, length), s, at + length < key.size()};
        at += length;
    }
    return used;
}

// True when the piece is a blank date typed in (no value to compare with).
bool blank_date(const Piece& p, const std::string& literal) { return !p.stored && IsDateType(p.field->type) && literal == "NULL"; }

// The literal a piece compares with: the stored text, or its bytes.
void piece_literal(std::string& out, const Piece& p) {
    if (p.stored) {
        AppendStoredLiteral(out, p.stored->text, p.field->type);
    } else {
        append_literal(out, p.bytes, p.field->type);
    }
}

// Appends the comparison of one piece (operators 1 to 5; others as written).
void append_piece(std::string& out, const Piece& p, int n, bool no_arm) {
    const KeyField& f = *p.field;
    n = clamp_op(n);
    if (p.stored && p.stored->null) return append_null_comparison(out, f, n);
    std::string literal;
    piece_literal(literal, p);
    if (p.stored) {
        // A stored value is never NULL here: compare with it exactly.
        append_operation(out, f, n, literal, !no_arm && (n == op::Lt || n == op::Le || n == op::Ne));
        return;
    }
    if (f.partial && n == op::Eq && !IsNumericType(f.type) && !IsDateType(f.type)) {
        // The key holds the field's leading characters: compare those, as
        // stored (without trailing blanks); a blank piece is a blank start.
        std::string lead = "rtrim(left(";
        AppendIdentifier(lead, view(f.column));
        lead += ", " + std::to_string(f.width) + "))";
        if (literal == "NULL") {
            out += "(" + lead + " = '' OR ";
            AppendIdentifier(out, view(f.column));
            out += " IS NULL)";
        } else {
            out += lead + " = " + literal;
        }
        return;
    }
    append_comparison(out, f, n, literal, no_arm);
}

// The lexicographic condition of the pieces: the first beyond the value, or
// equal to it and the next beyond, and so on; equality of all for op 1.
// `drop_first_arm` treats the first field as holding no NULL.
std::string chain(const Piece* pieces, std::size_t used, int n, bool tuned, bool drop_first_arm) {
    auto no_arm = [&](std::size_t i) { return (tuned && pieces[i].field->not_null) || (i == 0 && drop_first_arm); };
    std::string result, term;
    result.reserve(used * 64);
    if (n == op::Eq) {
        for (std::size_t i = 0; i < used; ++i) {
            term.clear();
            append_piece(term, pieces[i], op::Eq, no_arm(i));
            append_join(result, "AND", term);
        }
        return result;
    }
    std::string equal_so_far;
    for (std::size_t i = 0; i < used; ++i) {
        const int o = pieces[i].more ? (n & 6) : n;
        if (!result.empty()) result += " OR ";
        if (i > 0) {
            result += '(';
            result += equal_so_far;
            result += " AND ";
        }
        append_piece(result, pieces[i], clamp_op(o), no_arm(i));
        if (i > 0) result += ')';
        if (i + 1 < used) {
            term.clear();
            append_piece(term, pieces[i], op::Eq, no_arm(i));
            append_join(equal_so_far, "AND", term);
        }
    }
    return result;
}

// A condition, or two that together select the same rows (see
// NavigationStatements): `two` empty when there is one.
struct Alternatives {
    std::string one, two;
};

// The row-value comparison of pieces whose columns hold no NULL, when it
// applies: "(c1, c2) > (v1, v2)". Empty when it does not.
std::string row_value(const Piece* pieces, std::size_t used, int n) {
    if (used < 2 || n < op::Gt || n > op::Le) return "";
    std::string columns = "(", values = "(";
    for (std::size_t i = 0; i < used; ++i) {
        const Piece& p = pieces[i];
        if (!p.field->not_null || (p.stored && p.stored->null)) return "";
        std::string literal;
        piece_literal(literal, p);
        if (blank_date(p, literal)) return "";
        if (literal == "NULL") literal = IsNumericType(p.field->type) ? "0" : "''";
        if (i) {
            columns += ", ";
            values += ", ";
        }
        append_column(columns, *p.field);
        values += literal;
    }
    return columns + ") " + std::string(kOperators[static_cast<std::size_t>(n - 1)]) + " " + values + ")";
}

// The key condition (see KeyCondition), tuned or plain.
Alternatives key_condition(std::string_view key, int n, std::span<const KeyField> fields,
                           std::span<const StoredValue> stored, bool tuned) {
    n = clamp_op(n);
    Piece pieces[kMaxPieces];
    const std::size_t used = cut(key, fields, stored, pieces);
    Alternatives out;
    if (!tuned || n == op::Eq || used == 0 || n > op::Le) {
        out.one = chain(pieces, used, n, tuned, false);
        return out;
    }
    if (std::string row = row_value(pieces, used, n); !row.empty()) {
        out.one = std::move(row);
        return out;
    }
    // The first field's bound, which the condition implies, lets an index
    // read a range; a nullable first field moving down keeps its NULLs for
    // a second statement.
    const Piece& first = pieces[0];
    std::string literal;
    piece_literal(literal, first);
    const bool upwards = n == op::Gt || n == op::Ge;
    std::string column;
    AppendIdentifier(column, view(first.field->column));
    std::string collated;
    append_column(collated, *first.field);
    if (first.stored && first.stored->null) {
        out.one = chain(pieces, used, n, tuned, false);
        if (upwards && !first.field->not_null) {
            out.two = column + " IS NOT NULL AND (" + out.one + ")";
            out.one = column + " IS NULL AND (" + out.one + ")";
        }
        return out;
    }
    if (blank_date(first, literal)) {
        out.one = chain(pieces, used, n, tuned, false);
        return out;
    }
    const bool blank = literal == "NULL";
    if (blank) literal = IsNumericType(first.field->type) ? "0" : "''";
    const std::string bound = collated + (upwards ? " >= " : " <= ") + literal;
    if (upwards && blank && !first.field->not_null && used > 1) {
        // A blank typed in is equal to NULL as well as to '' or 0, so the
        // bound would leave out the NULL rows: they come first in the
        // order, and are read on their own.
        const std::string c = chain(pieces, used, n, tuned, false);
        out.one = column + " IS NULL AND (" + c + ")";
        out.two = bound + " AND (" + c + ")";
        return out;
    }
    if (upwards || first.field->not_null) {
        const std::string c = chain(pieces, used, n, tuned, false);
        out.one = used > 1 ? bound + " AND (" + c + ")" : c;
        return out;
    }
    const std::string c = chain(pieces, used, n, tuned, true);
    out.one = used > 1 ? bound + " AND (" + c + ")" : c;
    out.two = column + " IS NULL AND (" + chain(pieces, used, n, tuned, false) + ")";
    return out;
}

// ANDs `right` into both alternatives.
void join_both(Alternatives& a, std::string_view right) {
    append_join(a.one, "AND", right);
    if (!a.two.empty()) append_join(a.two, "AND", right);
}

// The range condition (see RangeCondition); the stored values belong to `f`.
Alternatives range_condition(std::span<const KeyField> fields, std::string_view f, std::span<const StoredValue> stored,
                             std::string_view t, std::string_view extra, int n, bool tuned) {
    const std::size_t common = std::min(f.size(), t.size());
    std::size_t prefix_fields = 0, prefix = 0;
    while (prefix_fields < fields.size()) {
        const std::size_t w = fields[prefix_fields].width;
        if (prefix + w > common || f.compare(prefix, w, t, prefix, w) != 0) break;
        prefix += w;
        ++prefix_fields;
    }
    if (!(n & 1) && prefix_fields == fields.size() && prefix_fields > 0) prefix -= fields[--prefix_fields].width;

    const std::span<const KeyField> rest = fields.subspan(prefix_fields);
    const std::span<const StoredValue> rest_stored =
        stored.size() > prefix_fields ? stored.subspan(prefix_fields) : std::span<const StoredValue>();
    const std::span<const StoredValue> prefix_stored =
        stored.size() > prefix_fields ? stored.first(prefix_fields) : stored;
    Alternatives result;
    result.one = key_condition(f.substr(0, prefix), op::Eq, fields.first(prefix_fields), prefix_stored, tuned).one;
    if (f.size() > prefix) {
        const Alternatives k = key_condition(f.substr(prefix), n, rest, rest_stored, tuned);
        if (!k.two.empty()) {
            result.two = result.one;
            append_join(result.two, "AND", k.two);
        }
        append_join(result.one, "AND", k.one);
    }
    const std::string_view upper = t.size() > prefix ? t.substr(prefix) : std::string_view();
    if (!upper.empty() && upper != "\xFF") {
        // The far end limits both statements: whole, with the rows a split
        // would read second.
        const Alternatives far = key_condition(upper, (n & 2) ? op::Le : op::Ge, rest, {}, tuned);
        std::string limit = far.one;
        append_join(limit, "OR", far.two);
        join_both(result, limit);
    }
    join_both(result, extra);
    return result;
}

// Appends the order list (see OrderList).
Status append_order_list(std::string& out, std::span<const OrderColumn> columns, bool descending, bool tuned) {
    const bool compat = lang::SysTestBits(lang::sys::SYSCOMPAT, lang::syscompat::PlainOrder);
    const std::string_view nulls = descending ? (compat ? " DESC" : " DESC NULLS LAST") : (compat ? "" : " NULLS FIRST");
    const std::string_view plain = descending ? " DESC" : "";
    std::size_t size = out.size();
    for (const OrderColumn& c : columns) size += c.column.length + nulls.size() + 16u;
    out.reserve(size);
    bool first = true;
    for (const OrderColumn& c : columns) {
        if (const Status s = StrCheck(c.column)) return s;
        if (!first) out += ',';
        first = false;
        AppendIdentifier(out, view(c.column));
        if (c.collate_c) out += " COLLATE \"C\"";
        out += tuned && c.not_null ? plain : nulls;
    }
    return 0;
}

// Fills the template (see SqlFill) into `out`.
void fill(std::string& out, std::string_view t, std::span<const std::string_view> values) {
    auto next = values.begin();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::size_t place = t.find("%s", i);
        if (place == std::string_view::npos) {
            out += t.substr(i);
            break;
        }
        out += t.substr(i, place - i);
        i = place + 1;
        const std::string_view v = next != values.end() ? *next++ : std::string_view();
        if (v.empty() && out.size() >= 6 && out.compare(out.size() - 6, 6, "WHERE ") == 0) {
            out.resize(out.size() - 6);
        } else if (!out.empty() && out.back() == '"' && i + 1 < t.size() && t[i + 1] == '"') {
            // A name between the template's quotes: its own quotes doubled.
            out.pop_back();
            AppendIdentifier(out, v);
            ++i;
        } else {
            out += v;
        }
    }
}

// The navigation statements (see BuildNavigation), tuned or plain.
Status navigation(const NavigationQuery& q, bool tuned, NavigationStatements* out) {
    *out = NavigationStatements{};
    const std::uint16_t kind = MoveKind(q.action & 0xFF);
    if (!IsMoveKind(kind)) return 0;
    for (StrDesc d : {q.table, q.key, q.extra, q.upper})
        if (const Status c = StrCheck(d)) return c;
    Alternatives condition;
    bool descending = false;
    const char* templ = tpl::Read;
    switch (kind) {
        case move::Exact:
            condition = key_condition(view(q.key), (q.action & act::AtOrAfter) ? op::Ge : op::Eq, q.fields, q.stored,
                                      tuned);
            break;
        case move::Next:
        case move::Previous:
            descending = kind == move::Previous;
            condition = range_condition(q.fields, view(q.key), q.stored, view(q.upper), view(q.extra),
                                        descending ? op::Lt : op::Gt, tuned);
            break;
        case move::Last:
        case move::First:
            descending = kind == move::Last;
            templ = tpl::FirstLast;
            if (q.extra.length) {
                condition.one = " WHERE ";
                condition.one += view(q.extra);
            }
            break;
        default:
            break;
    }
    // A move runs once per record read: the texts are assembled in buffers
    // kept from one to the next.
    static std::string order_list, sql;
    order_list.clear();
    if (const Status c = append_order_list(order_list, q.order, descending, tuned)) return c;
    const auto statement = [&](const std::string& where) {
        sql.clear();
        const std::string_view values[] = {view(q.table), where, order_list};
        fill(sql, templ, values);
        return keep(sql);
    };
    out->first = statement(condition.one);
    if (const Status c = StrCheck(out->first)) return c;
    if (!condition.two.empty()) {
        out->second = statement(condition.two);
        if (const Status c = StrCheck(out->second)) return c;
    }
    return 0;
}

}  // namespace

void SetTunedStatements(bool tuned) { g_tuned = tuned; }
bool TunedStatements() { return g_tuned; }

bool IsNumericType(char type) { return type != 0 && std::string_view("NL123456789").find(type) != std::string_view::npos; }
bool IsDateType(char type) { return type == 'D' || type == 'F'; }

StrDesc SqlLiteral(StrDesc value, char type) {
    if (const Status c = StrCheck(value)) return StrError(c);
    std::string out;
    append_literal(out, view(value), type);
    return keep(out);
}

void AppendStoredLiteral(std::string& out, std::string_view text, char type) {
    if (IsNumericType(type) && is_number_text(text)) {
        out += text;
    } else {
        AppendQuotedLiteral(out, text);
    }
}

StrDesc SqlComparison(StrDesc column, int n, StrDesc literal, char type) {
    if (const Status c = StrCheck(column)) return StrError(c);
    if (const Status c = StrCheck(literal)) return StrError(c);
    if (literal.length == 0) return Lit("");
    std::string out;
    append_comparison(out, KeyField{column, 0, type}, n, view(literal), false);
    return keep(out);
}

StrDesc KeyCondition(StrDesc key, int n, std::span<const KeyField> fields, std::span<const StoredValue> stored) {
    if (const Status c = StrCheck(key)) return StrError(c);
    Piece pieces[kMaxPieces];
    const std::size_t used = cut(view(key), fields, stored, pieces);
    return keep(chain(pieces, used, clamp_op(n), g_tuned, false));
}

StrDesc SqlJoin(StrDesc left, StrDesc connective, StrDesc right) {
    for (StrDesc d : {left, connective, right})
        if (const Status c = StrCheck(d)) return StrError(c);
    std::string out(view(left));
    append_join(out, view(connective), view(right));
    return keep(out);
}

StrDesc RangeCondition(std::span<const KeyField> fields, StrDesc from, StrDesc to, StrDesc extra, int n) {
    for (StrDesc d : {from, to, extra})
        if (const Status c = StrCheck(d)) return StrError(c);
    // One condition: the first field's bound makes it a range without a split.
    const Alternatives a = range_condition(fields, view(from), {}, view(to), view(extra), n, false);
    if (!g_tuned || a.one.empty() || fields.empty() || view(from).empty() || n == op::Eq) return keep(a.one);
    std::string literal;
    append_literal(literal, view(from).substr(0, fields[0].width), fields[0].type);
    if (literal == "NULL" || fields.size() < 2 || view(from).size() <= fields[0].width) return keep(a.one);
    std::string bounded;
    append_column(bounded, fields[0]);
    bounded += (n & op::Lt) ? " <= " : " >= ";
    bounded += literal;
    if ((n & op::Lt) && !fields[0].not_null) return keep(a.one);
    append_join(bounded, "AND", a.one);
    return keep(bounded);
}

StrDesc OrderList(std::span<const StrDesc> columns, bool descending) {
    std::vector<OrderColumn> plain;
    plain.reserve(columns.size());
    for (const StrDesc& c : columns) plain.push_back(OrderColumn{c});
    std::string list;
    if (const Status s = append_order_list(list, plain, descending, false)) return StrError(s);
    return keep(list);
}

StrDesc OrderList(std::span<const OrderColumn> columns, bool descending) {
    std::string list;
    if (const Status s = append_order_list(list, columns, descending, g_tuned)) return StrError(s);
    return keep(list);
}

StrDesc SqlFill(const char* templ, std::span<const StrDesc> values) {
    const std::string_view t(templ);
    // Only the values the template uses are checked, in order.
    std::size_t places = 0;
    for (std::size_t at = t.find("%s"); at != std::string_view::npos; at = t.find("%s", at + 2)) ++places;
    std::vector<std::string_view> v;
    v.reserve(places);
    for (std::size_t i = 0; i < places && i < values.size(); ++i) {
        if (const Status c = StrCheck(values[i])) return StrError(c);
        v.push_back(view(values[i]));
    }
    std::string out;
    out.reserve(t.size() + 64);
    fill(out, t, v);
    return keep(out);
}

StrDesc NavigationStatement(StrDesc table, std::span<const KeyField> fields, std::span<const StrDesc> order,
                            StrDesc key, std::uint16_t action, StrDesc extra, StrDesc upper) {
    std::vector<OrderColumn> columns;
    columns.reserve(order.size());
    for (const StrDesc& c : order) columns.push_back(OrderColumn{c});
    NavigationQuery q;
    q.table = table;
    q.fields = fields;
    q.order = columns;
    q.key = key;
    q.action = action;
    q.extra = extra;
    q.upper = upper;
    NavigationStatements out;
    if (const Status c = navigation(q, false, &out)) return StrError(c);
    return out.first;
}

Status BuildNavigation(const NavigationQuery& query, NavigationStatements* out) {
    return navigation(query, g_tuned, out);
}

StrDesc CountStatement(StrDesc table, StrDesc condition) {
    if (const Status c = StrCheck(table)) return StrError(c);
    if (const Status c = StrCheck(condition)) return StrError(c);
    std::string out;
    out.reserve(48 + table.length + condition.length);
    const std::string_view values[] = {view(table)};
    fill(out, tpl::Count, values);
    if (condition.length) {
        out += "WHERE ";
        out += view(condition);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += ';';
    return keep(out);
}

StrDesc GroupCountStatement(StrDesc table, StrDesc condition) {
    if (!g_tuned) return CountStatement(table, condition);
    if (const Status c = StrCheck(table)) return StrError(c);
    if (const Status c = StrCheck(condition)) return StrError(c);
    std::string out = "SELECT COUNT (*) FROM (SELECT 1 FROM ";
    AppendIdentifier(out, view(table));
    if (condition.length) {
        out += " WHERE ";
        out += view(condition);
    }
    out += " LIMIT 2) AS g;";
    return keep(out);
}

}  // namespace mq::db
