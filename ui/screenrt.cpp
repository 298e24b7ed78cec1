// The screen runtime: handlers, dispatch, field events, navigation, focus
// and the field controls' texts.
#include "ui/screenrt.h"

#include <algorithm>
#include <vector>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/evaluator.h"
#include "lang/macros.h"
#include "lang/variables.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "ui/fieldvalues.h"
#include "ui/pump.h"
#include "ui/windows.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

using namespace mq::core;
namespace pf = mq::platform;

// The refusal event 30 shows, and how many refusals were shown so far (a
// field event compares the count to know whether its error was shown).
Status g_refusal = 0;
// Counts refusals shown through ShowPendingRefusal; FieldEvent compares it before and after to
// avoid showing an error twice.
unsigned g_refusals_shown = 0;

// The last key recorded in the LASTKEY system variable; it tells whether the focus left a field by
// a navigation key.
int last_key() { return lang::SysGet(lang::sys::LASTKEY); }

// The field of a control number, 0 for a number outside the fields.
std::uint16_t field_of(int control) {
    // Field n is control FieldBase + n, so FieldBase + 1 is field 1. FieldBase itself, anything
    // below it, and numbers past 65535 give 0.
    const int n = control - ctl::FieldBase;
    return n >= 1 && n <= 0xFFFF ? static_cast<std::uint16_t>(n) : 0;
}

// Fields that are read-only or hidden are skipped by navigation and take focus without being
// selected.
bool editable(const FieldDef& f) { return f.edit_order != kReadOnly && f.edit_order != kHidden; }

// The current field's number, 0 when there is none (or the record windows'
// position past the last field).
std::uint16_t current_field() {
    const ScreenRun* run = CurrentScreenRun();
    if (!run || run->current_field == kPastLastField) return 0;
    return run->current_field;
}

void set_current(std::uint16_t n) {
    // The instance's current field and CUREDFLD are updated together.
    if (ScreenRun* run = CurrentScreenRun()) run->current_field = n;
    (void)lang::SysSet(lang::sys::CUREDFLD, n);
}

// Raises event 30 for a refused check. A handler that shows the refusal
// takes it (ShowPendingRefusal); one nobody showed is left to the field
// event, which shows every error it ends with.
void raise_refusal(Status status) {
    g_refusal = status;
    (void)ScreenEventDispatch(MakeEvent(ev::Refused));
    // If the handler called ShowPendingRefusal, g_refusal is now 0 and the refusal counts as
    // shown. The pending value is cleared either way, so no later event sees it.
    if (g_refusal == 0) ++g_refusals_shown;
    g_refusal = 0;
}

// Makes the instance that belongs to a window's top-level window current;
// false when no open screen belongs to it.
bool select_screen_of(Hwnd target) {
    // Three tries: the current instance, the instance named by the window's tag, then a scan from
    // the last instance down. Each try requires the instance's window to be this top-level window,
    // so a stale tag picks nothing.
    const Hwnd top = pf::WindowTopLevel(target);
    if (const ScreenRun* run = CurrentScreenRun(); run && run->window == top) return true;
    const std::uint16_t tag = WindowTag(top);
    if (tag != kNoTag)
        if (const ScreenRun* run = ScreenRunAt(tag); run && run->window == top) {
            (void)ScreenSelect(tag);
            return true;
        }
    for (std::uint16_t i = ScreenRunCount(); i-- > 0;)
        if (const ScreenRun* run = ScreenRunAt(i); run && run->window == top) {
            (void)ScreenSelect(i);
            return true;
        }
    return false;
}

// The control of field n of the current screen, 0 when it has none.
Hwnd control_of(std::uint16_t n) {
    const FieldDef* f = FieldRecord(n);
    // A control handle that no longer exists counts as none.
    return f && f->control && pf::WindowExists(f->control) ? f->control : 0;
}

// Focus gained by a field control: the field left is checked first; a
// refusal sends the focus back to the current field.
Status focus_gained(int control) {
    const std::uint16_t n = field_of(control);
    const std::uint16_t c = current_field();
    // With handlers locked, or with focus staying in the same field, the field left is not
    // checked.
    if (!(ScreenHandlerFlags() & kHandlersLocked) && c && c != n) {
        if (const Status s = CheckAlarm(c)) {
            raise_refusal(s);
            // The focus goes back to the field that refused. The status is returned so that
            // FieldEvent shows it unless a handler already did.
            if (const Hwnd back = control_of(c)) (void)pf::FocusSet(back);
            return s;
        }
    }
    const FieldDef* f = FieldRecord(n);
    // Handled without FieldEntered being raised.
    if (!f || !editable(*f)) return rt::Handled;  // a read-only field takes the focus as it is
    (void)FocusField(control);
    // SelectField may move the current field and refuse through MoveToField's check; a refusal
    // ends the event before FieldEntered.
    if (const Status s = SelectField(control)) return s;
    return ScreenEventDispatch(MakeEvent(ev::FieldEntered));
}

}  // namespace

Status PendingRefusal() { return g_refusal; }

void ShowPendingRefusal() {
    const Status s = g_refusal;
    g_refusal = 0;
    // Only codes above 121 are shown; lower ones are dropped silently.
    if (s > 121) ShowError(s);
}

void ScreenRuntimeReset() {
    g_refusal = 0;
    g_refusals_shown = 0;
}

// Keys after which a field's value is checked at the key rather than when the focus leaves.
bool IsNavigationKey(int logical) {
    switch (logical) {
        case lk::Enter:
        case lk::ShiftTab:
        case lk::Tab:
        case lk::F1 + 8:  // F9
        case lk::Up:
        case lk::PageUp:
        case lk::Down:
        case lk::PageDown:
        case lk::CtrlEnd: return true;
        default: return false;
    }
}

void ScreenActionSet(ScreenActionFn action, ScreenKeyFn key, ScreenCloseFn close) {
    ScreenRun* run = CurrentScreenRun();
    // Aborts when no instance is open. With handlers locked, the new handlers are ignored.
    Assert(run != nullptr, "ScreenActionSet");
    if (run->handler_flags & kHandlersLocked) return;
    run->action = action;
    run->key = key;
    run->close = close;
}

std::uint16_t ScreenHandlerFlags() {
    const ScreenRun* run = CurrentScreenRun();
    // With no instance open, this reports locked, so checks and handlers are skipped as they are
    // under a lock.
    return run ? run->handler_flags : kHandlersLocked;
}

Status ScreenEventDispatch(ScreenEvent event) {
    const ScreenRun* run = CurrentScreenRun();
    if (!run || !run->action || (run->handler_flags & kHandlersLocked)) return ScreenDefaultAction(event);
    const std::uint16_t number = CurrentScreenRunNumber();
    for (;;) {
        const ScreenActionFn action = run->action;
        // The mode from before the action is handed to the key function with the mode after it, so
        // the key function can react to a mode change.
        const std::uint8_t before = run->mode;
        Status r = action(event);
        if (r >= 122) return r;
        // Only Handled or PassedOn go on to key translation, and the PassedOn bit is stripped from
        // the returned result.
        const bool pass = r == rt::Handled || r == rt::PassedOn;
        r = static_cast<Status>(r & ~rt::PassedOn);
        // The handler may have closed the screen or opened another.
        run = CurrentScreenRunNumber() == number ? CurrentScreenRun() : nullptr;
        if (!run || !pass || !run->key) return r;
        // The key function maps the event to another one, or to 0xFFFF for none. The action runs
        // again only while its last result was Handled and the instance is still current.
        event = run->key(before, run->mode, event);
        run = CurrentScreenRunNumber() == number ? CurrentScreenRun() : nullptr;
        if (r != rt::Handled || !run || !run->action || event == 0xFFFF) return r;
    }
}

Status FieldEvent(Hwnd target, ScreenEvent event) {
    // A window that belongs to no open screen answers 1, as events do when no entry is registered.
    if (!select_screen_of(target)) return 1;
    const unsigned shown_before = g_refusals_shown;
    // A top-level window has no parent and counts as control 0, so its focus goes to the handler
    // and its checks find no field.
    const int control = pf::WindowParent(target) ? pf::WindowControlId(target) : 0;
    Status r = rt::Handled;
    switch (EventClass(event)) {
        case ev::FocusIn:
            r = field_of(control) ? focus_gained(control) : ScreenEventDispatch(event);
            break;
        case ev::FocusOut:
            // Left by mouse or program: the check happens now.
            if (!IsNavigationKey(last_key())) {
                r = ValidateFieldControl(control);
                if (r && pf::WindowExists(target)) {
                    ShowError(r);
                    (void)pf::FocusSet(target);
                    return r;
                }
            }
            break;
        default:
            // Left by a key: the check happens at the key, and a refused
            // value keeps the event from being dispatched.
            if (IsNavigationKey(last_key()))
                if (const Status s = ValidateFieldControl(control)) {
                    ShowError(s);
                    return s;
                }
            r = ScreenEventDispatch(event);
            // Only results below 122 carry flags: codes from 122 on are
            // outcomes and errors (126, a refused value, has the bit too).
            if (r < 122 && (r & rt::CloseTop)) {
                if (const Hwnd top = TopWindow()) (void)pf::SendMsg(top, pf::WM_CLOSE, 0, 0);
                r = static_cast<Status>(r & ~rt::kCloseBits);
            }
            break;
    }
    // An error is shown only when no refusal was shown during this event, so each error appears
    // once.
    if (r > 121 && g_refusals_shown == shown_before) ShowError(r);
    return r;
}

Status ScreenActionWinDefault(ScreenEvent event) {
    Assert(CurrentScreenRun() != nullptr, "ScreenActionWinDefault");
    switch (EventClass(event)) {
        case ev::CloseWindow:
            if (const Hwnd top = TopWindow()) (void)pf::SendMsg(top, pf::WM_CLOSE, 0, 0);
            return rt::Handled;
        case ev::FirstFocus: {
            // FirstFocus makes the first editable field in edit order current. The field is
            // selected directly when it has no control, already has focus (so no focus event will
            // come), or when FocusField stayed on the same screen and returned 0.
            const std::uint16_t first = NextField(0, +1);
            if (first == kNoField) return rt::Handled;
            set_current(first);
            const Hwnd h = control_of(first);
            const int control = ctl::FieldBase + first;
            if (!h || pf::FocusGet() == h || FocusField(control) == 0) (void)SelectField(control);
            return rt::Handled;
        }
        default: return rt::NotHandled;
    }
}

Status ScreenDefaultAction(ScreenEvent event) {
    ScreenRun* run = CurrentScreenRun();
    const ScreenDef* def = CurrentScreenDef();
    if (!run || !def) return rt::NotHandled;
    const std::uint16_t c = current_field();
    std::uint16_t m = kNoField;
    switch (EventClass(event)) {
        case ev::NextField:
        case ev::Down:
            if (run->aux_word) run->aux_word = 0;
            m = NextField(c, +1);
            // Leaving the last field checks it: a refusal holds the focus there, otherwise
            // PastLast lets the caller decide.
            if (m == kNoField) {
                if (c)
                    if (const Status s = CheckAlarm(c)) {
                        raise_refusal(s);
                        return s;
                    }
                return rt::PastLast;
            }
            break;
        case ev::PrevField:
        case ev::Up:
            m = NextField(c, -1);
            break;
        // F2 puts the field's backup text back into its display; AreaGuard frees the temporaries.
        case ev::F2: {
            if (!c) return rt::Handled;
            AreaGuard guard;
            const StrDesc saved = GetFieldText(ftext::Backup, c);
            if (const Status s = StrCheck(saved)) return s;
            return SetFieldText(ftext::Display, c, saved);
        }
        case ev::CtrlEnd:
            // In lines mode, Ctrl+End jumps to the first editable field numbered after the lines
            // block. The `&& n` condition ends the loop if the number wraps past 65535.
            if (run->mode == kModeLines && def->lines_last) {
                for (std::uint16_t n = static_cast<std::uint16_t>(def->lines_last + 1); n <= def->field_count && n; ++n)
                    if (editable(def->fields[n - 1u])) {
                        m = n;
                        break;
                    }
            }
            if (m == kNoField) return rt::PastLast;
            break;
        default: return rt::NotHandled;
    }
    // Moving up from the first field outside a block finds no field, so the current field stays
    // put and the event is handled.
    if (m == kNoField) return rt::Handled;
    return MoveToField(m);
}

std::uint16_t NextField(std::uint16_t c, int direction) {
    const ScreenDef* def = CurrentScreenDef();
    if (!def) return kNoField;
    // The block and range limits compare edit_order, not field numbers. Inside the lines block,
    // only the block's orders are candidates and movement wraps; outside it, orders 1 to
    // field_count are used.
    const bool in_block = c != 0 && def->lines_first && c >= def->lines_first && c <= def->lines_last;
    const std::uint16_t lo = in_block ? def->lines_first : 1;
    const std::uint16_t hi = in_block ? def->lines_last : def->field_count;
    struct Candidate {
        std::uint16_t order, field;
    };
    std::vector<Candidate> candidates;
    for (std::uint16_t n = 1; n <= def->field_count; ++n) {
        const FieldDef& f = def->fields[n - 1u];
        if (editable(f) && f.edit_order >= lo && f.edit_order <= hi) candidates.push_back({f.edit_order, n});
    }
    // A stable sort keeps fields with equal edit orders in field-number order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
    int at = -1;
    if (c != 0) {
        const auto it = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& k) { return k.field == c; });
        // A current field that is not a candidate, such as one that is read-only or outside the
        // range, gives no next field.
        if (it == candidates.end()) return kNoField;
        at = static_cast<int>(it - candidates.begin());
    }
    // With no current field, at starts at −1. Forward then gives the first candidate; backward
    // gives −2 and therefore no field.
    at += direction < 0 ? -1 : 1;
    const int count = static_cast<int>(candidates.size());
    if (count == 0) return kNoField;
    if (at < 0 || at >= count) {
        if (!in_block) return kNoField;
        at = at < 0 ? count - 1 : 0;
        // Wrapping within the block sets the LinesWrapped bit of SCRSTAT.
        lang::SysSetBits(lang::sys::SCRSTAT, lang::scrstat::LinesWrapped, true);
    }
    return candidates[static_cast<std::size_t>(at)].field;
}

Status MoveToField(std::uint16_t n) {
    (void)lang::SysSet(lang::sys::CUREDFLD, n);
    const std::uint16_t c = current_field();
    // Only moves to a higher field number check the field left; moving back leaves its value
    // unchecked.
    if (c && c < n)
        if (const Status s = CheckAlarm(c)) {
            raise_refusal(s);
            return s;
        }
    if (ScreenRun* run = CurrentScreenRun()) run->current_field = n;
    return rt::Handled;
}

Status FocusField(int control) {
    const ScreenRun* before = CurrentScreenRun();
    const Hwnd window_before = before ? before->window : 0;
    Hwnd h = 0;
    // The field's own control is tried first, then any child of the current window with that id.
    if (const std::uint16_t n = field_of(control)) h = control_of(n);
    if (!h && before) h = pf::ChildById(before->window, control);
    if (h && pf::FocusGet() != h) (void)pf::FocusSet(h);
    const ScreenRun* after = CurrentScreenRun();
    // Returns 32 when the focus change made a different window's instance current, and 0
    // otherwise.
    return (after ? after->window : 0) != window_before ? 32 : 0;
}

Status SelectField(int control) {
    const ScreenDef* def = CurrentScreenDef();
    std::uint16_t n = field_of(control);
    // Numbers outside the screen's fields or above kSelectableFields fall back to the current
    // field, or to field 1.
    if (n < 1 || n > kSelectableFields || !def || n > def->field_count) n = current_field() ? current_field() : 1;
    Status s = rt::Handled;
    if (n != current_field()) s = MoveToField(n);
    // Selects the whole text of the control, from 0 to −1.
    if (const Hwnd h = control_of(n)) (void)pf::SendMsg(h, pf::EM_SETSEL, 0, static_cast<pf::LParam>(-1));
    return s;
}

Status ValidateFieldControl(int control) {
    // Only controls FieldBase + 1 to FieldBase + 1000 are checked, and leaving by Esc is never
    // refused.
    if (control < ctl::FieldBase + 1 || control > ctl::FieldBase + 1000 || last_key() == lk::Escape) return 0;
    const std::uint16_t n = field_of(control);
    if (!FieldRecord(n)) return 0;
    const Status s = ReadFieldControl(n);
    // Results of ReadFieldControl below 128 are not treated as refusals.
    return s >= 128 ? s : 0;
}

Status ShowFieldText(std::uint16_t n, StrDesc text, std::uint16_t flags) {
    if (const Status c = StrCheck(text)) return c;
    Hwnd h = control_of(n);
    if (!h)
        if (const Hwnd top = TopWindow()) h = pf::ChildById(top, ctl::FieldBase + n);
    if (!h || !pf::WindowSetText(h, text.view())) return Raise(mod::Screens, st::WINDOWS_CONTROL_ERROR);
    // The check state is set only on button-class controls, and only when SetCheck is asked for.
    if ((flags & showflag::SetCheck) && pf::WindowClassName(h) == pf::kButtonClass)
        (void)pf::SendMsg(h, pf::BM_SETCHECK, (flags & showflag::Checked) ? pf::BST_CHECKED : pf::BST_UNCHECKED, 0);
    return st::OK;
}

void EnableButton(int n, bool on) {
    if (const Hwnd top = TopWindow())
        if (const Hwnd h = pf::ChildById(top, ctl::ButtonBase + n)) (void)pf::WindowEnable(h, on);
}

Status ApplyFocusInstruction() {
    if (StoreCount(kFocusList) == 0) return st::OK;
    AreaGuard guard;
    // Each call consumes the top instruction on the focus list. Item 1 (split at ':') is
    // macro-expanded and evaluated into the current field; item 2 holds field names separated by
    // ';', turned into ',' for FieldsByNames and then recomputed.
    const StrDesc instruction = StrCopy(StoreTop(kFocusList));
    StorePop(kFocusList);
    if (const Status c = StrCheck(instruction)) return c;
    const StrDesc value_text = ListItem(instruction, ':', 1);
    const StrDesc names = ListItem(instruction, ':', 2);
    // The value is set only when there is a current field and the value text is not blank.
    if (const std::uint16_t c = current_field(); c && StrTrim(value_text).length) {
        const StrDesc expanded = lang::ExpandMacros(value_text, 0);
        const StrDesc value = expanded.ok() ? lang::EvaluateText(expanded) : expanded;
        if (const Status s = StrCheck(value)) return s;
        if (const Status s = SetFieldText(ftext::Display, c, value)) return s;
    }
    if (StrTrim(names).length) {
        const std::vector<std::uint16_t> fields = FieldsByNames(StrTranslate(names, Lit(";"), Lit(",")));
        return RefreshFields(ftext::Recompute, fields.data(), static_cast<std::uint16_t>(fields.size()));
    }
    return st::OK;
}

void FocusCurrentField() {
    const std::uint16_t c = current_field();
    const Hwnd h = c ? control_of(c) : 0;
    if (!h) return;
    if (pf::FocusGet() != h) (void)pf::FocusSet(h);
    // The focus change may have moved the current field (a refusal).
    if (const Hwnd now = control_of(current_field())) (void)pf::SendMsg(now, pf::EM_SETSEL, 0, static_cast<pf::LParam>(-1));
}

Status ScreenViewAction(ScreenEvent event) {
    Status r = ScreenActionWinDefault(event);
    // Escape closes, refusals are shown, and focus-in applies one focus instruction. Other events
    // use default navigation, with PastLast and NotHandled both turned into Handled.
    if (r == rt::NotHandled) {
        switch (EventClass(event)) {
            case ev::Escape: return rt::Closed;
            case ev::Refused:
                ShowPendingRefusal();
                return rt::Handled;
            case ev::FocusIn:
                r = ApplyFocusInstruction();
                break;
            default:
                r = ScreenDefaultAction(event);
                if (r == rt::PastLast || r == rt::NotHandled) r = rt::Handled;
                break;
        }
    }
    // Every handled event puts the focus back on the current field.
    if (r == rt::Handled) FocusCurrentField();
    return r;
}

}  // namespace mq::ui
