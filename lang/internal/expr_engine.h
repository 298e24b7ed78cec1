// The expression engine's private parts, shared by its three pieces:
//
//   evaluator.cpp      the text evaluator: operands, operators, assignment
//                      and the climbing loop over the tokens of a text;
//   expr_compiler.cpp  the compiler: the steps of a text's climbing
//                      evaluation worked out once (a program), and numeric
//                      programs bound to the places of their variables;
//   expr_runner.cpp    the runner: programs run, numeric ones by their
//                      bound steps first (RunBound, here, so that the script
//                      interpreter's loop inlines it).
//
// A program does exactly what evaluating its text does; the runner calls
// back into the text evaluator for every operand it does not read itself.
#pragma once

#include <cstdint>
#include <vector>

#include "core/status.h"
#include "core/strdesc.h"
#include "lang/evaluator.h"
#include "lang/lexer.h"
#include "lang/numbers.h"
#include "lang/token_cache.h"
#include "lang/variables.h"

namespace mq::lang::engine {

using core::StrDesc;

// A value while it is being computed: a number as its raw fixed-point
// integer, a string as a descriptor whose bytes lie on the string area (or
// in the expression text).
struct Value {
    bool str = false;
    Num n = 0;
    StrDesc s{};
};

// ------------------------------------------------------- evaluation state

// The nesting of the evaluation in progress (parentheses, calls, operator
// chains, macro texts), and whether the evaluator has added its detail to
// the error recorded, so that enclosing levels do not repeat the expression.
struct EvalState {
    int depth = 0;
    bool detail_added = false;
};
extern EvalState g_eval;

// A status that ends an evaluation: a failure other than 123 (an empty
// operand), which only stands for the value 0.
[[gnu::always_inline]] inline bool Stops(Status c) {
    return core::IsFailure(c) && c != core::st::NULL_EXPRESSION;
}

// Records an error of 128 and above in ExpExec with `where` (the operand and
// the rest of the expression) as detail, once per outermost evaluation;
// returns the code. Outcomes below 128 are returned unrecorded.
Status Fail(Status code, StrDesc where);

// The guard every way into the engine takes.
//  - EvalScope(): an entry from outside (a public function, a compiled run
//    that falls back). With no evaluation in progress the detail mark of
//    the last evaluation is cleared, so this one adds its own detail.
//  - EvalScope(depth): a compiled step running an operand through the text
//    evaluator, at the nesting the text evaluation would have there.
// The nesting in effect before is restored on exit either way.
class EvalScope {
public:
    EvalScope() : saved_(g_eval.depth) {
        if (saved_ == 0) g_eval.detail_added = false;
    }
    explicit EvalScope(int depth) : saved_(g_eval.depth) { g_eval.depth = depth; }
    ~EvalScope() { g_eval.depth = saved_; }
    EvalScope(const EvalScope&) = delete;
    EvalScope& operator=(const EvalScope&) = delete;

private:
    int saved_;
};

// ----------------------------------------------------- the text evaluator

// Evaluates the operand of t into v; 123 for an empty operand (value 0).
// `walk` and `index` locate t in a walk (null outside one) for the number
// literals it keeps.
Status OperandValue(const Token& t, Value& v, const TokenWalk* walk = nullptr, std::uint32_t index = 0);

// A number literal or named constant (.name) read at `precision`.
Status ReadNumberLiteral(const Token& t, int precision, Num* out);

// Stores v in the target written as L's operand: an array element, a field
// or a variable whose type matches the value.
Status Assign(const Token& L, const Value& v);

// Applies L's operator to lv and rv into out (assignment included).
Status Apply(const Token& L, const Value& lv, Value rv, Value& out);

// Whether the operand R after L's operator starts a sign's climbing step
// (the - of 2*-1): R is empty and has an operator of its own. An empty
// target inside an assignment chain is not a sign.
[[gnu::always_inline]] inline bool IsSign(const Token& L, const Token& R) {
    return R.length == 0 && R.op != op::None && !(L.op == op::Assign && R.op == op::Assign);
}

// A numeric operator at precision p (scale: 10 to the power p); 168 when
// the result does not fit, 147 for no numeric operator.
Status NumberOpAt(std::uint8_t o, Num a, Num b, int p, Num scale, Num* out);

[[gnu::always_inline]] inline Num Truth(bool b, Num scale) { return b ? scale : 0; }

// NumberOpAt with the usual operators worked out in place. Forced inline:
// it is the body of every bound step, and a call per operator costs the
// numeric loop more than the operator itself.
[[gnu::always_inline]] inline Status NumericOp(std::uint8_t o, Num a, Num b, int p, Num scale, Num* n) {
    switch (o) {
        case op::Mul: {
            // A product that fits 64 bits is scaled back without a call.
            Num product = 0;
            if (__builtin_mul_overflow(a, b, &product)) break;
            *n = NumToInteger(product, p);
            return core::st::OK;
        }
        case op::Add: return __builtin_add_overflow(a, b, n) ? core::st::DATAOUTBOUND : core::st::OK;
        case op::Sub: return __builtin_sub_overflow(a, b, n) ? core::st::DATAOUTBOUND : core::st::OK;
        case op::Gt: *n = Truth(a > b, scale); return core::st::OK;
        case op::Lt: *n = Truth(a < b, scale); return core::st::OK;
        case op::Eq: *n = Truth(a == b, scale); return core::st::OK;
        case op::Ge: *n = Truth(a >= b, scale); return core::st::OK;
        case op::Le: *n = Truth(a <= b, scale); return core::st::OK;
        case op::Ne: *n = Truth(a != b, scale); return core::st::OK;
        default: break;
    }
    return NumberOpAt(o, a, b, p, scale, n);
}

// ------------------------------------------------------------- programs

// The steps of a program. The builder walks the tokens exactly as the text
// evaluator does and records, in order, each operand to evaluate and each
// operator to apply.
enum class Ix : std::uint8_t {
    TextBegin,      // a text starts: its mark and the value stack's height
    Piece,          // an expression of the text starts: release to its mark
    TextEnd,        // the last expression's value is the text's value
    Operand,        // OperandValue of the token
    Empty,          // an empty operand or an unevaluated assignment target
    Variable,       // a plain variable, by its remembered number
    Number,         // a number literal, by its remembered value
    Apply,          // the token's operator on the two newest values
    ApplyNumber,    // a number literal (token2) as the right value of the token's operator
    ApplyVariable,  // a plain numeric variable (token2) as the right value
    VarOpNumber,    // a plain numeric variable, then its operator with a number literal (token2)
    Store,          // assignment of the newest value to a plain variable (the target took no slot)
    Fail,           // the token's error
    Nop,            // removed before the program runs
};

struct Instr {
    static constexpr std::uint32_t kNoAux = ~std::uint32_t{0};
    Ix code = Ix::Fail;
    bool check = false;          // Empty, Operand: an empty value after an operator is a syntax error
    std::uint8_t depth = 0;      // Operand: evaluator nesting the text evaluation would run it at
    Status status = 0;           // Fail: the code
    std::uint32_t token = 0;     // index in tokens
    std::uint32_t aux = kNoAux;  // Variable, Apply (assignment), Store: index in vars; Number: in numbers
    std::uint32_t token2 = 0;    // ApplyNumber, ApplyVariable: the right operand's token
    std::uint32_t aux2 = 0;      // and its index in numbers or vars
};

// A plain variable of a program: its type and its remembered number.
struct VarOperand {
    std::uint16_t type = vt::None;
    VarSlotCache cache;
};

// A step of a numeric program bound to the places of its variables and to
// the precision (BindNumeric): the step as it runs when it needs no call
// and cannot fail. Slow steps, and bound ones that meet anything else (an
// overflow, an integer out of range), run as the program's own step.
enum class Bx : std::uint8_t {
    Slow,
    PushI,      // integer variable a
    PushN,      // number variable a
    PushK,      // the literal k
    Apply,      // op on the two newest values
    ApplyK,     // op with the literal k as the right value
    ApplyI,     // op with integer variable b as the right value
    ApplyN,     // op with number variable b as the right value
    ApplyIMul,  // times integer variable b: the product is exact, no rounding
    IOpK,       // integer variable a, op, the literal k
    IMulK,      // integer variable a times the literal k: exact
    NOpK,       // number variable a, op, the literal k
    StoreI,     // the newest value into integer variable a
    StoreN,     // into number variable a
    // IOpK adding or taking a whole literal from integer variable a, then
    // StoreI into a: counted in whole numbers (k is the literal's whole
    // value, negated for a subtraction); the store's step is skipped.
    IStepK,
};
struct BoundOp {
    Bx code = Bx::Slow;
    std::uint8_t op = 0;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    Num k = 0;
};

// Limits of a program; a text beyond them is evaluated from its text.
inline constexpr std::size_t kProgramStack = 64;
inline constexpr std::size_t kProgramFrames = 32;
inline constexpr std::size_t kProgramSteps = 4096;
inline constexpr int kProgramDepth = 120;

}  // namespace mq::lang::engine

namespace mq::lang {

class ExprProgram {
public:
    StrDesc text{};
    bool blank = false;
    int max_depth = 0;     // nesting the text evaluation reaches
    bool numeric = false;  // numbers and numeric variables only: bound steps run it
    std::vector<engine::Instr> code;
    std::vector<Token> tokens;
    mutable std::vector<engine::VarOperand> vars;
    mutable std::vector<CachedNumber> numbers;
    // Numeric programs: the steps bound at view epoch bound_epoch (0: not
    // bound); partial when a literal was not read yet at that precision.
    mutable std::vector<engine::BoundOp> bound;
    mutable std::uint64_t bound_epoch = 0;
    mutable bool bound_partial = false;
};

}  // namespace mq::lang

namespace mq::lang::engine {

// Fills p with the program of `text`; false when the text is beyond the
// program limits.
bool BuildProgram(ExprProgram& p, StrDesc text);

// Binds a numeric program's steps to the view: the slots of its variables
// (looked up now if need be), its literals at the view's precision.
void BindNumeric(const ExprProgram& p, const VarSlotView& view);

// ------------------------------------------------------------- the runner

// The slot view every run reads and writes variables through. Only steps
// that run other code (operands through OperandValue, assignments through
// Assign) can change what it shows; a run refreshes it at its start and
// after each such step. One view serves every run, nested ones included.
extern VarSlotView g_slots;

// Whether the nesting in progress leaves room for the program's own; a
// program without it is evaluated from its text instead.
[[gnu::always_inline]] inline bool RoomFor(const ExprProgram& p) { return g_eval.depth + p.max_depth <= kMaxDepth; }

// Runs program p from step `from`, with the `count` numbers of `values` on
// its stack (what the bound steps before it made): an entry of its own, as
// Execute would run it. The value in *out.
Status RunFrom(const ExprProgram& p, std::size_t from, const Num* values, std::size_t count, Num* out);

// Runs a numeric program (program.numeric) by its bound steps while they
// can, and from the first step that cannot on the program's own steps (RunFrom). A bound step
// changes nothing until it has succeeded, so the program's own step can run
// in its place from the same values: the results, side effects and errors
// are those of the program's own steps from the start. `view` must be up to date.
[[gnu::always_inline]] inline Status RunBound(const ExprProgram& p, const VarSlotView& view, Num* out) {
    if (p.bound_epoch != view.Epoch()) BindNumeric(p, view);
    Num stack[kProgramStack];
    std::size_t sp = 0;
    const Num scale = view.Scale();
    auto whole = [&](std::uint16_t slot) { return static_cast<Num>(view.Integer(slot)); };
    auto integer = [&](std::uint16_t slot) { return whole(slot) * scale; };
    const BoundOp* const ops = p.bound.data();
    const BoundOp* const end = ops + p.bound.size();
    const BoundOp* next = ops;
    for (; next != end; ++next) {
        const BoundOp& b = *next;
        Num r = 0;
        switch (b.code) {
            case Bx::PushI: stack[sp++] = integer(b.a); continue;
            case Bx::PushN: stack[sp++] = view.Number(b.a); continue;
            case Bx::PushK: stack[sp++] = b.k; continue;
            case Bx::Apply:
                if (NumericOp(b.op, stack[sp - 2], stack[sp - 1], view.Precision(), scale, &r)) break;
                stack[--sp - 1] = r;
                continue;
            case Bx::ApplyK:
                if (NumericOp(b.op, stack[sp - 1], b.k, view.Precision(), scale, &r)) break;
                stack[sp - 1] = r;
                continue;
            case Bx::ApplyI:
                if (NumericOp(b.op, stack[sp - 1], integer(b.b), view.Precision(), scale, &r)) break;
                stack[sp - 1] = r;
                continue;
            case Bx::ApplyN:
                if (NumericOp(b.op, stack[sp - 1], view.Number(b.b), view.Precision(), scale, &r)) break;
                stack[sp - 1] = r;
                continue;
            case Bx::ApplyIMul:
                // (v * x * scale) / scale, exactly.
                if (__builtin_mul_overflow(stack[sp - 1], whole(b.b), &r)) break;
                stack[sp - 1] = r;
                continue;
            case Bx::IOpK:
                if (NumericOp(b.op, integer(b.a), b.k, view.Precision(), scale, &r)) break;
                stack[sp++] = r;
                continue;
            case Bx::IMulK:
                if (__builtin_mul_overflow(whole(b.a), b.k, &r)) break;
                stack[sp++] = r;
                continue;
            case Bx::IStepK:
                // In range, x + k times the scale is the sum the two steps
                // make, and it fits: the store keeps exactly x + k.
                if (__builtin_add_overflow(whole(b.a), b.k, &r) || !view.SetInteger(b.a, r)) break;
                stack[sp++] = r * scale;
                ++next;
                continue;
            case Bx::NOpK:
                if (NumericOp(b.op, view.Number(b.a), b.k, view.Precision(), scale, &r)) break;
                stack[sp++] = r;
                continue;
            case Bx::StoreI:
                if (!view.SetInteger(b.a, NumToInteger(stack[sp - 1], view.Precision()))) break;
                continue;
            case Bx::StoreN:
                if (!view.SetNumber(b.a, stack[sp - 1])) break;
                continue;
            case Bx::Slow: break;
        }
        break;
    }
    if (next == end) {
        *out = stack[0];
        return core::st::OK;
    }
    // A literal read for the first time here is bound on the next run.
    if (p.bound_partial) p.bound_epoch = 0;
    return RunFrom(p, static_cast<std::size_t>(next - ops), stack, sp, out);
}

}  // namespace mq::lang::engine
