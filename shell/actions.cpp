// Menu actions: a verb and its argument, parsed and dispatched.
#include "shell/actions.h"

#include <array>

#include "core/lists.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "lang/evaluator.h"
#include "lang/macros.h"
#include "shell/help.h"
#include "shell/prcexec.h"

namespace mq::shell {
namespace {

using namespace mq::core;

std::array<VerbHandler, kVerbCount + 1> g_handlers{};

// The verb number of a word: as written, then without case; 0 when none.
int verb_number(StrDesc word) {
    if (word.length == 0) return 0;
    if (const int n = ListIndexOf(Lit(kVerbs), word, ','); n > 0) return n;
    AreaGuard guard;
    const StrDesc upper = StrCase(word, true);
    for (int i = 1; i <= kVerbCount; ++i)
        if (StrEquals(StrCase(ListItem(Lit(kVerbs), ',', i), true), upper)) return i;
    return 0;
}

Status run_expression(StrDesc argument) { return lang::Execute(argument); }

}  // namespace

Action ActionParse(StrDesc text) {
    Action action;
    if (const Status c = StrCheck(text)) {
        action.status = c;
        return action;
    }
    AreaGuard guard;
    const StrDesc expanded = StrTrim(lang::ExpandMacros(text, 0));
    if (const Status c = StrCheck(expanded)) {
        action.status = c;
        return action;
    }
    const char separator = StrFindChar(expanded, 0, ' ') != kNone ? ' ' : ',';
    const std::uint16_t at = StrFindChar(expanded, 0, separator);
    const StrDesc word = at == kNone ? expanded : StrSub(expanded, 0, at);
    action.verb = verb_number(word);
    if (action.verb == 0) {
        SetErrorDetail(st::BADINPUTDATA, word);
        action.status = Raise(mod::StructFuncs, st::BADINPUTDATA);
        return action;
    }
    action.argument = guard.Keep(at == kNone ? Lit("") : StrTrim(StrSub(expanded, at + 1)));
    return action;
}

Status ActionRun(StrDesc text) {
    AreaGuard guard;
    const Action action = ActionParse(text);
    if (action.status) return action.status;
    if (VerbHandler handler = g_handlers[static_cast<std::size_t>(action.verb)]) return handler(action.argument);
    SetErrorDetail(st::BADINPUTDATA, Msg(31));
    return Raise(mod::StructFuncs, st::BADINPUTDATA);
}

StrDesc ActionCompose(StrDesc text, int verb) {
    if (const Status c = StrCheck(text)) return StrError(c);
    AreaGuard guard;
    const char separator = StrFindChar(text, 0, ' ') != kNone ? ' ' : ',';
    const std::uint16_t at = StrFindChar(text, 0, separator);
    if (verb_number(at == kNone ? text : StrSub(text, 0, at)) > 0) return guard.Keep(StrCopy(text));
    const StrDesc name = ListItem(Lit(kVerbs), ',', verb);
    if (name.length == 0) return guard.Keep(StrCopy(text));
    return guard.Keep(StrConcat(StrConcat(name, Lit(" ")), text));
}

void RegisterVerb(int verb, VerbHandler handler) {
    if (verb >= 1 && verb <= kVerbCount) g_handlers[static_cast<std::size_t>(verb)] = handler;
}

void RegisterShellVerbs() {
    RegisterVerb(verb::PrcExec, PrcExec);
    RegisterVerb(verb::ExpEval, run_expression);
    RegisterVerb(verb::Help, HelpVerb);
}

}  // namespace mq::shell
