// Menu actions: a verb and its argument, parsed and dispatched.
//
// An action is "Verb argument" (or "Verb,argument" when it holds no blank).
// Menus, the RUN and INPUT options and scripts run actions; each verb is
// performed by the handler registered for it, and verbs without one answer
// 163 with message 0031 as the detail.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::shell {

using core::Status;
using core::StrDesc;

// The verbs; the verb number is the 1-based position.
inline constexpr const char* kVerbs =
    "Menu,Accept,AcceptRun,MantAux,MantMain,MantAuto,MantMovs,LnManMain,LnNavMain,PrcExec,Report,Reorg,Copy,"
    "FileTrans,Help,Perform,FontSet,WizzSelect,ExpEval";
inline constexpr int kVerbCount = 19;

namespace verb {
inline constexpr int AcceptRun = 3, MantAux = 4, MantMain = 5, MantAuto = 6, LnManMain = 8, PrcExec = 10,
                     Report = 11, Reorg = 12, Copy = 13, FileTrans = 14, Help = 15, FontSet = 17, ExpEval = 19;
}  // namespace verb

// An action split into its verb and argument.
struct Action {
    int verb = 0;          // 0 when the first item is no verb
    StrDesc argument{};    // on the area
    Status status = 0;     // 163 for no verb, or the macro expansion's error
};

// Expands the text's macros, then splits it: the first item (up to the
// first blank, or the first comma when there is no blank) is the verb,
// looked up as written and then without case; the rest is the argument.
[[nodiscard]] Action ActionParse(StrDesc text);

// Parses and performs an action through the handler of its verb.
[[nodiscard]] Status ActionRun(StrDesc text);

// The text with the verb's name and a blank in front, unless it already
// starts with a verb. On the area.
[[nodiscard]] StrDesc ActionCompose(StrDesc text, int verb);

// Runs the action of a chosen menu command: with the OUTPUT option the
// action is first appended to that file; Help, FontSet and everything when
// OUTPUT or _OUTHND is set run in this process; other actions run in a
// second instance of the program (/RUN:'action') in a new tmux window when
// the program runs inside tmux, else in this process, as the terminal has
// room for one program at a time.
[[nodiscard]] Status MenuCommand(StrDesc action);

// Performs one verb with its argument. The shell's own (PrcExec, ExpEval,
// Help) are in the verb table of actions.cpp, where the window and report
// layers add theirs as they land; any other verb answers 163 with
// "Process not defined".
using VerbHandler = Status (*)(StrDesc argument);

// The window flags of a MantAuto window.
inline constexpr std::uint16_t kMantAutoFlags = 0x5E;

}  // namespace mq::shell
