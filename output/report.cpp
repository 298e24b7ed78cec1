// Running reports: report sets, the limits loop, record selection, the
// inline print request, the record windows' print and REPORT.
#include "output/report.h"

#include <algorithm>
#include <vector>

#include "core/lists.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "db/multirow.h"
#include "db/records.h"
#include "lang/evaluator.h"
#include "lang/params.h"
#include "lang/scripts.h"
#include "lang/variables.h"
#include "output/printdoc.h"
#include "output/services.h"
#include "ui/fieldvalues.h"
#include "ui/screens.h"

namespace mq::output {
namespace {

using core::AreaGuard;
using core::Lit;
namespace st = core::st;

// Turns report requests into printing. ReportRun splits the document field into a document name
// and an optional script, compiles the script, applies the OPEN$ mode list, then calls
// SelectAndPrint once per confirmed limits dialog. SelectAndPrint saves the current file's record
// and lets SelectRecords (with Range and the condition lists) position the file and build the
// filter and end key for PrintRun. It then writes the record back. InlinePrint and ReportStatement
// parse comma-separated request text into a ReportRequest, and PrintDocument prints with no
// selection. The static_assert ties kReportStatement to the REPORT entry of the script keywords.
static_assert(lang::kScriptKeywords[kReportStatement - 1] == "REPORT");

// Strips spaces and tabs from both ends; an empty or all-blank text gives an empty string, e.g. "
// ab \t" gives "ab".
std::string Trimmed(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    return std::string(s.substr(a, s.find_last_not_of(" \t") - a + 1));
}

// "a && b" of the texts that are not blank.
std::string JoinConditions(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view p : parts) {
        const std::string t = Trimmed(p);
        if (t.empty()) continue;
        // Each part is wrapped in parentheses so operators inside one condition cannot bind across
        // the join, e.g. parts " x>1", "" and "y" give "(x>1)&&(y)".
        if (!out.empty()) out += "&&";
        out += "(" + t + ")";
    }
    return out;
}

// The text of an expression's value; 0 or the failure.
Status ValueText(std::string_view expression, std::string& out) {
    AreaGuard guard;
    // The value is copied into out before the guard's scope ends.
    const StrDesc v = lang::EvaluateText(Lit(expression));
    if (!v.ok()) {
        const Status c = core::StrCheck(v);
        // An expression whose value is null counts as success and leaves out unchanged; any other
        // failure is returned as it is.
        return c == st::NULL_EXPRESSION ? 0 : c;
    }
    out = std::string(v.view());
    return 0;
}

// The range of a report: LIMITS$ (two expressions), else the answers of
// the limits dialog when one was shown, else screen fields 1 and 2 for a
// report asked for by a screen; no range otherwise.
Status Range(std::uint16_t flags, bool dialog_shown, std::string& start, std::string& end) {
    start.clear();
    end.clear();
    std::string limits = ReportParam(rkey::Limits);
    // With LIMITS$ empty but the dialog answered, the default expressions take the dialog's first
    // two answers as the range.
    if (limits.empty() && dialog_shown) limits = kDefaultLimits;
    if (limits.empty()) {
        // Screen fields are used only when the request carries FromScreen and a screen is running;
        // otherwise start and end stay empty, which means no range.
        if ((flags & reportflag::FromScreen) && ui::CurrentScreenRun()) {
            AreaGuard guard;
            const StrDesc from = ui::FieldValue(1), to = ui::FieldValue(2);
            if (from.ok()) start = Trimmed(from.view());
            if (to.ok()) end = Trimmed(to.view());
        }
        return 0;
    }
    // Only the first two items are evaluated: one item sets only the start, and further items are
    // ignored.
    const std::vector<std::string> items = ExpressionItems(limits);
    if (!items.empty())
        if (const Status c = ValueText(items[0], start)) return c;
    if (items.size() > 1)
        if (const Status c = ValueText(items[1], end)) return c;
    return 0;
}

// The scan of the selection shows where it is; the operator may cancel.
bool g_cancelled = false;
// Called for each position the scan visits; it reports step 0 of 1 with the current value and
// latches a cancel in g_cancelled for SelectRecords to check after the scan.
void ShowPosition(StrDesc value) {
    const ProgressStepFn step = InstalledServices().progress_step;
    if (step && step(0, 1, value) == st::USER_CANCELED) g_cancelled = true;
}

// Selects the records of a report: the main file (the current file, when
// open) on the first record at or after the start key by INDEX% that
// passes the filter, up to the end key. 0; 127 when no record is in the
// range; 122 when the operator cancelled; or the failure.
Status SelectRecords(std::uint16_t flags, bool dialog_shown, std::string& filter, std::string& end_key) {
    std::string start;
    // Range runs first, so end_key is filled even when selection is switched off below.
    if (const Status c = Range(flags, dialog_shown, start, end_key)) return c;
    // With the UPSTAT no-selection bit set, the filter is cleared and the file is not positioned.
    if (lang::SysTestBits(lang::sys::UPSTAT, kNoSelectionBit)) {
        filter.clear();
        return 0;
    }
    {
        AreaGuard guard;
        const std::string conditions(core::StoreGet(core::lists::Messages, kConditionsItem).view());
        // The join order is COND$, then the last dialog's conditions, then the filter passed in;
        // blank parts drop out.
        filter = JoinConditions({ReportParam(rkey::Condition), conditions, filter});
    }
    const int file = lang::SysGet(lang::sys::CURFIL);
    const db::DataFileCtrl* ctrl = db::FileCtrl(file);
    // A missing file control or a mode of 0 ends with success and no positioning.
    if (!ctrl || ctrl->mode == 0) return 0;
    int index = 1;
    // INDEX% picks the key; absent, zero or negative gives key 1.
    if (const std::string text = ReportParam(rkey::Index); !text.empty()) {
        AreaGuard guard;
        index = core::StrToInt(Lit(text));
        if (index <= 0) index = 1;
    }
    AreaGuard guard;
    if (const Status c = db::SetCurrentKey(file, index)) return c;
    const Status found = db::Find(file, index, View(start), 2);
    // Statuses from USER_CANCELED up are failures passed back; 0 and 1 mean a record was found,
    // and anything between means none in range.
    if (found >= st::USER_CANCELED) return found;
    if (found > 1) return st::OUT_OF_DATA;
    // The flag is global and may still hold an earlier run's cancel, so it is reset before this
    // scan.
    g_cancelled = false;
    const Status scanned = db::Scan(file, 0, View(filter), View(end_key), ShowPosition);
    // Progress is closed only when both the step and the close hooks are installed.
    if (InstalledServices().progress_step && InstalledServices().progress_close) InstalledServices().progress_close();
    // A cancel wins over whatever the scan itself returned.
    if (g_cancelled) return st::USER_CANCELED;
    if (scanned >= st::USER_CANCELED) return scanned;
    // Any other non-zero scan result below USER_CANCELED means no record passed, reported as
    // OUT_OF_DATA.
    return scanned == 0 ? 0 : st::OUT_OF_DATA;
}

// One print of a report: the records selected, the document printed, the
// main file's record as it was before.
Status SelectAndPrint(const ReportRequest& request, const std::string& document, bool dialog_shown) {
    const int file = lang::SysGet(lang::sys::CURFIL);
    std::string saved;
    // The whole record of the current file is saved so that selection and printing, which move the
    // file, can be undone.
    if (db::FileCtrl(file)) {
        const StrDesc whole = db::RecordWhole(file);
        if (whole.ok()) saved = std::string(whole.view());
    }
    PrintRequest print;
    print.device = DeviceFromParam(request.device);
    print.document = document;
    print.bounds = request.bounds;
    // SelectRecords writes the filter and end key straight into the print request.
    Status status = SelectRecords(request.flags, dialog_shown, print.filter, print.end_key);
    if (status == 0) status = PrintRun(print);
    // The record is written back whether selection or printing succeeded or failed.
    if (!saved.empty()) {
        AreaGuard guard;
        const StrDesc rec = View(saved);
        // The saved text splits into equal halves: the first goes back as the current record, the
        // second as the saved copy, e.g. 200 bytes gives two 100-byte halves.
        const std::uint16_t half = static_cast<std::uint16_t>(saved.size() / 2);
        (void)db::RecordWrite(file, db::Half::Current, core::StrSub(rec, 0, half));
        (void)db::RecordWrite(file, db::Half::Saved, core::StrSub(rec, half, half));
    }
    return status;
}

// True for a text that is a number (digits with an optional sign and point).
bool IsNumber(std::string_view t) {
    // Accepts an optional leading sign, then digits and points; at least one digit is needed, e.g.
    // "+3.5" passes while "-" and "." fail.
    if (t.empty()) return false;
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    bool digits = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') digits = true;
        else if (t[i] != '.') return false;
    }
    return digits;
}

// An item of the inline request: the value of the string variable it
// names, else the item itself.
std::string ItemValue(std::string_view item) {
    const std::string t = Trimmed(item);
    // Only texts containing '$' are looked up; an unknown name or a variable that is not a string
    // leaves the item as written.
    if (t.find('$') == std::string::npos) return t;
    AreaGuard guard;
    const lang::VarRef ref = lang::VarFind(Lit(t));
    if (!ref.found() || ref.type != lang::vt::String) return t;
    return std::string(lang::VarRead(Lit(t)).view());
}

// The inline request with its colons read as commas, except the colons of
// device switches (/LP: /WD: /ST: /VW:) and of serial port names (COMn:),
// which belong to the device.
std::string ColonsAsCommas(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] != ':') continue;
        const std::string_view before = std::string_view(out).substr(0, i);
        bool keep = false;
        // A colon is kept when the three characters before it are a device switch (any case) or
        // the four before it are COM and a digit, e.g. "COM1:9600:X" becomes "COM1:9600,X".
        if (before.size() >= 3) {
            const std::string_view sw = before.substr(before.size() - 3);
            for (const std::string_view name : {"/LP", "/WD", "/ST", "/VW"})
                keep = keep || core::AsciiEqualsNoCase(sw, name);
        }
        if (before.size() >= 4) {
            const std::string_view port = before.substr(before.size() - 4);
            keep = keep || (core::AsciiEqualsNoCase(port.substr(0, 3), "COM") && port[3] >= '0' && port[3] <= '9');
        }
        if (!keep) out[i] = ',';
    }
    return out;
}

}  // namespace

// Copies the text and replaces a comma by " /" when what follows it, after spaces, is LANDSCAPE or
// LP, WD, ST or VW with ':' or '='. For example, "LPT1,LANDSCAPE" becomes "LPT1 /LANDSCAPE", while
// "9600,N" keeps its comma.
std::string DeviceFromParam(std::string_view device) {
    std::string out;
    for (std::size_t i = 0; i < device.size(); ++i) {
        if (device[i] != ',') {
            out += device[i];
            continue;
        }
        std::size_t j = i + 1;
        while (j < device.size() && device[j] == ' ') ++j;
        const std::string_view rest = device.substr(j);
        bool is_switch = rest.size() >= 9 && core::AsciiEqualsNoCase(rest.substr(0, 9), "LANDSCAPE");
        for (const std::string_view sw : {"LP", "WD", "ST", "VW"})
            if (rest.size() > 2 && core::AsciiEqualsNoCase(rest.substr(0, 2), sw) && (rest[2] == ':' || rest[2] == '='))
                is_switch = true;
        out += is_switch ? " /" : ",";
    }
    return out;
}

Status ReportRun(const ReportRequest& request) {
    AreaGuard guard;
    const StrDesc doc = View(request.document);
    // Item 1 of the ';' list is the document; item 2, trimmed and unquoted, is a script compiled
    // for this run only.
    const std::string document = Trimmed(core::ListItem(doc, ';', 1).view());
    const std::string script = Trimmed(core::StrUnquote(core::StrTrim(core::ListItem(doc, ';', 2))).view());
    // The script count and the mode list depth are recorded first so that everything added during
    // the run can be unwound at the end.
    const std::uint16_t scripts = lang::ScriptCount();
    Status status = 0;
    if (!script.empty()) status = lang::ScriptCompile(View(script));
    const std::uint16_t modes = db::ModeListDepth();
    if (status == 0 && !Trimmed(request.open).empty()) {
        const Status c = db::OpenFiles(View(Trimmed(request.open)));
        // OpenFiles status 2 becomes OUT_OF_DATA, any other status above 1 is kept, and 0 or 1 let
        // the report go on.
        if (c == 2) status = st::OUT_OF_DATA;
        else if (c > 1) status = c;
    }
    if (status == 0) {
        const std::string fields = ReportParam(rkey::LimitsDialog);
        // The dialog is shown only when ACBOUND$ lists fields and an accept service is installed.
        const bool asks = !Trimmed(fields).empty() && InstalledServices().accept;
        // Without the dialog the body runs once; with it, each confirmation prints again until the
        // operator cancels or a print returns more than 2.
        do {
            if (asks) {
                const Status c = InstalledServices().accept(core::Msg(kLimitsTitle), View(fields));
                if (c != 0) {
                    // Cancelling the dialog ends the report normally with 0; other dialog failures
                    // are returned.
                    status = c == st::USER_CANCELED ? 0 : c;
                    break;
                }
            }
            status = SelectAndPrint(request, document, asks);
        } while (asks && status <= 2);
    }
    // The open-mode list in force before OPEN$ comes back ("RESTORE").
    if (db::ModeListDepth() > modes) (void)db::ModeListRestoreTo(modes);
    while (lang::ScriptCount() > scripts) (void)lang::ScriptFree(static_cast<std::uint16_t>(lang::ScriptCount() - 1));
    return status == st::USER_CANCELED ? 0 : status;
}

Status ReportRunDefinition() {
    // flags stays 0, so a definition never falls back to screen fields for its range.
    ReportRequest r;
    r.device = ReportParam(rkey::Device);
    r.document = ReportParam(rkey::DocName);
    r.bounds = ReportParam(rkey::Bounds);
    r.open = ReportParam(rkey::Open);
    return ReportRun(r);
}

Status InlinePrint(StrDesc argument) {
    if (const Status c = core::StrCheck(argument)) return c;
    AreaGuard guard;
    // Five or more comma items go whole to the accept runner; when none is installed, a
    // FEATUREREMOVED device failure names it.
    if (core::ListCount(argument, ',') >= kAcceptRunItems) {
        if (!InstalledServices().accept_run) return DeviceFail(st::FEATUREREMOVED, "AcceptRun");
        return InstalledServices().accept_run(argument, Lit(kAcceptRunFlags));
    }
    const std::string second = Trimmed(core::ListItem(argument, ',', 2).view());
    // A numeric second item other than zero is raised as a syntax error against the devices module
    // with the whole argument as detail; zero goes on as an ordinary item.
    if (IsNumber(second)) {
        AreaGuard g;
        lang::Num n = 0;
        (void)lang::NumFromText(View(second), lang::Precision(), &n);
        if (n != 0) {
            (void)core::Raise(core::mod::Devices, st::SINTAXERROR);
            (void)core::SetErrorDetail(st::SINTAXERROR, argument);
            return st::SINTAXERROR;
        }
    }
    // Colons are turned into commas before splitting, so "LPT1:INVOICE" reads as two items.
    const std::string text = ColonsAsCommas(argument.view());
    const StrDesc list = View(text);
    ReportRequest request;
    std::vector<std::string> items;
    for (int i = 1, n = core::ListCount(list, ','); i <= n; ++i) {
        const std::string item = Trimmed(core::ListItem(list, ',', i).view());
        const std::size_t eq = item.find('=');
        // FILE=list sets OPEN$ (normalised) wherever it stands and does not count as a positional
        // item.
        if (eq != std::string::npos && core::AsciiEqualsNoCase(Trimmed(item.substr(0, eq)), kOpenItem)) {
            AreaGuard g;
            request.open = std::string(core::Normalise(View(item.substr(eq + 1))).view());
            continue;
        }
        items.push_back(ItemValue(item));
    }
    // Padding to two items lets one item stand alone, e.g. "INVOICE" gives {"INVOICE", ""}, so
    // INVOICE is the document and the device stays empty.
    items.resize(std::max<std::size_t>(items.size(), 2));
    if (items[1].empty()) {
        request.document = items[0];
    } else {
        request.device = items[0];
        request.document = items[1];
    }
    return ReportRun(request);
}

Status PrintDocument(StrDesc device, StrDesc document, StrDesc bounds, StrDesc filter, StrDesc key) {
    // Every descriptor is checked before anything is copied; the first failing check is returned.
    for (const StrDesc d : {device, document, bounds, filter, key})
        if (const Status c = core::StrCheck(d)) return c;
    PrintRequest print;
    print.device = DeviceFromParam(device.view());
    print.document = std::string(document.view());
    print.bounds = std::string(bounds.view());
    print.filter = std::string(filter.view());
    print.key = std::string(key.view());
    const Status c = PrintRun(print);
    // A cancel during printing counts as success.
    return c == st::USER_CANCELED ? 0 : c;
}

Status ReportStatement(std::uint16_t code, std::uint16_t first, std::uint16_t count) {
    // Other statement codes are declined so that another executor may take them.
    if (code != kReportStatement) return lang::kDeclined;
    std::string argument;
    // Argument stack items first to first+count-1 are joined with commas; a count of 0 gives an
    // empty argument.
    for (std::uint16_t i = 0; i < count; ++i) {
        if (i) argument += ',';
        argument += core::StoreGet(core::lists::ArgStack, static_cast<std::uint16_t>(first + i)).view();
    }
    AreaGuard guard;
    const Status c = InlinePrint(View(argument));
    return c;
}


}  // namespace mq::output
