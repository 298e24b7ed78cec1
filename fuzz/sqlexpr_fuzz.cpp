// Fuzzes the translation of application expressions into SQL conditions and
// SET lists, the parser most exposed to injection. The input's first line is
// a text value, the rest an expression (or, when the rest starts with "=",
// an assignment list) that may read it through S$. Every translation that
// succeeds must
// - leave no literal or quoted name open and balance its parentheses,
// - hold no statement separator outside a literal,
// - never put a backslash in a plain '...' literal (one the server reads
//   differently when standard_conforming_strings is off),
// - keep its shape when the values change: translated once with tame
//   values and once with the fuzzed text and another number, the two
//   results are equal once every literal is replaced by a placeholder and
//   the forms a value may legitimately select are written one way
//   ("x" = ? for == '' and == 0, which also match NULL, and for ILIKE, which
//   a "*" pattern selects). Any other difference means a value escaped into
//   the statement.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/sqlexpr.h"
#include "fuzz/fuzz_support.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace {

using namespace mq;

// Scans SQL text lexically. False when a literal or quoted name is left
// open, a parenthesis closes what was not opened or stays open, a ";"
// stands outside a literal, or a plain literal holds a backslash.
bool well_formed(std::string_view sql) {
    int depth = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || ((c == 'E' || c == 'e') && i + 1 < sql.size() && sql[i + 1] == '\'')) {
            const bool escapes = c != '\'';
            if (escapes) ++i;
            bool closed = false;
            for (++i; i < sql.size(); ++i) {
                if (escapes && sql[i] == '\\') {
                    ++i;
                } else if (sql[i] == '\\') {
                    return false;
                } else if (sql[i] == '\'') {
                    if (i + 1 < sql.size() && sql[i + 1] == '\'') {
                        ++i;
                    } else {
                        closed = true;
                        break;
                    }
                }
            }
            if (!closed) return false;
        } else if (c == '"') {
            bool closed = false;
            for (++i; i < sql.size(); ++i) {
                if (sql[i] != '"') continue;
                if (i + 1 < sql.size() && sql[i + 1] == '"') {
                    ++i;
                } else {
                    closed = true;
                    break;
                }
            }
            if (!closed) return false;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0) return false;
        } else if (c == ';') {
            return false;
        }
    }
    return depth == 0;
}

// The text with every literal (quoted or numeric) replaced by "?"; quoted
// names and keywords stay. Only called on well-formed text.
std::string shape(std::string_view sql) {
    std::string out;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || ((c == 'E' || c == 'e') && i + 1 < sql.size() && sql[i + 1] == '\'' &&
                          (out.empty() || out.back() == ' ' || out.back() == '('))) {
            const bool escapes = c != '\'';
            if (escapes) ++i;
            for (++i; i < sql.size(); ++i) {
                if (escapes && sql[i] == '\\') {
                    ++i;
                } else if (sql[i] == '\'') {
                    if (i + 1 < sql.size() && sql[i + 1] == '\'') ++i;
                    else break;
                }
            }
            out += '?';
        } else if (c == '"') {
            out += c;
            for (++i; i < sql.size(); ++i) {
                out += sql[i];
                if (sql[i] == '"') {
                    if (i + 1 < sql.size() && sql[i + 1] == '"') out += sql[++i];
                    else break;
                }
            }
        } else if ((c >= '0' && c <= '9') || (c == '-' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9' &&
                                                (out.empty() || out.back() == ' ' || out.back() == '('))) {
            while (i + 1 < sql.size() && ((sql[i + 1] >= '0' && sql[i + 1] <= '9') || sql[i + 1] == '.')) ++i;
            out += '?';
        } else {
            out += c;
        }
    }
    // The forms a value selects, written one way.
    static const std::regex or_null(R"re(\(("(?:[^"]|"")*") IS NULL OR \1 = \?\))re");
    static const std::regex ilike(" ILIKE ");
    return std::regex_replace(std::regex_replace(out, or_null, "$1 = ?"), ilike, " = ");
}

// Gives S$ the text and N the number; false when either cannot be stored.
bool set_values(std::string_view text, lang::Num number) {
    core::AreaGuard guard;
    if (lang::VarAssign(core::Lit("S$"), core::StrMake(text.data(), static_cast<std::uint16_t>(text.size()))) != 0)
        return false;
    return lang::VarAssign(core::Lit("N"), lang::NumPush(number)) == 0;
}

// Translates the text (an assignment list when it starts with "="); the
// result's text, or false on an error.
bool translate(core::StrDesc text, std::string* out) {
    core::AreaGuard guard;
    lang::SysSetBits(lang::sys::AUXSTAT, 256, false);
    const bool assignments = text.length > 0 && text.data[0] == '=';
    const core::StrDesc sql = assignments ? db::AssignmentList(core::StrSub(text, 1, text.length - 1))
                                          : db::ExpressionToCondition(text);
    if (!sql.ok()) return false;
    out->assign(sql.view());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnsureCore();
    fuzz::GateFiles();
    static const bool ready = [] {
        if (lang::VarsInit() != 0) return false;
        data::DictReset();
        return data::DictDefineFile(0, core::Lit("CLI"), core::Lit("")) == 0 &&
               data::DictAddField(core::Lit("NAME"), 20, 'A') == 0 && data::DictAddField(core::Lit("QTY"), 8, 'N') == 0 &&
               data::DictAddField(core::Lit("PRICE"), 10, '2') == 0 && data::DictAddField(core::Lit("DT"), 8, 'D') == 0 &&
               data::DictAddField(core::Lit("Q\"T"), 4, 'A') == 0 && data::DictCompleteKeys(1) == 0 &&
               data::DictSetCurrentFile(1);
    }();
    if (!ready || size > 4096) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = input.find('\n');
    if (line_end == std::string_view::npos) return 0;
    // The fuzzed value keeps the features that may change the shape the
    // same as the tame value "v": not empty, no "*".
    std::string value(input.substr(0, line_end));
    std::erase(value, '*');
    std::erase(value, '\0');
    if (value.empty()) value = "x";
    const std::string_view expression = input.substr(line_end + 1);
    const core::StrDesc text = core::StrMake(expression.data(), static_cast<std::uint16_t>(expression.size()));

    core::ClearLastError();
    std::string tame, hostile;
    if (!set_values("v", 7 * lang::Pow10(lang::Precision()))) return 0;
    const bool tame_ok = translate(text, &tame);
    if (std::getenv("MQ_FUZZ_SHOW")) std::fprintf(stderr, "tame %d: %s\n", tame_ok, tame.c_str());
    if (tame_ok && !well_formed(tame)) __builtin_trap();

    core::ClearLastError();
    if (!set_values(value, -12345 * lang::Pow10(lang::Precision()) / 100)) return 0;
    const bool hostile_ok = translate(text, &hostile);
    if (std::getenv("MQ_FUZZ_SHOW")) std::fprintf(stderr, "hostile %d: %s\n", hostile_ok, hostile.c_str());
    if (hostile_ok && !well_formed(hostile)) __builtin_trap();

    if (tame_ok && hostile_ok && shape(tame) != shape(hostile)) __builtin_trap();
    return 0;
}
