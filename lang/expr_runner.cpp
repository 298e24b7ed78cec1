// The expression runner: compiled programs run as their text would be
// evaluated.
//
// Every program runs on a stack of values (run_program). A numeric program
// first runs its steps bound to the places of its variables (RunBound, in
// the engine's header so that the script interpreter's loop inlines it),
// and hands over to run_program at the first step a bound one cannot do,
// with the values it has made so far (RunFrom). Variables are read and
// written only through the slot view of lang/variables.h, which keeps their
// rules (the integer range, the 32-bit counter).
//
// Inlining: GCC's heuristics inlined the numeric loop differently from one
// build to the next, and its speed moved by 8-25% with them. What the loop
// is made of is therefore forced inline ([[gnu::always_inline]] on the slot
// view's accessors, NumericOp and RunBound, and on the variable and literal
// reads here), so it runs as one function whatever the compiler decides.
#include <cstring>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "lang/evaluator.h"
#include "lang/internal/expr_engine.h"
#include "lang/variables.h"

namespace mq::lang::engine {

using namespace mq::core;

namespace {

struct StackSlot {
    Value v;
    std::uint16_t mark;
};
// The value stack of one run, left unmade: a slot is written before it is
// read, and making all of them would cost more than most runs.
union StackSlots {
    StackSlots() {}
    StackSlot at[kProgramStack];
};

struct TextFrame {
    std::uint16_t mark;
    std::size_t base;
};

// A plain variable's value, read by its kept number. False when the fast
// read cannot give VarRead's result (an integer too large for the
// precision, a full area): the caller then reads through OperandValue.
[[gnu::always_inline]] inline bool read_variable(const Token& t, VarOperand& var, const VarSlotView& view,
                                                 Value& v) {
    const std::uint16_t n = view.Find(var.type, t.operand(), var.cache);
    switch (var.type) {
        case vt::Integer: {
            const std::int64_t i = n == kNone ? 0 : view.ReadInteger(n);
            v.str = false;
            return !__builtin_mul_overflow(i, view.Scale(), &v.n);
        }
        case vt::Number:
            v.str = false;
            v.n = n == kNone ? 0 : view.ReadNumber(n);
            return true;
        default:
            v.str = true;
            if (AreaPush(n == kNone ? Lit("") : VarStringAt(n)) != st::OK) return false;
            v.s = AreaTop();
            return true;
    }
}

// Assignment to a plain variable by its kept number; falls back to Assign
// (which creates the variable or reports the mismatch) when the variable
// does not exist or the value's type is not the variable's. *moved is set
// when the store may have moved the places of `view`.
[[gnu::always_inline]] inline Status assign_variable(const Token& L, VarOperand& var, const VarSlotView& view,
                                                     const Value& v, bool* moved) {
    const std::uint16_t n = (var.type == vt::String) == v.str ? view.Find(var.type, L.operand(), var.cache) : kNone;
    if (n == kNone) {
        *moved = true;
        return Assign(L, v);
    }
    Status c = st::OK;
    switch (var.type) {
        case vt::Integer: {
            const std::int64_t i = NumToInteger(v.n, view.Precision());
            if (view.SetInteger(n, i)) return st::OK;
            *moved = true;
            c = VarSetIntegerAt(n, L.operand(), i);
            break;
        }
        case vt::Number:
            if (view.SetNumber(n, v.n)) return st::OK;
            *moved = true;
            c = VarSetNumberAt(n, L.operand(), v.n);
            break;
        default: c = VarSetStringAt(n, L.operand(), v.s); break;
    }
    return c ? Fail(c, L.rest()) : st::OK;
}

// The number literal of a step at the view's precision, read once per
// precision.
[[gnu::always_inline]] inline Status literal(const Token& t, CachedNumber& k, const VarSlotView& view, Num* out) {
    if (k.precision != view.Precision()) {
        Num v = 0;
        if (const Status c = ReadNumberLiteral(t, view.Precision(), &v)) return c;
        k = {v, static_cast<std::int8_t>(view.Precision())};
    }
    *out = k.value;
    return st::OK;
}

[[gnu::always_inline]] inline Status numeric_op(std::uint8_t o, Num a, Num b, const VarSlotView& view, Num* n) {
    return NumericOp(o, a, b, view.Precision(), view.Scale(), n);
}

// Releases to m unless nothing was allocated since.
inline void release_to(std::uint16_t m) {
    if (m != AreaMark()) AreaRelease(m);
}

// Runs a program: what eval_text does for its text, with `out` the value of
// the last expression. A bound run hands over with `from` the step to go on
// at and `values` the `count` numbers it has made (they take no area
// space, so every slot's mark is the area's mark now).
Status run_program(const ExprProgram& p, Value& out, std::size_t from = 0, const Num* values = nullptr,
                   std::size_t count = 0) {
    StackSlots slots;
    StackSlot* const stack = slots.at;
    std::size_t sp = 0;
    TextFrame frames[kProgramFrames];
    std::size_t fp = 0;
    const int base = g_eval.depth;
    VarSlotView& view = g_slots;
    view.Refresh();
    for (; sp < count; ++sp) stack[sp] = {Value{false, values[sp], {}}, AreaMark()};

    // OperandValue of t into a new slot, as the text evaluation calls it.
    auto operand = [&](const Instr& in, const Token& t) -> Status {
        StackSlot& s = stack[sp++];
        s = {Value{}, AreaMark()};
        Status c = st::OK;
        {
            const EvalScope at(base + in.depth);
            c = OperandValue(t, s.v);
        }
        view.Refresh();
        if (Stops(c)) return c;
        if (c == st::NULL_EXPRESSION && in.check && (stack[sp - 2].v.str || t.op == op::None))
            return Fail(st::SINTAXERROR, t.rest());
        return st::OK;
    };

    // t's operator on the two newest slots, leaving the result in the lower.
    auto apply_top = [&](const Instr& in, const Token& t) -> Status {
        // The right value's slot stays intact until the next push.
        const StackSlot& r = stack[--sp];
        StackSlot& l = stack[sp - 1];
        if (t.op != op::Assign && !l.v.str && !r.v.str) {
            Num n = 0;
            if (const Status c = numeric_op(t.op, l.v.n, r.v.n, view, &n)) return Fail(c, t.rest());
            release_to(l.mark);
            l.v.n = n;
            return st::OK;
        }
        Value result;
        if (t.op == op::Assign) {
            bool moved = false;
            Status c = st::OK;
            if (in.aux != Instr::kNoAux) {
                c = assign_variable(t, p.vars[in.aux], view, r.v, &moved);
            } else {
                c = Assign(t, r.v);
                moved = true;
            }
            if (moved) view.Refresh();
            if (c) return c;
            result.str = r.v.str;
            result.n = r.v.n;
            result.s = r.v.s;
        } else {
            if (const Status c = Apply(t, l.v, r.v, result)) return c;
        }
        if (result.str) {
            result.s = AreaKeep(l.mark, result.s);
            if (const Status e = StrCheck(result.s)) return Fail(e, t.rest());
        } else {
            release_to(l.mark);
        }
        l.v.str = result.str;
        l.v.n = result.n;
        l.v.s = result.s;
        return st::OK;
    };

    // A right value read by a fused step: on a number, the operator applies
    // at once; otherwise the value takes its slot as it would have.
    auto apply_right = [&](const Instr& in, const Token& t, Num b) -> Status {
        StackSlot& l = stack[sp - 1];
        if (!l.v.str) {
            Num n = 0;
            if (const Status c = numeric_op(t.op, l.v.n, b, view, &n)) return Fail(c, t.rest());
            release_to(l.mark);
            l.v.n = n;
            return st::OK;
        }
        stack[sp++] = {Value{}, AreaMark()};
        stack[sp - 1].v.n = b;
        return apply_top(in, t);
    };

    for (const Instr *in = p.code.data() + from, *end = p.code.data() + p.code.size(); in != end; ++in) {
        const Token& t = p.tokens[in->token];
        Status c = st::OK;
        switch (in->code) {
            case Ix::TextBegin:
                frames[fp++] = {AreaMark(), sp};
                break;
            case Ix::Piece:
                release_to(frames[fp - 1].mark);
                sp = frames[fp - 1].base;
                break;
            case Ix::TextEnd:
                stack[sp - 1].mark = frames[--fp].mark;
                break;
            case Ix::Empty:
                stack[sp++] = {Value{}, AreaMark()};
                if (in->check && stack[sp - 2].v.str) return Fail(st::SINTAXERROR, t.rest());
                break;
            case Ix::Number: {
                StackSlot& s = stack[sp++];
                s = {Value{}, AreaMark()};
                if (const Status e = literal(t, p.numbers[in->aux], view, &s.v.n)) return e;
                break;
            }
            case Ix::Variable:
                stack[sp] = {Value{}, AreaMark()};
                if (read_variable(t, p.vars[in->aux], view, stack[sp].v)) {
                    ++sp;
                    break;
                }
                release_to(stack[sp].mark);
                c = operand(*in, t);
                break;
            case Ix::Operand:
                c = operand(*in, t);
                break;
            case Ix::Apply:
                c = apply_top(*in, t);
                break;
            case Ix::ApplyNumber: {
                Num b = 0;
                if ((c = literal(p.tokens[in->token2], p.numbers[in->aux2], view, &b))) return c;
                c = apply_right(*in, t, b);
                break;
            }
            case Ix::VarOpNumber: {
                stack[sp] = {Value{}, AreaMark()};
                if (read_variable(t, p.vars[in->aux], view, stack[sp].v)) {
                    ++sp;
                } else {
                    release_to(stack[sp].mark);
                    if ((c = operand(*in, t))) return c;
                }
                Num b = 0;
                if ((c = literal(p.tokens[in->token2], p.numbers[in->aux2], view, &b))) return c;
                c = apply_right(*in, t, b);
                break;
            }
            case Ix::ApplyVariable: {
                const Token& right = p.tokens[in->token2];
                Value v;
                if (read_variable(right, p.vars[in->aux2], view, v)) {
                    c = apply_right(*in, t, v.n);
                } else {
                    c = operand(*in, right);
                    if (c == st::OK) c = apply_top(*in, t);
                }
                break;
            }
            case Ix::Store: {
                StackSlot& r = stack[sp - 1];
                bool moved = false;
                c = assign_variable(t, p.vars[in->aux], view, r.v, &moved);
                if (moved) view.Refresh();
                if (c) return c;
                if (r.v.str) {
                    r.v.s = AreaKeep(r.mark, r.v.s);
                    if (const Status e = StrCheck(r.v.s)) return Fail(e, t.rest());
                } else {
                    release_to(r.mark);
                }
                break;
            }
            case Ix::Fail:
                return Fail(in->status, t.rest());
            case Ix::Nop:
                break;
        }
        if (c) return c;
    }
    // Field by field: the slot was written that way, and reading it whole
    // would wait for those writes.
    out.str = stack[0].v.str;
    out.n = stack[0].v.n;
    out.s = stack[0].v.s;
    return st::OK;
}

}  // namespace

VarSlotView g_slots;

Status RunFrom(const ExprProgram& p, std::size_t from, const Num* values, std::size_t count, Num* out) {
    const EvalScope scope;
    AreaGuard guard;
    Value v;
    const Status c = run_program(p, v, from, values, count);
    *out = v.n;
    return c;
}

namespace {

// Runs a program for Execute or EvaluateCondition into v: numeric programs
// by their bound steps.
Status run_any(const ExprProgram& p, Value& v) {
    if (!p.numeric) return run_program(p, v);
    g_slots.Refresh();
    v.str = false;
    return RunBound(p, g_slots, &v.n);
}

}  // namespace
}  // namespace mq::lang::engine

namespace mq::lang {

using namespace engine;

Status EvaluateCompiled(const ExprProgram& program) {
    if (!RoomFor(program)) return Evaluate(program.text);
    const EvalScope scope;
    AreaGuard guard;
    Value v;
    const Status c = run_program(program, v);
    if (Stops(c)) return c;
    const StrDesc kept = guard.Keep(v.str ? v.s : NumPush(v.n));
    if (const Status e = StrCheck(kept)) return Fail(e, program.text);
    return v.str ? ev::String : ev::Number;
}

// Execute and EvaluateCondition do not keep the value: a program's run
// leaves nothing on the area and its value is read where it is.
Status ExecuteStatement(const ExprProgram& program) {
    if (!RoomFor(program)) {
        AreaGuard guard;
        const Status c = Evaluate(program.text);
        return Stops(c) ? c : st::OK;
    }
    const EvalScope scope;
    AreaGuard guard;
    Value v;
    const Status c = run_any(program, v);
    return Stops(c) ? c : st::OK;
}

Status ExecuteCompiled(const ExprProgram& program) {
    const Status c = ExecuteStatement(program);
    return IsError(c) ? c : st::OK;
}

Status EvaluateConditionCompiled(const ExprProgram& program) {
    if (program.blank) return 1;
    if (!RoomFor(program)) return EvaluateCondition(program.text);
    const EvalScope scope;
    AreaGuard guard;
    Value v;
    const Status c = run_any(program, v);
    if (Stops(c)) return c;
    return !v.str && v.n != 0 ? 1 : 0;
}

}  // namespace mq::lang
