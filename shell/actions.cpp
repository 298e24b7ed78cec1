// Menu actions: a verb and its argument, parsed and dispatched.
#include "shell/actions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "core/lists.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/evaluator.h"
#include "lang/macros.h"
#include "lang/variables.h"
#include "output/report.h"
#include "platform/sys/console.h"
#include "platform/text.h"
#include "platform/textview.h"
#include "shell/help.h"
#include "shell/menus.h"
#include "shell/instances.h"
#include "shell/options.h"
#include "shell/prcexec.h"
#include "shell/programs.h"
#include "transfer/transsetup.h"
#include "ui/acceptrun.h"
#include "ui/fontfile.h"
#include "ui/screenwin.h"
#include "ui/winprocs.h"


namespace mq::shell {
namespace {

using namespace mq::core;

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

Status show_screen_window(StrDesc argument) { return ui::OpenScreenWindow(argument); }

// MantAuto: a screen generated for the numbered file, shown in a screen
// window. The screen file is read when the window opens and removed then.
Status maintain_generated_screen(StrDesc argument) {
    AreaGuard guard;
    const StrDesc screen = StrCopy(MantAutoScreen(static_cast<std::uint16_t>(std::max<int>(0, ListItemNumber(argument, ',', 1)))));
    if (const Status c = StrCheck(screen)) return c;
    // The screen window places itself: the generated width and height are
    // for the maintenance window's own sizing.
    const StrDesc params = StrConcat(StrConcat(ListItem(screen, ',', 1), Lit(",1,0,0,")), ListItem(screen, ',', 5));
    if (const Status c = StrCheck(params)) return c;
    const Status status = ui::OpenScreenWindow(params, kMantAutoFlags);
    (void)FileDelete(StrConcat(ListItem(screen, ',', 1), Lit(".PAN")));
    return status;
}

Status choose_font(StrDesc) { return ui::FontSet(); }

Status accept_run(StrDesc argument) { return ui::AcceptRun(argument); }

// The verb table: who performs each verb.
VerbHandler handler_of(int verb_number) {
    switch (verb_number) {
        case verb::PrcExec: return PrcExec;
        case verb::ExpEval: return run_expression;
        case verb::Help: return HelpVerb;
        // Shows a screen window; the maintenance window takes the verb over.
        case verb::MantMain: return show_screen_window;
        case verb::MantAuto: return maintain_generated_screen;
        // Report: the inline print requests ("device,document").
        case verb::Report: return output::InlinePrint;
        case verb::FileTrans: return transfer::TransCommandRun;
        case verb::FontSet: return choose_font;
        // MantAux (the auxiliary maintenance window), Reorg and Copy (the
        // backups) answer "Process not defined" until their windows exist.

        case verb::AcceptRun: return accept_run;
        default: return nullptr;
    }
}

// What the action wrote to standard output while the full-screen display
// was up was captured (it would have landed in the middle of the screen):
// it is shown now, in the text viewer, and the display is drawn again.
void show_captured_output(StrDesc action) {
    if (!platform::ConsoleCaptured()) return;
    const std::string written = platform::ConsoleCaptureTake();
    if (written.empty()) return;
    // The capture holds what a terminal would have got: UTF-8, or bytes of
    // another program as they came.
    const bool utf8 = platform::ClassifyText(written) == platform::TextForm::Utf8;
    const std::string text = utf8 ? platform::Utf8ToCp1252(written) : written;
    const std::string caption = "Output of " + std::string(action.view());
    (void)platform::ShowTextViewer(caption.substr(0, 70), platform::ViewerLines(text));
}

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
        // The word and why it stops: no verb has that name.
        SetErrorDetail(st::BADINPUTDATA, StrJoin(word, Lit(": "), Msg(31)));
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
    if (VerbHandler handler = handler_of(action.verb)) return handler(action.argument);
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

Status MenuCommand(StrDesc action) {
    if (const Status c = StrCheck(action)) return c;
    AreaGuard guard;
    const StrDesc output = OptionByPosition(opt::Output);
    if (output.length) {
        if (const Status s = FileWrite(output, kAtEnd, StrConcat(action, Lit("\r\n")))) return s;
    }
    const Action parsed = ActionParse(action);
    if (parsed.status) return parsed.status;
    const bool here = output.length || lang::SysGet(lang::sys::OUTHND) != 0 || parsed.verb == verb::Help ||
                      parsed.verb == verb::FontSet;
    const char* tmux = std::getenv("TMUX");
    if (here || !tmux || !*tmux) {
        const Status status = ActionRun(action);
        show_captured_output(action);
        return status;
    }
    // A second instance in a window of its own; the main window looks for
    // its end (and failure) from now on.
    const Status status = InstanceStart(action);
    if (status == st::OK) ui::MainWindowTickStart();
    return status;
}

}  // namespace mq::shell
