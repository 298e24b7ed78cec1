// The expression evaluator: values of expression texts by precedence climbing.
//
// Values are strings or fixed-point numbers (numbers.h); a result is left as
// the newest string-area allocation (a number as its 8-byte descriptor) and
// the status tells which. Errors are recorded in module 11 (ExpExec) with the
// failing operand and the rest of the expression as the error detail.
#pragma once

#include <cstdint>
#include <memory>

#include "core/hooks.h"
#include "core/strdesc.h"
#include "lang/lexer.h"
#include "lang/numbers.h"

namespace mq::lang {

// Evaluation statuses below the error range.
namespace ev {
inline constexpr Status Number = 0;
inline constexpr Status String = 1;
}  // namespace ev

// Nesting allowed for parentheses, calls, operator chains and macro texts
// together; deeper texts fail with 180 (Memory Overflow) instead of
// exhausting the stack.
inline constexpr int kMaxDepth = 200;

// Record access for field references FIELD{FILE}, installed by the record
// layer. The reader pushes the field's current value as text on the string
// area and returns 0 with the field's type letter in *type, or an error code;
// the writer stores a text into the field. Until they are installed a field
// reference fails with 148 (FEATUREREMOVED) naming the reference. Installed
// as lang::Services (services.h).
using FieldReadFn = Status(StrDesc reference, char* type);
using FieldWriteFn = Status(StrDesc reference, StrDesc text);

// The underscore functions of hook slot 2 (installed by the window that owns
// them): called with the function name and the raw argument text, it pushes
// its value and returns 0 for a number, 1 for a string, an error code, or
// 163 when the name is not one of its functions (the call then reads an
// array element of that name).
using CallHook = core::DocFunctionsFn;

// Evaluates an expression text (several expressions may be separated by ";"
// or ","; the last one's value counts). 0 with a number or 1 with a string
// as the newest area allocation, or an error code >= 122. An empty text is
// the number 0 with status 0.
[[nodiscard]] Status Evaluate(StrDesc text);

// The value as text on the area (numbers formatted with NumToText, so 0 is
// the empty text), or the error descriptor.
[[nodiscard]] StrDesc EvaluateText(StrDesc text);

// 1 for a non-zero number, 0 for zero, a string or an outcome below 122;
// otherwise the error code. An empty or blank text is true.
[[nodiscard]] Status EvaluateCondition(StrDesc text);

// Evaluates for the side effects; nothing is left on the area. 0, or the
// error code when it is 128 or above.
[[nodiscard]] Status Execute(StrDesc text);

// Evaluates one operand (the operand of a token) and pushes its value; used
// by built-in functions that read raw argument text. Same results as
// Evaluate, plus 123 for an empty operand (value 0).
[[nodiscard]] Status EvaluateOperand(const Token& token);

// One evaluated argument: kind 0 (number, value the 8-byte descriptor) or 1
// (string); an empty argument is the empty string.
struct ArgValue {
    Status kind = 0;
    StrDesc value{};
};

// Evaluates each expression of a ";"- or ","-separated text and leaves every
// value on the area, in order. A blank text has no arguments; more than
// `maximum` gives 147.
[[nodiscard]] Status EvaluateArgs(StrDesc text, std::uint16_t maximum, ArgValue* out,
                                  std::uint16_t* count);

// A compiled expression: how a text evaluates, worked out once for a text
// that is evaluated many times (a script statement). Running it gives the
// results, side effects and errors of evaluating the text, without lexing
// it again and without looking its plain variables up by name while the
// set of variables is unchanged. The text must stay unchanged and in place
// while its program lives.
class ExprProgram;
struct ExprProgramFree {
    void operator()(ExprProgram* p) const;
};
using ExprProgramPtr = std::unique_ptr<ExprProgram, ExprProgramFree>;

// The program of a text, or null when the text is beyond what a program
// holds (very long or deeply nested texts are evaluated from their text).
[[nodiscard]] ExprProgramPtr CompileExpression(StrDesc text);
// Evaluate, Execute and EvaluateCondition of the program's text.
[[nodiscard]] Status EvaluateCompiled(const ExprProgram& program);
[[nodiscard]] Status ExecuteCompiled(const ExprProgram& program);
[[nodiscard]] Status EvaluateConditionCompiled(const ExprProgram& program);
// ExecuteCompiled for a statement of a script, whose run a warning
// (122-127, not 123) ends too: 0, or the failure.
[[nodiscard]] Status ExecuteStatement(const ExprProgram& program);

// The nesting guard shared with the macro expander and the built-ins: Enter
// fails with 180 (recorded in ExpExec) past kMaxDepth.
[[nodiscard]] Status DepthEnter();
void DepthLeave();

// One more level of nesting for as long as it lives; status() is 180
// (recorded) when the limit kMaxDepth is reached, and then nothing is left.
class DepthScope {
public:
    DepthScope() : status_(DepthEnter()) {}
    ~DepthScope() {
        if (status_ == 0) DepthLeave();
    }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
    [[nodiscard]] Status status() const { return status_; }

private:
    Status status_;
};

}  // namespace mq::lang
