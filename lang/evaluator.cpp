// The text evaluator: operands, operators, assignment and the climbing loop
// over the tokens of an expression text.
//
// A value is held in a small record while it is being computed (Value in
// the engine's header). Each climbing step keeps its result directly above
// the mark taken before its left operand, so long operator chains use the
// area once, not once per operator. Compiled programs (expr_compiler.cpp,
// expr_runner.cpp) repeat these steps and call back here for every operand
// they do not read themselves.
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
#include "lang/internal/expr_engine.h"
#include "lang/services.h"
#include "lang/sysflags.h"
#include "lang/token_cache.h"
#include "lang/variables.h"

namespace mq::lang {

using namespace mq::core;

namespace engine {

EvalState g_eval;

Status Fail(Status code, StrDesc where) {
    if (!IsError(code)) return code;
    const bool first = LastStatus() == 0;
    (void)Raise(mod::ExpExec, code);
    if (!g_eval.detail_added) {
        (void)SetErrorDetail(code, where, !first);
        g_eval.detail_added = true;
    }
    return code;
}

namespace {


// The named constants of number operands written .name, and their values.
struct NamedConstant {
    std::string_view name;
    std::int16_t value;
};
constexpr auto kNamedConstants = std::to_array<NamedConstant>({
    {"envron", 0},     {"lang", 0},       {"cmdline", 1},    {"apname", 2},   {"apdesc", 3},
    {"langmodule", 4}, {"docpath", 5},    {"docroot", 5},    {"helppath", 7}, {"funclist", 8},
    {"butlabels", 9},  {"maskparms", 10}, {"datem", 100},    {"datey", 10000}, {"envvar", 9},
    {"maincond", 1},   {"pdfhead", 3},    {"dialog", 7},     {"aux", 31},     {"scrbuf", 32},
    {"fsel", 33},      {"wret", 34},      {"fnparm", 35},    {"usrfil", 36},  {"fileln", 37},
    {"usrfif", 38},    {"top", 36},       {"next", 16},      {"previous", 20}, {"bottom", 32},
    {"noprint", 8192}, {"iscgi", 16384},
});
// The documented list of named constants has 32 names.
static_assert(kNamedConstants.size() == 32);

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
        return c == st::SINTAXERROR ? Fail(st::DIMSTRUCERROR, t.rest()) : c;
    for (std::uint16_t i = 0; i < n; ++i) {
        if (args[i].kind != ev::Number) return Fail(st::TYPE_MISMATCH, t.rest());
        Num v = 0;
        (void)NumFromDesc(args[i].value, &v);
        idx[i] = NumToInteger(v, Precision());
    }
    *count = n;
    return st::OK;
}

// The array name of an element token: the name followed by "(".
StrDesc array_name(const Token& t) { return StrConcat(t.name(), Lit("(")); }

// The error detail of a call of a name that is neither a built-in function
// nor a declared array.
StrDesc unknown_function(const Token& t) {
    return StrConcat(StrConcat(StrConcat(Lit("Unknown function "), t.name()), Lit(", and no array of that name: ")),
                     t.rest());
}

Status read_field(const Token& t, Value& v) {
    FieldReadFn* const field_read = InstalledServices().field_read;
    if (!field_read) return Fail(st::FEATUREREMOVED, t.rest());
    char type = 0;
    const Status c = field_read(t.operand(), &type);
    if (c) return Fail(c, t.rest());
    const StrDesc text = AreaTop();
    if (type != 0 && std::string_view("ABCDF").find(type) != std::string_view::npos) {
        v.str = true;
        v.s = text;
        return st::OK;
    }
    v.str = false;
    if (const Status e = NumFromText(text, Precision(), &v.n)) return Fail(e, t.rest());
    return st::OK;
}

}  // namespace

Status ReadNumberLiteral(const Token& t, int precision, Num* out) {
    const StrDesc s = t.operand();
    if (s.length > 1 && s.data[0] == '.' && ((s.at(1) | 0x20) >= 'a' && (s.at(1) | 0x20) <= 'z')) {
        const std::string_view name(s.data + 1, s.length - 1u);
        for (const NamedConstant& k : kNamedConstants)
            if (k.name == name) {
                if (const Status c = NumFromInteger(k.value, precision, out)) return Fail(c, t.rest());
                return st::OK;
            }
    }
    if (const Status c = NumFromText(s, precision, out)) return Fail(c, t.rest());
    return st::OK;
}

namespace {

// A number operand's value. Reading it depends only on its text and the
// precision, so it is taken from the walk when an earlier walk of the same
// text read it at the same precision, and kept there after reading.
Status number_literal(const Token& t, Value& v, const TokenWalk* walk, std::uint32_t index) {
    const int precision = Precision();
    v.str = false;
    if (walk && walk->number(index, precision, &v.n)) return st::OK;
    const Status c = ReadNumberLiteral(t, precision, &v.n);
    if (c == st::OK && walk) walk->keep_number(index, precision, v.n);
    return c;
}

}  // namespace

Status OperandValue(const Token& t, Value& v, const TokenWalk* walk, std::uint32_t index) {
    v = Value{};
    if (t.status) return Fail(t.status, t.rest());
    if (t.length == 0) return st::NULL_EXPRESSION;
    if (t.kinds & kind::Paren) {
        const Status c = eval_text(t.arguments(), v);
        return c == st::NULL_EXPRESSION ? st::OK : c;
    }
    if (t.kinds & kind::Builtin) {
        const Status c = CallFunction(t.function, t.arguments());
        if (IsFailure(c)) return Fail(c, t.rest());
        if (c != ev::Number && c != ev::String) return Fail(st::INTERNALERROR, t.rest());
        if (const Status e = take_top(c, v)) return Fail(e, t.rest());
        return st::OK;
    }
    if (t.kinds & kind::ArrayOrHook) {
        const StrDesc name = t.name();
        if (name.data[0] == '_') {
            if (CallHook* hook = hook::DocFunctions.Get()) {
                const Status c = hook(name, t.arguments());
                if (c != st::BADINPUTDATA) {
                    if (IsFailure(c)) return Fail(c, t.rest());
                    if (const Status e = take_top(c, v)) return Fail(e, t.rest());
                    return st::OK;
                }
            }
        }
        // A name that is no function and no declared array is most often a
        // misspelled function: say so (with the code of a missing element),
        // before its arguments are taken as indices, whose types would give
        // another error.
        const ArrayRecord* rec = ArrayFind(array_name(t));
        if (!rec) return Fail(st::DATAOUTBOUND, unknown_function(t));
        std::int64_t idx[kArrayMaxDims] = {};
        std::size_t count = 0;
        if (const Status c = read_indices(t, idx, &count)) return c;
        rec = ArrayFind(array_name(t));  // the indices may have run anything
        if (!rec) return Fail(st::DATAOUTBOUND, unknown_function(t));
        const StrDesc value = ArrayRead(array_name(t), std::span<const std::int64_t>(idx, count));
        if (const Status c = StrCheck(value)) return Fail(c, t.rest());
        if (rec->type == vt::String) {
            v.str = true;
            v.s = value;
            return st::OK;
        }
        if (const Status e = NumFromDesc(value, &v.n)) return Fail(e, t.rest());
        return st::OK;
    }
    if (t.kinds & kind::Field) return read_field(t, v);
    if (t.kinds == kind::String) {
        v.str = true;
        v.s = Normalise(t.operand());
        if (const Status c = StrCheck(v.s)) return Fail(c, t.rest());
        return st::OK;
    }
    if (t.kinds & kind::Variable) {
        const StrDesc value = VarRead(t.operand());
        if (const Status c = StrCheck(value)) return Fail(c, t.rest());
        if (t.kinds & kind::String) {
            v.str = true;
            v.s = value;
            return st::OK;
        }
        if (const Status e = NumFromDesc(value, &v.n)) return Fail(e, t.rest());
        return st::OK;
    }
    return number_literal(t, v, walk, index);
}

// ------------------------------------------------------------- operators

namespace {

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

// a * b at precision p, rounded half away from zero, through 64 bits when
// the product fits them.
__int128 scaled_product(Num a, Num b, int p, Num scale) {
    Num product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return NumToInteger(product, p);
    return div_round(static_cast<__int128>(a) * b, scale);
}

}  // namespace

Status NumberOpAt(std::uint8_t o, Num a, Num b, int p, Num scale, Num* out) {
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
        case op::Gt: r = Truth(a > b, scale); break;
        case op::Lt: r = Truth(a < b, scale); break;
        case op::Eq: r = Truth(a == b, scale); break;
        case op::Ge: r = Truth(a >= b, scale); break;
        case op::Le: r = Truth(a <= b, scale); break;
        case op::Ne: r = Truth(a != b, scale); break;
        case op::And: r = Truth(a != 0 && b != 0, scale); break;
        case op::Or: r = Truth(a != 0 || b != 0, scale); break;
        case op::BitAnd:
        case op::BitOr:
        case op::At:
        case op::Disjoint: {
            // The bit operators work on the integer parts.
            const std::int64_t ia = a / scale;
            const std::int64_t ib = b / scale;
            if (o == op::BitAnd) r = static_cast<__int128>(ia & ib) * scale;
            else if (o == op::Disjoint) r = Truth((ia | ib) != 0 && (ia & ib) == 0, scale);
            else r = (ia & ib) ? 0 : static_cast<__int128>(ia | ib) * scale;
            break;
        }
        default: return st::SINTAXERROR;
    }
    if (!fits(r)) return st::DATAOUTBOUND;
    *out = static_cast<Num>(r);
    return st::OK;
}

namespace {

// Applies a numeric operator at the current precision.
Status number_op(std::uint8_t o, Num a, Num b, Num* out) {
    const int p = Precision();
    return NumberOpAt(o, a, b, p, Pow10(p), out);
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
            r = c == 0 || (!SysTestBits(sys::AUXSTAT, auxstat::NoWildcards) && wildcard_match(a, b));
            break;
        case op::Ge: r = c >= 0; break;
        case op::Le: r = c <= 0; break;
        case op::Ne: r = c != 0; break;
        default: return st::SINTAXERROR;
    }
    out.str = false;
    out.n = Truth(r, Pow10(Precision()));
    return st::OK;
}

}  // namespace

Status Assign(const Token& L, const Value& v) {
    AreaGuard guard;
    const StrDesc value = v.str ? v.s : NumPush(v.n);
    if (const Status c = StrCheck(value)) return Fail(c, L.rest());
    if (L.kinds & kind::ArrayOrHook) {
        std::int64_t idx[kArrayMaxDims] = {};
        std::size_t count = 0;
        if (const Status c = read_indices(L, idx, &count)) return c;
        const StrDesc name = array_name(L);
        const ArrayRecord* rec = ArrayFind(name);
        if (rec && (rec->type == vt::String) != v.str) return Fail(st::TYPE_MISMATCH, L.rest());
        if (const Status c = ArrayWrite(name, std::span<const std::int64_t>(idx, count), value))
            return Fail(c, L.rest());
        return st::OK;
    }
    if (L.kinds & kind::Field) {
        FieldWriteFn* const field_write = InstalledServices().field_write;
        if (!field_write) return Fail(st::FEATUREREMOVED, L.rest());
        StrDesc text = v.str ? v.s : NumToText(v.n, Precision());
        if (!v.str && text.ok() && text.empty()) text = Lit("0");
        if (const Status c = StrCheck(text)) return Fail(c, L.rest());
        if (const Status c = field_write(L.operand(), text)) return Fail(c, L.rest());
        return st::OK;
    }
    if (L.kinds & kind::Variable) {
        const std::uint16_t type = VarType(L.operand());
        if ((type == vt::String) != v.str) return Fail(st::TYPE_MISMATCH, L.rest());
        if (const Status c = VarAssign(L.operand(), value)) return Fail(c, L.rest());
        return st::OK;
    }
    return Fail(st::SINTAXERROR, L.rest());
}

Status Apply(const Token& L, const Value& lv, Value rv, Value& out) {
    if (L.op == op::Assign) {
        if (const Status c = Assign(L, rv)) return c;
        out = rv;
        return st::OK;
    }
    Value left = lv;
    if (left.str != rv.str) {
        // Only a numeric field on the left takes a string on the right.
        if ((L.kinds & kind::Field) && !left.str) {
            if (const Status c = NumFromText(rv.s, Precision(), &rv.n)) return Fail(c, L.rest());
            rv.str = false;
        } else {
            return Fail(st::TYPE_MISMATCH, L.rest());
        }
    }
    if (left.str) {
        const Status c = string_op(L.op, left.s, rv.s, out);
        return c ? Fail(c, L.rest()) : st::OK;
    }
    out.str = false;
    if (const Status c = number_op(L.op, left.n, rv.n, &out.n)) return Fail(c, L.rest());
    return st::OK;
}

namespace {

// The climbing step: L (token number li of the walk) has its value lv
// above mark m; applies operators of priority >= minimum, leaving the
// combined value above m and L, li at the last token consumed. 0 or an
// error code.
//
// With `sign`, L is an empty operand followed by its operator (the - of
// 2*-1+1): the step applies that operator to the one operand after it,
// with what binds tighter than the sign, and ends, so that a sign does not
// take in the rest of the sum (2*-1+1 is -1, not 0).
Status climb(const TokenWalk& walk, Token& L, std::uint32_t& li, Value& lv, std::uint16_t m,
             int minimum, bool sign = false) {
    DepthScope depth;
    if (depth.status()) return depth.status();
    while (L.op != op::None && L.priority >= minimum) {
        const std::uint16_t m2 = AreaMark();
        std::uint32_t ri = li + 1;
        Token R = walk.at(ri, L.next);
        Value rv;
        Status c = st::OK;
        if (R.status) return Fail(R.status, R.rest());
        if (L.op == op::Assign && R.op == op::Assign) {
            c = R.length ? st::OK : st::NULL_EXPRESSION;
        } else {
            c = OperandValue(R, rv, &walk, ri);
        }
        if (Stops(c)) return c;
        if (c == st::NULL_EXPRESSION && (lv.str || R.op == op::None))
            return Fail(st::SINTAXERROR, R.rest());
        while (R.op != op::None &&
               (R.priority > L.priority || R.length == 0 ||
                (L.op == op::Assign && R.op == op::Assign))) {
            if (const Status e = climb(walk, R, ri, rv, m2, R.priority, IsSign(L, R))) return e;
        }
        Value result;
        if (const Status e = Apply(L, lv, rv, result)) return e;
        if (result.str) {
            result.s = AreaKeep(m, result.s);
            if (const Status e = StrCheck(result.s)) return Fail(e, L.rest());
        } else {
            AreaRelease(m);
        }
        lv = result;
        L = R;
        li = ri;
        if (sign) break;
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
        if (Stops(result)) return result;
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
    if (L.status) return Fail(L.status, L.rest());
    Status c = st::OK;
    if (L.op == op::Assign) {
        c = L.length ? st::OK : st::NULL_EXPRESSION;
    } else {
        c = OperandValue(L, v, &walk, li);
    }
    if (Stops(c)) return c;
    if (L.op != op::None) {
        if (const Status e = climb(walk, L, li, v, m, 0)) return e;
        c = st::OK;
    }
    index = li + 1;
    pos = L.next;
    return c;
}

}  // namespace
}  // namespace engine

using namespace engine;

Status DepthEnter() {
    if (g_eval.depth >= kMaxDepth) return Fail(st::MEMORY_OVERFLOW, Lit("nesting too deep"));
    ++g_eval.depth;
    return st::OK;
}

void DepthLeave() {
    if (g_eval.depth > 0) --g_eval.depth;
}

Status Evaluate(StrDesc text) {
    if (const Status c = StrCheck(text)) return c;
    const EvalScope scope;
    AreaGuard guard;
    Value v;
    Status c = eval_text(text, v);
    if (Stops(c)) return c;
    const StrDesc kept = guard.Keep(v.str ? v.s : NumPush(v.n));
    if (const Status e = StrCheck(kept)) return Fail(e, text);
    return v.str ? ev::String : ev::Number;
}

Status EvaluateArgs(StrDesc text, std::uint16_t maximum, ArgValue* out, std::uint16_t* count) {
    *count = 0;
    if (const Status c = StrCheck(text)) return c;
    if (StrTrim(text).empty()) return st::OK;
    const EvalScope scope;
    DepthScope depth;
    if (depth.status()) return depth.status();
    const TokenWalk walk(text);
    std::uint32_t index = 0;
    std::uint32_t pos = 0;
    do {
        const std::uint16_t m = AreaMark();
        Value v;
        const Status c = eval_piece(walk, index, pos, m, v);
        if (Stops(c)) return c;
        if (*count >= maximum) return Fail(st::SINTAXERROR, text);
        ArgValue& a = out[(*count)++];
        if (c == st::NULL_EXPRESSION) {
            a = {ev::String, StrSub(text, 0, 0)};
            continue;
        }
        a.kind = v.str ? ev::String : ev::Number;
        a.value = v.str ? AreaKeep(m, v.s) : NumPush(v.n);
        if (const Status e = StrCheck(a.value)) return Fail(e, text);
    } while (pos < text.length);
    return st::OK;
}

Status EvaluateOperand(const Token& token) {
    const EvalScope scope;
    AreaGuard guard;
    Value v;
    const Status c = OperandValue(token, v);
    if (Stops(c)) return c;
    const StrDesc kept = guard.Keep(v.str ? v.s : NumPush(v.n));
    if (const Status e = StrCheck(kept)) return Fail(e, token.rest());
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
    return !IsFailure(c) ? 0 : c;
}

Status Execute(StrDesc text) {
    AreaGuard guard;
    const Status c = Evaluate(text);
    return IsError(c) ? c : st::OK;
}

}  // namespace mq::lang
