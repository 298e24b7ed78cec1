// The SQL statement builder.
#include "db/sqlbuild.h"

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

constexpr std::string_view kOperators[] = {"=", ">", ">=", "<", "<=", "<>", "IS", "IS NOT"};
static_assert(std::size(kOperators) == 8);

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

// Appends the comparison of a column with a literal (see SqlComparison).
void append_comparison(std::string& out, std::string_view column, int n, std::string_view literal, char type) {
    if (literal.empty()) return;
    n = clamp_op(n);
    const bool was_null = literal == "NULL";
    const std::string_view value = was_null ? (IsNumericType(type) ? "0" : "''") : literal;
    if (was_null && (type == 'D' || type == 'F')) {
        // A date column has no empty value to compare with: a blank date is
        // NULL, the lowest date, so each operator says directly which rows
        // it keeps.
        switch (n) {
            case op::Ge: out += "TRUE"; return;
            case op::Lt: out += "FALSE"; return;
            case op::Gt:
            case op::Ne:
            case op::IsNot:
                AppendIdentifier(out, column);
                out += " IS NOT NULL";
                return;
            default:
                AppendIdentifier(out, column);
                out += " IS NULL";
                return;
        }
    }
    const bool or_null = ((n & 1) && was_null) || ((n & 4) && !was_null);
    if (or_null) out += '(';
    AppendIdentifier(out, column);
    out += ' ';
    out += kOperators[static_cast<std::size_t>(n - 1)];
    out += ' ';
    out += value;
    if (or_null) {
        out += " OR ";
        AppendIdentifier(out, column);
        out += " IS NULL)";
    }
}

// The key condition (see KeyCondition).
std::string key_condition(std::string_view key, int n, std::span<const KeyField> fields) {
    n = clamp_op(n);
    struct Piece {
        const KeyField* field;
        std::string_view bytes;
        bool more;
    };
    Piece pieces[64];
    std::size_t used = 0, at = 0;
    for (const KeyField& f : fields) {
        if (at >= key.size() || used == std::size(pieces)) break;
        const std::size_t length = std::min<std::size_t>(f.width, key.size() - at);
        pieces[used++] = {&f, key.substr(at, length), at + length < key.size()};
        at += length;
    }
    std::string literal, term;
    auto cmp = [&](std::string& out, const Piece& p, int o) {
        literal.clear();
        append_literal(literal, p.bytes, p.field->type);
        append_comparison(out, view(p.field->column), o, literal, p.field->type);
    };
    std::string result;
    result.reserve(used * 64);
    if (n == op::Eq) {
        for (std::size_t i = 0; i < used; ++i) {
            term.clear();
            cmp(term, pieces[i], op::Eq);
            append_join(result, "AND", term);
        }
        return result;
    }
    // Lexicographic: the first piece beyond the value, or equal to it and
    // the next beyond, and so on.
    std::string equal_so_far;
    for (std::size_t i = 0; i < used; ++i) {
        const int o = pieces[i].more ? (n & 6) : n;
        if (!result.empty()) result += " OR ";
        if (i > 0) {
            result += '(';
            result += equal_so_far;
            result += " AND ";
        }
        cmp(result, pieces[i], clamp_op(o));
        if (i > 0) result += ')';
        if (i + 1 < used) {
            term.clear();
            cmp(term, pieces[i], op::Eq);
            append_join(equal_so_far, "AND", term);
        }
    }
    return result;
}

// The range condition (see RangeCondition).
std::string range_condition(std::span<const KeyField> fields, std::string_view f, std::string_view t,
                            std::string_view extra, int n) {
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
    std::string condition = key_condition(f.substr(0, prefix), op::Eq, fields.first(prefix_fields));
    if (f.size() > prefix) append_join(condition, "AND", key_condition(f.substr(prefix), n, rest));
    const std::string_view upper = t.size() > prefix ? t.substr(prefix) : std::string_view();
    if (!upper.empty() && upper != "\xFF")
        append_join(condition, "AND", key_condition(upper, (n & 2) ? op::Le : op::Ge, rest));
    append_join(condition, "AND", extra);
    return condition;
}

// Appends the order list (see OrderList); false for a bad column.
Status append_order_list(std::string& out, std::span<const StrDesc> columns, bool descending) {
    const bool compat = lang::SysTestBits(lang::sys::SYSCOMPAT, lang::syscompat::PlainOrder);
    const std::string_view suffix = descending ? (compat ? " DESC" : " DESC NULLS LAST") : (compat ? "" : " NULLS FIRST");
    std::size_t size = out.size();
    for (const StrDesc& c : columns) size += c.length + suffix.size() + 3u;
    out.reserve(size);
    bool first = true;
    for (const StrDesc& c : columns) {
        if (const Status s = StrCheck(c)) return s;
        if (!first) out += ',';
        first = false;
        AppendIdentifier(out, view(c));
        out += suffix;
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

}  // namespace

bool IsNumericType(char type) { return type != 0 && std::string_view("NL123456789").find(type) != std::string_view::npos; }

StrDesc SqlLiteral(StrDesc value, char type) {
    if (const Status c = StrCheck(value)) return StrError(c);
    std::string out;
    append_literal(out, view(value), type);
    return keep(out);
}

StrDesc SqlComparison(StrDesc column, int n, StrDesc literal, char type) {
    if (const Status c = StrCheck(column)) return StrError(c);
    if (const Status c = StrCheck(literal)) return StrError(c);
    if (literal.length == 0) return Lit("");
    std::string out;
    append_comparison(out, view(column), n, view(literal), type);
    return keep(out);
}

StrDesc KeyCondition(StrDesc key, int n, std::span<const KeyField> fields) {
    if (const Status c = StrCheck(key)) return StrError(c);
    return keep(key_condition(view(key), n, fields));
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
    return keep(range_condition(fields, view(from), view(to), view(extra), n));
}

StrDesc OrderList(std::span<const StrDesc> columns, bool descending) {
    std::string list;
    if (const Status s = append_order_list(list, columns, descending)) return StrError(s);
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
    const std::uint16_t kind = MoveKind(action & 0xFF);
    if (!IsMoveKind(kind)) return Lit("");
    if (const Status c = StrCheck(table)) return StrError(c);
    std::string condition;
    bool descending = false;
    const char* templ = tpl::Read;
    switch (kind) {
        case move::Exact:
            if (const Status c = StrCheck(key)) return StrError(c);
            condition = key_condition(view(key), (action & act::AtOrAfter) ? op::Ge : op::Eq, fields);
            break;
        case move::Next:
        case move::Previous:
            for (StrDesc d : {key, upper, extra})
                if (const Status c = StrCheck(d)) return StrError(c);
            descending = kind == move::Previous;
            condition = range_condition(fields, view(key), view(upper), view(extra), descending ? op::Lt : op::Gt);
            break;
        case move::Last:
        case move::First:
            if (const Status c = StrCheck(extra)) return StrError(c);
            descending = kind == move::Last;
            templ = tpl::FirstLast;
            if (extra.length) {
                condition = " WHERE ";
                condition += view(extra);
            }
            break;
        default:
            break;
    }
    std::string order_list;
    if (const Status c = append_order_list(order_list, order, descending)) return StrError(c);
    std::string out;
    out.reserve(96 + table.length + condition.size() + order_list.size());
    const std::string_view values[] = {view(table), condition, order_list};
    fill(out, templ, values);
    return keep(out);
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

}  // namespace mq::db
