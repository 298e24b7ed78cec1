// The AcceptRun verb and the script procedure.
#include "ui/acceptrun.h"

#include <string>

#include "core/hooks.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/params.h"
#include "lang/scripts.h"
#include "lang/variables.h"
#include "platform/win/window.h"
#include "ui/accept.h"
#include "ui/pump.h"
#include "ui/screenwin.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

using namespace mq::core;
namespace pf = mq::platform;

// A parameter the definition must have and lacks: 163 naming it and where.
Status missing(std::uint16_t number, StrDesc where) {
    // The guard scopes the formatted detail to this call; when formatting fails, SetErrorDetail
    // still gets the parameter's own name, so the BADINPUTDATA error always names what is missing.
    AreaGuard guard;
    const StrDesc detail = StrFormat(kNone, Lit("%s is missing in %s"), {lang::ParamName(number), where});
    (void)Raise(mod::Screens, st::BADINPUTDATA);
    return SetErrorDetail(st::BADINPUTDATA, detail.ok() ? detail : lang::ParamName(number));
}

// The parameter-file form.
Status parameter_file_form(StrDesc argument) {
    AreaGuard guard;
    // Item 1, trimmed and unquoted, is the file; item 2 is the section only when present, and a
    // section of zero or below falls back to 1, so "menu,0" and "menu" both load section 1.
    const StrDesc file = StrUnquote(StrTrim(ListItem(argument, ',', 1)));
    const int section = ListCount(argument, ',') >= 2 ? ListItemNumber(argument, ',', 2) : 1;
    // The file name gets the Menu file type; a failed copy's status is returned before the name is
    // used.
    const StrDesc ppn = StrCopy(PathWithType(file, ftype::Menu));
    if (const Status c = StrCheck(ppn)) return c;
    const StrDesc where = StrFormat(kNone, Lit("%s, section %d"), {ppn, section > 0 ? section : 1});
    // Both the 0xFFFF result and an empty section are reported as FILE_NOT_FOUND, with the detail
    // naming the file and the section.
    const std::uint16_t n = FileLinesLoad(ppn, 1, section > 0 ? section : 1, lists::LineQueue);
    if (n == 0xFFFF || n == 0) {
        (void)Raise(mod::Screens, st::FILE_NOT_FOUND);
        return SetErrorDetail(st::FILE_NOT_FOUND, where);
    }
    // The loaded lines, joined with ':', are the parameter text pushed as the current parameter
    // set.
    const StrDesc params = FileLinesJoin(n, Lit(":"));
    if (const Status c = StrCheck(params)) return c;
    if (const Status s = lang::ParamPushText(params)) return s;
    // Pops the pushed set on every return from here on, including the returns for missing
    // parameters and the procedure's own result.
    struct Pop {
        ~Pop() { lang::ParamPop(); }
    } pop;
    const StrDesc fields = StrCopy(lang::ParamGet(arp::AcBound));
    if (const Status c = StrCheck(fields)) return c;
    if (StrTrim(fields).length == 0) return missing(arp::AcBound, where);
    const StrDesc title = StrCopy(lang::ParamGet(arp::WinName));
    const AcceptResult r = Accept(title, fields);
    // A cancelled or failed dialog returns its status; a confirmed dialog with no values returns 0
    // without calling anything, so ACCEPT_PRC% is only checked once there are values.
    if (r.status || r.values.length == 0) return r.status;
    const int slot = StrToInt(StrTrim(lang::ParamGet(arp::AcceptProc)));
    if (slot <= 0) return missing(arp::AcceptProc, where);
    // A slot with no installed procedure is BADINPUTDATA; the detail names the slot and the file
    // and section.
    AcceptProcFn* proc = hook::AcceptProcAt(static_cast<std::uint16_t>(slot));
    if (!proc) {
        const StrDesc detail = StrFormat(kNone, Lit("ACCEPT_PRC%%=%d names no Accept procedure (%s)"), {slot, where});
        (void)Raise(mod::Screens, st::BADINPUTDATA);
        return SetErrorDetail(st::BADINPUTDATA, detail.ok() ? detail : where);
    }
    return proc(r.key, r.values, r.conditions);
}

// The record-style form: the screen in a window driven as a dialog.
Status record_form(StrDesc argument, std::uint16_t default_flags) {
    // The owner is read before opening, because opening makes the screen's window the top window,
    // which is read next.
    const Hwnd owner = TopWindow();
    if (const Status s = OpenScreenWindow(argument, default_flags, AcceptDialogAction)) return s;
    const Hwnd window = TopWindow();
    RunModal(owner, window);
    // The dialog may already have destroyed its window; only a window that still exists is
    // destroyed here and its owner reactivated.
    if (pf::WindowExists(window)) {
        (void)pf::WindowDestroy(window);
        ActivateWindow(owner);
    }
    // The answer comes from the last key recorded in LASTKEY: a confirming key gives OK, any other
    // USER_CANCELED.
    return ConfirmingKey(static_cast<std::uint16_t>(lang::SysGet(lang::sys::LASTKEY))) ? st::OK : st::USER_CANCELED;
}

}  // namespace

Status AcceptRun(StrDesc argument, std::uint16_t default_flags) {
    if (const Status c = StrCheck(argument)) return c;
    AreaGuard guard;
    // Fewer than four comma items, or item 7 equal to kParameterFileForm, selects the
    // parameter-file form; "menu,2" has two items and so loads section 2 of that file.
    const bool parameter_file = ListCount(argument, ',') < 4 || ListItemNumber(argument, ',', 7) == kParameterFileForm;
    return parameter_file ? parameter_file_form(argument) : record_form(argument, default_flags);
}

Status AcceptScriptProc(std::uint16_t, StrDesc, StrDesc) {
    AreaGuard guard;
    const StrDesc name = StrCopy(lang::ParamGet(arp::PrcName));
    if (const Status c = StrCheck(name)) return c;
    if (StrTrim(name).length == 0) return missing(arp::PrcName, Lit("the Accept definition"));
    const StrDesc file = StrTrim(ListItem(name, ',', 1));
    const StrDesc entry = StrTrim(ListItem(name, ',', 2));
    const StrDesc title = StrCopy(lang::ParamGet(arp::WinName));
    // The result list's size before the script runs, so only a value the script itself leaves is
    // shown.
    const std::uint16_t results = StoreCount(lang::kResultList);
    // The script runs under an empty parameter set of its own: a report it
    // prints must not take this definition's ACBOUND$ for its own limits
    // dialog, which would ask again for the limits just confirmed.
    if (const Status s = lang::ParamPushText(Lit(""))) return s;
    // Result lets an END value land on the result list; Local keeps the script's variables its
    // own.
    const Status s = lang::ScriptRun(entry, file, lang::runflag::Local | lang::runflag::Result);
    lang::ParamPop();
    // Statuses of 122 and above, cancel and errors, are passed on; lower ones end as OK.
    if (s >= 122) return s;
    if (StoreCount(lang::kResultList) > results) {
        // Only the newest result is popped and shown, and only when it is not blank.
        const StrDesc shown = StorePopCopy(lang::kResultList);
        if (shown.ok() && StrTrim(shown).length) (void)ShowMessage(shown, title, box::Info);
    }
    return st::OK;
}

}  // namespace mq::ui
