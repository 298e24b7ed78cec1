// Text macros: finding innermost bracket pairs and inserting their values.
//
// The working text is rebuilt on the string area after each replacement and
// kept directly above the function's mark, so a text with many macros uses
// the area for one copy, not one per macro.
#include "lang/macros.h"

#include <cstdlib>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/services.h"
#include "lang/variables.h"

namespace mq::lang {

using namespace mq::core;

namespace {


// The innermost pair: the first "]" at or after `start` that has a "["
// before it, and the last "[" before that "]". The "[" may lie before
// `start` (an enclosing macro whose inner macro was just replaced), but not
// inside the value inserted last, [guard_b, guard_e). Without plain, quoted
// text is skipped and an unclosed quote ends the search.
Span find_macro(StrDesc t, std::uint32_t start, bool plain, std::uint32_t guard_b,
                std::uint32_t guard_e) {
    std::uint32_t last_open = 0x10000;
    for (std::uint32_t i = 0; i < t.length; ++i) {
        const char c = t.data[i];
        if (!plain && (c == '\'' || c == '"')) {
            std::uint32_t j = i + 1;
            while (j < t.length && t.data[j] != c) ++j;
            if (j >= t.length) return {};
            i = j;
            continue;
        }
        if (c == ']' && i >= start && last_open != 0x10000)
            return {static_cast<std::uint16_t>(last_open),
                    static_cast<std::uint16_t>(i - last_open + 1), true};
        if (c == '[' && (i < guard_b || i >= guard_e)) last_open = i;
    }
    return {};
}

// A value found by name: the caller's parameter text, a command-line option,
// then the process environment. The value is pushed; false when none has it.
bool lookup(StrDesc name, StrDesc params, StrDesc* value) {
    if (!params.empty() && ParamPush(params, name) == st::OK) {
        *value = AreaTop();
        return true;
    }
    StrDesc bare = name;
    if (!bare.empty() && bare.data[bare.length - 1] == '%') --bare.length;
    if (bare.empty()) return false;
    if (OptionLookupFn* lookup = InstalledServices().option_lookup; lookup && lookup(bare) == st::OK) {
        *value = AreaTop();
        return true;
    }
    if (const char* e = std::getenv(StrToZ(bare))) {
        *value = StrCopy(StrFromZ(e));
        return value->ok();
    }
    return false;
}

// The value of one macro's inner text under the mode.
StrDesc macro_value(StrDesc inner, std::uint16_t mode, StrDesc params) {
    AreaGuard guard;
    const bool percent = !inner.empty() && inner.data[inner.length - 1] == '%';
    StrDesc value{};
    if (mode & macro::Lookup) {
        if (lookup(inner, params, &value)) return guard.Keep(value);
        if (percent) return Lit("");
    } else if (percent) {
        return inner;
    }
    const Status c = Evaluate(inner);
    if (c == ev::String) return guard.Keep(AreaTop());
    if (c != ev::Number) return StrError(c);
    Num n = 0;
    (void)NumFromDesc(AreaTop(), &n);
    if (n == 0) return (mode & macro::ZeroEmpty) ? Lit("") : Lit("0");
    return guard.Keep(NumToText(n, Precision()));
}

StrDesc expand(StrDesc text, std::uint16_t mode, StrDesc params) {
    if (StrCheck(text)) return text;
    if (StrCheck(params)) return params;
    const DepthScope depth;
    if (depth.status()) return StrError(depth.status());
    AreaGuard guard;
    StrDesc cur = text;
    std::uint32_t pos = 0;
    std::uint32_t steps = 0;
    std::uint32_t guard_b = 0, guard_e = 0;
    StrDesc result{};
    while (true) {
        const Span m = find_macro(cur, pos, mode & macro::Plain, guard_b, guard_e);
        if (!m.found) break;
        if (++steps > kMaxMacroSteps) {
            (void)Raise(mod::ExpExec, st::LOOP_FAILURE);
            (void)SetErrorDetail(st::LOOP_FAILURE, text);
            result = StrError(st::LOOP_FAILURE);
            break;
        }
        const StrDesc inner = StrMake(cur.data + m.offset + 1, static_cast<std::uint16_t>(m.length - 2));
        StrDesc value = macro_value(inner, mode, params);
        if (!value.ok()) {
            result = value;
            break;
        }
        if (!(mode & macro::KeepBlanks)) value = StrTrim(value);
        if (mode & macro::Quote) value = StrQuote(value, (mode & macro::DoubleQuote) ? '"' : '\'');
        const StrDesc before = StrMake(cur.data, m.offset);
        const StrDesc after = StrSub(cur, m.offset + m.length);
        const StrDesc joined = StrConcat(StrConcat(before, value), after);
        if (!joined.ok()) {
            result = joined;
            break;
        }
        pos = (mode & macro::Rescan) ? m.offset : m.offset + std::uint32_t{value.length};
        guard_b = (mode & macro::Rescan) ? 0 : m.offset;
        guard_e = (mode & macro::Rescan) ? 0 : pos;
        cur = AreaKeep(guard.mark(), joined);
        if (!cur.ok()) {
            result = cur;
            break;
        }
    }
    if (result.data == nullptr && result.length != 0) return result;
    if (mode & macro::Braces) {
        cur = StrReplace(StrReplace(cur, Lit("\\{"), Lit("[")), Lit("\\}"), Lit("]"));
    }
    return guard.Keep(cur);
}

}  // namespace

StrDesc ExpandMacros(StrDesc text, std::uint16_t mode) { return expand(text, mode, Lit("")); }

StrDesc ExpandMacrosWith(StrDesc text, StrDesc params) {
    return expand(text, macro::Parameters, params);
}

StrDesc ReplaceDollarMacro(StrDesc text, StrDesc value) {
    return StrReplace(text, Lit("[$]"), value);
}



}  // namespace mq::lang
