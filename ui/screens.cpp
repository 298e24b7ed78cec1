// Screen definitions and instances: registration, screen files, opening,
// releasing and selecting, and the lookups of the current screen.
#include "ui/screens.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/blocks.h"
#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "core/tables.h"
#include "data/dictionary.h"
#include "db/records.h"
#include "lang/macros.h"
#include "lang/params.h"
#include "lang/variables.h"
#include "ui/controls.h"
#include "ui/fieldvalues.h"
#include "ui/geometry.h"
#include "ui/pump.h"
#include "ui/windows.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

using namespace mq::core;

// Table index of the current screen definition, or kNoScreenDef when there is none.
// RegisterScreen, LoadScreen, ReleaseScreen and ScreenSelect change it, and CurrentScreenDef and
// every field lookup below read it.
std::uint16_t g_current_def = kNoScreenDef;
// Table index of the current screen instance, or kNoScreenDef. It moves together with
// g_current_def: when an instance is selected or released, the current definition becomes that
// instance's definition.
std::uint16_t g_current_run = kNoScreenDef;

// Wraps the string's bytes without copying, so the result is valid only while s is alive and
// unchanged. A length above kNone is cut to kNone, which is why callers check sizes against kNone
// before they rely on the view.
StrDesc view(const std::string& s) { return StrMake(s.data(), static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), kNone))); }

// Raises the code under the Screens module and returns whatever Raise answers, so callers can
// write return fail(code).
Status fail(Status code) { return Raise(mod::Screens, code); }

// A lookup that may fail (a probe) records its error like any other; the
// caller forgets it again when the register was empty before the probe, so
// an earlier error is never lost.
struct Probe {
    // Decided when the probe is constructed: true only when the low 16 bits of the error register
    // were zero before the lookup ran.
    bool quiet = (LastStatus() & 0xFFFF) == 0;
    void Forget() const {
        // Clears the register only when it was empty at construction, so a failure recorded before
        // the probe survives.
        if (quiet) ClearLastError();
    }
};

// Records a failure with a detail (when the register is still empty).
Status fail_with(Status code, const std::string& detail) {
    // The failure and its detail are recorded only when nothing is recorded yet and the code
    // counts as an error. The code is returned in every case, so a caller can return the result of
    // fail_with directly.
    if ((LastStatus() & 0xFFFF) == 0 && IsError(code)) {
        (void)Raise(mod::Screens, code);
        (void)SetErrorDetail(code, view(detail));
    }
    return code;
}

// --- Places in the parameter text ---------------------------------------------

// The value of a key in a parameter text, without enclosing quotes.
ItemPlace value_place(StrDesc params, std::string_view key) {
    // The place is an offset and length inside params itself. An absent key gives the empty place
    // {0,0}.
    const Span s = ParamFind(params, Lit(key));
    if (!s.found) return {};
    ItemPlace p{s.offset, s.length};
    // The quotes are stripped only when the same quote character opens and closes the value. For
    // example, "AB" at offset 5 with length 4 becomes offset 6 with length 2.
    if (p.length >= 2) {
        const char q = params.data[p.offset];
        if ((q == '"' || q == '\'') && params.data[p.offset + p.length - 1] == q) {
            ++p.offset;
            p.length = static_cast<std::uint16_t>(p.length - 2);
        }
    }
    return p;
}

// Does no bounds check, so p must lie inside params. Every caller gets p from value_place or
// item_place on the same params.
StrDesc at(StrDesc params, ItemPlace p) { return StrMake(params.data + p.offset, p.length); }

// Item n of the list at a place, as a place of its own (length 0 when the
// item is absent or empty).
ItemPlace item_place(StrDesc params, ItemPlace list, int n, char sep = ',') {
    // An empty list, or n outside 1..count, gives the empty place. The offset is the item's
    // pointer minus params.data, so the result is a place in params rather than in the list.
    if (list.length == 0 || n < 1 || n > ListCount(at(params, list), sep)) return {};
    const StrDesc item = ListItem(at(params, list), sep, n);
    return ItemPlace{static_cast<std::uint16_t>(item.data - params.data), item.length};
}

bool key_present(StrDesc params, std::string_view key) { return ParamFind(params, Lit(key)).found; }

// An integer parameter through the screen-parameter reading (absent keys
// read the variable of the same name).
int int_param(std::uint16_t number, StrDesc params) {
    // A key that yields no usable value reads as 0, and so does any text that StrToInt does not
    // convert.
    AreaGuard guard;
    const StrDesc v = lang::ScreenParam(number, 0, params);
    return v.ok() ? StrToInt(StrTrim(v)) : 0;
}

// Position (1-based) of a name in a comma list, compared trimmed; 0 absent.
int position_in(StrDesc list, StrDesc name) {
    // An unusable or empty list, or an empty name, gives 0. Both sides are trimmed, so " B "
    // matches item 2 of "A, B".
    if (!list.ok() || list.empty() || name.empty()) return 0;
    AreaGuard guard;
    const int n = ListCount(list, ',');
    const StrDesc wanted = StrTrim(name);
    for (int i = 1; i <= n; ++i)
        if (StrEquals(StrTrim(ListItem(list, ',', i)), wanted)) return i;
    return 0;
}

// --- Registration ----------------------------------------------------------------

// Step 1: FD$ with one item per field, written in front of the parameters.
Status complete_fd(ScreenSource& src) {
    // FD$ must name one variable per field, because steps 3 and 9 of RegisterScreen take each
    // field's variable from FD$ by position.
    AreaGuard guard;
    const StrDesc params = view(src.params);
    const ItemPlace fd = value_place(params, "FD$");
    const StrDesc list = at(params, fd);
    const int given = fd.length ? ListCount(list, ',') : 0;
    const std::size_t n = src.fields.size();
    // Rebuilt when items are missing, and also when one is empty: every
    // field needs a variable of its own.
    bool empty_item = false;
    for (int i = 1; i <= given && static_cast<std::size_t>(i) <= n; ++i)
        if (StrTrim(ListItem(list, ',', i)).length == 0) empty_item = true;
    // Nothing changes when the screen has no fields, or when FD$ already has at least n items and
    // none of the first n is empty.
    if (n == 0 || (static_cast<std::size_t>(given) >= n && !empty_item)) return st::OK;
    std::string rebuilt;
    for (std::size_t i = 1; i <= n; ++i) {
        const StrDesc item = StrTrim(ListItem(list, ',', static_cast<int>(i)));
        if (i > 1) rebuilt += ',';
        // Items the FD$ text gives are kept. Missing or empty ones get DefaultFieldVariable. For
        // example, with 3 fields and FD$="A$,,C" the result is A$, the default for field 2, C.
        rebuilt += item.length && static_cast<int>(i) <= given
                       ? std::string(item.view())
                       : DefaultFieldVariable(static_cast<std::uint16_t>(i), src.fields[i - 1].type);
    }
    // The completed FD$ is written in front of the parameters, and the old FD$ text stays
    // unchanged behind it.
    std::string completed = "FD$=\"" + rebuilt + "\":" + src.params;
    // The detail is the FD$ text that did not fit, without the remaining parameters.
    if (completed.size() > kNone) return fail_with(st::STRINGTOOLONG, "FD$=\"" + rebuilt + "\"");
    src.params = std::move(completed);
    return st::OK;
}

// The binding of a FILEDEF$ item: FIELD{FILE} (also written FIELD(FILE)),
// else "file;field" numbers. False when the item names no field.
bool filedef_binding(StrDesc item, std::uint8_t& file, std::uint16_t& field) {
    AreaGuard guard;
    // When the reference has no '{', its parentheses are translated to braces, so NAME(CUST) is
    // looked up as NAME{CUST}.
    StrDesc ref = StrTrim(StrUnquote(StrTrim(item)));
    if (ref.empty()) return false;
    if (StrFindChar(ref, 0, '{') == kNone) ref = StrTranslate(ref, Lit("()"), Lit("{}"));
    // The dictionary lookup may record an error. The probe forgets it when the register was empty
    // before, so a field that is not found leaves no trace and the next form is tried.
    const Probe probe;
    data::FieldEntry e = data::DictFieldRef(ref);
    probe.Forget();
    if (e.status == 0 && e.number != 0) {
        file = e.file;
        field = e.number;
        return true;
    }
    // This is the second form, two numbers separated by ';'. For example, "3;7" binds the field to
    // field 7 of file 3. The text is not brace-translated here.
    const StrDesc plain = StrTrim(StrUnquote(StrTrim(item)));
    if (ListCount(plain, ';') != 2) return false;
    const int f = ListItemNumber(plain, ';', 1), n = ListItemNumber(plain, ';', 2);
    // A pair that the dictionary rejects, or a field number below 1, binds nothing, and the
    // check's error is forgotten.
    if (data::DictCheckField(f, n) != st::OK || n < 1) {
        probe.Forget();
        return false;
    }
    file = static_cast<std::uint8_t>(f);
    field = static_cast<std::uint16_t>(n);
    return true;
}

// File binding of field i (1-based).
void bind_field(const ScreenDef& def, StrDesc params, std::uint16_t i, FieldDef& f) {
    // FILEDEF$ item i takes precedence. Binding by name is tried only when that item is absent or
    // empty.
    const ItemPlace filedef = value_place(params, "FILEDEF$");
    const ItemPlace item = item_place(params, filedef, i);
    std::uint8_t file = 0;
    std::uint16_t field = 0;
    if (item.length && filedef_binding(at(params, item), file, field)) {
        f.file = file;
        f.file_field = field;
        f.attributes |= fattr::FileBound;
    } else if (item.length == 0 && (def.load_bits & loadbit::BindByName) && def.file) {
        const std::uint16_t n = data::DictFieldByName(def.file, at(params, f.fd));
        if (n != data::kNoField) {
            const data::FieldEntry e = data::DictField(def.file, n);
            f.file = def.file;
            f.file_field = n;
            f.attributes |= fattr::FileBound;
            f.type = 'A';
            f.storage = f.input = e.width;
        }
    }
    // OwnFile is set for fields bound to the screen's own file, whichever way the binding was
    // made.
    if (f.file && f.file == def.file) f.attributes |= fattr::OwnFile;
}

// Edit order of field i: HIDDEN$ 81; NOEDIT$ or a foreign file 0 (except
// the initial field); else its place in EDIT$, or its number.
std::uint16_t edit_order(const ScreenDef& def, StrDesc params, StrDesc noedit, std::uint16_t i, const FieldDef& f) {
    AreaGuard guard;
    const StrDesc variable = at(params, f.fd);
    // HIDDEN$ is checked first, so a hidden field is hidden even when it is the initial field.
    if (position_in(at(params, value_place(params, "HIDDEN$")), variable)) return kHidden;
    const bool foreign = def.file != 0 && f.file != 0 && f.file != def.file;
    const bool unusable = static_cast<unsigned char>(f.type) == 0xFF;
    // A field listed in NOEDIT$, bound to a file other than the screen's, or with type byte 0xFF
    // becomes read-only. The only exception is the field whose number equals def.initial_field.
    if ((position_in(noedit, variable) || foreign || unusable) && i != def.initial_field) return kReadOnly;
    const int place = position_in(at(params, value_place(params, "EDIT$")), variable);
    // For example, with EDIT$="C,A", field C gets order 1 and field A gets order 2. Fields missing
    // from EDIT$ use their own number, so two fields can share an order.
    return static_cast<std::uint16_t>(place ? place : i);
}

// Step 7's fallback for PERFORM$: a parameter named after the variable with
// "$" appended: a value beginning with "_" (inside its quotes) is the
// UPDFIELDS$ list; otherwise its first item is the statement and the rest
// the list.
void perform_fallback(StrDesc params, FieldDef& f) {
    // For example, for a field with variable NAME, a parameter NAME$="CHECK,X,Y" gives the
    // statement CHECK and the list X,Y. A value of "_X,Y" is taken whole as the list.
    AreaGuard guard;
    const StrDesc variable = at(params, f.fd);
    if (variable.empty()) return;
    const std::string key = std::string(StrTrim(variable).view()) + "$";
    const ItemPlace value = value_place(params, key);
    if (value.length == 0) return;
    const StrDesc text = at(params, value);
    // value.length is non-zero here, so the first byte exists.
    if (text.data[0] == '_') {
        f.updfields = value;
        return;
    }
    f.perform = item_place(params, value, 1);
    // The first item's length is measured on the value text. It is less than the text's length
    // only when a comma follows, and only then is there a rest to take.
    const std::uint16_t first = ListFirstLength(text, ',');
    if (first < text.length)
        f.updfields = ItemPlace{static_cast<std::uint16_t>(value.offset + first + 1),
                                static_cast<std::uint16_t>(text.length - first - 1)};
}

// Nulling the pointer makes a second call harmless, because the failure paths and the release
// paths may both reach the same definition.
void free_def_block(ScreenDef& def) {
    if (def.block) (void)BlockFree(kScreensOwner, def.block);
    def.block = nullptr;
}

}  // namespace

// --- Views and lookups --------------------------------------------------------------

StrDesc ScreenDefName(const ScreenDef& def) { return StrMake(def.name ? def.name : "", def.name_length); }
StrDesc ScreenDefParams(const ScreenDef& def) { return StrMake(def.params ? def.params : "", def.params_length); }
StrDesc ScreenDefItem(const ScreenDef& def, ItemPlace place) {
    // The sum is formed in 32 bits, so offset plus length cannot wrap around. An empty place, or
    // one that reaches past the parameters, gives an empty literal.
    if (place.length == 0 || std::uint32_t{place.offset} + place.length > def.params_length) return Lit("");
    return StrMake(def.params + place.offset, place.length);
}

// TableGet's answer is cast directly, so the table must hold ScreenDef records. RegisterScreen
// stores them with TablePut.
ScreenDef* ScreenDefAt(std::uint16_t n) { return static_cast<ScreenDef*>(TableGet(tbl::Screens, n)); }
ScreenRun* ScreenRunAt(std::uint16_t n) { return static_cast<ScreenRun*>(TableGet(tbl::ScreenRuns, n)); }
std::uint16_t ScreenDefCount() { return TableInfo(tbl::Screens); }
std::uint16_t ScreenRunCount() { return TableInfo(tbl::ScreenRuns); }
std::uint16_t CurrentScreenDefNumber() { return g_current_def; }
std::uint16_t CurrentScreenRunNumber() { return g_current_run; }
// Gives null when no definition is current. Otherwise it gives a pointer into the table, which
// later table changes may invalidate.
ScreenDef* CurrentScreenDef() { return g_current_def == kNoScreenDef ? nullptr : ScreenDefAt(g_current_def); }
ScreenRun* CurrentScreenRun() { return g_current_run == kNoScreenDef ? nullptr : ScreenRunAt(g_current_run); }

// An unusable name finds nothing. The search runs from the newest definition down, so when two
// definitions share a name, the later one is found.
std::uint16_t FindScreen(StrDesc name) {
    if (!name.ok()) return kNoScreenDef;
    // Writing the countdown as i-- > 0 makes a count of 0 run no iterations.
    for (std::uint16_t i = ScreenDefCount(); i-- > 0;)
        if (const ScreenDef* d = ScreenDefAt(i); d && StrEquals(ScreenDefName(*d), name)) return i;
    return kNoScreenDef;
}

// --- Registration ---------------------------------------------------------------------

Status RegisterScreen(ScreenSource& src) {
    // The order of steps matters. FD$ is completed before anything reads the parameters, and text
    // is taken after complete_fd, which may replace src.params.
    AreaGuard guard;
    // 6 (early): a screen without fields takes one per FD$ item.
    if (src.fields.empty()) {
        const StrDesc params = view(src.params);
        const ItemPlace fd = value_place(params, "FD$");
        const int n = fd.length ? ListCount(at(params, fd), ',') : 0;
        src.fields.resize(static_cast<std::size_t>(n));
    }
    // Field numbers and counts are 16-bit values, so more than kNone fields cannot be described.
    if (src.fields.size() > kNone) return fail(st::DATAOUTBOUND);
    // 1. FD$ completed.
    if (const Status s = complete_fd(src)) return s;
    // Only the first 64 characters of the name go into the detail.
    if (src.name.size() > kNone) return fail_with(st::STRINGTOOLONG, src.name.substr(0, 64));
    const StrDesc text = view(src.params);
    // 2. The files of OPEN$.
    {
        AreaGuard open_guard;
        // The files of OPEN$ are opened before the definition exists. A failure here returns at
        // once, with nothing allocated or registered.
        const StrDesc open = lang::ScreenParam(sp::Open, 0, text);
        if (open.ok() && StrTrim(open).length)
            if (const Status s = db::OpenFiles(open); IsFailure(s)) return s;
    }
    ScreenDef def{};
    const auto n = static_cast<std::uint16_t>(src.fields.size());
    def.field_count = n;
    // The SCRSTAT value at registration time becomes the definition's load bits, which bind_field
    // and FieldAt consult later.
    def.load_bits = static_cast<std::uint16_t>(lang::SysGet(lang::sys::SCRSTAT));
    // 3. Places of the lists.
    const ItemPlace fd = value_place(text, "FD$"), assign = value_place(text, "ASSIGN$"),
                    alarm = value_place(text, "ALARM$"), perform = value_place(text, "PERFORM$"),
                    updfields = value_place(text, "UPDFIELDS$"), windows = value_place(text, "WINDOWS$");
    def.set = value_place(text, "SET$");
    // Only the first item of IK$(1) is kept.
    def.ik1 = item_place(text, value_place(text, "IK$(1)"), 1);
    def.relopt = value_place(text, "RELOPT%");
    // 4. The lines block from BOUNDS$.
    if (n) {
        AreaGuard bounds_guard;
        const StrDesc bounds = lang::ScreenParam(sp::Bounds, 0, text);
        if (bounds.ok() && bounds.length) {
            def.lines_first = static_cast<std::uint16_t>(position_in(at(text, fd), ListItem(bounds, ',', 1)));
            def.lines_last = static_cast<std::uint16_t>(position_in(at(text, fd), ListItem(bounds, ',', 2)));
        }
    }
    // 5. Initial field, list 7 count, file, flags, keymap, attribute count.
    def.initial_field = static_cast<std::uint16_t>(std::max(0, int_param(sp::BeginFld, text) - 1));
    // The count of the relation-update list at registration time.
    def.list7_count = StoreCount(kRelUpdateList);
    {
        AreaGuard file_guard;
        // FILEDEF$ is read at item n+1, the item after the per-field items. A value outside
        // 1..kMaxFiles means the screen has no file.
        const StrDesc filedef = lang::ScreenParam(sp::FileDef, static_cast<std::uint16_t>(n + 1), text);
        const int file = filedef.ok() ? StrToInt(StrTrim(filedef)) : 0;
        def.file = static_cast<std::uint8_t>(file > 0 && file <= data::kMaxFiles ? file : 0);
    }
    if (int_param(sp::UnicNdx, text)) def.flags |= sflag::UniqueIndex;
    if (int_param(sp::AutoNdx, text)) def.flags |= sflag::AutoIndex;
    def.keymap = static_cast<std::uint8_t>(int_param(sp::Keymap, text));
    (void)lang::SysSet(lang::sys::KEYMAP, def.keymap);
    // The attribute count is clamped to 0..4096 before it sizes the block in step 8.
    def.attr_count = static_cast<std::uint16_t>(std::clamp(int_param(sp::MaxIdsAttr, text), 0, 4096));
    // 7. Per field: items, WIDTHS$ and TYPES$, the PERFORM$ fallback.
    const bool has_perform = key_present(text, "PERFORM$");
    const ItemPlace widths = value_place(text, "WIDTHS$"), types = value_place(text, "TYPES$"),
                    clear = value_place(text, "CLEAR$");
    for (std::uint16_t i = 1; i <= n; ++i) {
        FieldDef& f = src.fields[i - 1u];
        f.fd = item_place(text, fd, i);
        f.assign = item_place(text, assign, i);
        f.alarm = item_place(text, alarm, i);
        f.perform = item_place(text, perform, i);
        f.updfields = item_place(text, updfields, i);
        f.windows = item_place(text, windows, i);
        // A positive WIDTHS$ item overrides the display width taken from the PAN file.
        if (const int w = ListItemNumber(at(text, widths), ',', i); widths.length && w > 0) f.display = static_cast<std::uint16_t>(w);
        // A TYPES$ item from 1 to 255 replaces the type code.
        if (const int t = ListItemNumber(at(text, types), ',', i); types.length && t > 0 && t < 256) f.type = static_cast<char>(t);
        if (!has_perform) perform_fallback(text, f);
        // Of the flags set so far, only FileBound survives; it was set while reading the PAN file.
        // Step 9 derives all the other flags again.
        f.attributes = static_cast<std::uint16_t>(f.attributes & (fattr::FileBound));
        // A field is Raw unless its CLEAR$ item is a non-zero number.
        if (!(clear.length && ListItemNumber(at(text, clear), ',', i) != 0)) f.attributes |= fattr::Raw;
    }
    // 8. One block: fields, name, parameters, two attribute arrays.
    const std::uint64_t size = std::uint64_t{n} * sizeof(FieldDef) + src.name.size() + src.params.size() +
                               4ull * def.attr_count;
    if (size > 0xFFFFFFull) return fail(st::DATAOUTBOUND);
    // A screen with nothing to store still gets a 1-byte block, so block is non-null exactly when
    // allocation succeeded.
    def.block = static_cast<char*>(BlockAlloc(kScreensOwner, static_cast<std::uint32_t>(std::max<std::uint64_t>(size, 1))));
    if (!def.block) return fail(st::OUTOFMEMORY);
    char* p = def.block;
    // The block holds, in this order: the fields, the two attribute arrays of attr_count words
    // each, the name, and the parameters.
    def.fields = reinterpret_cast<FieldDef*>(p);
    p += std::size_t{n} * sizeof(FieldDef);
    // The attribute words next, where 16-bit words are aligned.
    def.attrs[0] = def.attr_count ? reinterpret_cast<std::uint16_t*>(p) : nullptr;
    def.attrs[1] = def.attr_count ? reinterpret_cast<std::uint16_t*>(p + 2u * def.attr_count) : nullptr;
    p += 4u * def.attr_count;
    // The name and the parameters are copied without a terminating zero, and are always read with
    // their lengths.
    std::memcpy(p, src.name.data(), src.name.size());
    def.name = p;
    def.name_length = static_cast<std::uint16_t>(src.name.size());
    p += src.name.size();
    std::memcpy(p, src.params.data(), src.params.size());
    def.params = p;
    def.params_length = static_cast<std::uint16_t>(src.params.size());
    // 9. Binding, edit order, attributes, display width, value offsets. The
    // places now point into the block's copy of the parameters.
    const StrDesc params = ScreenDefParams(def);
    StrDesc noedit{};
    {
        const StrDesc raw = at(params, value_place(params, "NOEDIT$"));
        // NOEDIT$ is expanded through macros. If the expansion fails, the unexpanded text is used.
        noedit = raw.length ? lang::ExpandMacros(raw, 0) : raw;
        if (!noedit.ok()) noedit = raw;
    }
    std::uint32_t record = 0;
    for (std::uint16_t i = 1; i <= n; ++i) {
        // Each field is finished on a copy and written into the block afterwards.
        FieldDef f = src.fields[i - 1u];
        bind_field(def, params, i, f);
        f.edit_order = edit_order(def, params, noedit, i, f);
        if (f.assign.length) f.attributes |= fattr::Assign;
        if (f.perform.length) f.attributes |= fattr::Perform;
        if (f.updfields.length) f.attributes |= fattr::UpdFields;
        if (f.windows.length) f.attributes |= fattr::Windows;
        // A field gets LookupOnEnter when the last ';' item of its WINDOWS$ item is 1, as in
        // "LIST;1".
        if (f.windows.length && ListItemNumber(at(params, f.windows), ';', ListCount(at(params, f.windows), ';')) == 1)
            f.attributes |= fattr::LookupOnEnter;
        // A field with an alarm is also checked before verbs.
        if (f.alarm.length) f.attributes |= fattr::Alarm | fattr::CheckBeforeVerb;
        if (f.edit_order != kReadOnly) f.attributes |= fattr::Editable;
        f.display = DisplayLimit(f.display, f.column);
        // Values are laid out one after another. For example, storage sizes 10 and 5 give offsets
        // 0 and 10 and a record of 15.
        f.value_offset = static_cast<std::uint16_t>(record);
        record += f.storage;
        // When the record grows beyond 16 bits, the block is freed and nothing is registered.
        if (record > kNone) {
            free_def_block(def);
            return fail_with(st::DATAOUTBOUND, "record size of " + src.name);
        }
        std::memcpy(&def.fields[i - 1u], &f, sizeof f);
    }
    def.record_size = static_cast<std::uint16_t>(record);
    // 10. Appended and current.
    Status s = st::OK;
    // The definition is appended at the end of the table. On failure the block is freed, and the
    // table's own status is returned, or STRUCTMEMERROR when it gave none.
    if (!TablePut(tbl::Screens, ScreenDefCount(), &def, sizeof def, &s)) {
        free_def_block(def);
        return s ? s : fail(st::STRUCTMEMERROR);
    }
    // A newly registered definition always becomes current.
    g_current_def = static_cast<std::uint16_t>(ScreenDefCount() - 1);
    return st::OK;
}

// --- Screen files ---------------------------------------------------------------------

namespace {

// Opens a definition file as named, else in the default folder.
std::uint16_t open_definition(StrDesc name) {
    // The default folder is tried only when the open by name failed and the name contains no
    // folder of its own.
    std::uint16_t slot = StreamOpen(name, oflag::NoUpdate + oflag::Silent);
    if (StreamFailed(slot) && !PathHasFolder(name))
        slot = StreamOpen(PathJoin(EnvValue(env::DefaultFolder), name), oflag::NoUpdate + oflag::Silent);
    return slot;
}

// Two decimal digits at a position of a PAN content (blanks count as 0).
bool two_digits(std::string_view s, std::size_t at, std::uint16_t& out) {
    // A blank counts as the digit 0. So " 7" reads 7 and "7 " reads 70. Any other character, or
    // too short a text, gives false.
    if (at + 2 > s.size()) return false;
    int v = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        const char c = s[i];
        if (c == ' ') {
            v *= 10;
        } else if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
        } else {
            return false;
        }
    }
    out = static_cast<std::uint16_t>(v);
    return true;
}

// Builds a location text for error details. The quoted line is cut to 200 characters.
std::string where(StrDesc file, std::uint16_t page, int line, std::string_view text) {
    return std::string(file.view()) + ", screen " + std::to_string(page) + ", line " + std::to_string(line) + ": " +
           std::string(text.substr(0, 200));
}

// One PAN content of a screen: a label, the title or a field.
Status read_pan_line(std::string_view c, StrDesc params, ScreenSource& out, const std::string& place) {
    // Column layout of a content: byte 0 is the kind, bytes 1-2 the row and 3-4 the column. Kind
    // '0' has its text from byte 5 on. Kind '1' has the file in bytes 5-6, the field in 7-8, the
    // width in 9-10 and the type in byte 11.
    std::uint16_t row = 0, column = 0;
    if (c.empty()) return st::OK;
    const char kind = c[0];
    if (kind != '0' && kind != '1') return st::OK;  // other line types are ignored
    if (!two_digits(c, 1, row) || !two_digits(c, 3, column)) return fail_with(st::BADINPUTDATA, place);
    if (kind == '0') {
        // A kind '0' line at row 1, column 1 whose text starts with '<' is the title. The title
        // text starts at byte 8.
        if (row == 1 && column == 1 && c.size() > 5 && c[5] == '<') {
            out.title = c.size() > 8 ? std::string(c.substr(8)) : std::string();
            return st::OK;
        }
        out.labels.push_back(LabelDef{row, column, std::string(c.size() > 5 ? c.substr(5) : std::string_view{})});
        return st::OK;
    }
    std::uint16_t file = 0, field = 0, width = 0;
    if (c.size() < 12 || !two_digits(c, 5, file) || !two_digits(c, 7, field) || !two_digits(c, 9, width))
        return fail_with(st::BADINPUTDATA, place);
    FieldDef f;
    f.row = row;
    f.column = column;
    f.type = c[11];
    // Lower-case type letters are shifted to upper case before they are checked against the
    // accepted codes.
    if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 32);
    if (std::string_view("123456789ABCDFLNTVP").find(f.type) == std::string_view::npos)
        return fail_with(st::BADINPUTDATA, place);
    // Unless the compatibility bit keeps 'V', the type is resolved to 'A' or 'N' by the variable
    // type of the FD$ item whose position is this field's number, which is the count of fields so
    // far plus one.
    if (f.type == 'V' && !lang::SysTestBits(lang::sys::COMPAT, kCompatKeepV)) {
        AreaGuard guard;
        const StrDesc variable = StrTrim(ListItem(ParamValue(params, Lit("FD$"), 1), ',',
                                                  static_cast<int>(out.fields.size() + 1)));
        f.type = lang::VarType(variable) == lang::vt::String ? 'A' : 'N';
    }
    // File number 0 means the field is unbound. Otherwise the dictionary must know the field, and
    // field 0 is refused.
    if (file) {
        const Probe probe;
        if (data::DictCheckField(file, field) != st::OK || field == 0) {
            probe.Forget();
            return fail_with(st::DATAOUTBOUND, place + " (no field " + std::to_string(field) + " in file " +
                                                   std::to_string(file) + ")");
        }
        f.file = static_cast<std::uint8_t>(file);
        f.file_field = field;
        f.attributes |= fattr::FileBound;
    }
    // Input, storage and display sizes all come from the type and width. A status from that
    // calculation rejects the line.
    const FieldSizes s = FieldSizesFor(f.type, width);
    if (s.status) return fail_with(s.status, place);
    f.input = s.input;
    f.storage = s.storage;
    f.display = s.display;
    out.fields.push_back(f);
    return st::OK;
}

}  // namespace

namespace {

// The lines of a text: CR LF, LF or CR end a line; a line holding only the
// byte 26 is skipped, as the stream reader does.
template <typename Fn>
Status for_each_line(std::string_view text, Fn fn) {
    // Line numbers count every line, skipped ones included, so error locations match the file. A
    // final line ending does not produce an extra empty line.
    std::size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // A CR LF pair ends one line. When end is the text's size, start moves past it and the
        // loop stops.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (line == "\x1A") continue;
        if (const Status s = fn(line, number)) return s;
    }
    return st::OK;
}

// A definition file as text (as named, else in the default folder); false
// when it cannot be opened.
bool read_definition(StrDesc name, std::string& text) {
    // Each line read is appended with '\n', so the text can be split again by for_each_line.
    const std::uint16_t slot = open_definition(name);
    if (StreamFailed(slot)) return false;
    for (;;) {
        AreaGuard guard;
        const StrDesc line = StreamReadLine(slot);
        if (!line.ok()) break;
        text.append(line.view());
        text += '\n';
    }
    (void)StreamClose(slot);
    return true;
}

}  // namespace

// out is cleared first, so a failure leaves a partly filled source rather than stale content.
Status ReadScreenText(std::string_view ppn, std::string_view pan, std::uint16_t page, ScreenSource& out,
                      StrDesc ppn_name, StrDesc pan_name) {
    out = ScreenSource{};
    // The parameters: the PPN lines of the page joined with ":".
    Status status = for_each_line(ppn, [&](std::string_view line, int number) -> Status {
        // Lines shorter than 3 bytes, or too long to describe, are skipped. Only lines whose class
        // number equals the page contribute parameters.
        if (line.size() < 3 || line.size() > kNone) return st::OK;
        const ClassedLine cl = ClassifyLine(StrMake(line.data(), static_cast<std::uint16_t>(line.size())), 1);
        if (cl.line_class != page) return st::OK;
        if (!out.params.empty()) out.params += ':';
        out.params.append(cl.data.view());
        if (out.params.size() > kNone)
            return fail_with(st::STRINGTOOLONG, where(ppn_name, page, number, "parameters longer than 65535 bytes"));
        return st::OK;
    });
    if (status) return status;
    // The PAN pass views a separate copy of the parameters while out is filled.
    const std::string params = out.params;
    status = for_each_line(pan, [&](std::string_view line, int number) -> Status {
        // PAN lines under 4 bytes are skipped. The first failing content line ends the pass with
        // its status.
        if (line.size() < 4 || line.size() > kNone) return st::OK;
        AreaGuard guard;
        const ClassedLine cl = ClassifyLine(StrMake(line.data(), static_cast<std::uint16_t>(line.size())), 2);
        if (cl.line_class != page) return st::OK;
        return read_pan_line(cl.data.view(), view(params), out, where(pan_name, page, number, line));
    });
    return status;
}

Status ReadScreenFiles(StrDesc file, std::uint16_t page, ScreenSource& out, std::uint16_t flags) {
    out = ScreenSource{};
    if (const Status c = StrCheck(file)) return c;
    AreaGuard guard;
    const bool silent = (flags & loadflag::Silent) != 0;
    const StrDesc ppn = StrCopy(PathWithType(file, ftype::Menu));
    const StrDesc pan = StrCopy(PathWithType(file, ftype::Screen));
    // The PAN path must be a usable text. If it is not, the failure is recorded with the file name
    // as detail.
    if (const Status c = StrCheck(pan)) return fail_with(c, std::string(file.view()));
    // A screen without a parameter file has no parameters.
    std::string ppn_text, pan_text;
    (void)read_definition(ppn, ppn_text);
    // A missing PAN file is a failure. It is raised with FileFail unless the Silent load flag asks
    // for the bare status.
    if (!read_definition(pan, pan_text)) return silent ? st::FILE_NOT_FOUND : FileFail(st::FILE_NOT_FOUND, pan);
    return ReadScreenText(ppn_text, pan_text, page, out, ppn, pan);
}

// SCREENSIZE$ is read as "columns,rows,m1,m2,m3,m4".
void ApplyScreenSize(StrDesc params, std::uint16_t columns, std::uint16_t rows) {
    AreaGuard guard;
    const StrDesc size = lang::ScreenParam(sp::ScreenSize, 0, params);
    const StrDesc list = size.ok() ? size : Lit("");
    const ScreenLayout now = LayoutInForce();
    // A positive given value wins, then a non-zero argument, then the layout now in force. For
    // example, "100,0" with rows argument 0 and a current height of 30 gives 100 columns and 30
    // rows.
    auto pick = [](int given, std::uint16_t fallback, std::uint16_t last) {
        if (given > 0) return static_cast<std::uint16_t>(given);
        return fallback ? fallback : last;
    };
    SetOverrideLayout(pick(ListItemNumber(list, ',', 1), columns, now.columns),
                      pick(ListItemNumber(list, ',', 2), rows, now.rows));
    // Margins are set only when the list has more than two items. A missing or nonpositive margin
    // becomes kAll.
    if (ListCount(list, ',') > 2) {
        auto margin = [&](int n) {
            const int v = ListItemNumber(list, ',', n);
            return v > 0 ? static_cast<std::uint16_t>(v) : kAll;
        };
        SetLayoutMargins(margin(3), margin(4), margin(5), margin(6));
    }
}

Status LoadScreen(StrDesc file, StrDesc name, std::uint16_t page, std::uint16_t columns, std::uint16_t rows,
                  StrDesc focus, std::uint16_t flags) {
    if (const Status c = StrCheck(file)) return c;
    AreaGuard guard;
    // The definition is keyed by name, or by the file name when no name is given.
    const StrDesc key = StrCopy(name.ok() && name.length ? name : file);
    ScreenSource src;
    if (const Status s = ReadScreenFiles(file, page, src, flags)) return s;
    src.name = std::string(key.view());
    // The parameters are pushed before the size and the registration read them. They are popped
    // again whether registration succeeded or failed.
    if (const Status s = lang::ParamPushText(view(src.params))) return s;
    ApplyScreenSize(view(src.params), columns, rows);
    // The labels and the caption go to the top window, also when the
    // definition is reused.
    const Hwnd top = TopWindow();
    // Labels and the caption are created from the files just read, even when an existing
    // definition is reused.
    for (const LabelDef& l : src.labels) (void)CreateLabel(top, l.row, l.column, view(l.text));
    if (!src.title.empty() && top) SetWindowTitle(top, view(src.title));
    Status status = st::OK;
    // When a definition with the same key exists, it becomes current, and the fields just read are
    // dropped.
    const std::uint16_t existing = FindScreen(key);
    if (existing != kNoScreenDef)
        g_current_def = existing;
    else
        status = RegisterScreen(src);
    lang::ParamPop();
    if (status) return status;
    ScreenDef* def = CurrentScreenDef();
    if (!def) return fail(st::SCREENSTRUCTERR);
    // use_count counts the instances of the definition. ReleaseScreen frees the definition when
    // the count returns to 0.
    ++def->use_count;
    if (const Status s = OpenScreenRun()) {
        // Without an instance the use is undone (and a new definition freed).
        if (--def->use_count == 0 && existing == kNoScreenDef) {
            free_def_block(*def);
            (void)TableDelete(tbl::Screens, g_current_def);
            g_current_def = ScreenDefCount() ? static_cast<std::uint16_t>(ScreenDefCount() - 1) : kNoScreenDef;
        }
        return s;
    }
    // The focus instruction is pushed on the focus list for the runtime to apply later.
    if (focus.ok() && focus.length) return StorePush(kFocusList, focus);
    return st::OK;
}

// --- Instances ------------------------------------------------------------------------

Status OpenScreenRun() {
    const ScreenDef* def = CurrentScreenDef();
    // An instance always belongs to the current definition, so it fails without one.
    if (!def) return fail(st::SCREENSTRUCTERR);
    ScreenRun run{};
    run.definition = g_current_def;
    run.file = def->file;
    const Size cell = CellMetrics();
    run.cell_height = static_cast<std::uint16_t>(cell.height);
    run.cell_width = static_cast<std::uint16_t>(cell.width);
    run.reserved = 0xFFFF;
    run.window = TopWindow();
    // Reading INDEX may record an error. The probe forgets it, because a missing index only means
    // the default.
    const Probe probe;
    {
        AreaGuard guard;
        const StrDesc index = lang::ScreenParam(sp::Index, 0, ScreenDefParams(*def));
        const int v = index.ok() ? StrToInt(StrTrim(index)) : 0;
        // A missing or nonpositive INDEX gives index 1.
        run.index = static_cast<std::uint16_t>(v > 0 ? v : 1);
    }
    probe.Forget();
    run.file_record_size = def->file ? data::DictRecordLength(def->file) : 0;
    // Four buffers, all filled with blanks: record and backup of record_size each, then
    // file_record and file_copy of the file's record length each. For example, sizes 15 and 40
    // give 110 bytes with the buffers at 0, 15, 30 and 70.
    const std::uint32_t size = 2u * def->record_size + 2u * run.file_record_size;
    run.block = static_cast<char*>(BlockAlloc(kScreensOwner, std::max<std::uint32_t>(size, 1), ' '));
    if (!run.block) return fail(st::OUTOFMEMORY);
    run.record = run.block;
    run.backup = run.record + def->record_size;
    run.file_record = run.backup + def->record_size;
    run.file_copy = run.file_record + run.file_record_size;
    Status s = st::OK;
    // The instance is appended and becomes current. If storing fails, its block is freed first.
    if (!TablePut(tbl::ScreenRuns, ScreenRunCount(), &run, sizeof run, &s)) {
        (void)BlockFree(kScreensOwner, run.block);
        return s ? s : fail(st::STRUCTMEMERROR);
    }
    g_current_run = static_cast<std::uint16_t>(ScreenRunCount() - 1);
    return st::OK;
}

Status ReleaseScreen(std::uint16_t number) {
    // kCurrentRun stands for the current instance.
    if (number == kCurrentRun) number = g_current_run;
    ScreenRun* run = number == kNoScreenDef ? nullptr : ScreenRunAt(number);
    if (!run) return fail(st::SCREENSTRUCTERR);
    const std::uint16_t d = run->definition;
    if (run->block) (void)BlockFree(kScreensOwner, run->block);
    (void)TableDelete(tbl::ScreenRuns, number);
    // The instances after it moved down by one.
    const std::uint16_t runs = ScreenRunCount();
    if (runs == 0)
        g_current_run = kNoScreenDef;
    else if (g_current_run == number)
        g_current_run = static_cast<std::uint16_t>(runs - 1);
    else if (g_current_run != kNoScreenDef && g_current_run > number)
        --g_current_run;
    if (ScreenDef* def = ScreenDefAt(d)) {
        // The definition's table index d was saved before the instance record was deleted. When
        // the last use ends, the definition is freed and deleted, and the instances of later
        // definitions are renumbered to match.
        if (def->use_count) --def->use_count;
        if (def->use_count == 0) {
            free_def_block(*def);
            (void)TableDelete(tbl::Screens, d);
            // Instances of later definitions keep pointing at theirs.
            for (std::uint16_t i = 0; i < runs; ++i)
                if (ScreenRun* r = ScreenRunAt(i); r && r->definition > d) --r->definition;
        }
    }
    const ScreenRun* current = CurrentScreenRun();
    // The current definition follows the current instance. Without one, it becomes the last
    // definition, or none.
    g_current_def = current ? current->definition
                            : (ScreenDefCount() ? static_cast<std::uint16_t>(ScreenDefCount() - 1) : kNoScreenDef);
    // Every release resets the override layout and the margins that ApplyScreenSize set.
    SetOverrideLayout(0, 0);
    SetLayoutMargins(0, 0, 0, 0);
    return st::OK;
}

std::uint16_t ScreenSelect(std::uint16_t number) {
    // Selecting the current instance, kNoScreenDef, or a number with no instance changes nothing
    // and answers the current number.
    if (number == kNoScreenDef || number == g_current_run) return g_current_run;
    ScreenRun* next = ScreenRunAt(number);
    if (!next) return g_current_run;
    if (ScreenRun* leaving = CurrentScreenRun();
        leaving && leaving->file && !(leaving->handler_flags & kHandlersLocked)) {
        AreaGuard guard;
        const Probe probe;
        const StrDesc record = db::RecordCurrent(leaving->file);
        if (record.ok()) std::memcpy(leaving->file_copy, record.data, std::min(record.length, leaving->file_record_size));
        probe.Forget();
    }
    // The pointer is fetched again after the save, rather than reusing the one taken before.
    next = ScreenRunAt(number);
    g_current_run = number;
    g_current_def = next->definition;
    // The keymap of the newly selected definition is put into force.
    if (const ScreenDef* def = CurrentScreenDef()) (void)lang::SysSet(lang::sys::KEYMAP, def->keymap);
    return g_current_run;
}

Hwnd ScreenWindowOf(std::uint16_t number) {
    // 0 when the number has no instance.
    const ScreenRun* run = ScreenRunAt(number);
    return run ? run->window : 0;
}

// --- The current screen's parameters and fields ------------------------------------------

StrDesc ScreenParam(std::uint16_t number, std::uint16_t item, bool expanded) {
    // With no current definition, every parameter reads as empty.
    const ScreenDef* def = CurrentScreenDef();
    if (!def) return Lit("");
    AreaGuard guard;
    StrDesc value = lang::ScreenParam(number, item, ScreenDefParams(*def));
    if (expanded && value.ok()) value = lang::ExpandMacros(value, 0);
    // Keep lets the value outlive the guard's cleanup of the temporary area.
    return guard.Keep(value);
}

FieldDef FieldAt(std::uint16_t n) {
    // The field is returned by value. An invalid number gives an empty field whose status is
    // UNDEF_WARNING for main-window screens and DATAOUTBOUND otherwise.
    if (const FieldDef* f = FieldRecord(n)) return *f;
    FieldDef bad{};
    const ScreenDef* def = CurrentScreenDef();
    bad.status = def && (def->load_bits & loadbit::MainWindow) ? st::UNDEF_WARNING : st::DATAOUTBOUND;
    return bad;
}

FieldDef* FieldRecord(std::uint16_t n) {
    ScreenDef* def = CurrentScreenDef();
    // Field numbers are 1-based. 0, a number past field_count, or no current definition give null.
    if (!def || n < 1 || n > def->field_count) return nullptr;
    return &def->fields[n - 1u];
}

StrDesc FieldVariable(std::uint16_t n) {
    const ScreenDef* def = CurrentScreenDef();
    const FieldDef* f = FieldRecord(n);
    if (!def || !f) return Lit("");
    AreaGuard guard;
    // The variable is the field's FD$ item as stored in the definition.
    const StrDesc v = ScreenDefItem(*def, f->fd);
    // Blanks around an item are not part of the name.
    std::uint16_t start = 0, end = v.length;
    while (start < end && v.data[start] == ' ') ++start;
    while (end > start && v.data[end - 1] == ' ') --end;
    return StrMake(v.data + start, static_cast<std::uint16_t>(end - start));
}

std::vector<std::uint16_t> FieldsByNames(StrDesc names) {
    // For each name, the first field with that variable is taken. Names matching no field are
    // skipped, so the result can be shorter than the list, and a repeated name gives a repeated
    // number.
    std::vector<std::uint16_t> out;
    const ScreenDef* def = CurrentScreenDef();
    if (!def || !names.ok() || names.empty()) return out;
    AreaGuard guard;
    const int count = ListCount(names, ',');
    for (int i = 1; i <= count; ++i) {
        // List items are compared as they stand, while FieldVariable is trimmed, so " B" does not
        // match field B.
        const StrDesc name = ListItem(names, ',', i);
        for (std::uint16_t n = 1; n <= def->field_count; ++n)
            if (StrEquals(FieldVariable(n), name)) {
                out.push_back(n);
                break;
            }
    }
    return out;
}

void ScreensReset() {
    // Instances are removed from the last to the first, and then the definitions, freeing every
    // block. Use counts are ignored here, and both current numbers end as kNoScreenDef.
    while (ScreenRunCount()) {
        if (ScreenRun* r = ScreenRunAt(static_cast<std::uint16_t>(ScreenRunCount() - 1)); r && r->block)
            (void)BlockFree(kScreensOwner, r->block);
        (void)TableDelete(tbl::ScreenRuns, static_cast<std::uint16_t>(ScreenRunCount() - 1));
    }
    while (ScreenDefCount()) {
        if (ScreenDef* d = ScreenDefAt(static_cast<std::uint16_t>(ScreenDefCount() - 1))) free_def_block(*d);
        (void)TableDelete(tbl::Screens, static_cast<std::uint16_t>(ScreenDefCount() - 1));
    }
    g_current_def = kNoScreenDef;
    g_current_run = kNoScreenDef;
}

}  // namespace mq::ui
