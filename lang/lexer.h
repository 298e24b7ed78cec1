// The expression lexer: cuts one operand and the operator after it.
//
// Expressions are interpreted straight from their text. NextToken reads from
// a position to the next operator outside quotes and classifies the operand
// in between; the evaluator, the script reader and the parameter readers all
// split their texts with it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/strdesc.h"

namespace mq::lang {

using core::Status;
using core::StrDesc;

// Operator numbers: 1-based positions in the operator list.
namespace op {
inline constexpr std::uint8_t None = 0;
inline constexpr std::uint8_t Mul = 1;
inline constexpr std::uint8_t Div = 2;
inline constexpr std::uint8_t Round = 3;     // !
inline constexpr std::uint8_t Percent = 4;   // %
inline constexpr std::uint8_t Discount = 5;  // the byte 0xF7
inline constexpr std::uint8_t Add = 6;
inline constexpr std::uint8_t Sub = 7;
inline constexpr std::uint8_t Assign = 8;
inline constexpr std::uint8_t Gt = 9;
inline constexpr std::uint8_t Lt = 10;
inline constexpr std::uint8_t Eq = 11;  // ==
inline constexpr std::uint8_t Ge = 12;
inline constexpr std::uint8_t Le = 13;
inline constexpr std::uint8_t Ne = 14;
inline constexpr std::uint8_t BitAnd = 15;  // &
inline constexpr std::uint8_t BitOr = 16;   // |
inline constexpr std::uint8_t At = 17;      // @, same as |
inline constexpr std::uint8_t And = 18;     // &&
inline constexpr std::uint8_t Or = 19;      // ||
inline constexpr std::uint8_t Disjoint = 20;  // @@
inline constexpr std::uint8_t kCount = 20;
}  // namespace op

// The operators as stored, in number order ("\xF7" is the division sign of
// the single-byte code page), and their priorities (higher binds tighter).
inline constexpr auto kOperators = std::to_array<std::string_view>({
    "*", "/", "!", "%", "\xF7", "+", "-", "=", ">", "<",
    "==", ">=", "<=", "<>", "&", "|", "@", "&&", "||", "@@"});
inline constexpr auto kPriorities = std::to_array<std::int8_t>({
    4, 4, 4, 4, 4, 3, 3, 0, 2, 2, 2, 2, 2, 2, 1, 5, 1, 1, 1, 1});
static_assert(kOperators.size() == op::kCount && kPriorities.size() == op::kCount);

// Operand kind flags.
namespace kind {
inline constexpr std::uint8_t String = 1;
inline constexpr std::uint8_t Variable = 2;
inline constexpr std::uint8_t Number = 4;
inline constexpr std::uint8_t Field = 8;
inline constexpr std::uint8_t ArrayOrHook = 16;
inline constexpr std::uint8_t Builtin = 32;
inline constexpr std::uint8_t Paren = 64;
}  // namespace kind

// One lexer step. Positions index `text`. For a call, the operand runs from
// the name to the closing parenthesis; `args`/`args_length` locate the text
// between the parentheses and `name_length` the name before them.
struct Token {
    StrDesc text{};                 // the whole expression
    std::uint8_t op = op::None;     // operator after the operand
    std::uint8_t kinds = 0;         // kind:: flags of the operand
    std::int8_t priority = -1;      // the operator's priority, -1 without one
    std::uint16_t start = 0;        // operand, blanks trimmed
    std::uint16_t length = 0;
    std::uint16_t name_length = 0;  // call: length of the name before "("
    std::uint16_t args = 0;         // call or parentheses: argument text
    std::uint16_t args_length = 0;
    std::uint16_t next = 0;         // where the following token starts
    std::uint16_t function = 0;     // built-in function number, 0 for none
    Status status = 0;              // 147 for an unbalanced quote or bracket or an unknown operator

    [[nodiscard]] StrDesc operand() const { return core::StrMake(text.data + start, length); }
    [[nodiscard]] StrDesc name() const { return core::StrMake(text.data + start, name_length); }
    [[nodiscard]] StrDesc arguments() const { return core::StrMake(text.data + args, args_length); }
    // The text from the operand to the end, for error details.
    [[nodiscard]] StrDesc rest() const {
        return core::StrMake(text.data + start, static_cast<std::uint16_t>(text.length - start));
    }
    [[nodiscard]] bool at_end() const { return next >= text.length; }
};

// The operator number of an operator text, 0 when it is none.
[[nodiscard]] std::uint8_t OperatorNumber(std::string_view s);

// Reads one token from `position`:
//  - the operand runs to the first of * / ! % 0xF7 + - ( ; , : ) = > < & @ |
//    outside quotes (or to the end);
//  - "(" after a name makes a call: its argument text runs to the matching
//    ")" (nested pairs counted, quoted text skipped) and the search for the
//    operator goes on after it; "(" with no name is a parenthesised operand;
//  - ";" and "," end the token without an operator: one text may hold
//    several expressions;
//  - an operator is one character, or two when the second is = > < & @ |.
// Errors (status 147, next at the end): an unclosed quote or parenthesis,
// text after a call's closing parenthesis, and an operator text that is not
// in the list (a stray ":" or ")", "=<", "&|" ...).
[[nodiscard]] Token NextToken(StrDesc text, std::uint16_t position);

}  // namespace mq::lang
