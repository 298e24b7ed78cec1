// The expression evaluator: operands, operators, assignment and the climbing loop.
//
// A value is held in a small record while it is being computed: numbers as
// their raw fixed-point integer, strings as descriptors whose bytes lie on the
// string area (or in the expression text). Each climbing step keeps its result
// directly above the mark taken before its left operand, so long operator
// chains use the area once, not once per operator.
#include "lang/evaluator.h"

#include <array>
#include <string_view>

#include "core/hooks.h"
#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "lang/builtins.h"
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

FieldReadFn* g_field_read = nullptr;
FieldWriteFn* g_field_write = nullptr;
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
    if (!g_field_read) return fail(st::FEATUREREMOVED, t.rest());
    char type = 0;
    const Status c = g_field_read(t.operand(), &type);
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
            if (CallHook* hook = HookAs<CallHook>(hook::DocFunctions)) {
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

// Applies a numeric operator; 168 when the result does not fit.
Status number_op(std::uint8_t o, Num a, Num b, Num* out) {
    const int p = Precision();
    const Num scale = Pow10(p);
    const std::int64_t ia = a / scale;
    const std::int64_t ib = b / scale;
    __int128 r = 0;
    switch (o) {
        case op::Mul: r = div_round(static_cast<__int128>(a) * b, scale); break;
        case op::Div: r = b == 0 ? 0 : div_round(static_cast<__int128>(a) * scale, b); break;
        case op::Round: {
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
        case op::BitAnd: r = static_cast<__int128>(ia & ib) * scale; break;
        case op::BitOr:
        case op::At: r = (ia & ib) ? 0 : static_cast<__int128>(ia | ib) * scale; break;
        case op::And: r = truth(a != 0 && b != 0, scale); break;
        case op::Or: r = truth(a != 0 || b != 0, scale); break;
        case op::Disjoint: r = truth((ia | ib) != 0 && (ia & ib) == 0, scale); break;
        default: return st::SINTAXERROR;
    }
    if (!fits(r)) return st::DATAOUTBOUND;
    *out = static_cast<Num>(r);
    return st::OK;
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
        if (!g_field_write) return fail(st::FEATUREREMOVED, L.rest());
        StrDesc text = v.str ? v.s : NumToText(v.n, Precision());
        if (!v.str && text.ok() && text.empty()) text = Lit("0");
        if (const Status c = StrCheck(text)) return fail(c, L.rest());
        if (const Status c = g_field_write(L.operand(), text)) return fail(c, L.rest());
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

}  // namespace

void RegisterFieldAccess(FieldReadFn* read, FieldWriteFn* write) {
    g_field_read = read;
    g_field_write = write;
}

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
