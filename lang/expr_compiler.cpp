// The expression compiler: the climbing evaluation of a text worked out in
// advance as a program, and numeric programs bound to their variables.
//
// The builder walks the tokens exactly as the text evaluator's eval_text,
// eval_piece and climb do and records, in order, each operand to evaluate
// and each operator to apply. Which operands are evaluated and in what order
// depends only on the tokens, never on values, so running the program does
// what evaluating the text does, with the same area marks and the same
// errors. Plain variables keep their numbers between runs and number
// literals their values, so a run neither lexes nor looks names up; every
// other operand (calls, fields, arrays, screen fields) goes through
// OperandValue as it would.
#include <algorithm>

#include "core/status.h"
#include "core/strops.h"
#include "lang/evaluator.h"
#include "lang/internal/expr_engine.h"
#include "lang/lexer.h"
#include "lang/variables.h"

namespace mq::lang::engine {

using namespace mq::core;

namespace {

constexpr std::size_t kNoStep = ~std::size_t{0};

// A name evaluated through a kept number: letters first (so neither a screen
// field "_..." nor a constant ".name"), and a type of its own.
bool plain_variable(const Token& t) {
    if (!(t.kinds & kind::Variable) || (t.kinds & (kind::Field | kind::ArrayOrHook | kind::Builtin | kind::Paren)))
        return false;
    if (t.length == 0) return false;
    const char c = static_cast<char>(t.text.data[t.start] | 0x20);
    if (c < 'a' || c > 'z') return false;
    const std::uint16_t type = VarType(t.operand());
    return type == vt::Integer || type == vt::Number || type == vt::String;
}

class ProgramBuilder {
public:
    // Token 0 is a blank one for the steps that name none.
    explicit ProgramBuilder(ExprProgram& p) : p_(p) { p_.tokens.emplace_back(); }

    // False when the text is beyond the program limits.
    bool build(StrDesc text) {
        (void)this->text(text, 0);
        std::erase_if(p_.code, [](const Instr& in) { return in.code == Ix::Nop; });
        p_.numeric = !p_.code.empty() && std::all_of(p_.code.begin(), p_.code.end(), [this](const Instr& in) {
            switch (in.code) {
                case Ix::Number:
                case Ix::ApplyNumber:
                case Ix::ApplyVariable:
                case Ix::VarOpNumber: return true;
                case Ix::Variable:
                case Ix::Store: return p_.vars[in.aux].type != vt::String;
                case Ix::Apply: return p_.tokens[in.token].op != op::Assign;
                default: return false;
            }
        });
        return !give_up_;
    }

private:
    enum class Go : std::uint8_t { On, Stop };  // Stop: a Fail was recorded, the rest never runs

    std::uint32_t add_token(const Token& t) {
        p_.tokens.push_back(t);
        return static_cast<std::uint32_t>(p_.tokens.size() - 1);
    }

    void emit(Instr in) {
        if (p_.code.size() >= kProgramSteps) give_up_ = true;
        else p_.code.push_back(in);
    }

    void push(int n) {
        height_ += n;
        if (height_ > static_cast<int>(kProgramStack)) give_up_ = true;
    }

    Go fail(Status code, const Token& t) {
        emit({Ix::Fail, false, 0, code, add_token(t), Instr::kNoAux});
        return Go::Stop;
    }

    // eval_text: every expression of the text in order.
    Go text(StrDesc t, int depth) {
        const int d = depth + 1;
        if (d > p_.max_depth) p_.max_depth = d;
        if (d > kProgramDepth || ++frames_ > static_cast<int>(kProgramFrames)) {
            give_up_ = true;
            return Go::Stop;
        }
        const std::size_t begin = p_.code.size();
        emit({Ix::TextBegin, false, 0, 0, 0});
        const int base = height_;
        std::uint16_t pos = 0;
        int pieces = 0;
        do {
            emit({Ix::Piece, false, 0, 0, 0});
            height_ = base;
            ++pieces;
            if (piece(t, pos, d) == Go::Stop || give_up_) return Go::Stop;
        } while (pos < t.length);
        --frames_;
        if (pieces == 1) {
            // One expression: its first operand's mark is the text's mark and
            // nothing needs releasing before it, so the frame does nothing.
            p_.code.erase(p_.code.begin() + static_cast<std::ptrdiff_t>(begin),
                          p_.code.begin() + static_cast<std::ptrdiff_t>(begin + 2));
            return Go::On;
        }
        emit({Ix::TextEnd, false, 0, 0, 0});
        return Go::On;
    }

    // eval_piece: one expression from pos.
    Go piece(StrDesc t, std::uint16_t& pos, int depth) {
        Token L = NextToken(t, pos);
        if (L.status) return fail(L.status, L);
        std::size_t l_empty = kNoStep;
        if (L.op == op::Assign) {
            l_empty = p_.code.size();
            emit({Ix::Empty, false, 0, 0, add_token(L)});
            push(1);
        } else if (operand(L, false, depth) == Go::Stop) {
            return Go::Stop;
        }
        if (L.op != op::None && climb(t, L, depth, 0, l_empty) == Go::Stop) return Go::Stop;
        pos = L.next;
        return Go::On;
    }

    // climb: the operators of priority >= minimum after L (one operator
    // only for a sign). `l_empty`: the step of L's unevaluated slot when L
    // is an assignment target.
    Go climb(StrDesc t, Token& L, int depth, int minimum, std::size_t l_empty = kNoStep, bool sign = false) {
        const int d = depth + 1;
        if (d > p_.max_depth) p_.max_depth = d;
        if (d > kProgramDepth) {
            give_up_ = true;
            return Go::Stop;
        }
        while (L.op != op::None && L.priority >= minimum) {
            Token R = NextToken(t, L.next);
            if (R.status) return fail(R.status, R);
            std::size_t r_empty = kNoStep;
            const std::size_t r_start = p_.code.size();
            if (L.op == op::Assign && R.op == op::Assign) {
                r_empty = p_.code.size();
                emit({Ix::Empty, R.length == 0, 0, 0, add_token(R)});
                push(1);
            } else if (operand(R, true, d) == Go::Stop) {
                return Go::Stop;
            }
            bool nested = false;
            while (R.op != op::None &&
                   (R.priority > L.priority || R.length == 0 || (L.op == op::Assign && R.op == op::Assign))) {
                if (climb(t, R, d, R.priority, nested ? kNoStep : r_empty, IsSign(L, R)) == Go::Stop)
                    return Go::Stop;
                nested = true;
            }
            emit_apply(L, l_empty, nested, r_start);
            push(-1);
            if (give_up_) return Go::Stop;
            l_empty = kNoStep;
            L = R;
            if (sign) break;
        }
        return Go::On;
    }

    // The step applying L's operator. An assignment to a plain variable
    // whose slot is still unevaluated stores the newest value in place (the
    // slot is dropped); a numeric literal or variable read just before, as
    // the whole right side, is read by the step itself.
    void emit_apply(const Token& L, std::size_t l_empty, bool nested, std::size_t r_start) {
        if (L.op == op::Assign && plain_variable(L)) {
            // Not when the right side's first step looks at the target's
            // slot (an empty operand after an operator checks the value
            // below it).
            const bool looks_below = r_start < p_.code.size() && p_.code[r_start].check &&
                                     (p_.code[r_start].code == Ix::Empty || p_.code[r_start].code == Ix::Operand);
            if (l_empty != kNoStep && !p_.code[l_empty].check && !looks_below) {
                p_.code[l_empty].code = Ix::Nop;
                emit({Ix::Store, false, 0, 0, add_token(L), add_var(L)});
                return;
            }
            emit({Ix::Apply, false, 0, 0, add_token(L), add_var(L)});
            return;
        }
        if (L.op != op::Assign && !nested && p_.code.size() == r_start + 1) {
            Instr& right = p_.code.back();
            const bool numeric_variable =
                right.code == Ix::Variable && p_.vars[right.aux].type != vt::String;
            if (right.code == Ix::Number || numeric_variable) {
                right.code = right.code == Ix::Number ? Ix::ApplyNumber : Ix::ApplyVariable;
                right.token2 = right.token;
                right.aux2 = right.aux;
                right.token = add_token(L);
                right.aux = Instr::kNoAux;
                // When the step just before read L itself (a plain numeric
                // variable, not one inside parentheses), the left value is
                // that variable as read: one step reads it and applies L's
                // operator with the literal.
                if (right.code == Ix::ApplyNumber && r_start > 0) {
                    Instr& left = p_.code[r_start - 1];
                    const Token& read = p_.tokens[left.token];
                    const bool is_l = read.text.data == L.text.data && read.start == L.start && read.op == L.op;
                    if (left.code == Ix::Variable && is_l && p_.vars[left.aux].type != vt::String) {
                        left.code = Ix::VarOpNumber;
                        left.token2 = right.token2;
                        left.aux2 = right.aux2;
                        p_.code.pop_back();
                    }
                }
                return;
            }
        }
        emit({Ix::Apply, false, 0, 0, add_token(L)});
    }

    std::uint32_t add_var(const Token& t) {
        VarOperand v;
        v.type = VarType(t.operand());
        p_.vars.push_back(v);
        return static_cast<std::uint32_t>(p_.vars.size() - 1);
    }

    // operand_value of t; `check`: t follows an operator, where an empty
    // value is a syntax error when the left value is a string or nothing
    // follows.
    Go operand(const Token& t, bool check, int depth) {
        if (t.length == 0) {
            emit({Ix::Empty, check, 0, 0, add_token(t)});
            push(1);
            if (check && t.op == op::None) return fail(st::SINTAXERROR, t);
            return Go::On;
        }
        // The value of parentheses is never empty: no check.
        if (t.kinds & kind::Paren) return text(t.arguments(), depth);
        Instr in{Ix::Operand, check, static_cast<std::uint8_t>(depth), 0, add_token(t)};
        if (t.kinds == kind::Number) {
            in.code = Ix::Number;
            p_.numbers.emplace_back();
            in.aux = static_cast<std::uint32_t>(p_.numbers.size() - 1);
        } else if (plain_variable(t)) {
            in.code = Ix::Variable;
            in.aux = add_var(t);
        }
        emit(in);
        push(1);
        return Go::On;
    }

    ExprProgram& p_;
    int height_ = 0;
    int frames_ = 0;
    bool give_up_ = false;
};

}  // namespace

bool BuildProgram(ExprProgram& p, StrDesc text) { return ProgramBuilder(p).build(text); }

// A step is bound only where its fast form does exactly what the step does:
// the variable lies in place in the view, an integer read cannot overflow
// at this precision, the literal was read before.
void BindNumeric(const ExprProgram& p, const VarSlotView& view) {
    p.bound.assign(p.code.size(), BoundOp{});
    p.bound_partial = false;
    // 32,768 times 10 to the 14th still fits 64 bits.
    const bool small_scale = view.Precision() <= 14;
    auto integer_slot = [&](const Token& t, VarOperand& var, std::uint16_t* slot) {
        const std::uint16_t n = view.Find(var.type, t.operand(), var.cache);
        *slot = n;
        return var.type == vt::Integer && n != kNone && view.HasInteger(n);
    };
    auto number_slot = [&](const Token& t, VarOperand& var, std::uint16_t* slot) {
        const std::uint16_t n = view.Find(var.type, t.operand(), var.cache);
        *slot = n;
        return var.type == vt::Number && n != kNone && view.HasNumber(n);
    };
    auto read_slot = [&](const Token& t, VarOperand& var, std::uint16_t* slot, bool* integer) {
        if (integer_slot(t, var, slot)) {
            *integer = true;
            return small_scale;
        }
        *integer = false;
        return number_slot(t, var, slot);
    };
    auto known = [&](const CachedNumber& k, Num* out) {
        if (k.precision != view.Precision()) {
            p.bound_partial = true;
            return false;
        }
        *out = k.value;
        return true;
    };
    for (std::size_t i = 0; i < p.code.size(); ++i) {
        const Instr& in = p.code[i];
        const Token& t = p.tokens[in.token];
        BoundOp& b = p.bound[i];
        b.op = t.op;
        bool integer = false;
        switch (in.code) {
            case Ix::Number:
                if (known(p.numbers[in.aux], &b.k)) b.code = Bx::PushK;
                break;
            case Ix::Variable:
                if (read_slot(t, p.vars[in.aux], &b.a, &integer)) b.code = integer ? Bx::PushI : Bx::PushN;
                break;
            case Ix::Apply:
                b.code = Bx::Apply;
                break;
            case Ix::ApplyNumber:
                if (known(p.numbers[in.aux2], &b.k)) b.code = Bx::ApplyK;
                break;
            case Ix::ApplyVariable:
                if (read_slot(p.tokens[in.token2], p.vars[in.aux2], &b.b, &integer))
                    b.code = integer ? (b.op == op::Mul ? Bx::ApplyIMul : Bx::ApplyI) : Bx::ApplyN;
                break;
            case Ix::VarOpNumber:
                if (read_slot(t, p.vars[in.aux], &b.a, &integer) && known(p.numbers[in.aux2], &b.k))
                    b.code = integer ? (b.op == op::Mul ? Bx::IMulK : Bx::IOpK) : Bx::NOpK;
                break;
            case Ix::Store:
                if (integer_slot(t, p.vars[in.aux], &b.a)) b.code = Bx::StoreI;
                else if (number_slot(t, p.vars[in.aux], &b.a)) b.code = Bx::StoreN;
                break;
            default:
                break;
        }
    }
    // An integer counted up or down by a whole number and stored back.
    for (std::size_t i = 0; i + 1 < p.bound.size(); ++i) {
        BoundOp& b = p.bound[i];
        const BoundOp& store = p.bound[i + 1];
        if (b.code == Bx::IOpK && (b.op == op::Add || b.op == op::Sub) && store.code == Bx::StoreI &&
            store.a == b.a && b.k % view.Scale() == 0 && b.k != INT64_MIN) {
            b.code = Bx::IStepK;
            b.k = b.op == op::Add ? b.k / view.Scale() : -(b.k / view.Scale());
        }
    }
    p.bound_epoch = view.Epoch();
}

}  // namespace mq::lang::engine

namespace mq::lang {

void ExprProgramFree::operator()(ExprProgram* p) const { delete p; }

ExprProgramPtr CompileExpression(StrDesc text) {
    if (core::StrCheck(text)) return nullptr;
    ExprProgramPtr p(new ExprProgram);
    p->text = text;
    p->blank = core::StrTrim(text).empty();
    if (!engine::BuildProgram(*p, text)) return nullptr;
    return p;
}

}  // namespace mq::lang
