// Accept dialogs: building, the dialog handler, confirming and cancelling,
// collecting the values, automation input and the answer file.
#include "ui/accept.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/formats.h"
#include "lang/evaluator.h"
#include "lang/lexer.h"
#include "lang/macros.h"
#include "lang/params.h"
#include "lang/sysflags.h"
#include "lang/variables.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "ui/controls.h"
#include "ui/fields.h"
#include "ui/fieldvalues.h"
#include "ui/geometry.h"
#include "ui/pump.h"
#include "ui/screenrt.h"
#include "ui/screens.h"
#include "ui/screenwin.h"
#include "ui/services.h"
#include "ui/windows.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

using namespace mq::core;
namespace pf = mq::platform;

// Key classes by logical key (0-32); keys beyond the table have class 0.
constexpr auto kKeyClasses = [] {
    std::array<std::uint8_t, kLogicalKeys> t{};
    t[lk::Enter] = keyclass::Confirm;
    t[lk::Tab] = keyclass::Confirm;
    t[lk::Escape] = keyclass::Cancel;
    t[lk::ShiftTab] = keyclass::Back;
    t[lk::Up] = keyclass::Vertical | keyclass::Back;
    t[lk::PageUp] = keyclass::Page | keyclass::Back;
    t[lk::Down] = keyclass::Vertical | keyclass::Confirm;
    t[lk::PageDown] = keyclass::Page | keyclass::Confirm;
    t[lk::CtrlEnd] = keyclass::End;
    for (std::uint8_t k = lk::F1; k <= lk::F11; ++k) t[k] = keyclass::Function;
    return t;
}();
static_assert(kKeyClasses.size() == kLogicalKeys);

// The dialogs confirmed by their own Ok, Ctrl+End or Enter on the last
// field, whose close request must not check the fields again.
std::vector<Hwnd> g_confirmed;

bool confirmed(Hwnd dialog) { return std::find(g_confirmed.begin(), g_confirmed.end(), dialog) != g_confirmed.end(); }
void forget_confirmed(Hwnd dialog) { std::erase(g_confirmed, dialog); }

int last_key() { return lang::SysGet(lang::sys::LASTKEY); }

StrDesc stored(std::uint16_t item) { return StoreGet(lists::Messages, item); }

bool is_text_type(char type) { return type == 0 || data::kNumericTypes.find(type) == std::string_view::npos; }

// A number as the condition lexer reads one: digits with a sign and a point.
bool plain_number(StrDesc v) {
    bool digit = false;
    for (std::uint16_t i = 0; i < v.length; ++i) {
        const char c = v.data[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (!(c == '.' || ((c == '-' || c == '+') && i == 0)))
            return false;
    }
    return digit;
}

// A value as a literal that cannot end early: in apostrophes, in double
// quotes when it holds an apostrophe; 163 (recorded, naming the field) when
// it holds both.
StrDesc quoted(StrDesc value, std::uint16_t field) {
    AreaGuard guard;
    const StrDesc q = StrQuote(value, '\'');
    if (!q.ok()) {
        const std::string detail = "field " + std::to_string(field) + ": a value may hold apostrophes or double quotes, not both";
        (void)Raise(mod::Screens, st::BADINPUTDATA);
        return StrError(SetErrorDetail(st::BADINPUTDATA, StrMake(detail.data(), static_cast<std::uint16_t>(detail.size()))));
    }
    return guard.Keep(q);
}

// The definitions of a field list, one comma item each (after the ";" rule),
// and its parameter set.
struct ListParts {
    StrDesc fields{};
    StrDesc params{};
};
ListParts list_parts(StrDesc list) {
    const FieldListText split = SplitFieldList(NormaliseFieldList(list));
    return ListParts{split.fields, split.params};
}

// A default written as one bare word that names no variable is that word
// ("localhost", "db1"); anything else is an expression.
StrDesc default_value(StrDesc text) {
    AreaGuard guard;
    const StrDesc t = StrTrim(text);
    const lang::Token tok = lang::NextToken(t, 0);
    if (tok.status == 0 && tok.op == lang::op::None && tok.at_end() && tok.start == 0 && tok.length == t.length &&
        tok.kinds == (lang::kind::Number | lang::kind::Variable) && !lang::VarFind(t).found())
        return guard.Keep(StrCopy(t));
    return guard.Keep(lang::EvaluateText(t));
}

// Step 5 of building: each field's default, or its last confirmed value.
Status set_defaults(StrDesc list) {
    AreaGuard guard;
    const ScreenDef* def = CurrentScreenDef();
    if (!def) return Raise(mod::Screens, st::SCREENSTRUCTERR);
    const ListParts parts = list_parts(list);
    const StrDesc last = StrCopy(stored(msgitem::LastValues));
    const bool had_bit = lang::SysTestBits(lang::sys::AUXSTAT, lang::auxstat::EmptyDateStays);
    lang::SysSetBits(lang::sys::AUXSTAT, lang::auxstat::EmptyDateStays, true);
    Status status = st::OK;
    const std::uint16_t count = def->field_count;
    for (std::uint16_t n = 1; n <= count && status == st::OK; ++n) {
        AreaGuard field_guard;
        const FieldParts fp = SplitFieldDef(ListItem(parts.fields, ',', n));
        StrDesc value;
        // A last value is stored as it was kept: in the internal form, which
        // read as typed input would lose a logical field's answer.
        std::uint16_t flags = ftext::Display;
        if (StrTrim(fp.default_value).length) {
            const StrDesc expanded = lang::ExpandMacros(fp.default_value, 0);
            value = expanded.ok() ? default_value(expanded) : expanded;
        } else {
            value = StrUnquote(StrTrim(ListItem(last, ',', n)));
            flags |= ftext::Raw;
        }
        status = StrCheck(value);
        if (status == st::OK) status = SetFieldText(flags, n, value);
    }
    lang::SysSetBits(lang::sys::AUXSTAT, lang::auxstat::EmptyDateStays, had_bit);
    return status;
}

// The accept button at the bottom right of the dialog.
Status add_ok_button(Hwnd dialog) {
    if (pf::ChildById(dialog, ctl::Accept)) return st::OK;
    const Size cell = CellMetrics();
    const Hwnd ok = pf::WindowCreate(0, pf::kButtonClass, kOkButtonText,
                                     pf::WS_CHILD | pf::WS_VISIBLE | pf::WS_TABSTOP | pf::BS_PUSHBUTTON,
                                     RightAlignedX(kOkButtonFromRight), RowFromBottomY(0) - cell.height / 2,
                                     kOkButtonCells * cell.width, cell.height, dialog, ctl::Accept);
    if (!ok) return Raise(mod::Screens, st::WINDOWS_CONTROL_ERROR);
    (void)SetControlFont(ok, 2);
    (void)SubclassControl(ok, kSubclassButton);
    return st::OK;
}

// Builds the dialog; its window and instance are returned also on failure
// (0 and kNoScreenDef when they were not made).
Status build_dialog(StrDesc title, StrDesc list, Hwnd& dialog, std::uint16_t& run) {
    dialog = 0;
    run = kNoScreenDef;
    SetLayoutMargins(kDialogLeftMargin, kDialogTopMargin, kDialogBottomMargin, kAll);
    dialog = CreateScreenWindow(kKindDialog, 0, title.ok() ? title.view() : std::string_view{}, 0, 0, 0, DialogProc);
    if (!dialog) return st::GENERIC;
    const std::uint16_t runs_before = ScreenRunCount();
    Status s = AcceptWinSelect(list, acceptflag::FitLayout);
    if (ScreenRunCount() > runs_before) run = CurrentScreenRunNumber();
    if (s == st::OK) s = ScreenSetWin(2);
    if (s == st::OK) s = set_defaults(list);
    if (s == st::OK) {
        if (!CurrentScreenRun()->action) ScreenActionSet(AcceptDialogAction, nullptr, nullptr);
        const Size outer = OuterSize(ClientSizeForCells(kAll, kAll), kKindDialog, false);
        ResizeTopWindow(kAll, 0, Pixels(outer.width), Pixels(outer.height));
        s = add_ok_button(dialog);
    }
    SetOverrideLayout(0, 0);
    (void)lang::SysSet(lang::sys::LASTKEY, lk::None);
    return s;
}

// One field's answer, kept until the assignments are made.
struct Answer {
    StrDesc target{};  // the variable assigned, empty for none
    StrDesc value{};
};

enum CollectFlags : unsigned { kRelease = 1, kKeep = 2 };

// Collects the results of dialog instance `run` for the field list.
// kRelease releases the instance (before the assignments, so that a target
// naming a field of the screen below reaches it); kKeep keeps the values
// and conditions in list 9 and writes the answer line.
AcceptResult collect(StrDesc list, std::uint16_t run, std::uint16_t key, unsigned flags) {
    AreaGuard guard;
    AcceptResult result;
    result.key = key;
    if (flags & kKeep) (void)StoreSet(lists::Messages, msgitem::Conditions, Lit(""));
    Status status = ConfirmingKey(key) ? st::OK : st::USER_CANCELED;
    const std::uint16_t back = CurrentScreenRunNumber();
    if (run != kNoScreenDef && ScreenRunAt(run)) (void)ScreenSelect(run);
    StrDesc values = Lit("");
    StrDesc conditions = Lit("");
    std::vector<Answer> answers;
    const ScreenDef* def = run != kNoScreenDef && ScreenRunAt(run) ? CurrentScreenDef() : nullptr;
    if (status == st::OK && def) {
        const ListParts parts = list_parts(list);
        for (std::uint16_t n = 1; n <= def->field_count && status == st::OK; ++n) {
            const FieldParts fp = SplitFieldDef(ListItem(parts.fields, ',', n));
            const StrDesc target = StrTrim(StrTrim(fp.target).length ? fp.target : fp.label);
            if (target.length == 0) {
                status = Raise(mod::Screens, st::BADINPUTDATA);
                break;
            }
            const lang::Token tok = lang::NextToken(target, 0);
            if (tok.status) {
                status = tok.status;
                break;
            }
            const FieldDef f = FieldAt(n);
            const StrDesc raw = FieldValue(n);
            if ((status = StrCheck(raw))) break;
            // Text loses its trailing blanks; a number or a logical value
            // stays as stored (an unset logical field is one blank).
            const bool text = is_text_type(f.type);
            const StrDesc value = text ? StrTrim(raw, 2) : raw;
            StrDesc assign_to = StrTrim(fp.assignment);
            if (assign_to.length == 0 && (tok.kinds & lang::kind::Variable) && tok.op == lang::op::None)
                assign_to = target;
            if (assign_to.length) answers.push_back(Answer{assign_to, value});
            const StrDesc q = quoted(value, n);
            if ((status = StrCheck(q))) break;
            values = values.length ? StrJoin(values, Lit(","), q) : q;
            if (tok.op != lang::op::None && StrTrim(value).length) {
                // A text keeps its blanks inside its quotes; a number is
                // written bare only when it reads as one.
                const StrDesc bare = StrTrim(raw, 1);
                const StrDesc literal = text || !plain_number(bare) ? quoted(raw, n) : bare;
                if ((status = StrCheck(literal))) break;
                const StrDesc item = StrConcat(target, literal);
                conditions = conditions.length ? StrJoin(conditions, Lit("&&"), item) : item;
            }
            if ((status = StrCheck(values))) break;
            if ((status = StrCheck(conditions))) break;
        }
    }
    std::uint16_t back_after = back;
    if ((flags & kRelease) && run != kNoScreenDef && ScreenRunAt(run)) {
        (void)ReleaseScreen(run);
        // The instances after the released one moved down by one.
        if (back != kNoScreenDef && back > run) --back_after;
    }
    if (back != kNoScreenDef && back != run && ScreenRunAt(back_after)) (void)ScreenSelect(back_after);
    if (result.key == lk::CtrlEnd) {
        result.key = 0;
        (void)lang::SysSet(lang::sys::LASTKEY, 0);
    }
    for (const Answer& a : answers) {
        if (status != st::OK) break;
        // A string variable takes the text; any other the text as a number.
        AreaGuard assign_guard;
        const std::uint16_t type = lang::VarType(a.target);
        const StrDesc v = type == lang::vt::String ? a.value : lang::VarConvert(type, StrTrim(a.value));
        status = StrCheck(v);
        if (status == st::OK)
            if (const Status s = lang::VarAssign(a.target, v); IsFailure(s)) status = s;
    }
    if (status == st::OK && (flags & kKeep)) {
        if (const Status s = StoreSet(lists::Messages, msgitem::LastValues, values)) status = s;
        if (const Status s = StoreSet(lists::Messages, msgitem::Conditions, conditions); s && !status) status = s;
        if (status == st::OK && lang::SysGet(lang::sys::OUTHND) != 0)
            if (const AnswerWriterFn write = InstalledServices().record_answer) status = write(values);
    }
    result.status = status;
    if (status != st::OK) {
        values = Lit("");
        conditions = Lit("");
    }
    if (guard.KeepMany({&values, &conditions}) != st::OK) {
        result.status = st::OUTOFMEMORY;
        return result;
    }
    result.values = values;
    result.conditions = conditions;
    return result;
}

// What must hold before a dialog may end confirmed: every editable field's
// alarm passes, also of fields never visited, and every value can be
// quoted. A failure makes its field current and is the result.
Status check_fields() {
    const ScreenDef* def = CurrentScreenDef();
    if (!def) return st::OK;
    const std::uint16_t count = def->field_count;
    for (std::uint16_t n = 1; n <= count; ++n) {
        const FieldDef f = FieldAt(n);
        if (f.status || f.edit_order == kReadOnly || f.edit_order == kHidden) continue;
        Status s = CheckAlarm(n);
        if (s == st::OK) {
            AreaGuard guard;
            const StrDesc v = FieldValue(n);
            if (!StrQuote(v, '\'').ok()) {
                (void)Raise(mod::Screens, st::BAD_USER_DATA);
                s = SetErrorDetail(st::BAD_USER_DATA, Lit("a value may hold apostrophes or double quotes, not both"));
            }
        }
        if (s) {
            if (ScreenRun* run = CurrentScreenRun()) run->current_field = n;
            (void)lang::SysSet(lang::sys::CUREDFLD, n);
            FocusCurrentField();
            return s;
        }
    }
    return st::OK;
}

// The close result: the close handler's, or `fallback`.
Status close_result(std::uint8_t event_class, Status fallback) {
    const ScreenRun* run = CurrentScreenRun();
    return run && run->close ? run->close(event_class) : fallback;
}

Status confirm() {
    if (const Status s = check_fields()) return s;
    (void)lang::SysSet(lang::sys::LASTKEY, 0);
    {
        AreaGuard guard;
        if (const Status s = ScrBackSave(ScreenParam(sp::OnConfirm, 0)); IsFailure(s)) return s;
    }
    if (const ScreenRun* run = CurrentScreenRun()) g_confirmed.push_back(run->window);
    return close_result(ev::Button, rt::Closed);
}

Status cancel(std::uint8_t event_class) {
    {
        AreaGuard guard;
        const StrDesc statement = ScreenParam(sp::OnCancel, 0);
        if (statement.ok() && StrTrim(statement).length) {
            const StrDesc expanded = lang::ExpandMacros(statement, 0);
            const Status s = expanded.ok() ? lang::Execute(expanded) : StrCheck(expanded);
            if (s) return s;
        }
    }
    return close_result(event_class, event_class == ev::Escape ? rt::Closed : 4);
}

// F1: the help hook, else topic "field number" of HELP$.
Status help() {
    const std::uint16_t field = static_cast<std::uint16_t>(lang::SysGet(lang::sys::CUREDFLD));
    if (core::HelpFn* hook = core::hook::Help.Get()) return hook(CurrentScreenRunNumber(), FieldPopupPosition);
    AreaGuard guard;
    const StrDesc file = ScreenParam(sp::Help, 0);
    const HelpTopicFn show = InstalledServices().show_help;
    if (!show || !file.ok() || StrTrim(file).length == 0) return st::OK;
    return show(StrTrim(file), field);
}

// The dialog's own events (after the shared default).
Status own_event(ScreenEvent event) {
    switch (EventClass(event)) {
        case ev::F1: return help();
        case ev::Escape: return cancel(ev::Escape);
        case ev::Button: {
            if (EventParam(event) == kButtonAccept) return confirm();
            const int key = last_key();
            const ScreenRun* run = CurrentScreenRun();
            const FieldDef* f = run ? FieldRecord(run->current_field) : nullptr;
            if ((key == lk::PageUp || key == lk::PageDown) && f && (f->attributes & fattr::UpdFields)) {
                lang::SysSetBits(lang::sys::SCRSTAT, lang::scrstat::Browsing, true);
                const Status s = PropagateField(ftext::Recompute, run->current_field);
                lang::SysSetBits(lang::sys::SCRSTAT, lang::scrstat::Browsing, false);
                return s;
            }
            return rt::Handled;
        }
        case ev::ScreenClose: {
            const ScreenRun* run = CurrentScreenRun();
            if (!ConfirmingKey(static_cast<std::uint16_t>(last_key()))) {
                (void)lang::SysSet(lang::sys::LASTKEY, lk::Escape);
            } else if (run && !confirmed(run->window)) {
                // Closed right after a confirming key: an end like Ok, so
                // the same checks hold; a refusal keeps the dialog open.
                if (const Status s = check_fields()) {
                    ShowError(s);
                    return rt::Handled;
                }
            }
            return cancel(ev::ScreenClose);
        }
        case ev::Refused:
            ShowPendingRefusal();
            return rt::Handled;
        case ev::FocusIn: return ApplyFocusInstruction();
        default: {
            const Status r = ScreenDefaultAction(event);
            if (r == rt::PastLast) return confirm();
            if (r == rt::NotHandled) return rt::Handled;
            return r;
        }
    }
}

}  // namespace

std::uint16_t KeyClass(std::uint16_t key) {
    const std::uint8_t low = static_cast<std::uint8_t>(key & 0xFF);
    const std::uint16_t cls = low < kKeyClasses.size() ? kKeyClasses[low] : 0;
    return static_cast<std::uint16_t>((key & 0xFF00) | cls);
}

bool ConfirmingKey(std::uint16_t key) { return (KeyClass(key) & (keyclass::Confirm | keyclass::End)) != 0; }

Status AcceptWinSelect(StrDesc list, std::uint16_t flags) {
    if (const Status c = StrCheck(list)) return c;
    AreaGuard guard;
    const StrDesc copy = StrCopy(list);
    if (const Status c = StrCheck(copy)) return c;
    const ListParts parts = list_parts(copy);
    if (const Status s = lang::ParamPushText(parts.params)) return s;
    struct Pop {
        ~Pop() { lang::ParamPop(); }
    } pop;
    ScreenSource src;
    if (const Status s = ReadFieldList(copy, flags & acceptflag::RowLayout, src)) return s;
    if (const Status s = RegisterScreen(src)) return s;
    ScreenDef* def = CurrentScreenDef();
    Assert(def != nullptr, "AcceptWinSelect");
    if (const Status s = OpenScreenRun()) return s;
    def = CurrentScreenDef();
    if (flags & acceptflag::FitLayout) {
        int columns = 0;
        std::uint16_t rows = 0;
        for (std::uint16_t n = 0; n < def->field_count; ++n) {
            const FieldDef& f = def->fields[n];
            // A date is stored in 8 bytes but shown in its display width:
            // the wider of the two, so that no field is cut at the edge.
            columns = std::max(columns, f.column + std::max(f.storage, f.display));
            rows = f.row;
        }
        const ScreenLayout layout = LayoutInForce();
        const int widest = std::max(0, layout.columns - layout.left);
        columns = std::min(std::max(columns, static_cast<int>(kDialogMinColumns)), widest);
        ApplyScreenSize(ScreenDefParams(*def), static_cast<std::uint16_t>(columns), rows);
    }
    ++def->use_count;
    if (!(flags & acceptflag::RowLayout)) {
        const Hwnd top = TopWindow();
        for (const LabelDef& l : src.labels)
            (void)CreateLabel(top, l.row, l.column,
                              StrMake(l.text.data(), static_cast<std::uint16_t>(std::min<std::size_t>(l.text.size(), kNone))));
    }
    if (!StrEquals(stored(msgitem::LastFields), copy)) {
        if (const Status s = StoreSet(lists::Messages, msgitem::LastValues, Lit(""))) return s;
        if (const Status s = StoreSet(lists::Messages, msgitem::LastFields, copy)) return s;
    }
    return st::OK;
}

AcceptResult Accept(StrDesc title, StrDesc fields) {
    AreaGuard guard;
    AcceptResult result;
    if ((result.status = StrCheck(fields))) return result;
    const Hwnd owner = TopWindow();
    const int saved_field = lang::SysGet(lang::sys::CUREDFLD);
    // Automation: the next line of the input file answers instead.
    if (const int input = lang::SysGet(lang::sys::INHND); input != 0) {
        const StrDesc line = StreamReadLine(static_cast<std::uint16_t>(input));
        if (line.ok() && StrTrim(line).length) {
            result.values = guard.Keep(line);
            result.conditions = Lit("");
            return result;
        }
    }
    const StrDesc list = StrCopy(fields);
    Hwnd dialog = 0;
    std::uint16_t run = kNoScreenDef;
    const Status built = build_dialog(title, list, dialog, run);
    if (built) {
        if (run != kNoScreenDef && ScreenRunAt(run)) (void)ReleaseScreen(run);
        if (dialog && pf::WindowExists(dialog)) (void)pf::WindowDestroy(dialog);
        (void)lang::SysSet(lang::sys::CUREDFLD, saved_field);
        result.status = built;
        return result;
    }
    RunModal(owner, dialog);
    // The loop also ends when no input can come any more: the dialog goes
    // then without a close request.
    if (pf::WindowExists(dialog)) {
        (void)pf::WindowDestroy(dialog);
        ActivateWindow(owner);
    }
    forget_confirmed(dialog);
    result = collect(list, run, static_cast<std::uint16_t>(last_key()), kRelease | kKeep);
    (void)lang::SysSet(lang::sys::CUREDFLD, saved_field);
    if (guard.KeepMany({&result.values, &result.conditions}) != st::OK) result.status = st::OUTOFMEMORY;
    return result;
}

Status AcceptWithCallback(StrDesc title, StrDesc fields, AcceptCallback callback) {
    AreaGuard guard;
    const AcceptResult r = Accept(title, fields);
    if ((r.status != st::OK && r.status != st::USER_CANCELED) || !callback) return r.status;
    if (const Status s = StorePush(lists::AcceptFields, fields)) return s;
    const Status s = callback(r.key);
    StorePop(lists::AcceptFields);
    return s;
}

AcceptResult CollectAccept(StrDesc fields, std::uint16_t run, std::uint16_t key) {
    return collect(fields, run, key, 0);
}

Status AcceptDialogAction(ScreenEvent event) {
    Status r = ScreenActionWinDefault(event);
    if (r == rt::NotHandled) {
        r = own_event(event);
        // A close result of the dialog's own (24) closes through bit 8 alone.
        if (r < 122) r = static_cast<Status>(r & ~16);
    }
    if (r == rt::Handled) FocusCurrentField();
    return r;
}

Status AcceptConnectionPrompt(StrDesc title, StrDesc fields, StrDesc& answers) {
    AreaGuard guard;
    AcceptResult r = Accept(title, fields);
    if (r.status) return r.status;
    answers = guard.Keep(r.values);
    return StrCheck(answers);
}

void AcceptReset() { g_confirmed.clear(); }

}  // namespace mq::ui
