// The expression lexer: one operand and its operator per call.
//
// The scan works on bytes with 32-bit positions so that a text of 65,535
// bytes (whose end position is the "none" value of 16-bit positions) is read
// to its last byte. Quoted text is skipped both when looking for an operator
// and when looking for a call's closing parenthesis.
#include "lang/lexer.h"

#include "core/status.h"
#include "lang/builtins.h"

namespace mq::lang {

using namespace mq::core;

namespace {

// The characters that end an operand.
constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> t{};
    for (const unsigned char c : std::string_view("*/!%\xF7+-(;,:)=><&@|")) t[c] = true;
    return t;
}();

// Characters that extend an operator to two characters.
bool is_second(char c) {
    return c == '=' || c == '>' || c == '<' || c == '&' || c == '@' || c == '|';
}

bool is_quote(char c) { return c == '\'' || c == '"'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Position of the next stop character at or after i outside quotes; the
// length when there is none; kNone+1 (beyond any text) on an unclosed quote.
constexpr std::uint32_t kUnclosed = 0x10000;

std::uint32_t find_stop(StrDesc t, std::uint32_t i) {
    while (i < t.length) {
        const char c = t.data[i];
        if (is_quote(c)) {
            std::uint32_t j = i + 1;
            while (j < t.length && t.data[j] != c) ++j;
            if (j >= t.length) return kUnclosed;
            i = j + 1;
            continue;
        }
        if (kStops[static_cast<unsigned char>(c)]) return i;
        ++i;
    }
    return t.length;
}

// Position of the ")" that closes the "(" at i, or kUnclosed.
std::uint32_t find_close(StrDesc t, std::uint32_t i) {
    std::uint32_t depth = 0;
    for (; i < t.length; ++i) {
        const char c = t.data[i];
        if (is_quote(c)) {
            std::uint32_t j = i + 1;
            while (j < t.length && t.data[j] != c) ++j;
            if (j >= t.length) return kUnclosed;
            i = j;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return i;
        }
    }
    return kUnclosed;
}

// Trims blanks and tabs of [b, e) into the token's operand.
void set_operand(Token& k, std::uint32_t b, std::uint32_t e) {
    while (b < e && is_blank(k.text.data[b])) ++b;
    while (e > b && is_blank(k.text.data[e - 1])) --e;
    k.start = static_cast<std::uint16_t>(b);
    k.length = static_cast<std::uint16_t>(e - b);
}

Token failed(Token& k) {
    k.status = st::SINTAXERROR;
    k.op = op::None;
    k.priority = -1;
    k.next = k.text.length;
    return k;
}

// Kind flags of a plain operand (not a call or parentheses).
std::uint8_t classify(StrDesc s) {
    if (s.empty()) return 0;
    bool dollar = false, hash = false, brace = false;
    for (std::uint16_t i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (is_quote(c)) return kind::String;
        dollar = dollar || c == '$';
        hash = hash || c == '#';
        brace = brace || c == '{';
    }
    if (dollar) return kind::String | kind::Variable;
    if (hash) return kind::Number | kind::Variable;
    if (brace) return kind::Field;
    if (s.at(0) < 'A') return kind::Number;
    return kind::Number | kind::Variable;
}

}  // namespace

// The operator numbers by text, as a table per length: one-character
// operators by their byte, two-character ones by their second byte within
// the row of their first (the first bytes of two-character operators are
// among = > < & @ |, so a row per such byte is enough).
struct OperatorTable {
    std::array<std::uint8_t, 256> single{};
    std::array<std::array<std::uint8_t, 256>, 6> pair{};  // row: index of the first byte in kPairFirst
};
constexpr std::string_view kPairFirst = "=><&@|";
constexpr OperatorTable kOperatorTable = [] {
    OperatorTable t{};
    for (std::size_t i = 0; i < kOperators.size(); ++i) {
        const std::string_view o = kOperators[i];
        const auto number = static_cast<std::uint8_t>(i + 1);
        if (o.size() == 1) t.single[static_cast<unsigned char>(o[0])] = number;
        else t.pair[kPairFirst.find(o[0])][static_cast<unsigned char>(o[1])] = number;
    }
    return t;
}();

std::uint8_t OperatorNumber(std::string_view s) {
    if (s.size() == 1) return kOperatorTable.single[static_cast<unsigned char>(s[0])];
    if (s.size() != 2) return op::None;
    const std::size_t row = kPairFirst.find(s[0]);
    return row == std::string_view::npos ? op::None : kOperatorTable.pair[row][static_cast<unsigned char>(s[1])];
}

Token NextToken(StrDesc text, std::uint16_t position) {
    Token k;
    k.text = text.ok() ? text : Lit("");
    if (!text.ok()) {
        k.status = StrCheck(text);
        return k;
    }
    std::uint32_t p = position > text.length ? text.length : position;
    k.start = static_cast<std::uint16_t>(p);
    std::uint32_t stop = find_stop(text, p);
    if (stop == kUnclosed) {
        set_operand(k, p, text.length);
        return failed(k);
    }
    std::uint32_t operand_end = stop;
    if (stop < text.length && text.data[stop] == '(') {
        const std::uint32_t close = find_close(text, stop);
        if (close == kUnclosed) {
            set_operand(k, p, text.length);
            return failed(k);
        }
        set_operand(k, p, stop);
        const std::uint16_t name_start = k.start;
        k.name_length = k.length;
        k.args = static_cast<std::uint16_t>(stop + 1);
        k.args_length = static_cast<std::uint16_t>(close - stop - 1);
        // Only blanks may follow the closing parenthesis before the operator.
        stop = find_stop(text, close + 1);
        if (stop == kUnclosed) return failed(k);
        for (std::uint32_t i = close + 1; i < stop; ++i)
            if (!is_blank(text.data[i])) return failed(k);
        operand_end = close + 1;
        if (k.name_length == 0) {
            k.kinds = kind::Paren;
        } else {
            k.function = FunctionNumber(k.name());
            k.kinds = k.function ? kind::Builtin : kind::ArrayOrHook;
        }
        k.start = name_start;
        k.length = static_cast<std::uint16_t>(operand_end - name_start);
    } else {
        set_operand(k, p, operand_end);
        k.kinds = classify(k.operand());
    }

    if (stop >= text.length) {
        k.next = text.length;
        return k;
    }
    const char c = text.data[stop];
    if (c == ';' || c == ',') {
        k.next = static_cast<std::uint16_t>(stop + 1);
        return k;
    }
    std::uint32_t len = 1;
    if (stop + 1 < text.length && is_second(text.data[stop + 1])) len = 2;
    k.op = OperatorNumber(std::string_view(text.data + stop, len));
    if (k.op == op::None) return failed(k);
    k.priority = kPriorities[k.op - 1u];
    k.next = static_cast<std::uint16_t>(stop + len);
    return k;
}

}  // namespace mq::lang
