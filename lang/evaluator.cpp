// The expression evaluator: operands, operators, assignment and the climbing loop.
//
// A value is held in a small record while it is being computed: numbers as
// their raw fixed-point integer, strings as descriptors whose bytes lie on the
// string area (or in the expression text). Each climbing step keeps its result
// directly above the mark taken before its left operand, so long operator
// chains use the area once, not once per operator.
#include "lang/evaluator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/hooks.h"
#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "core/tables.h"
#include "lang/builtins.h"
#include "lang/services.h"
#include "lang/token_cache.h"
#include "lang/variables.h"

namespace mq::lang {

using namespace mq::core;

namespace {

struct Value {
    bool str = false;
    Num n = 0;
    StrDesc s{};
};

int g_depth = 0;
// Set once the evaluator has added its detail to the recorded error, so
// that enclosing levels do not repeat the expression.
bool g_detail_added = false;

// The named constants of number operands written .name, and their values.
struct NamedConstant {
    std::string_view name;
    std::int16_t value;
};
constexpr std::array<NamedConstant, 32> kNamedConstants = {{
    {"envron", 0},     {"lang", 0},       {"cmdline", 1},    {"apname", 2},   {"apdesc", 3},
    {"langmodule", 4}, {"docpath", 5},    {"docroot", 5},    {"helppath", 7}, {"funclist", 8},
    {"butlabels", 9},  {"maskparms", 10}, {"datem", 100},    {"datey", 10000}, {"envvar", 9},
    {"maincond", 1},   {"pdfhead", 3},    {"dialog", 7},     {"aux", 31},     {"scrbuf", 32},
    {"fsel", 33},      {"wret", 34},      {"fnparm", 35},    {"usrfil", 36},  {"fileln", 37},
    {"usrfif", 38},    {"top", 36},       {"next", 16},      {"previous", 20}, {"bottom", 32},
    {"noprint", 8192}, {"iscgi", 16384},
}};
static_assert(kNamedConstants.size() == 32);

// Records an error of 128 and above in ExpExec with `where` (the operand and
// the rest of the expression) as detail; returns the code.
Status fail(Status code, StrDesc where) {
    if (code < st::TYPE_MISMATCH) return code;
    const bool first = LastStatus() == 0;
    (void)Raise(mod::ExpExec, code);
    if (!g_detail_added) {
        (void)SetErrorDetail(code, where, !first);
        g_detail_added = true;
    }
    return code;
}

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

// The value of the newest area allocation after an evaluation status.
Status take_top(Status code, Value& v) {
    if (code == ev::Number) {
        v.str = false;
        return NumFromDesc(AreaTop(), &v.n);
    }
    if (code == ev::String) {
        v.str = true;
        v.s = AreaTop();
        return st::OK;
    }
    return code;
}

Status eval_text(StrDesc text, Value& out);
Status eval_piece(const TokenWalk& walk, std::uint32_t& index, std::uint32_t& pos, std::uint16_t m,
                  Value& v);

// The indices of an array element: each argument as an integer.
Status read_indices(const Token& t, std::int64_t* idx, std::size_t* count) {
    AreaGuard guard;
    std::array<ArgValue, kArrayMaxDims> args{};
    std::uint16_t n = 0;
    if (const Status c = EvaluateArgs(t.arguments(), kArrayMaxDims, args.data(), &n))
        return c == st::SINTAXERROR ? fail(st::DIMSTRUCERROR, t.rest()) : c;
    for (std::uint16_t i = 0; i < n; ++i) {
        if (args[i].kind != ev::Number) return fail(st::TYPE_MISMATCH, t.rest());
        Num v = 0;
        (void)NumFromDesc(args[i].value, &v);
        idx[i] = NumToInteger(v, Precision());
    }
    *count = n;
    return st::OK;
}

// The array name of an element token: the name followed by "(".
StrDesc array_name(const Token& t) { return StrConcat(t.name(), Lit("(")); }

Status read_field(const Token& t, Value& v) {
    FieldReadFn* const field_read = InstalledServices().field_read;
    if (!field_read) return fail(st::FEATUREREMOVED, t.rest());
    char type = 0;
    const Status c = field_read(t.operand(), &type);
    if (c) return fail(c, t.rest());
    const StrDesc text = AreaTop();
    if (type != 0 && std::string_view("ABCDF").find(type) != std::string_view::npos) {
        v.str = true;
        v.s = text;
        return st::OK;
    }
    v.str = false;
    if (const Status e = NumFromText(text, Precision(), &v.n)) return fail(e, t.rest());
    return st::OK;
}

// Reads a number operand at `precision`: a named constant .name or a literal.
Status read_number_literal(const Token& t, int precision, Value& v) {
    const StrDesc s = t.operand();
    if (s.length > 1 && s.data[0] == '.' && ((s.at(1) | 0x20) >= 'a' && (s.at(1) | 0x20) <= 'z')) {
        const std::string_view name(s.data + 1, s.length - 1u);
        for (const NamedConstant& k : kNamedConstants)
            if (k.name == name) {
                if (const Status c = NumFromInteger(k.value, precision, &v.n)) return fail(c, t.rest());
                return st::OK;
            }
    }
    if (const Status c = NumFromText(s, precision, &v.n)) return fail(c, t.rest());
    return st::OK;
}

// A number operand's value. Reading it depends only on its text and the
// precision, so it is taken from the walk when an earlier walk of the same
// text read it at the same precision, and kept there after reading.
Status number_literal(const Token& t, Value& v, const TokenWalk* walk, std::uint32_t index) {
    const int precision = Precision();
    v.str = false;
    if (walk && walk->number(index, precision, &v.n)) return st::OK;
    const Status c = read_number_literal(t, precision, v);
    if (c == st::OK && walk) walk->keep_number(index, precision, v.n);
    return c;
}

// Evaluates the operand of t into v; 123 for an empty operand (value 0).
// `walk` and `index` locate t in a walk (nullptr outside one) for the
// number operands it keeps.
Status operand_value(const Token& t, Value& v, const TokenWalk* walk = nullptr,
                     std::uint32_t index = 0) {
    v = Value{};
    if (t.status) return fail(t.status, t.rest());
    if (t.length == 0) return st::NULL_EXPRESSION;
    if (t.kinds & kind::Paren) {
        const Status c = eval_text(t.arguments(), v);
        return c == st::NULL_EXPRESSION ? st::OK : c;
    }
    if (t.kinds & kind::Builtin) {
        const Status c = CallFunction(t.function, t.arguments());
        if (c >= st::USER_CANCELED) return fail(c, t.rest());
        if (c != ev::Number && c != ev::String) return fail(st::INTERNALERROR, t.rest());
        if (const Status e = take_top(c, v)) return fail(e, t.rest());
        return st::OK;
    }
    if (t.kinds & kind::ArrayOrHook) {
        const StrDesc name = t.name();
        if (name.data[0] == '_') {
            if (CallHook* hook = hook::DocFunctions.Get()) {
                const Status c = hook(name, t.arguments());
                if (c != st::BADINPUTDATA) {
                    if (c >= st::USER_CANCELED) return fail(c, t.rest());
                    if (const Status e = take_top(c, v)) return fail(e, t.rest());
                    return st::OK;
                }
            }
        }
        std::int64_t idx[kArrayMaxDims] = {};
        std::size_t count = 0;
        if (const Status c = read_indices(t, idx, &count)) return c;
        const ArrayRecord* rec = ArrayFind(array_name(t));
        const StrDesc value = ArrayRead(array_name(t), std::span<const std::int64_t>(idx, count));
        if (const Status c = StrCheck(value)) return fail(c, t.rest());
        if (rec->type == vt::String) {
            v.str = true;
            v.s = value;
            return st::OK;
        }
        if (const Status e = NumFromDesc(value, &v.n)) return fail(e, t.rest());
        return st::OK;
    }
    if (t.kinds & kind::Field) return read_field(t, v);
    if (t.kinds == kind::String) {
        v.str = true;
        v.s = Normalise(t.operand());
        if (const Status c = StrCheck(v.s)) return fail(c, t.rest());
        return st::OK;
    }
    if (t.kinds & kind::Variable) {
        const StrDesc value = VarRead(t.operand());
        if (const Status c = StrCheck(value)) return fail(c, t.rest());
        if (t.kinds & kind::String) {
            v.str = true;
            v.s = value;
            return st::OK;
        }
        if (const Status e = NumFromDesc(value, &v.n)) return fail(e, t.rest());
        return st::OK;
    }
    return number_literal(t, v, walk, index);
}

// ------------------------------------------------------------- operators

bool equal_ci(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The wildcard forms of ==: "abc*" matches a left text that starts with abc,
// "*abc*" (or "*abc") one that contains abc, both ignoring case.
bool wildcard_match(StrDesc a, StrDesc pattern) {
    const std::string_view p = pattern.view();
    const std::size_t star = p.find('*');
    if (star == std::string_view::npos) return false;
    if (star > 0) return a.length >= star && equal_ci(a.data, p.data(), star);
    std::string_view needle = p.substr(1);
    needle = needle.substr(0, needle.find('*'));
    if (needle.size() > a.length) return false;
    for (std::size_t i = 0; i + needle.size() <= a.length; ++i)
        if (equal_ci(a.data + i, needle.data(), needle.size())) return true;
    return false;
}

// q = a / b rounded half away from zero, b != 0.
__int128 div_round(__int128 a, __int128 b) {
    if (b < 0) {
        a = -a;
        b = -b;
    }
    __int128 q = a / b;
    __int128 r = a % b;
    if (r < 0) r = -r;
    if (2 * r >= b) q += a < 0 ? -1 : 1;
    return q;
}

bool fits(__int128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

Num truth(bool b, Num scale) { return b ? scale : 0; }

// a * b at precision p, rounded half away from zero, through 64 bits when
// the product fits them.
__int128 scaled_product(Num a, Num b, int p, Num scale) {
    Num product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return NumToInteger(product, p);
    return div_round(static_cast<__int128>(a) * b, scale);
}

// Applies a numeric operator at precision p (scale: 10 to the power p);
// 168 when the result does not fit.
Status number_op_at(std::uint8_t o, Num a, Num b, int p, Num scale, Num* out) {
    __int128 r = 0;
    switch (o) {
        case op::Mul: r = scaled_product(a, b, p, scale); break;
        case op::Div: r = b == 0 ? 0 : div_round(static_cast<__int128>(a) * scale, b); break;
        case op::Round: {
            const std::int64_t ib = b / scale;
            const std::int64_t n = ib < -40 ? -40 : (ib > 40 ? 40 : ib);
            return NumRound(a, p, static_cast<int>(n), out);
        }
        case op::Percent: r = div_round(div_round(static_cast<__int128>(a) * b, 100), scale); break;
        case op::Discount: r = static_cast<__int128>(a) - div_round(div_round(static_cast<__int128>(a) * b, 100), scale); break;
        case op::Add: r = static_cast<__int128>(a) + b; break;
        case op::Sub: r = static_cast<__int128>(a) - b; break;
        case op::Gt: r = truth(a > b, scale); break;
        case op::Lt: r = truth(a < b, scale); break;
        case op::Eq: r = truth(a == b, scale); break;
        case op::Ge: r = truth(a >= b, scale); break;
        case op::Le: r = truth(a <= b, scale); break;
        case op::Ne: r = truth(a != b, scale); break;
        case op::And: r = truth(a != 0 && b != 0, scale); break;
        case op::Or: r = truth(a != 0 || b != 0, scale); break;
        case op::BitAnd:
        case op::BitOr:
        case op::At:
        case op::Disjoint: {
            // The bit operators work on the integer parts.
            const std::int64_t ia = a / scale;
            const std::int64_t ib = b / scale;
            if (o == op::BitAnd) r = static_cast<__int128>(ia & ib) * scale;
            else if (o == op::Disjoint) r = truth((ia | ib) != 0 && (ia & ib) == 0, scale);
            else r = (ia & ib) ? 0 : static_cast<__int128>(ia | ib) * scale;
            break;
        }
        default: return st::SINTAXERROR;
    }
    if (!fits(r)) return st::DATAOUTBOUND;
    *out = static_cast<Num>(r);
    return st::OK;
}

// Applies a numeric operator at the current precision.
Status number_op(std::uint8_t o, Num a, Num b, Num* out) {
    const int p = Precision();
    return number_op_at(o, a, b, p, Pow10(p), out);
}

// Applies a string operator: + concatenates, comparisons give 1 or 0.
Status string_op(std::uint8_t o, StrDesc a, StrDesc b, Value& out) {
    if (o == op::Add) {
        out.str = true;
        out.s = StrConcat(a, b);
        return StrCheck(out.s) ? st::STRCONCATERR : st::OK;
    }
    const int c = StrCompare(a, b);
    bool r = false;
    switch (o) {
        case op::Gt: r = c > 0; break;
        case op::Lt: r = c < 0; break;
        case op::Eq:
            r = c == 0 || (!SysTestBits(sys::AUXSTAT, 128) && wildcard_match(a, b));
            break;
        case op::Ge: r = c >= 0; break;
        case op::Le: r = c <= 0; break;
        case op::Ne: r = c != 0; break;
        default: return st::SINTAXERROR;
    }
    out.str = false;
    out.n = truth(r, Pow10(Precision()));
    return st::OK;
}

// Stores v in the target written as L's operand: an array element, a field
// or a variable whose type matches the value.
Status assign(const Token& L, const Value& v) {
    AreaGuard guard;
    const StrDesc value = v.str ? v.s : NumPush(v.n);
    if (const Status c = StrCheck(value)) return fail(c, L.rest());
    if (L.kinds & kind::ArrayOrHook) {
        std::int64_t idx[kArrayMaxDims] = {};
        std::size_t count = 0;
        if (const Status c = read_indices(L, idx, &count)) return c;
        const StrDesc name = array_name(L);
        const ArrayRecord* rec = ArrayFind(name);
        if (rec && (rec->type == vt::String) != v.str) return fail(st::TYPE_MISMATCH, L.rest());
        if (const Status c = ArrayWrite(name, std::span<const std::int64_t>(idx, count), value))
            return fail(c, L.rest());
        return st::OK;
    }
    if (L.kinds & kind::Field) {
        FieldWriteFn* const field_write = InstalledServices().field_write;
        if (!field_write) return fail(st::FEATUREREMOVED, L.rest());
        StrDesc text = v.str ? v.s : NumToText(v.n, Precision());
        if (!v.str && text.ok() && text.empty()) text = Lit("0");
        if (const Status c = StrCheck(text)) return fail(c, L.rest());
        if (const Status c = field_write(L.operand(), text)) return fail(c, L.rest());
        return st::OK;
    }
    if (L.kinds & kind::Variable) {
        const std::uint16_t type = VarType(L.operand());
        if ((type == vt::String) != v.str) return fail(st::TYPE_MISMATCH, L.rest());
        if (const Status c = VarAssign(L.operand(), value)) return fail(c, L.rest());
        return st::OK;
    }
    return fail(st::SINTAXERROR, L.rest());
}

// Applies L's operator to lv and rv into out.
Status apply(const Token& L, const Value& lv, Value rv, Value& out) {
    if (L.op == op::Assign) {
        if (const Status c = assign(L, rv)) return c;
        out = rv;
        return st::OK;
    }
    Value left = lv;
    if (left.str != rv.str) {
        // Only a numeric field on the left takes a string on the right.
        if ((L.kinds & kind::Field) && !left.str) {
            if (const Status c = NumFromText(rv.s, Precision(), &rv.n)) return fail(c, L.rest());
            rv.str = false;
        } else {
            return fail(st::TYPE_MISMATCH, L.rest());
        }
    }
    if (left.str) {
        const Status c = string_op(L.op, left.s, rv.s, out);
        return c ? fail(c, L.rest()) : st::OK;
    }
    out.str = false;
    if (const Status c = number_op(L.op, left.n, rv.n, &out.n)) return fail(c, L.rest());
    return st::OK;
}

// The climbing step: L (token number li of the walk) has its value lv
// above mark m; applies operators of priority >= minimum, leaving the
// combined value above m and L, li at the last token consumed. 0 or an
// error code.
Status climb(const TokenWalk& walk, Token& L, std::uint32_t& li, Value& lv, std::uint16_t m,
             int minimum) {
    DepthScope depth;
    if (depth.status()) return depth.status();
    while (L.op != op::None && L.priority >= minimum) {
        const std::uint16_t m2 = AreaMark();
        std::uint32_t ri = li + 1;
        Token R = walk.at(ri, L.next);
        Value rv;
        Status c = st::OK;
        if (R.status) return fail(R.status, R.rest());
        if (L.op == op::Assign && R.op == op::Assign) {
            c = R.length ? st::OK : st::NULL_EXPRESSION;
        } else {
            c = operand_value(R, rv, &walk, ri);
        }
        if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) return c;
        if (c == st::NULL_EXPRESSION && (lv.str || R.op == op::None))
            return fail(st::SINTAXERROR, R.rest());
        while (R.op != op::None &&
               (R.priority > L.priority || R.length == 0 ||
                (L.op == op::Assign && R.op == op::Assign))) {
            if (const Status e = climb(walk, R, ri, rv, m2, R.priority)) return e;
        }
        Value result;
        if (const Status e = apply(L, lv, rv, result)) return e;
        if (result.str) {
            result.s = AreaKeep(m, result.s);
            if (const Status e = StrCheck(result.s)) return fail(e, L.rest());
        } else {
            AreaRelease(m);
        }
        lv = result;
        L = R;
        li = ri;
    }
    return st::OK;
}

// Evaluates every expression of text in order; out holds the last value
// (its bytes above the mark taken on entry). 123 when the last expression
// was an empty operand, else 0 or an error code.
Status eval_text(StrDesc text, Value& out) {
    DepthScope depth;
    if (depth.status()) return depth.status();
    const std::uint16_t m = AreaMark();
    const TokenWalk walk(text);
    std::uint32_t index = 0;
    std::uint32_t pos = 0;
    Status result = st::OK;
    do {
        AreaRelease(m);
        result = eval_piece(walk, index, pos, m, out);
        if (result >= st::USER_CANCELED && result != st::NULL_EXPRESSION) return result;
    } while (pos < text.length);
    return result;
}

// One expression of a walked text from token number index at pos: its
// value in v, the status (0, 123 or an error) returned, index and pos moved
// to the next expression.
Status eval_piece(const TokenWalk& walk, std::uint32_t& index, std::uint32_t& pos, std::uint16_t m,
                  Value& v) {
    std::uint32_t li = index;
    Token L = walk.at(li, static_cast<std::uint16_t>(pos));
    v = Value{};
    if (L.status) return fail(L.status, L.rest());
    Status c = st::OK;
    if (L.op == op::Assign) {
        c = L.length ? st::OK : st::NULL_EXPRESSION;
    } else {
        c = operand_value(L, v, &walk, li);
    }
    if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) return c;
    if (L.op != op::None) {
        if (const Status e = climb(walk, L, li, v, m, 0)) return e;
        c = st::OK;
    }
    index = li + 1;
    pos = L.next;
    return c;
}

// ------------------------------------------------------ compiled expressions
//
// A program is the climbing evaluation of one text worked out in advance:
// the builder walks the tokens exactly as eval_text, eval_piece and climb
// do and records, in order, each operand to evaluate and each operator to
// apply. Which operands are evaluated and in what order depends only on the
// tokens, never on values, so running the program does what evaluating the
// text does, with the same area marks and the same errors. Plain variables
// keep their numbers between runs and number literals their values, so a
// run neither lexes nor looks names up; every other operand (calls, fields,
// arrays, screen fields) goes through operand_value as it would.

enum class Ix : std::uint8_t {
    TextBegin,  // a text starts: its mark and the value stack's height
    Piece,      // an expression of the text starts: release to its mark
    TextEnd,    // the last expression's value is the text's value
    Operand,    // operand_value of the token
    Empty,      // an empty operand or an unevaluated assignment target
    Variable,   // a plain variable, by its remembered number
    Number,     // a number literal, by its remembered value
    Apply,      // the token's operator on the two newest values
    ApplyNumber,    // a number literal (token2) as the right value of the token's operator
    ApplyVariable,  // a plain numeric variable (token2) as the right value
    VarOpNumber,    // a plain numeric variable, then its operator with a number literal (token2)
    Store,      // assignment of the newest value to a plain variable (the target took no slot)
    Fail,       // the token's error
    Nop,        // removed before the program runs
};

struct Instr {
    Ix code = Ix::Fail;
    bool check = false;       // Empty, Operand: an empty value after an operator is a syntax error
    std::uint8_t depth = 0;   // Operand: evaluator nesting the text evaluation would run it at
    Status status = 0;        // Fail: the code
    std::uint32_t token = 0;  // index in tokens
    std::uint32_t aux = kNoAux;  // Variable, Apply (assignment), Store: index in vars; Number: in numbers
    std::uint32_t token2 = 0;    // ApplyNumber, ApplyVariable: the right operand's token
    std::uint32_t aux2 = 0;      // and its index in numbers or vars
    static constexpr std::uint32_t kNoAux = ~std::uint32_t{0};
};

struct VarOperand {
    std::uint16_t type = vt::None;
    VarSlotCache cache;
};

// A step of a numeric program bound to the places of its variables and to
// the precision (bind_numeric): the step as it runs when it needs no call
// and cannot fail. Slow steps, and bound ones that meet anything else (an
// overflow, an integer out of range), run as the program's own step.
enum class Bx : std::uint8_t {
    Slow,
    PushI,   // integer variable a
    PushN,   // number variable a
    PushK,   // the literal k
    Apply,   // op on the two newest values
    ApplyK,  // op with the literal k as the right value
    ApplyI,  // op with integer variable b as the right value
    ApplyN,  // op with number variable b as the right value
    ApplyIMul,  // times integer variable b: the product is exact, no rounding
    IOpK,    // integer variable a, op, the literal k
    IMulK,   // integer variable a times the literal k: exact
    NOpK,    // number variable a, op, the literal k
    StoreI,  // the newest value into integer variable a
    StoreN,  // into number variable a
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
constexpr std::size_t kProgramStack = 64;
constexpr std::size_t kProgramFrames = 32;
constexpr std::size_t kProgramSteps = 4096;
constexpr int kProgramDepth = 120;
constexpr std::size_t kNoStep = ~std::size_t{0};

}  // namespace

class ExprProgram {
public:
    StrDesc text{};
    bool blank = false;
    int max_depth = 0;
    bool numeric = false;  // only numbers and numeric variables: run by run_numeric
    std::vector<Instr> code;
    std::vector<Token> tokens;
    mutable std::vector<VarOperand> vars;
    mutable std::vector<CachedNumber> numbers;
    // Numeric programs: the steps bound at view epoch bound_epoch (0: not
    // bound); partial when a literal was not read yet at that precision.
    mutable std::vector<BoundOp> bound;
    mutable std::uint64_t bound_epoch = 0;
    mutable bool bound_partial = false;
};

namespace {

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

    // climb: the operators of priority >= minimum after L. `l_empty`: the
    // step of L's unevaluated slot when L is an assignment target.
    Go climb(StrDesc t, Token& L, int depth, int minimum, std::size_t l_empty = kNoStep) {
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
                if (climb(t, R, d, R.priority, nested ? kNoStep : r_empty) == Go::Stop) return Go::Stop;
                nested = true;
            }
            emit_apply(L, l_empty, nested, r_start);
            push(-1);
            if (give_up_) return Go::Stop;
            l_empty = kNoStep;
            L = R;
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

// What a run reads without calls: the precision and the places of the
// variables' names and values. Only steps that run other code (operands
// through operand_value, assignments through assign) can change them; the
// run brings the view up to date at its start and after each such step.
// One view serves every run, nested ones included.
struct RunView {
    int precision = 0;
    Num scale = 1;
    std::uint64_t names = 0;              // stamp of the name lists
    std::uint64_t tables = ~std::uint64_t{0};  // TablesMoved() of the places below
    unsigned char* integers = nullptr;    // table of integer values, 2 bytes each
    std::uint16_t integer_count = 0;
    unsigned char* numbers = nullptr;     // table of number values, 8 bytes each
    std::uint16_t number_count = 0;

    // Changes whenever one of the above does: a program bound to the view
    // (bind_numeric) is valid while the epoch it was bound at lasts.
    std::uint64_t epoch = 1;

    void take() {
        if (tables != TablesMoved()) {
            integer_count = TableInfo(tbl::Integers, TableWhat::ElementSize) == 2 ? TableInfo(tbl::Integers) : 0;
            integers = integer_count ? static_cast<unsigned char*>(TableGet(tbl::Integers, 0)) : nullptr;
            number_count = TableInfo(tbl::Numbers, TableWhat::ElementSize) == 8 ? TableInfo(tbl::Numbers) : 0;
            numbers = number_count ? static_cast<unsigned char*>(TableGet(tbl::Numbers, 0)) : nullptr;
            tables = TablesMoved();
            ++epoch;
        }
        // Precision(), read in place.
        std::int16_t p = 0;
        if (sys::PRECIS < integer_count) std::memcpy(&p, integers + std::size_t{sys::PRECIS} * 2, sizeof p);
        if (ClampPrecision(p) != precision) {
            precision = ClampPrecision(p);
            scale = Pow10(precision);
            ++epoch;
        }
        const std::uint64_t stamp = StoreStamp(lists::VarNames);
        if (stamp != names) {
            names = stamp;
            ++epoch;
        }
    }

    std::uint16_t number_of(const Token& t, VarOperand& var) const {
        return var.cache.stamp == names ? var.cache.number : VarNumberCached(var.type, t.operand(), var.cache);
    }
};

// A plain variable's value, read by its kept number. False when the fast
// read cannot give VarRead's result (an integer too large for the
// precision, a full area): the caller then reads through operand_value.
[[gnu::always_inline]] inline bool read_variable(const Token& t, VarOperand& var, const RunView& view, Value& v) {
    const std::uint16_t n = view.number_of(t, var);
    switch (var.type) {
        case vt::Integer: {
            std::int64_t i = 0;
            if (n == kNone) {
                i = 0;
            } else if (n < view.integer_count && n != sys::COUNT) {
                std::int16_t x = 0;
                std::memcpy(&x, view.integers + std::size_t{n} * 2, sizeof x);
                i = x;
            } else {
                i = VarIntegerAt(n);
            }
            v.str = false;
            return !__builtin_mul_overflow(i, view.scale, &v.n);
        }
        case vt::Number:
            v.str = false;
            if (n == kNone) v.n = 0;
            else if (n < view.number_count) std::memcpy(&v.n, view.numbers + std::size_t{n} * 8, sizeof v.n);
            else v.n = VarNumberAt(n);
            return true;
        default:
            v.str = true;
            if (AreaPush(n == kNone ? Lit("") : VarStringAt(n)) != st::OK) return false;
            v.s = AreaTop();
            return true;
    }
}

// Assignment to a plain variable by its kept number; falls back to assign()
// (which creates the variable or reports the mismatch) when the variable
// does not exist or the value's type is not the variable's. *moved is set
// when the store may have moved the tables of `view`.
[[gnu::always_inline]] inline Status assign_variable(const Token& L, VarOperand& var, const RunView& view, const Value& v, bool* moved) {
    const std::uint16_t n = (var.type == vt::String) == v.str ? view.number_of(L, var) : kNone;
    if (n == kNone) {
        *moved = true;
        return assign(L, v);
    }
    Status c = st::OK;
    switch (var.type) {
        case vt::Integer: {
            const std::int64_t i = NumToInteger(v.n, view.precision);
            if (n < view.integer_count && n != sys::COUNT && i >= INT16_MIN && i <= UINT16_MAX) {
                const auto bits = static_cast<std::uint16_t>(i);
                std::memcpy(view.integers + std::size_t{n} * 2, &bits, sizeof bits);
                return st::OK;
            }
            *moved = true;
            c = VarSetIntegerAt(n, L.operand(), i);
            break;
        }
        case vt::Number:
            if (n < view.number_count) {
                std::memcpy(view.numbers + std::size_t{n} * 8, &v.n, sizeof v.n);
                return st::OK;
            }
            *moved = true;
            c = VarSetNumberAt(n, L.operand(), v.n);
            break;
        default: c = VarSetStringAt(n, L.operand(), v.s); break;
    }
    return c ? fail(c, L.rest()) : st::OK;
}

RunView g_view;

// The number literal of a step at the view's precision, read once per
// precision.
[[gnu::always_inline]] inline Status literal(const Token& t, CachedNumber& k, const RunView& view, Num* out) {
    if (k.precision != view.precision) {
        Value v;
        if (const Status c = read_number_literal(t, view.precision, v)) return c;
        k = {v.n, static_cast<std::int8_t>(view.precision)};
    }
    *out = k.value;
    return st::OK;
}

// Releases to m unless nothing was allocated since.
inline void release_to(std::uint16_t m) {
    if (m != AreaMark()) AreaRelease(m);
}

// A numeric operator on two numbers at the view's precision; the usual ones
// without a call.
inline Status numeric_op(std::uint8_t o, Num a, Num b, const RunView& view, Num* n) {
    switch (o) {
        case op::Mul: {
            // A product that fits 64 bits is scaled back without a call.
            Num product = 0;
            if (__builtin_mul_overflow(a, b, &product)) break;
            *n = NumToInteger(product, view.precision);
            return st::OK;
        }
        case op::Add: return __builtin_add_overflow(a, b, n) ? st::DATAOUTBOUND : st::OK;
        case op::Sub: return __builtin_sub_overflow(a, b, n) ? st::DATAOUTBOUND : st::OK;
        case op::Gt: *n = truth(a > b, view.scale); return st::OK;
        case op::Lt: *n = truth(a < b, view.scale); return st::OK;
        case op::Eq: *n = truth(a == b, view.scale); return st::OK;
        case op::Ge: *n = truth(a >= b, view.scale); return st::OK;
        case op::Le: *n = truth(a <= b, view.scale); return st::OK;
        case op::Ne: *n = truth(a != b, view.scale); return st::OK;
        default: break;
    }
    return number_op_at(o, a, b, view.precision, view.scale, n);
}

// Runs a program: what eval_text does for its text, with `out` the value of
// the last expression.
Status run_program(const ExprProgram& p, Value& out) {
    StackSlots slots;
    StackSlot* const stack = slots.at;
    std::size_t sp = 0;
    TextFrame frames[kProgramFrames];
    std::size_t fp = 0;
    const int base = g_depth;
    RunView& view = g_view;
    view.take();

    // operand_value of t into a new slot, as the text evaluation calls it.
    auto operand = [&](const Instr& in, const Token& t) -> Status {
        StackSlot& s = stack[sp++];
        s = {Value{}, AreaMark()};
        const int saved = g_depth;
        g_depth = base + in.depth;
        const Status c = operand_value(t, s.v);
        g_depth = saved;
        view.take();
        if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) return c;
        if (c == st::NULL_EXPRESSION && in.check && (stack[sp - 2].v.str || t.op == op::None))
            return fail(st::SINTAXERROR, t.rest());
        return st::OK;
    };

    // t's operator on the two newest slots, leaving the result in the lower.
    auto apply_top = [&](const Instr& in, const Token& t) -> Status {
        // The right value's slot stays intact until the next push.
        const StackSlot& r = stack[--sp];
        StackSlot& l = stack[sp - 1];
        if (t.op != op::Assign && !l.v.str && !r.v.str) {
            Num n = 0;
            if (const Status c = numeric_op(t.op, l.v.n, r.v.n, view, &n)) return fail(c, t.rest());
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
                c = assign(t, r.v);
                moved = true;
            }
            if (moved) view.take();
            if (c) return c;
            result.str = r.v.str;
            result.n = r.v.n;
            result.s = r.v.s;
        } else {
            if (const Status c = apply(t, l.v, r.v, result)) return c;
        }
        if (result.str) {
            result.s = AreaKeep(l.mark, result.s);
            if (const Status e = StrCheck(result.s)) return fail(e, t.rest());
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
            if (const Status c = numeric_op(t.op, l.v.n, b, view, &n)) return fail(c, t.rest());
            release_to(l.mark);
            l.v.n = n;
            return st::OK;
        }
        stack[sp++] = {Value{}, AreaMark()};
        stack[sp - 1].v.n = b;
        return apply_top(in, t);
    };

    for (const Instr& in : p.code) {
        const Token& t = p.tokens[in.token];
        Status c = st::OK;
        switch (in.code) {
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
                if (in.check && stack[sp - 2].v.str) return fail(st::SINTAXERROR, t.rest());
                break;
            case Ix::Number: {
                StackSlot& s = stack[sp++];
                s = {Value{}, AreaMark()};
                CachedNumber& k = p.numbers[in.aux];
                if (k.precision != view.precision) {
                    if (const Status e = read_number_literal(t, view.precision, s.v)) return e;
                    k = {s.v.n, static_cast<std::int8_t>(view.precision)};
                }
                s.v.n = k.value;
                break;
            }
            case Ix::Variable:
                stack[sp] = {Value{}, AreaMark()};
                if (read_variable(t, p.vars[in.aux], view, stack[sp].v)) {
                    ++sp;
                    break;
                }
                release_to(stack[sp].mark);
                c = operand(in, t);
                break;
            case Ix::Operand:
                c = operand(in, t);
                break;
            case Ix::Apply:
                c = apply_top(in, t);
                break;
            case Ix::ApplyNumber: {
                Num b = 0;
                if ((c = literal(p.tokens[in.token2], p.numbers[in.aux2], view, &b))) return c;
                c = apply_right(in, t, b);
                break;
            }
            case Ix::VarOpNumber: {
                stack[sp] = {Value{}, AreaMark()};
                if (read_variable(t, p.vars[in.aux], view, stack[sp].v)) {
                    ++sp;
                } else {
                    release_to(stack[sp].mark);
                    if ((c = operand(in, t))) return c;
                }
                Num b = 0;
                if ((c = literal(p.tokens[in.token2], p.numbers[in.aux2], view, &b))) return c;
                c = apply_right(in, t, b);
                break;
            }
            case Ix::ApplyVariable: {
                const Token& right = p.tokens[in.token2];
                Value v;
                if (read_variable(right, p.vars[in.aux2], view, v)) {
                    c = apply_right(in, t, v.n);
                } else {
                    c = operand(in, right);
                    if (c == st::OK) c = apply_top(in, t);
                }
                break;
            }
            case Ix::Store: {
                StackSlot& r = stack[sp - 1];
                bool moved = false;
                c = assign_variable(t, p.vars[in.aux], view, r.v, &moved);
                if (moved) view.take();
                if (c) return c;
                if (r.v.str) {
                    r.v.s = AreaKeep(r.mark, r.v.s);
                    if (const Status e = StrCheck(r.v.s)) return fail(e, t.rest());
                } else {
                    release_to(r.mark);
                }
                break;
            }
            case Ix::Fail:
                return fail(in.status, t.rest());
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

// Runs a numeric program (program.numeric): the same steps on numbers
// alone. Nothing of it takes area space, so there are no marks to keep.
// A numeric variable's value by its kept number, as read_variable reads it.
[[gnu::always_inline]] inline bool read_numeric(const Token& t, VarOperand& var, const RunView& view, Num* out) {
    const std::uint16_t n = view.number_of(t, var);
    if (n == kNone) {
        *out = 0;
        return true;
    }
    if (var.type == vt::Number) {
        if (n < view.number_count) std::memcpy(out, view.numbers + std::size_t{n} * 8, sizeof *out);
        else *out = VarNumberAt(n);
        return true;
    }
    std::int64_t i = 0;
    if (n < view.integer_count && n != sys::COUNT) {
        std::int16_t x = 0;
        std::memcpy(&x, view.integers + std::size_t{n} * 2, sizeof x);
        i = x;
    } else {
        i = VarIntegerAt(n);
    }
    return !__builtin_mul_overflow(i, view.scale, out);
}

// A number stored into a numeric variable in place; anything else (a new
// variable, a value out of range, a table to grow) through assign_variable.
[[gnu::always_inline]] inline Status store_numeric(const Token& L, VarOperand& var, RunView& view, Num v) {
    const std::uint16_t n = view.number_of(L, var);
    if (n != kNone) {
        if (var.type == vt::Number) {
            if (n < view.number_count) {
                std::memcpy(view.numbers + std::size_t{n} * 8, &v, sizeof v);
                return st::OK;
            }
        } else {
            const std::int64_t i = NumToInteger(v, view.precision);
            if (n < view.integer_count && n != sys::COUNT && i >= INT16_MIN && i <= UINT16_MAX) {
                const auto bits = static_cast<std::uint16_t>(i);
                std::memcpy(view.integers + std::size_t{n} * 2, &bits, sizeof bits);
                return st::OK;
            }
        }
    }
    Value value;
    value.n = v;
    bool moved = false;
    const Status c = assign_variable(L, var, view, value, &moved);
    view.take();
    return c;
}

// Runs a numeric program (program.numeric): the same steps on numbers
// alone, from step `from` on with `sp` values already on `stack`. Nothing
// of it takes area space, so there are no marks to keep. `view` must be up
// to date; it is kept so after the run.
Status run_numeric_from(const ExprProgram& p, RunView& view, Num* stack, std::size_t sp, std::size_t from,
                        Num* out) {
    // A numeric variable whose value does not fit the precision: read as
    // the text evaluation reads it, for its error.
    auto read_slow = [&](const Instr& in, const Token& t, Num* n) -> Status {
        Value v;
        const int saved = g_depth;
        g_depth += in.depth;
        const Status c = operand_value(t, v);
        g_depth = saved;
        view.take();
        *n = v.n;
        return c >= st::USER_CANCELED && c != st::NULL_EXPRESSION ? c : st::OK;
    };
    const Token* const tokens = p.tokens.data();
    VarOperand* const vars = p.vars.data();
    CachedNumber* const numbers = p.numbers.data();
    for (const Instr* in = p.code.data() + from, *end = p.code.data() + p.code.size(); in != end; ++in) {
        const Token& t = tokens[in->token];
        Status c = st::OK;
        switch (in->code) {
            case Ix::Number:
                c = literal(t, numbers[in->aux], view, &stack[sp++]);
                break;
            case Ix::Variable:
                if (!read_numeric(t, vars[in->aux], view, &stack[sp])) c = read_slow(*in, t, &stack[sp]);
                ++sp;
                break;
            case Ix::Apply: {
                const Num b = stack[--sp];
                if ((c = numeric_op(t.op, stack[sp - 1], b, view, &stack[sp - 1]))) return fail(c, t.rest());
                break;
            }
            case Ix::ApplyNumber: {
                Num b = 0;
                if ((c = literal(tokens[in->token2], numbers[in->aux2], view, &b))) return c;
                if ((c = numeric_op(t.op, stack[sp - 1], b, view, &stack[sp - 1]))) return fail(c, t.rest());
                break;
            }
            case Ix::ApplyVariable: {
                const Token& right = tokens[in->token2];
                Num b = 0;
                if (!read_numeric(right, vars[in->aux2], view, &b) && (c = read_slow(*in, right, &b))) return c;
                if ((c = numeric_op(t.op, stack[sp - 1], b, view, &stack[sp - 1]))) return fail(c, t.rest());
                break;
            }
            case Ix::VarOpNumber: {
                Num a = 0, b = 0;
                if (!read_numeric(t, vars[in->aux], view, &a) && (c = read_slow(*in, t, &a))) return c;
                if ((c = literal(tokens[in->token2], numbers[in->aux2], view, &b))) return c;
                if ((c = numeric_op(t.op, a, b, view, &stack[sp++]))) return fail(c, t.rest());
                break;
            }
            case Ix::Store:
                c = store_numeric(t, vars[in->aux], view, stack[sp - 1]);
                break;
            default:
                return fail(st::INTERNALERROR, t.rest());
        }
        if (c) return c;
    }
    *out = stack[0];
    return st::OK;
}

// Binds a numeric program's steps to the view: the slots of its variables
// (looked up now if need be), its literals at the view's precision. A step
// is bound only where its fast form does exactly what the step does: the
// variable exists in its table (and is not the computed _COUNT), an integer
// read cannot overflow at this precision, the literal was read before.
void bind_numeric(const ExprProgram& p, const RunView& view) {
    p.bound.assign(p.code.size(), BoundOp{});
    p.bound_partial = false;
    // 32,768 times 10 to the 14th still fits 64 bits.
    const bool small_scale = view.precision <= 14;
    auto integer_slot = [&](const Token& t, VarOperand& var, std::uint16_t* slot) {
        const std::uint16_t n = view.number_of(t, var);
        *slot = n;
        return var.type == vt::Integer && n != kNone && n < view.integer_count && n != sys::COUNT;
    };
    auto number_slot = [&](const Token& t, VarOperand& var, std::uint16_t* slot) {
        const std::uint16_t n = view.number_of(t, var);
        *slot = n;
        return var.type == vt::Number && n != kNone && n < view.number_count;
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
        if (k.precision != view.precision) {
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
            store.a == b.a && b.k % view.scale == 0 && b.k != INT64_MIN) {
            b.code = Bx::IStepK;
            b.k = b.op == op::Add ? b.k / view.scale : -(b.k / view.scale);
        }
    }
    p.bound_epoch = view.epoch;
}

// Runs a numeric program by its bound steps while they can, and the rest
// from the first step that cannot as run_numeric_from. The same results,
// side effects and errors as run_numeric_from from the start: a bound step
// changes nothing until it has succeeded, so the program's own step can run
// in its place from the same values.
[[gnu::always_inline]] inline Status run_bound(const ExprProgram& p, RunView& view, Num* out) {
    if (p.bound_epoch != view.epoch) bind_numeric(p, view);
    Num stack[kProgramStack];
    std::size_t sp = 0;
    const Num scale = view.scale;
    const unsigned char* const integers = view.integers;
    unsigned char* const numbers = view.numbers;
    auto whole = [&](std::uint16_t slot) {
        std::int16_t x = 0;
        std::memcpy(&x, integers + std::size_t{slot} * 2, sizeof x);
        return static_cast<Num>(x);
    };
    auto integer = [&](std::uint16_t slot) { return whole(slot) * scale; };
    auto number = [&](std::uint16_t slot) {
        Num x = 0;
        std::memcpy(&x, numbers + std::size_t{slot} * 8, sizeof x);
        return x;
    };
    const BoundOp* const ops = p.bound.data();
    const BoundOp* const end = ops + p.bound.size();
    const BoundOp* next = ops;
    for (; next != end; ++next) {
        const BoundOp& b = *next;
        Num r = 0;
        switch (b.code) {
            case Bx::PushI: stack[sp++] = integer(b.a); continue;
            case Bx::PushN: stack[sp++] = number(b.a); continue;
            case Bx::PushK: stack[sp++] = b.k; continue;
            case Bx::Apply:
                if (numeric_op(b.op, stack[sp - 2], stack[sp - 1], view, &r)) break;
                stack[--sp - 1] = r;
                continue;
            case Bx::ApplyK:
                if (numeric_op(b.op, stack[sp - 1], b.k, view, &r)) break;
                stack[sp - 1] = r;
                continue;
            case Bx::ApplyI:
                if (numeric_op(b.op, stack[sp - 1], integer(b.b), view, &r)) break;
                stack[sp - 1] = r;
                continue;
            case Bx::ApplyN:
                if (numeric_op(b.op, stack[sp - 1], number(b.b), view, &r)) break;
                stack[sp - 1] = r;
                continue;
            case Bx::ApplyIMul:
                // (v * x * scale) / scale, exactly.
                if (__builtin_mul_overflow(stack[sp - 1], whole(b.b), &r)) break;
                stack[sp - 1] = r;
                continue;
            case Bx::IOpK:
                if (numeric_op(b.op, integer(b.a), b.k, view, &r)) break;
                stack[sp++] = r;
                continue;
            case Bx::IMulK:
                if (__builtin_mul_overflow(whole(b.a), b.k, &r)) break;
                stack[sp++] = r;
                continue;
            case Bx::IStepK: {
                // In range, x + k times the scale is the sum the two steps
                // make, and it fits: the store keeps exactly x + k.
                if (__builtin_add_overflow(whole(b.a), b.k, &r) || r < INT16_MIN || r > UINT16_MAX) break;
                const auto bits = static_cast<std::uint16_t>(r);
                std::memcpy(view.integers + std::size_t{b.a} * 2, &bits, sizeof bits);
                stack[sp++] = r * scale;
                ++next;
                continue;
            }
            case Bx::NOpK:
                if (numeric_op(b.op, number(b.a), b.k, view, &r)) break;
                stack[sp++] = r;
                continue;
            case Bx::StoreI: {
                const std::int64_t v = NumToInteger(stack[sp - 1], view.precision);
                if (v < INT16_MIN || v > UINT16_MAX) break;
                const auto bits = static_cast<std::uint16_t>(v);
                std::memcpy(view.integers + std::size_t{b.a} * 2, &bits, sizeof bits);
                continue;
            }
            case Bx::StoreN: {
                const Num v = stack[sp - 1];
                std::memcpy(numbers + std::size_t{b.a} * 8, &v, sizeof v);
                continue;
            }
            case Bx::Slow: break;
        }
        break;
    }
    if (next == end) {
        *out = stack[0];
        return st::OK;
    }
    // A literal read for the first time here is bound on the next run.
    if (p.bound_partial) p.bound_epoch = 0;
    if (g_depth == 0) g_detail_added = false;
    AreaGuard guard;
    return run_numeric_from(p, view, stack, sp, static_cast<std::size_t>(next - ops), out);
}

[[gnu::always_inline]] inline Status run_numeric(const ExprProgram& p, Num* out) {
    g_view.take();
    return run_bound(p, g_view, out);
}

// Evaluate for a program: the value as the newest area allocation and its
// kind, or the error. Evaluated from the text when the nesting in progress
// leaves no room for the program's own.
Status evaluate_program(const ExprProgram& p) {
    if (g_depth + p.max_depth > kMaxDepth) return Evaluate(p.text);
    if (g_depth == 0) g_detail_added = false;
    AreaGuard guard;
    Value v;
    const Status c = run_program(p, v);
    if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) return c;
    const StrDesc kept = guard.Keep(v.str ? v.s : NumPush(v.n));
    if (const Status e = StrCheck(kept)) return fail(e, p.text);
    return v.str ? ev::String : ev::Number;
}

}  // namespace


Status DepthEnter() {
    if (g_depth >= kMaxDepth) return fail(st::MEMORY_OVERFLOW, Lit("nesting too deep"));
    ++g_depth;
    return st::OK;
}

void DepthLeave() {
    if (g_depth > 0) --g_depth;
}

Status Evaluate(StrDesc text) {
    if (const Status c = StrCheck(text)) return c;
    if (g_depth == 0) g_detail_added = false;
    AreaGuard guard;
    Value v;
    Status c = eval_text(text, v);
    if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) return c;
    const StrDesc kept = guard.Keep(v.str ? v.s : NumPush(v.n));
    if (const Status e = StrCheck(kept)) return fail(e, text);
    return v.str ? ev::String : ev::Number;
}

Status EvaluateArgs(StrDesc text, std::uint16_t maximum, ArgValue* out, std::uint16_t* count) {
    *count = 0;
    if (const Status c = StrCheck(text)) return c;
    if (StrTrim(text).empty()) return st::OK;
    if (g_depth == 0) g_detail_added = false;
    DepthScope depth;
    if (depth.status()) return depth.status();
    const TokenWalk walk(text);
    std::uint32_t index = 0;
    std::uint32_t pos = 0;
    do {
        const std::uint16_t m = AreaMark();
        Value v;
        const Status c = eval_piece(walk, index, pos, m, v);
        if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) return c;
        if (*count >= maximum) return fail(st::SINTAXERROR, text);
        ArgValue& a = out[(*count)++];
        if (c == st::NULL_EXPRESSION) {
            a = {ev::String, StrSub(text, 0, 0)};
            continue;
        }
        a.kind = v.str ? ev::String : ev::Number;
        a.value = v.str ? AreaKeep(m, v.s) : NumPush(v.n);
        if (const Status e = StrCheck(a.value)) return fail(e, text);
    } while (pos < text.length);
    return st::OK;
}

Status EvaluateOperand(const Token& token) {
    if (g_depth == 0) g_detail_added = false;
    AreaGuard guard;
    Value v;
    const Status c = operand_value(token, v);
    if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) return c;
    const StrDesc kept = guard.Keep(v.str ? v.s : NumPush(v.n));
    if (const Status e = StrCheck(kept)) return fail(e, token.rest());
    if (c == st::NULL_EXPRESSION) return c;
    return v.str ? ev::String : ev::Number;
}

StrDesc EvaluateText(StrDesc text) {
    AreaGuard guard;
    const Status c = Evaluate(text);
    if (c == ev::String) return guard.Keep(AreaTop());
    if (c != ev::Number) return StrError(c);
    Num n = 0;
    (void)NumFromDesc(AreaTop(), &n);
    return guard.Keep(NumToText(n, Precision()));
}

Status EvaluateCondition(StrDesc text) {
    if (const Status c = StrCheck(text)) return c;
    if (StrTrim(text).empty()) return 1;
    AreaGuard guard;
    const Status c = Evaluate(text);
    if (c == ev::Number) {
        Num n = 0;
        (void)NumFromDesc(AreaTop(), &n);
        return n != 0 ? 1 : 0;
    }
    return c < st::USER_CANCELED ? 0 : c;
}

Status Execute(StrDesc text) {
    AreaGuard guard;
    const Status c = Evaluate(text);
    return c >= st::TYPE_MISMATCH ? c : st::OK;
}

}  // namespace mq::lang

namespace mq::lang {

void ExprProgramFree::operator()(ExprProgram* p) const { delete p; }

ExprProgramPtr CompileExpression(StrDesc text) {
    if (StrCheck(text)) return nullptr;
    ExprProgramPtr p(new ExprProgram);
    p->text = text;
    p->blank = StrTrim(text).empty();
    if (!ProgramBuilder(*p).build(text)) return nullptr;
    return p;
}

Status EvaluateCompiled(const ExprProgram& program) { return evaluate_program(program); }

// Execute and EvaluateCondition do not keep the value: a program's run
// leaves nothing on the area and its value is read where it is.
Status ExecuteCompiled(const ExprProgram& program) {
    if (g_depth + program.max_depth > kMaxDepth) return Execute(program.text);
    if (g_depth == 0) g_detail_added = false;
    AreaGuard guard;
    Value v;
    const Status c = program.numeric ? run_numeric(program, &v.n) : run_program(program, v);
    if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) return c >= st::TYPE_MISMATCH ? c : st::OK;
    return st::OK;
}

Status EvaluateConditionCompiled(const ExprProgram& program) {
    if (program.blank) return 1;
    if (g_depth + program.max_depth > kMaxDepth) return EvaluateCondition(program.text);
    if (g_depth == 0) g_detail_added = false;
    AreaGuard guard;
    Value v;
    const Status c = program.numeric ? run_numeric(program, &v.n) : run_program(program, v);
    if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) return c;
    return !v.str && v.n != 0 ? 1 : 0;
}

}  // namespace mq::lang

namespace mq::lang {

bool IsNumericProgram(const ExprProgram& program) { return program.numeric; }

Status RunChain(const ChainStep* steps, std::uint32_t count, std::uint32_t* pc, ChainPump* pump,
                std::uint16_t trace_var, std::uint16_t trace_bit) {
    RunView& view = g_view;
    view.take();
    // Numeric programs never change a system variable, so without a pump
    // (which may run anything) the trace bit is the same for the whole
    // chain and is read once; so is the nesting left for the programs.
    const bool quiet = pump == nullptr;
    if (quiet && SysTestBits(trace_var, trace_bit)) return st::OK;
    // No program nests deeper than kProgramDepth: with that much room left
    // none needs checking.
    const int room = kMaxDepth - g_depth;
    const bool roomy = room >= kProgramDepth;
    std::uint32_t i = *pc;
    Status c = st::OK;
    while (i < count) {
        const ChainStep& step = steps[i];
        if (step.kind == chain::Stop) break;
        if (!quiet && SysTestBits(trace_var, trace_bit)) break;
        if (!roomy && step.program && step.program->max_depth > room) break;
        if (!quiet) {
            if (pump()) {
                c = st::USER_CANCELED;
                break;
            }
            view.take();
        }
        if (step.kind == chain::Jump) {
            i = step.target;
            continue;
        }
        if (step.kind == chain::Next) {
            ++i;
            continue;
        }
        Num n = 0;
        c = run_bound(*step.program, view, &n);
        if (c >= st::USER_CANCELED && c != st::NULL_EXPRESSION) {
            // An expression statement ignores its warnings.
            if (step.kind != chain::Expression || c >= st::TYPE_MISMATCH) break;
            n = 0;
        }
        c = st::OK;
        if (step.kind == chain::JumpWhenTrue ? n != 0 : (step.kind == chain::JumpWhenFalse && n == 0)) i = step.target;
        else ++i;
    }
    *pc = i;
    return c;
}

}  // namespace mq::lang
