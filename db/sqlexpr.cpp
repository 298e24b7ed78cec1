// Application expressions as SQL conditions and SET lists.
#include "db/sqlexpr.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/sqlbuild.h"
#include "lang/evaluator.h"
#include "lang/lexer.h"
#include "lang/sysflags.h"
#include "lang/variables.h"

namespace mq::db {
namespace {

using namespace mq::core;
namespace lop = mq::lang::op;

// The SQL form of each expression operator, by operator number.
constexpr std::array<std::string_view, lop::kCount> kSqlOperators = {
    "*", "/", "!", "%", "\xF7", "+", "-", "=", ">", "<", "=", ">=", "<=", "<>", "AND", "OR", "OR", "AND", "OR", "OR"};
static_assert(kSqlOperators.size() == lop::kCount);

// Nesting of parenthesised operands translated recursively.
constexpr int kMaxNesting = 32;

std::string_view view(StrDesc d) { return d.data ? std::string_view(d.data, d.length) : std::string_view(); }

bool connective(std::uint8_t o) { return o == lop::And || o == lop::Or || o == lop::Disjoint; }
bool takes_value(std::uint8_t o) { return o >= lop::Assign && o <= lop::At; }

std::string quoted_column(StrDesc name) {
    std::string out;
    AppendIdentifier(out, view(name));
    return out;
}

// Translates `text`; appends the condition to `out`. A status of 122 or more
// stops everything. The text is read as chains of comparisons joined by
// && || @@; a chain with a part that has no SQL form is left out whole, and
// the chains kept are joined by the connective before each.
//
// `whole` turns false when anything was left out, and when a value holds a
// field reference: it is evaluated once, on the current record, while the
// condition runs on every row.
Status translate(StrDesc text, std::string& out, int depth, bool* whole) {
    if (depth > kMaxNesting) return Raise(mod::ExpExec, st::MEMORY_OVERFLOW);
    std::string chain;             // the comparisons since the last && || @@
    bool dropped = false;          // this chain has a part without an SQL form
    std::string column;            // the last column written in this chain
    std::size_t column_at = 0;     // where its comparison starts in `chain`
    bool close_after_value = false;
    std::uint8_t previous = lop::None;
    std::string_view pending;      // the operator to write before the next operand
    std::string_view joiner;       // the connective before this chain

    auto end_chain = [&](std::uint8_t next_joiner) {
        // A comparison still waiting for its value (the text ended after
        // its operator) is half written: it goes like a part without an
        // SQL form.
        if (close_after_value || (previous != lop::None && !connective(previous))) dropped = true;
        if (dropped) *whole = false;
        if (!dropped && !chain.empty()) {
            if (!out.empty()) out += " " + std::string(joiner.empty() ? "AND" : joiner) + " ";
            out += chain;
        }
        joiner = next_joiner ? kSqlOperators[next_joiner - 1] : std::string_view("AND");
        chain.clear();
        column.clear();
        pending = {};
        dropped = false;
        close_after_value = false;
    };

    std::uint16_t position = 0;
    while (position < text.length) {
        AreaGuard guard;
        const lang::Token token = lang::NextToken(text, position);
        if (token.status) return token.status;
        const StrDesc operand = token.operand();
        const std::uint8_t next_op = token.op;
        std::string piece;
        bool value_written = false;

        if (dropped) {
            // The rest of the chain goes with it.
        } else if (token.kinds & lang::kind::Paren) {
            std::string inner;
            if (const Status s = translate(token.arguments(), inner, depth + 1, whole)) return s;
            if (inner.empty()) {
                dropped = true;
            } else {
                piece = "(" + inner + ")";
            }
        } else if ((token.kinds & lang::kind::Field) && (previous == lop::None || connective(previous))) {
            const data::FieldEntry field = data::DictFieldRef(operand);
            if (field.status) return field.status;
            column = quoted_column(data::DictFieldName(field.file, field.number));
            column_at = chain.size();
            if (IsNumericType(field.type) && (next_op == lop::Lt || next_op == lop::Le)) {
                piece = "(" + column + " IS NULL OR " + column;
                close_after_value = true;
            } else {
                piece = column;
            }
        } else if (takes_value(previous)) {
            if (StrFindChar(operand, 0, '{', false) != kNone) *whole = false;
            const Status kind = lang::Evaluate(operand);
            if (kind == lang::ev::String) {
                const StrDesc value = AreaTop();
                if (value.length == 0 && (previous == lop::Eq || previous == lop::Assign) && !column.empty() &&
                    !close_after_value) {
                    // Blank text is stored as NULL: "equal to empty" must find it.
                    chain.resize(column_at);
                    pending = {};
                    piece = "(" + column + " IS NULL OR " + column + " = '')";
                } else if (value.length == 0) {
                    piece = "''";
                } else if (previous == lop::Eq && StrFindChar(value, 0, '*') != kNone &&
                           !lang::SysTestBits(lang::sys::AUXSTAT, lang::auxstat::NoWildcards)) {
                    // Only "*" is a wildcard, as in the comparison of texts
                    // in memory: "%", "_" and the escape character itself
                    // match themselves.
                    pending = "ILIKE";
                    std::string pattern;
                    for (const char c : view(value)) {
                        if (c == '*') {
                            pattern += '%';
                            continue;
                        }
                        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
                        pattern += c;
                    }
                    AppendQuotedLiteral(piece, pattern);
                } else {
                    piece = std::string(view(QuoteLiteral(value)));
                }
            } else if (kind == lang::ev::Number) {
                lang::Num n = 0;
                if (const Status s = lang::NumFromDesc(AreaTop(), &n)) return s;
                const StrDesc number = lang::NumToText(n, lang::Precision());
                piece = number.length ? std::string(view(number)) : std::string("0");
                if (previous == lop::Eq && n == 0 && !column.empty() && !close_after_value) {
                    // == 0 also matches a NULL column.
                    chain.resize(column_at);
                    pending = {};
                    piece = "(" + column + " IS NULL OR " + column + " = 0)";
                }
            } else if (IsFailure(kind)) {
                return kind;
            } else {
                return Raise(mod::ExpExec, st::SINTAXERROR);
            }
            value_written = true;
        } else {
            // A constant at the start or after arithmetic: no SQL form.
            dropped = true;
        }

        if (!dropped) {
            if (!pending.empty() && !chain.empty()) chain += " " + std::string(pending) + " ";
            chain += piece;
            if (value_written && close_after_value) {
                chain += ")";
                close_after_value = false;
            }
            pending = next_op ? kSqlOperators[next_op - 1] : std::string_view();
        }
        previous = next_op;
        if (connective(next_op) || next_op == lop::None) end_chain(connective(next_op) ? next_op : 0);
        if (token.next <= position) break;
        position = token.next;
    }
    end_chain(0);
    return 0;
}

}  // namespace

StrDesc ExpressionToCondition(StrDesc expression) {
    bool whole = true;
    return ExpressionToCondition(expression, &whole);
}

StrDesc ExpressionToCondition(StrDesc expression, bool* whole) {
    *whole = true;
    if (const Status c = StrCheck(expression)) return StrError(c);
    if (lang::SysTestBits(lang::sys::AUXSTAT, lang::auxstat::SqlConditions)) return expression;
    AreaGuard guard;
    std::string out;
    if (const Status s = translate(expression, out, 0, whole)) {
        SetErrorDetail(s, expression);
        return StrError(s);
    }
    if (out.size() > 0xFFFE) return StrError(Raise(mod::ExpExec, st::STRCONCATERR));
    return guard.Keep(StrMake(out.data(), static_cast<std::uint16_t>(out.size())));
}

StrDesc AssignmentList(StrDesc items) {
    bool whole = true;
    return AssignmentList(items, &whole);
}

StrDesc AssignmentList(StrDesc items, bool* whole) {
    *whole = true;
    if (const Status c = StrCheck(items)) return StrError(c);
    AreaGuard guard;
    std::string out;
    for (StrDesc rest = items; rest.length;) {
        const StrDesc item = ListItem(rest, ';', 1);
        rest = ListRest(rest, ';');
        if (StrTrim(item).length == 0) continue;
        bool item_whole = true;
        const StrDesc sql = ExpressionToCondition(item, &item_whole);
        if (const Status s = StrCheck(sql)) return StrError(s);
        if (!item_whole || sql.empty()) *whole = false;
        if (!out.empty()) out += ",";
        out += view(sql);
        if (out.size() > 0xFFFE) return StrError(Raise(mod::ExpExec, st::STRCONCATERR));
    }
    return guard.Keep(StrMake(out.data(), static_cast<std::uint16_t>(out.size())));
}

}  // namespace mq::db
