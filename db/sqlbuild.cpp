// The SQL statement builder.
#include "db/sqlbuild.h"

#include <string>
#include <string_view>

#include "core/lists.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "db/connection.h"
#include "lang/variables.h"

namespace mq::db {
namespace {

using namespace mq::core;

constexpr std::string_view kOperators[] = {"=", ">", ">=", "<", "<=", "<>", "IS", "IS NOT"};
static_assert(std::size(kOperators) == 8);

std::string_view view(StrDesc d) { return d.data ? std::string_view(d.data, d.length) : std::string_view(); }

// The builder assembles in a std::string and hands the result over on the
// area; a statement longer than a descriptor can hold is refused (153).
StrDesc keep(AreaGuard& guard, const std::string& s) {
    if (s.size() > 0xFFFE) return StrError(Raise(mod::StructFuncs, st::STRCONCATERR));
    return guard.Keep(StrMake(s.data(), static_cast<std::uint16_t>(s.size())));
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

std::string join(std::string left, std::string_view connective, std::string right) {
    if (left.empty()) return right;
    if (right.empty()) return left;
    const std::string_view other = connective == "AND" ? " OR " : " AND ";
    if (outside_parentheses(left, other)) left = "(" + left + ")";
    if (outside_parentheses(right, other)) right = "(" + right + ")";
    return left + " " + std::string(connective) + " " + right;
}

std::string comparison(StrDesc column, int n, StrDesc piece, char type) {
    AreaGuard guard;
    return std::string(view(SqlComparison(column, n, SqlLiteral(piece, type), type)));
}

// The key condition as a std::string (see KeyCondition).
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
    auto cmp = [](const Piece& p, int o) {
        return comparison(p.field->column, o, StrMake(p.bytes.data(), static_cast<std::uint16_t>(p.bytes.size())),
                          p.field->type);
    };
    std::string result;
    if (n == op::Eq) {
        for (std::size_t i = 0; i < used; ++i) result = join(result, "AND", cmp(pieces[i], op::Eq));
        return result;
    }
    std::string equal_so_far;
    for (std::size_t i = 0; i < used; ++i) {
        const int o = pieces[i].more ? (n & 6) : n;
        std::string term = cmp(pieces[i], clamp_op(o));
        if (i > 0) term = "(" + equal_so_far + " AND " + term + ")";
        result = result.empty() ? term : result + " OR " + term;
        equal_so_far = join(equal_so_far, "AND", cmp(pieces[i], op::Eq));
    }
    return result;
}

}  // namespace

bool IsNumericType(char type) { return type != 0 && std::string_view("NL123456789").find(type) != std::string_view::npos; }

StrDesc SqlLiteral(StrDesc value, char type) {
    if (const Status c = StrCheck(value)) return StrError(c);
    AreaGuard guard;
    std::string_view v = view(value);
    if (const std::size_t nul = v.find('\0'); nul != std::string_view::npos) v = v.substr(0, nul);
    const StrDesc cut = StrMake(v.data(), static_cast<std::uint16_t>(v.size()));
    const bool numeric = IsNumericType(type);
    const StrDesc trimmed = StrTrim(cut, numeric ? 3 : 2, Lit(" "));
    if (trimmed.length == 0) return Lit("NULL");
    if (numeric && is_number_text(view(trimmed))) return guard.Keep(trimmed);
    return guard.Keep(QuoteLiteral(trimmed));
}

StrDesc SqlComparison(StrDesc column, int n, StrDesc literal, char type) {
    if (const Status c = StrCheck(column)) return StrError(c);
    if (const Status c = StrCheck(literal)) return StrError(c);
    if (literal.length == 0) return Lit("");
    AreaGuard guard;
    n = clamp_op(n);
    const bool was_null = view(literal) == "NULL";
    const std::string value = was_null ? (IsNumericType(type) ? "0" : "''") : std::string(view(literal));
    std::string name = "\"";
    for (char c : view(column)) name += c == '"' ? std::string("\"\"") : std::string(1, c);
    name += "\"";
    if (was_null && (type == 'D' || type == 'F')) {
        // A date column has no empty value to compare with: a blank date is
        // NULL, the lowest date, so each operator says directly which rows
        // it keeps.
        switch (n) {
            case op::Ge: return Lit("TRUE");
            case op::Lt: return Lit("FALSE");
            case op::Gt:
            case op::Ne:
            case op::IsNot: return keep(guard, name + " IS NOT NULL");
            default: return keep(guard, name + " IS NULL");
        }
    }
    std::string condition = name + " " + std::string(kOperators[n - 1]) + " " + value;
    if (((n & 1) && was_null) || ((n & 4) && !was_null)) condition = "(" + condition + " OR " + name + " IS NULL)";
    return keep(guard, condition);
}

StrDesc KeyCondition(StrDesc key, int n, std::span<const KeyField> fields) {
    if (const Status c = StrCheck(key)) return StrError(c);
    AreaGuard guard;
    return keep(guard, key_condition(view(key), n, fields));
}

StrDesc SqlJoin(StrDesc left, StrDesc connective, StrDesc right) {
    for (StrDesc d : {left, connective, right})
        if (const Status c = StrCheck(d)) return StrError(c);
    AreaGuard guard;
    return keep(guard, join(std::string(view(left)), view(connective), std::string(view(right))));
}

StrDesc RangeCondition(std::span<const KeyField> fields, StrDesc from, StrDesc to, StrDesc extra, int n) {
    for (StrDesc d : {from, to, extra})
        if (const Status c = StrCheck(d)) return StrError(c);
    AreaGuard guard;
    const std::string_view f = view(from), t = view(to);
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
    if (f.size() > prefix) condition = join(condition, "AND", key_condition(f.substr(prefix), n, rest));
    const std::string_view upper = t.size() > prefix ? t.substr(prefix) : std::string_view();
    if (!upper.empty() && upper != "\xFF")
        condition = join(condition, "AND", key_condition(upper, (n & 2) ? op::Le : op::Ge, rest));
    return keep(guard, join(condition, "AND", std::string(view(extra))));
}

StrDesc OrderList(std::span<const StrDesc> columns, bool descending) {
    AreaGuard guard;
    const bool compat = lang::SysTestBits(lang::sys::SYSCOMPAT, 1);
    const char* suffix = descending ? (compat ? " DESC" : " DESC NULLS LAST") : (compat ? "" : " NULLS FIRST");
    std::string list;
    for (const StrDesc& c : columns) {
        if (const Status s = StrCheck(c)) return StrError(s);
        if (!list.empty()) list += ',';
        list += "\"" + std::string(view(c)) + "\"" + suffix;
    }
    return keep(guard, list);
}

StrDesc SqlFill(const char* templ, std::span<const StrDesc> values) {
    AreaGuard guard;
    const std::string_view t(templ);
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t.compare(i, 2, "%s") != 0) {
            out += t[i];
            continue;
        }
        ++i;
        const StrDesc value = next < values.size() ? values[next] : Lit("");
        ++next;
        if (const Status c = StrCheck(value)) return StrError(c);
        const std::string_view v = view(value);
        if (v.empty() && out.size() >= 6 && out.compare(out.size() - 6, 6, "WHERE ") == 0) {
            out.resize(out.size() - 6);
        } else if (!out.empty() && out.back() == '"' && i + 1 < t.size() && t[i + 1] == '"') {
            for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        } else {
            out += v;
        }
    }
    return keep(guard, out);
}

StrDesc NavigationStatement(StrDesc table, std::span<const KeyField> fields, std::span<const StrDesc> order,
                            StrDesc key, std::uint16_t action, StrDesc extra, StrDesc upper) {
    AreaGuard guard;
    const int kind = (action & 0xFF) & 0x34;
    StrDesc condition;
    bool descending = false;
    const char* templ = tpl::Read;
    switch (kind) {
        case 0:
            condition = KeyCondition(key, (action & 2) ? op::Ge : op::Eq, fields);
            break;
        case 16:
            condition = RangeCondition(fields, key, upper, extra, op::Gt);
            break;
        case 20:
            condition = RangeCondition(fields, key, upper, extra, op::Lt);
            descending = true;
            break;
        case 32:
        case 36: {
            descending = kind == 32;
            templ = tpl::FirstLast;
            condition = extra.length ? StrConcat(Lit(" WHERE "), extra) : Lit("");
            break;
        }
        default:
            return Lit("");
    }
    const StrDesc values[] = {table, condition, OrderList(order, descending)};
    return guard.Keep(SqlFill(templ, values));
}

StrDesc CountStatement(StrDesc table, StrDesc condition) {
    AreaGuard guard;
    const StrDesc values[] = {table};
    StrDesc text = SqlFill(tpl::Count, values);
    if (condition.length) text = StrConcat(StrConcat(text, Lit("WHERE ")), condition);
    return guard.Keep(StrConcat(StrTrim(text, 2, Lit(" ")), Lit(";")));
}

}  // namespace mq::db
