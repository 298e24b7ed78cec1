// Field values of the current screen: stored values, the text operations,
// refreshing and propagation, alarms, the screen-field hook and SCRBACK.
#include "ui/fieldvalues.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/formats.h"
#include "db/records.h"
#include "lang/evaluator.h"
#include "lang/lexer.h"
#include "lang/macros.h"
#include "lang/numbers.h"
#include "lang/sysflags.h"
#include "lang/variables.h"
#include "ui/controls.h"
#include "ui/screenrt.h"
#include "ui/screens.h"

namespace mq::ui {
namespace {

using namespace mq::core;

// Propagation may run statements that set fields again; deeper chains than
// this fail with 180 instead of exhausting the stack.
constexpr int kMaxPropagation = 16;
// Nesting count of PropagateField calls now running; the Depth guard inside it raises the count on
// entry and lowers it on every return.
int g_propagation_depth = 0;

// The `t &&` test keeps type letter 0 from being looked up, so an unset type never counts as
// numeric.
bool is_numeric_letter(char t) { return t && data::kNumericTypes.find(t) != std::string_view::npos; }

// The field, its instance and definition, or the status that stops.
struct Target {
    ScreenDef* def = nullptr;
    ScreenRun* run = nullptr;
    FieldDef* field = nullptr;
    Status status = 0;
};
// Checks run in this order: no record gives FieldAt(n)'s status, then a record's own status, then
// SCREENSTRUCTERR when there is no instance or the instance belongs to another definition than the
// current one. Callers use field and run only when status is 0.
Target target(std::uint16_t n) {
    Target t;
    t.def = CurrentScreenDef();
    t.run = CurrentScreenRun();
    t.field = FieldRecord(n);
    if (!t.field) {
        t.status = FieldAt(n).status;
    } else if (t.field->status) {
        t.status = t.field->status;
    } else if (!t.run || t.run->definition != CurrentScreenDefNumber()) {
        t.status = st::SCREENSTRUCTERR;
    }
    return t;
}

// Appends message 0017 with the field number and its ASSIGN$ expression.
Status bad_field_params(Status code, std::uint16_t n, const Target& t) {
    // Without a definition or field record the expression part is empty. The detail is attached
    // only if formatting succeeds, but `code` is returned either way, so callers can write `return
    // StrError(bad_field_params(...))`.
    AreaGuard guard;
    const StrDesc expression = t.def && t.field ? ScreenDefItem(*t.def, t.field->assign) : Lit("");
    const std::string number = std::to_string(n);
    const StrDesc text = StrFormat(1024, Msg(kBadFieldParamsMessage), {Lit(number), expression});
    if (text.ok()) (void)SetErrorDetail(code, text, true);
    return code;
}

// A data-file field's value fitted to the screen field's storage.
StrDesc file_value(const FieldDef& f) {
    AreaGuard guard;
    // Reads the current half of the file record. A failing read is passed back unchanged, and only
    // a good value is fitted to the field's type and storage size.
    const StrDesc raw = db::FieldGet(f.file, f.file_field, db::Half::Current);
    if (!raw.ok()) return raw;
    return guard.Keep(data::FitByType(f.type, raw, f.storage));
}

// The names of an UPDFIELDS$ item: ";" between names, "," in the
// fallback form.
std::vector<std::uint16_t> named_fields(StrDesc list) {
    // Turning ";" into "," lets both separators name fields. For example "A;B" and "A,B" give the
    // same field numbers.
    AreaGuard guard;
    return FieldsByNames(StrTranslate(list, Lit(";"), Lit(",")));
}

}  // namespace

// Gives exactly `storage` bytes from the chosen buffer, including any padding blanks left by
// StoreFieldValue.
StrDesc FieldValue(std::uint16_t n, FieldBuffer buffer) {
    const Target t = target(n);
    if (t.status) return StrError(t.status);
    const char* base = buffer == FieldBuffer::Backup ? t.run->backup : t.run->record;
    AreaGuard guard;
    return guard.Keep(StrMake(base + t.field->value_offset, t.field->storage));
}

// Writes only the record buffer; the control, the data file and dependent fields are left alone.
Status StoreFieldValue(std::uint16_t n, StrDesc text) {
    const Target t = target(n);
    if (t.status) return t.status;
    if (const Status c = StrCheck(text)) return c;
    AreaGuard guard;
    const StrDesc fitted = data::FitByType(t.field->type, text, t.field->storage);
    // A value that cannot be fitted is raised in Screens, with the caller's text, not the fitted
    // one, as the detail.
    if (const Status c = StrCheck(fitted)) {
        (void)Raise(mod::Screens, c);
        return SetErrorDetail(c, text);
    }
    char* at = t.run->record + t.field->value_offset;
    // Blank-filling first means a fitted value shorter than storage leaves trailing blanks, not
    // bytes of the old value.
    std::memset(at, ' ', t.field->storage);
    std::memcpy(at, fitted.data, std::min(fitted.length, t.field->storage));
    return st::OK;
}

// Flags 0 reads the record buffer and Backup reads the backup buffer. Otherwise the first matching
// source wins: FromFile reads the field's file when it is the current file (CURFIL), then Computed
// evaluates the ASSIGN$ expression, then, unless Raw, a field bound to another file reads that
// file. Any other case gives empty text. A failing source is reported through message 0017.
StrDesc GetFieldText(std::uint16_t flags, std::uint16_t n) {
    const Target t = target(n);
    if (t.status) return StrError(t.status);
    if (flags == 0) return FieldValue(n);
    if (flags & ftext::Backup) return FieldValue(n, FieldBuffer::Backup);
    AreaGuard guard;
    const FieldDef& f = *t.field;
    const int current = lang::SysGet(lang::sys::CURFIL);
    StrDesc value = Lit("");
    if ((flags & ftext::FromFile) && f.file && f.file == current) {
        value = file_value(f);
    } else if ((flags & ftext::Computed) && (f.attributes & fattr::Assign)) {
        const StrDesc expanded = lang::ExpandMacros(ScreenDefItem(*t.def, f.assign), 0);
        value = expanded.ok() ? lang::EvaluateText(expanded) : expanded;
    } else if (!(flags & ftext::Raw) && f.file && f.file != current) {
        value = file_value(f);
    }
    if (const Status c = StrCheck(value)) return StrError(bad_field_params(c, n, t));
    return guard.Keep(value);
}

// The flag word is masked with the field's attribute word, so Raw, ToFile, Perform and Update act
// only when the field also has the matching attribute bit. The record is copied, so the values
// used below stay those read here.
Status SetFieldText(std::uint16_t flags, std::uint16_t n, StrDesc text) {
    const Target t = target(n);
    if (t.status) return t.status;
    if (const Status c = StrCheck(text)) return c;
    AreaGuard guard;
    const FieldDef f = *t.field;
    StrDesc internal = text;
    // Unless Raw applies, the text goes input to internal to display to internal. This normalises
    // it to the field's format before it is fitted to storage.
    if (!(flags & f.attributes & fattr::Raw)) {
        internal = data::InputToInternal(f.type, text, f.input);
        if (internal.ok()) internal = data::InternalToDisplay(f.type, internal, f.input);
        if (internal.ok()) internal = data::InputToInternal(f.type, internal, f.storage);
        if (const Status c = StrCheck(internal)) return c;
    }
    const StrDesc fitted = data::FitByType(f.type, internal, f.storage);
    if (const Status c = StrCheck(fitted)) {
        (void)Raise(mod::Screens, c);
        return SetErrorDetail(c, text);
    }
    // The control shows the display form, without trailing blanks but for F.
    if (f.control && f.edit_order != kHidden) {
        AreaGuard show_guard;
        StrDesc shown = data::InternalToDisplay(f.type, fitted, f.input);
        if (!shown.ok()) shown = fitted;
        if (f.type != 'F') shown = StrTrim(shown, 2);
        // A logical field shown as a check box is checked by its value.
        std::uint16_t show = 0;
        if (f.type == 'L' && lang::SysTestBits(lang::sys::AUXSTAT, lang::auxstat::CheckBoxes))
            show = showflag::SetCheck | (StrToInt(StrTrim(fitted)) != 0 ? showflag::Checked : 0);
        if (const Status s = ShowFieldText(n, shown, show)) return s;
    }
    const StrDesc stored = FieldValue(n);
    // Without Always, an unchanged value stops here, so there is no store, no file write and no
    // propagation.
    if (!(flags & ftext::Always) && StrEquals(stored, fitted)) return st::OK;
    if (const Status s = StoreFieldValue(n, fitted)) return s;
    if ((flags & f.attributes & ftext::ToFile) && f.file)
        if (const Status s = db::FieldSet(f.file, f.file_field, fitted); IsFailure(s)) return s;
    if (flags & f.attributes & (ftext::Perform | ftext::Update)) return PropagateField(flags, n);
    return st::OK;
}

// Each field is read and written back with the same flags. The loop stops at the first failing
// field, and the fields before it stay updated. A count of 0 does nothing.
Status RefreshFields(std::uint16_t flags, const std::uint16_t* fields, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i) {
        AreaGuard guard;
        const StrDesc text = GetFieldText(flags, fields[i]);
        if (const Status c = StrCheck(text)) return c;
        if (const Status s = SetFieldText(flags, fields[i], text)) return s;
    }
    return st::OK;
}

Status RefreshRange(std::uint16_t flags, std::uint16_t first, std::uint16_t last) {
    const ScreenDef* def = CurrentScreenDef();
    if (!def) return Raise(mod::Screens, st::SCREENSTRUCTERR);
    const std::uint16_t end = std::min(last, def->field_count);
    // `first` is raised to 1 and `last` is cut to field_count. The `n != 0` test and the break at
    // 0xFFFF stop the 16-bit counter from wrapping when field_count is 0xFFFF. For example, first
    // 0 and last 0xFFFF on a 3-field screen refresh fields 1 to 3.
    for (std::uint16_t n = std::max<std::uint16_t>(first, 1); n <= end && n != 0; ++n) {
        if (const Status s = RefreshFields(flags, &n, 1)) return s;
        if (n == 0xFFFF) break;
    }
    return st::OK;
}

Status FieldOperation(std::uint16_t flags) { return RefreshRange(flags, 1, 0xFFFF); }

Status PropagateField(std::uint16_t flags, std::uint16_t n) {
    const Target t = target(n);
    if (t.status) return t.status;
    // The limit is checked before the guard increments, so 16 nested calls run and the 17th fails
    // without running anything.
    if (g_propagation_depth >= kMaxPropagation) return Raise(mod::Screens, st::MEMORY_OVERFLOW);
    struct Depth {
        Depth() { ++g_propagation_depth; }
        ~Depth() { --g_propagation_depth; }
    } depth;
    AreaGuard guard;
    // These item places are copied before PERFORM$ runs, because that statement may change the
    // screen.
    const ItemPlace perform = t.field->perform, updfields = t.field->updfields;
    const std::uint16_t def_number = CurrentScreenDefNumber();
    // 1. The PERFORM$ statement.
    if (perform.length) {
        const StrDesc statement = lang::ExpandMacros(ScreenDefItem(*t.def, perform), 0);
        if (const Status c = StrCheck(statement)) return c;
        // Only error statuses from the statement stop propagation.
        if (const Status s = lang::Execute(statement); IsError(s)) return s;
    }
    if (!(flags & ftext::Update)) return st::OK;
    // A statement may have released or changed the screen.
    const ScreenDef* def = CurrentScreenDef();
    // A released or replaced screen ends propagation quietly with OK.
    if (!def || CurrentScreenDefNumber() != def_number) return st::OK;
    // 2. The UPDFIELDS$ fields, then their closure.
    std::vector<std::uint16_t> closure = named_fields(ScreenDefItem(*def, updfields));
    // Clearing Update keeps this first pass from starting propagation from the named fields;
    // Perform may still recurse, within the depth limit.
    if (const Status s = RefreshFields(static_cast<std::uint16_t>(flags & ~ftext::Update), closure.data(),
                                       static_cast<std::uint16_t>(closure.size())))
        return s;
    def = CurrentScreenDef();
    if (!def) return st::OK;
    // An index is used instead of iterators because push_back may reallocate the vector. Fields
    // appended during the loop are scanned too, so the loop reaches the full transitive closure,
    // and each field is added once.
    for (std::size_t i = 0; i < closure.size(); ++i) {
        const FieldDef* f = FieldRecord(closure[i]);
        if (!f || !(f->attributes & fattr::UpdFields)) continue;
        for (const std::uint16_t m : named_fields(ScreenDefItem(*def, f->updfields)))
            if (std::find(closure.begin(), closure.end(), m) == closure.end()) closure.push_back(m);
    }
    if (flags & ftext::Always)
        for (std::uint16_t m = 1; m <= def->field_count; ++m)
            if ((def->fields[m - 1u].attributes & fattr::FileBound) &&
                std::find(closure.begin(), closure.end(), m) == closure.end())
                closure.push_back(m);
    // The second pass refreshes every field in the closure, including the ones already refreshed.
    // It drops FromFile, Perform and Update, so it neither reads the current file nor propagates
    // again.
    const auto rest = static_cast<std::uint16_t>(flags & ~(ftext::FromFile | ftext::Perform | ftext::Update));
    return RefreshFields(rest, closure.data(), static_cast<std::uint16_t>(closure.size()));
}

Status CheckAlarm(std::uint16_t n) {
    const Target t = target(n);
    if (t.status) return t.status;
    if (!(t.field->attributes & fattr::Alarm)) return st::OK;
    AreaGuard guard;
    const StrDesc condition = ScreenDefItem(*t.def, t.field->alarm);
    // A result of 1 means the condition holds. Failure statuses pass through, and any other result
    // refuses the value.
    const Status r = lang::EvaluateCondition(condition);
    if (r == 1) return st::OK;
    if (IsFailure(r)) return r;
    // The leading name of the item tells the operator what was refused.
    const lang::Token first = lang::NextToken(condition, 0);
    // If the first token cannot be read, the whole condition becomes the detail; otherwise its
    // unquoted operand does, macro-expanded when expansion succeeds.
    StrDesc detail = first.status ? condition : StrUnquote(first.operand());
    const StrDesc expanded = lang::ExpandMacros(detail, 0);
    if (expanded.ok()) detail = expanded;
    return SetErrorDetail(st::BAD_USER_DATA, detail);
}

Status ReadFieldControl(std::uint16_t n) {
    const Target t = target(n);
    if (t.status) return t.status;
    if (!t.field->control) return st::OK;
    AreaGuard guard;
    const StrDesc text = GetControlText(t.field->control, t.field->input);
    // Control text that cannot be read is ignored and leaves the stored value as it is.
    if (!text.ok()) return st::OK;
    const Status c = StrCheck(data::InputToInternal(t.field->type, text, t.field->storage));
    // Only errors from the trial conversion stop here; lesser statuses still let the text be
    // stored with the Display flags.
    if (IsError(c)) return c;
    return SetFieldText(ftext::Display, n, text);
}

Status CheckScreenFields(std::uint16_t* failed) {
    const ScreenDef* def = CurrentScreenDef();
    if (!def) return Raise(mod::Screens, st::SCREENSTRUCTERR);
    const std::uint16_t count = def->field_count;
    for (std::uint16_t n = 1; n <= count; ++n) {
        const FieldDef* f = FieldRecord(n);
        // Read-only and hidden fields have no operator input and are skipped. Fields checked
        // before a failing one keep the values read from their controls.
        if (!f || f->edit_order == kReadOnly || f->edit_order == kHidden) continue;
        Status s = ReadFieldControl(n);
        if (s == st::OK) s = CheckAlarm(n);
        if (s) {
            if (failed) *failed = n;
            return s;
        }
    }
    return st::OK;
}

StrDesc ScreenFieldHook(StrDesc names, std::uint16_t mode) {
    if (!names.ok() || !CurrentScreenDef() || !CurrentScreenRun()) return StrError(st::BADINPUTDATA);
    AreaGuard guard;
    // The value to store lies on top of the area: take it before anything
    // else is pushed.
    const StrDesc pushed = mode == lang::fieldmode::Assign ? AreaTop() : StrDesc{};
    std::uint16_t n = 0;
    StrDesc name{};
    const int count = ListCount(names, ',');
    // The first comma item naming a field wins, and `name` keeps that item for the type test
    // below.
    for (int i = 1; i <= count && n == 0; ++i) {
        name = StrTrim(ListItem(names, ',', i));
        const std::vector<std::uint16_t> found = FieldsByNames(name);
        if (!found.empty()) n = found.front();
    }
    if (n == 0) return StrError(st::BADINPUTDATA);
    const FieldDef f = FieldAt(n);
    const bool numeric_name = lang::VarType(name) != lang::vt::String;
    if (mode == lang::fieldmode::Assign) {
        StrDesc text = pushed;
        // A numeric variable assigned to a numeric field is re-rendered at the current precision.
        // If parsing fails, the pushed text is used as it is.
        if (numeric_name && is_numeric_letter(f.type)) {
            lang::Num v = 0;
            if (lang::NumFromDesc(pushed, &v) == st::OK) text = lang::NumToText(v, lang::Precision());
        }
        const StrDesc internal = data::ToInternal(f.type, text, f.storage);
        if (const Status c = StrCheck(internal)) return StrError(c);
        // StoreFieldValue writes only the record buffer, so an assignment here neither redraws the
        // control nor propagates.
        if (const Status s = StoreFieldValue(n, internal)) return StrError(s);
        return guard.Keep(FieldValue(n));
    }
    StrDesc value = FieldValue(n, mode == lang::fieldmode::ReadBackup ? FieldBuffer::Backup : FieldBuffer::Record);
    if (!value.ok()) return value;
    // A blank logical field reads as "0". A numeric variable gets the trimmed value, or "0" when
    // that is empty.
    if (f.type == 'L' && StrTrim(value).length == 0) return guard.Keep(Lit("0"));
    if (numeric_name) {
        value = StrTrim(value);
        if (value.length == 0) value = Lit("0");
    }
    return guard.Keep(value);
}

namespace {

// The variable of an instruction SCRBACK=v (a string variable), or empty.
StrDesc scrback_variable(StrDesc instruction) {
    if (!instruction.ok()) return Lit("");
    const StrDesc trimmed = StrTrim(instruction);
    constexpr std::string_view kKey = "SCRBACK=";
    // The key is matched case-insensitively after trimming, and something must follow it. The
    // rest, trimmed, is used only if it names a string variable.
    if (trimmed.length <= kKey.size()) return Lit("");
    std::string head(trimmed.data, kKey.size());
    for (char& c : head) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (head != kKey) return Lit("");
    const StrDesc v = StrTrim(StrSub(trimmed, static_cast<int>(kKey.size())));
    return lang::VarType(v) == lang::vt::String ? v : Lit("");
}

}  // namespace

Status ScrBackSave(StrDesc instruction) {
    AreaGuard guard;
    const StrDesc v = scrback_variable(instruction);
    const ScreenDef* def = CurrentScreenDef();
    const ScreenRun* run = CurrentScreenRun();
    if (v.empty() || !def || !run) return st::OK;
    // Saves the whole record buffer, record_size bytes, into the variable. With no instruction or
    // no current screen nothing happens.
    return lang::VarAssign(v, StrMake(run->record, def->record_size));
}

Status ScrBackLoad(StrDesc instruction) {
    AreaGuard guard;
    const StrDesc v = scrback_variable(instruction);
    const ScreenDef* def = CurrentScreenDef();
    ScreenRun* run = CurrentScreenRun();
    if (v.empty() || !def || !run) return st::OK;
    const StrDesc saved = lang::VarRead(v);
    if (const Status c = StrCheck(saved)) return c;
    // A saved value longer than the record is ignored. A shorter one overwrites only the start of
    // the backup buffer, and the record buffer is left alone.
    if (saved.length > def->record_size) return st::OK;
    std::memcpy(run->backup, saved.data, saved.length);
    return st::OK;
}

}  // namespace mq::ui
