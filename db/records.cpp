// Record access: control entries, record buffers, fields and keys, opening
// by open-mode lists, navigation and the writes of single records.
//
// Every statement is built by the SQL builder from the dictionary and the
// buffers; values only ever reach SQL through its literal functions. A
// file number of 0 or below means the current file (_CURFIL); any other
// number outside the defined files is refused with DATAOUTBOUND, so a wrong
// number never silently acts on another file.
#include "db/records.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "data/formats.h"
#include "db/connection.h"
#include "db/filefacts.h"
#include "db/services.h"
#include "db/sqlbuild.h"
#include "db/sqlrecord.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/sysflags.h"
#include "lang/variables.h"

namespace mq::db {
namespace {

using namespace mq::core;
namespace sys = lang::sys;

std::array<DataFileCtrl, kMaxFileCtrl> g_ctrl{};
// The multi-row layer's groups, when installed.
const GroupHandler* groups() { return InstalledServices().groups; }
// What each half of each file's buffer was loaded with: [file - 1][half - 1].
std::array<std::array<StoredRow, 2>, kMaxFileCtrl> g_loaded;

struct Verb {
    std::string_view name;
    std::uint16_t action;
};
constexpr std::array<Verb, 18> kVerbs = {{
    {"NEW", 3841}, {"TOP", 3876}, {"PRV", 3862}, {"RLD", 0},   {"NXT", 3858}, {"BOT", 3872},
    {"FND", 64},   {"SVE", 3840}, {"INS", 3328}, {"DEL", 1602}, {"LST", 66},   {"NLS", 255},
    {"BLS", 70},   {"IMP", 255},  {"MDE", 255},  {"DDE", 255},  {"PRN", 255},  {"TSL", 255},
}};
static_assert(kVerbs.size() == 18);

constexpr std::uint16_t kTopAction = 3876;

// 0 or below: the current file; else the number itself.
int resolve(int file) { return file <= 0 ? lang::SysGet(sys::CURFIL) : file; }

bool defined(int file) { return file >= 1 && file <= data::DictFileCount() && file <= kMaxFileCtrl; }

Status bad_file(int file) {
    if (const Status c = data::DictCheckField(file, -1)) return c;
    return Raise(mod::DataFile, st::DATAOUTBOUND);
}

std::uint16_t item_of(int file) { return static_cast<std::uint16_t>(file - 1); }
std::uint16_t record_length(int file) { return data::DictRecordLength(static_cast<std::uint16_t>(file)); }
std::uint16_t ufile(int file) { return static_cast<std::uint16_t>(file); }

Status store_status(int file, Status status) {
    if (DataFileCtrl* c = FileCtrl(file)) c->status = static_cast<std::int16_t>(status);
    return status;
}

// A result slot taken by a query, and the _SQLSTK to go back to.
struct QuerySlot {
    std::int16_t previous = 0;
    std::uint16_t slot = 0;
    bool held = false;
};

// Runs a statement that returns rows; on rows the slot is held until release.
Status run_query(StrDesc sql, QuerySlot& q, std::uint32_t* rows = nullptr) {
    q.previous = lang::SysGet(sys::SQLSTK);
    const Status status = Execute(sql, kAnySlot, rows);
    if (status == 0) {
        q.slot = static_cast<std::uint16_t>(lang::SysGet(sys::SQLSTK));
        q.held = true;
    }
    return status;
}

void release(QuerySlot& q) {
    if (q.held) Clear(q.slot);
    q.held = false;
    (void)lang::SysSet(sys::SQLSTK, q.previous);
}

void group_end(int file) {
    DataFileCtrl* c = FileCtrl(file);
    if (!c || c->group_slot < 0) return;
    if (groups() && groups()->end) groups()->end(file);
    c->group_slot = -1;
    c->group_row = -1;
}

bool in_group(int file) {
    const DataFileCtrl* c = FileCtrl(file);
    return c && c->group_slot >= 0 && groups();
}

StoredRow& loaded(int file, Half half) {
    return g_loaded[static_cast<std::size_t>(file - 1)][half == Half::Current ? 0 : 1];
}

void forget_loaded(int file) {
    if (file < 1 || file > kMaxFileCtrl) return;
    for (StoredRow& r : g_loaded[static_cast<std::size_t>(file - 1)]) r.Reset();
}

// Enters the duplicate group of the record just loaded, when its position
// is shared; the position is worked out once, here. `known` is the key's
// shape with whole fields when the caller has it already.
Status group_enter(int file, bool backwards, const KeyShape* known = nullptr) {
    if (!groups() || !groups()->enter) return 0;
    AreaGuard guard;
    if (TunedStatements()) {
        // A row just loaded under a unique key on no NULL stands alone:
        // no position to work out, nothing to ask.
        KeyShape own;
        if (!known) {
            if (const Status c = KeyShapeOf(ufile(file), ufile(FileCtrl(file)->key), &own, true)) return c;
            known = &own;
        }
        if (known->unique) {
            const StrDesc record = RecordCurrent(file);
            const StoredRow& row = loaded(file, Half::Current);
            bool alone = true;
            for (std::uint16_t i = 0; i < known->field_count && alone; ++i) {
                const StoredValue v = row.At(data::DictField(ufile(file), known->numbers[i]), record);
                alone = v.known && !v.null;
            }
            if (alone) return 0;
        }
    }
    Position at;
    if (const Status c = PositionOfHalf(file, Half::Current, &at)) return c;
    return groups()->enter(file, backwards, at);
}

Status check_key(int file, int key) {
    if (const Status c = data::DictCheckKey(file, key)) {
        AreaGuard guard;
        SetErrorDetail(c, StrFormat(80, Lit("(File:%d, Key:%d)"), {file, key}));
        return c;
    }
    return 0;
}

int effective_key(int file, int key) {
    if (key > 0) return key;
    const DataFileCtrl* c = FileCtrl(file);
    return c ? c->key : 1;
}

// Runs the statements of a navigation read (the second only when the
// first finds nothing) and loads the row found with `mode`.
Status read_navigation(int file, const NavigationQuery& query, int mode) {
    NavigationStatements sql;
    if (const Status c = BuildNavigation(query, &sql)) return c;
    if (sql.first.empty()) return 0;
    QuerySlot q;
    Status status = run_query(sql.first, q);
    if (status == rec::End && !sql.second.empty()) status = run_query(sql.second, q);
    if (status == 0) status = LoadRow(file, mode, 0, q.slot);
    release(q);
    return status;
}

// Runs an exact or at-or-after read of a key value typed or passed in, and
// loads the row with `mode`. No value reads the first record.
// `shape_out` (may be null) receives the key's shape, for the group test
// that follows.
Status read_by_key(int file, int key, StrDesc value, bool at_or_after, int mode, KeyShape* shape_out = nullptr) {
    AreaGuard guard;
    KeyShape own;
    KeyShape& shape = shape_out ? *shape_out : own;
    if (const Status c = KeyShapeOf(ufile(file), ufile(key), &shape)) return c;
    NavigationQuery q;
    q.table = data::DictFileName(ufile(file));
    q.fields = shape.Fields();
    q.order = shape.Order();
    q.key = value;
    q.action = value.empty() ? move::First : at_or_after ? act::AtOrAfter : move::Exact;
    return read_navigation(file, q, mode);
}

// A key text laid out by the key's parts, laid out by whole fields: each
// piece padded with blanks to its field's width (the layout of positions).
StrDesc whole_field_value(int file, int key, StrDesc text) {
    KeyShape parts, whole;
    if (const Status c = KeyShapeOf(ufile(file), ufile(key), &parts)) return StrError(c);
    if (const Status c = KeyShapeOf(ufile(file), ufile(key), &whole, true)) return StrError(c);
    AreaGuard guard;
    std::string out;
    std::uint16_t at = 0;
    for (std::uint16_t i = 0; i < parts.field_count && at < text.length; ++i) {
        const std::uint16_t length = std::min<std::uint16_t>(parts.fields[i].width, static_cast<std::uint16_t>(text.length - at));
        out.append(text.data + at, length);
        at = static_cast<std::uint16_t>(at + length);
        if (at < text.length) out.append(whole.fields[i].width - length, ' ');
    }
    if (out.size() > 0xFFFE) return StrError(Raise(mod::DataFile, st::DATAOUTBOUND));
    return guard.Keep(StrCopy(StrMake(out.data(), static_cast<std::uint16_t>(out.size()))));
}

// A key-1 value shared by several rows is written through the group
// handler's cursor path; without one the write is refused rather than
// risking more than the one row.
Status shared_write(int file, StrDesc set_list) {
    if (groups() && groups()->shared_write) return groups()->shared_write(file, set_list);
    SetErrorDetail(st::INTERNALERROR, Lit("shared key without cursor support"));
    return Raise(mod::DataFile, st::INTERNALERROR);
}

// The key bytes of a record text for key `key` (all parts).
StrDesc key_of(int file, int key, StrDesc record) {
    data::KeyPart p[data::kMaxKeyParts];
    const std::uint16_t n = data::DictKeyParts(ufile(file), ufile(key), p);
    std::uint32_t total = 0;
    for (std::uint16_t i = 0; i < n; ++i) total += p[i].length;
    if (total > 0xFFFE) return StrError(Raise(mod::DataFile, st::DATAOUTBOUND));
    AreaGuard guard;
    StrDesc out{};
    char* bytes = AreaNew(static_cast<std::uint16_t>(total), out);
    if (!bytes) return out;
    std::uint32_t at = 0;
    for (std::uint16_t i = 0; i < n; ++i) {
        if (std::uint32_t{p[i].offset} + p[i].length > record.length) return StrError(Raise(mod::DataFile, st::INTERNALERROR));
        std::memcpy(bytes + at, record.data + p[i].offset, p[i].length);
        at += p[i].length;
    }
    return guard.Keep(out);
}

// Converts row `row` of `slot` into `bytes` (a record text holding the base
// bytes), field i from column i - 1; `stored` (may be null) receives what
// the server sent. A value its field cannot hold (a number too wide) shows
// the overflow form, asterisks, and is logged with file, field and key:
// one such value must not stop a walk through the file.
Status convert_row(int file, int row, std::uint16_t slot, char* bytes, std::uint16_t length, StoredRow* stored) {
    const std::uint16_t fields = data::DictFieldCount(ufile(file));
    // Makes the slot current once; the values are then read from it.
    const int columns = ColumnCount(slot);
    if (stored) stored->Begin(fields);
    std::uint16_t overflowed[4] = {};
    std::string overflow_texts[4];
    int overflows = 0;
    for (std::uint16_t i = 1; i <= fields && i <= columns; ++i) {
        AreaGuard inner;
        const data::FieldEntry f = data::DictField(ufile(file), i);
        StrDesc value = Value(row, i - 1);
        if (const Status c = StrCheck(value)) return c;
        if (stored) stored->Add(IsNull(row, i - 1), value.view());
        if (std::uint32_t{f.offset} + f.width > length) continue;
        if (f.type == 'D' && std::memchr(value.data, '-', value.length)) value = StrRemove(value, Lit("-"));
        const Status before = core::LastStatus();
        const StrDesc internal = data::ToInternal(f.type, value, f.width);
        if (!internal.ok() || internal.length != f.width) {
            if (before == 0 && core::LastStatus() != 0) ClearLastError();
            std::memset(bytes + f.offset, '*', f.width);
            if (overflows < 4) {
                overflowed[overflows] = i;
                overflow_texts[overflows++].assign(Value(row, i - 1).view());
            }
            continue;
        }
        std::memcpy(bytes + f.offset, internal.data, f.width);
    }
    // Logged when a buffer is loaded, not for every look at a row.
    for (int k = 0; stored && k < overflows; ++k) {
        AreaGuard guard;
        const DataFileCtrl* ctrl = FileCtrl(file);
        const StrDesc key = key_of(file, ctrl ? ctrl->key : 1, StrMake(bytes, length));
        const std::string& text = overflow_texts[k];
        LogNotice(StrFormat(kNone, Lit("Field %s of %s (key '%s'): the value %s does not fit in its %d characters"),
                            {data::DictFieldName(ufile(file), overflowed[k]), data::DictFileName(ufile(file)),
                             key.ok() ? key : Lit("?"), StrMake(text.data(), static_cast<std::uint16_t>(text.size())),
                             int{data::DictField(ufile(file), overflowed[k]).width}}));
    }
    return 0;
}

// The saved half as written by an insert or a save: for each field what it
// was loaded with when unchanged, else what its prepared value sends.
void written(int file, StrDesc record, const StoredRow& before, StoredRow& out) {
    const std::uint16_t fields = data::DictFieldCount(ufile(file));
    StoredRow row;
    row.Begin(fields);
    for (std::uint16_t i = 1; i <= fields; ++i) {
        AreaGuard guard;
        const data::FieldEntry f = data::DictField(ufile(file), i);
        if (const StoredValue s = before.At(f, record); s.known) {
            row.Add(s.null, s.text);
            continue;
        }
        const StrDesc value = PreparedValue(ufile(file), i, record);
        const StrDesc literal = value.ok() ? SqlLiteral(value, f.type) : value;
        if (!literal.ok() || literal.view() == "NULL") {
            // A blank in a column that holds no NULL was written '' or 0.
            const FileFacts& facts = FactsOf(ufile(file));
            const bool not_null = i <= facts.not_null.size() && facts.not_null[i - 1u] && !IsDateType(f.type);
            row.Add(!not_null, not_null && IsNumericType(f.type) ? "0" : "");
        } else {
            // The prepared value trimmed, as the literal holds it.
            std::string_view v = value.view();
            while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
            if (IsNumericType(f.type))
                while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
            row.Add(false, v);
        }
    }
    row.Finish(record);
    out = std::move(row);
}

}  // namespace

// Verbs ----------------------------------------------------------------------

int VerbNumber(StrDesc verb) {
    if (StrCheck(verb)) return 0;
    // The word trimmed of blanks and tabs and upper-cased (ASCII letters);
    // no verb or alias is longer than 8 characters.
    const StrDesc trimmed = StrTrim(verb);
    char upper[8];
    if (trimmed.length > sizeof upper) return 0;
    for (std::uint16_t i = 0; i < trimmed.length; ++i) {
        const char c = trimmed.data[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    std::string_view word(upper, trimmed.length);
    for (std::string_view rest = kVerbAliases; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string_view alias = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        const std::size_t eq = alias.find('=');
        if (eq != std::string_view::npos && alias.substr(0, eq) == word) {
            word = alias.substr(eq + 1, 3);
            break;
        }
    }
    for (std::size_t i = 0; i < kVerbs.size(); ++i)
        if (kVerbs[i].name == word) return static_cast<int>(i + 1);
    return 0;
}

std::uint16_t VerbAction(StrDesc verb) {
    const int n = VerbNumber(verb);
    return n ? kVerbs[static_cast<std::size_t>(n - 1)].action : act::NotRecordVerb;
}

// Control entries -------------------------------------------------------------

DataFileCtrl* FileCtrl(int file) { return defined(file) ? &g_ctrl[static_cast<std::size_t>(file - 1)] : nullptr; }

Status CheckFile(int file) { return defined(file) ? 0 : bad_file(file); }

void ResetFileCtrl(int file) {
    if (file < 1 || file > kMaxFileCtrl) return;
    forget_loaded(file);
    DataFileCtrl& c = g_ctrl[static_cast<std::size_t>(file - 1)];
    c = DataFileCtrl{};
    c.key = 1;
    c.status = 2;
    c.handle = c.group_slot = c.group_row = c.relup_line = -1;
}

Status SetCurrentKey(int file, int key) {
    file = resolve(file);
    DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return bad_file(file);
    if (const Status c = check_key(file, key)) return c;
    ctrl->key = static_cast<std::int16_t>(key);
    return 0;
}

Status LastStatus(int file) {
    const DataFileCtrl* c = FileCtrl(resolve(file));
    return c ? static_cast<Status>(c->status) : rec::End;
}

// Buffers ---------------------------------------------------------------------

StrDesc RecordWhole(int file) {
    file = resolve(file);
    if (!defined(file)) return StrError(bad_file(file));
    const StrDesc whole = StoreGet(kRecordList, item_of(file));
    if (whole.length != 2u * record_length(file) || whole.length == 0)
        return StrError(Raise(mod::DataFile, st::FILENOTINIT));
    return whole;
}

StrDesc RecordCurrent(int file) {
    const StrDesc whole = RecordWhole(file);
    return whole.ok() ? StrMake(whole.data, static_cast<std::uint16_t>(whole.length / 2)) : whole;
}

StrDesc RecordSaved(int file) {
    const StrDesc whole = RecordWhole(file);
    const auto half = static_cast<std::uint16_t>(whole.length / 2);
    return whole.ok() ? StrMake(whole.data + half, half) : whole;
}

Status RecordInit(int file) {
    file = resolve(file);
    if (!defined(file)) return bad_file(file);
    const std::uint32_t length = 2u * record_length(file);
    if (length == 0 || length > 0xFFFE) return Raise(mod::DataFile, st::FILENOTINIT);
    AreaGuard guard;
    const StrDesc spaces = StrRepeat(Lit(" "), static_cast<std::uint16_t>(length));
    if (const Status c = StrCheck(spaces)) return c;
    forget_loaded(file);
    return StoreSet(kRecordList, item_of(file), spaces);
}

Status RecordClear(int file, int kind) {
    const StrDesc whole = RecordWhole(file);
    if (const Status c = StrCheck(whole)) return c;
    AreaGuard guard;
    StrDesc out{};
    char* bytes = AreaNew(whole.length, out);
    if (!bytes) return StrCheck(out);
    std::memset(bytes, ' ', whole.length);
    if (kind == 2) bytes[0] = 27;
    forget_loaded(resolve(file));
    return StoreOverwrite(kRecordList, item_of(resolve(file)), 0, out);
}

Status RecordWrite(int file, Half half, StrDesc record) {
    if (const Status c = StrCheck(record)) return c;
    file = resolve(file);
    const StrDesc whole = RecordWhole(file);
    if (const Status c = StrCheck(whole)) return c;
    const auto length = static_cast<std::uint16_t>(whole.length / 2);
    if (record.length != length) return Raise(mod::DataFile, st::FILENOTINIT);
    return StoreOverwrite(kRecordList, item_of(file), half == Half::Current ? 0 : length, record);
}

Status RecordCopyToSaved(int file) {
    const StrDesc current = RecordCurrent(file);
    if (const Status c = StrCheck(current)) return c;
    if (const Status c = RecordWrite(file, Half::Saved, current)) return c;
    file = resolve(file);
    loaded(file, Half::Saved) = loaded(file, Half::Current);
    return 0;
}

Status RecordCopyToCurrent(int file) {
    const StrDesc saved = RecordSaved(file);
    if (const Status c = StrCheck(saved)) return c;
    if (const Status c = RecordWrite(file, Half::Current, saved)) return c;
    file = resolve(file);
    loaded(file, Half::Current) = loaded(file, Half::Saved);
    return 0;
}

bool RecordChanged(int file) {
    const StrDesc current = RecordCurrent(file);
    const StrDesc saved = RecordSaved(file);
    return current.ok() && saved.ok() && !StrEquals(current, saved);
}

// Fields ----------------------------------------------------------------------

StrDesc FieldGet(int file, int field, Half half) {
    file = resolve(file);
    if (const Status c = data::DictCheckField(file, field < 1 ? 0 : field)) return StrError(c);
    const StrDesc record = half == Half::Current ? RecordCurrent(file) : RecordSaved(file);
    if (!record.ok()) return record;
    const data::FieldEntry f = data::DictField(ufile(file), static_cast<std::uint16_t>(field));
    return StrMake(record.data + f.offset, f.width);
}

Status FieldSet(int file, int field, StrDesc value) {
    if (const Status c = StrCheck(value)) return c;
    file = resolve(file);
    if (const Status c = data::DictCheckField(file, field < 1 ? 0 : field)) return c;
    if (const Status c = StrCheck(RecordWhole(file))) return c;
    AreaGuard guard;
    const data::FieldEntry f = data::DictField(ufile(file), static_cast<std::uint16_t>(field));
    const StrDesc internal = data::ToInternal(f.type, value, f.width);
    if (const Status c = StrCheck(internal)) return c;
    if (internal.length != f.width) return Raise(mod::DataFile, st::DATAOUTBOUND);
    return StoreOverwrite(kRecordList, item_of(file), f.offset, internal);
}

StrDesc FieldGetRef(StrDesc reference, char* type) {
    if (const Status c = StrCheck(reference)) return StrError(c);
    const data::FieldEntry f = data::DictFieldRef(reference);
    if (f.status) return StrError(f.status);
    if (f.number == 0) {
        if (type) *type = 'A';
        const StrDesc record = RecordCurrent(f.file);
        return record.ok() ? StrCopy(record) : record;
    }
    if (type) *type = f.type;
    const StrDesc bytes = FieldGet(f.file, f.number, Half::Current);
    return bytes.ok() ? StrCopy(bytes) : bytes;
}

Status FieldSetRef(StrDesc reference, StrDesc value) {
    if (const Status c = StrCheck(reference)) return c;
    const data::FieldEntry f = data::DictFieldRef(reference);
    if (f.status) return f.status;
    if (f.number == 0) {
        // The whole record: the value padded or cut to the record length.
        AreaGuard guard;
        const std::uint16_t length = record_length(f.file);
        StrDesc out{};
        char* bytes = AreaNew(length, out);
        if (!bytes) return StrCheck(out);
        std::memset(bytes, ' ', length);
        std::memcpy(bytes, value.data, std::min<std::uint16_t>(length, value.length));
        return RecordWrite(f.file, Half::Current, out);
    }
    return FieldSet(f.file, f.number, value);
}

// Keys ------------------------------------------------------------------------

StrDesc KeyValue(int file, int key, Half half, int parts) {
    file = resolve(file);
    if (!defined(file)) return StrError(bad_file(file));
    key = effective_key(file, key);
    if (const Status c = check_key(file, key)) return StrError(c);
    const StrDesc record = half == Half::Current ? RecordCurrent(file) : RecordSaved(file);
    if (!record.ok()) return record;
    AreaGuard guard;
    const StrDesc all = key_of(file, key, record);
    if (!all.ok() || parts <= 0) return guard.Keep(all);
    data::KeyPart p[data::kMaxKeyParts];
    const std::uint16_t n = data::DictKeyParts(ufile(file), ufile(key), p);
    std::uint16_t length = 0;
    for (std::uint16_t i = 0; i < n && i < parts; ++i) length = static_cast<std::uint16_t>(length + p[i].length);
    return guard.Keep(StrSub(all, 0, length));
}

Status SetKeyFields(int file, int key, StrDesc value) {
    if (const Status c = StrCheck(value)) return c;
    file = resolve(file);
    if (!defined(file)) return bad_file(file);
    key = effective_key(file, key);
    std::uint16_t fields[data::kMaxKeyParts];
    std::uint16_t count = 0;
    if (const Status c = data::DictKeyFields(ufile(file), ufile(key), fields, &count)) return c;
    AreaGuard guard;
    const StrDesc copy = StrCopy(value);
    std::uint16_t at = 0;
    for (std::uint16_t i = 0; i < count && at < copy.length; ++i) {
        const data::FieldEntry f = data::DictField(ufile(file), fields[i]);
        const auto length = std::min<std::uint16_t>(f.width, static_cast<std::uint16_t>(copy.length - at));
        if (const Status c = FieldSet(file, fields[i], StrSub(copy, at, length))) return c;
        at = static_cast<std::uint16_t>(at + length);
    }
    return 0;
}

Status CompareKeyPrefix(int file, int flags, StrDesc value) {
    if (const Status c = StrCheck(value)) return c;
    file = resolve(file);
    const DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return bad_file(file);
    if (ctrl->status > 1) return static_cast<Status>(ctrl->status);
    AreaGuard guard;
    const StrDesc key = KeyValue(file, ctrl->key, Half::Current);
    if (const Status c = StrCheck(key)) return c;
    // The order the server sorts keys in, so a scan's end agrees with it.
    const std::uint16_t n = std::min(key.length, value.length);
    int cmp = CompareInServerOrder(key.view().substr(0, n), value.view().substr(0, n));
    if (cmp == 0 && key.length < value.length) cmp = -1;
    if (flags & 4) return cmp < 0 ? rec::End : 0;
    return cmp > 0 ? rec::End : 0;
}

// Opening and closing ---------------------------------------------------------

namespace {

// Applies one open-mode list: 166 naming the item for a file that does not exist.
Status apply_mode_list(StrDesc list) {
    std::uint8_t modes[kMaxFileCtrl + 1] = {};
    const int count = list.empty() ? 0 : ListCount(list, ',');
    const std::uint16_t files = std::min<std::uint16_t>(data::DictFileCount(), kMaxFileCtrl);
    int last = 0;
    for (int i = 1; i <= count; ++i) {
        AreaGuard guard;
        const StrDesc item = StrTrim(ListItem(list, ',', i));
        if (item.empty()) continue;
        const int semicolon = ListCount(item, ';');
        const StrDesc name = StrTrim(ListItem(item, ';', 1));
        const std::uint16_t file = data::DictFileByName(name);
        if (file < 1 || file > files) {
            SetErrorDetail(st::FILE_OPENING, item);
            return Raise(mod::DataFile, st::FILE_OPENING);
        }
        int mode = i < count ? 1 : 0;
        if (semicolon > 1) {
            std::int64_t m = 0;
            if (lang::TextToInteger(StrTrim(ListItem(item, ';', 2)), &m) || m < 0 || m > 255) {
                SetErrorDetail(st::FILE_OPENING, item);
                return Raise(mod::DataFile, st::FILE_OPENING);
            }
            mode = static_cast<int>(m);
        }
        modes[file] = static_cast<std::uint8_t>(mode);
        last = file;
    }
    if (last) modes[last] = static_cast<std::uint8_t>(modes[last] | 8);
    Status first_error = 0;
    for (std::uint16_t f = files; f >= 1; --f) {
        const Status c = modes[f] ? OpenFile(f, modes[f]) : CloseFile(f);
        if (IsFailure(c) && !first_error) first_error = c;
    }
    return first_error;
}

}  // namespace

Status OpenFiles(StrDesc list) {
    if (const Status c = StrCheck(list)) return c;
    AreaGuard guard;
    const StrDesc text = StrTrim(list);
    if (StrEquals(StrCase(text, true), Lit("RESTORE"))) {
        if (StoreCount(kModeListStack)) (void)StorePop(kModeListStack);
        const StrDesc previous = StrCopy(StoreTop(kModeListStack));
        return apply_mode_list(StoreCount(kModeListStack) ? previous : Lit(""));
    }
    const StrDesc copy = StrCopy(text);
    if (const Status c = apply_mode_list(copy); IsFailure(c)) return c;
    return StorePush(kModeListStack, copy);
}

std::uint16_t ModeListDepth() { return StoreCount(kModeListStack); }

Status ModeListRestoreTo(std::uint16_t depth) {
    if (StoreCount(kModeListStack) <= depth) return 0;
    StoreTruncate(kModeListStack, depth);
    AreaGuard guard;
    const StrDesc previous = depth ? StrCopy(StoreTop(kModeListStack)) : Lit("");
    return apply_mode_list(previous);
}

Status OpenFile(int file, int mode) {
    file = resolve(file);
    if (!defined(file)) return bad_file(file);
    group_end(file);
    if (const Status c = RecordInit(file)) return c;
    ResetFileCtrl(file);
    DataFileCtrl* ctrl = FileCtrl(file);
    ctrl->mode = static_cast<std::uint8_t>(mode);
    if (!(mode & 8)) return 0;
    (void)data::DictSetCurrentFile(file);
    Status status = Move(file, kTopAction);
    if (status == st::SQLERROR && !lang::SysTestBits(sys::SYSCOMPAT, lang::syscompat::PlainOrder) &&
        LastSqlState() == "42601" && ErrorDetail().view().find("NULLS") != std::string_view::npos) {
        // A server that rejects the NULLS clause (a syntax error there, and
        // only that): order plainly from now on.
        ClearLastError();
        lang::SysSetBits(sys::SYSCOMPAT, lang::syscompat::PlainOrder, true);
        status = Move(file, kTopAction);
    }
    return IsFailure(status) ? status : 0;
}

Status CloseFile(int file) {
    file = resolve(file);
    DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return bad_file(file);
    if (ctrl->mode) {
        group_end(file);
        for (std::uint16_t& s : ctrl->slots) {
            if (s) Clear(s);
            s = 0;
        }
        if (ctrl->handle >= 0) (void)StreamClose(static_cast<std::uint16_t>(ctrl->handle));
    }
    ResetFileCtrl(file);
    return 0;
}

// Navigation ------------------------------------------------------------------

Status LoadRow(int file, int mode, int row, std::uint16_t slot) {
    file = resolve(file);
    if (!defined(file)) return bad_file(file);
    const StrDesc base = (mode & 1) ? RecordCurrent(file) : RecordSaved(file);
    if (const Status c = StrCheck(base)) return c;
    AreaGuard guard;
    StrDesc out{};
    char* bytes = AreaNew(base.length, out);
    if (!bytes) return StrCheck(out);
    std::memcpy(bytes, base.data, base.length);
    StoredRow& stored = loaded(file, (mode & 1) ? Half::Current : Half::Saved);
    if (const Status c = convert_row(file, row, slot, bytes, base.length, &stored)) {
        stored.Reset();
        return c;
    }
    stored.Finish(out);
    if (mode & 1)
        if (const Status c = RecordWrite(file, Half::Current, out)) return c;
    if (mode & 2) {
        if (const Status c = RecordWrite(file, Half::Saved, out)) return c;
        if (mode & 1) loaded(file, Half::Saved) = loaded(file, Half::Current);
    }
    return 0;
}

const StoredRow* LoadedRow(int file, Half half) {
    file = resolve(file);
    return defined(file) ? &loaded(file, half) : nullptr;
}

Status PositionOfHalf(int file, Half half, Position* out) {
    file = resolve(file);
    const DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return bad_file(file);
    const StrDesc record = half == Half::Current ? RecordCurrent(file) : RecordSaved(file);
    if (const Status c = StrCheck(record)) return c;
    return PositionOf(ufile(file), ufile(ctrl->key), record, &loaded(file, half), out);
}

bool PositionShared(const Position& at, bool move) {
    if (move && TunedStatements() && at.shape.unique && !at.MayRepeat()) return false;
    AreaGuard guard;
    const StrDesc condition = PositionEquality(at);
    if (!condition.ok() || condition.empty()) return false;
    return CountQuery(GroupCountStatement(data::DictFileName(at.file), condition)) > 1;
}

StrDesc RowRecord(int file, int row, std::uint16_t slot, Half base) {
    file = resolve(file);
    if (!defined(file)) return StrError(bad_file(file));
    const StrDesc half = base == Half::Current ? RecordCurrent(file) : RecordSaved(file);
    if (!half.ok()) return half;
    AreaGuard guard;
    StrDesc out{};
    char* bytes = AreaNew(half.length, out);
    if (!bytes) return out;
    std::memcpy(bytes, half.data, half.length);
    const std::int16_t previous = lang::SysGet(sys::SQLSTK);
    const Status c = convert_row(file, row, slot, bytes, half.length, nullptr);
    (void)lang::SysSet(sys::SQLSTK, previous);
    if (c) return StrError(c);
    return guard.Keep(out);
}

StrDesc RowKeyValue(int file, int row, std::uint16_t slot) {
    file = resolve(file);
    const DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return StrError(bad_file(file));
    AreaGuard guard;
    const StrDesc record = RowRecord(file, row, slot, Half::Current);
    if (!record.ok()) return record;
    return guard.Keep(key_of(file, ctrl->key, record));
}

namespace {

// The body of Move for a file known to exist; `moved` turns false for an
// action word that selects no move.
Status move_file(int file, std::uint16_t action, StrDesc extra, StrDesc upper, bool* moved) {
    if (const Status c = StrCheck(extra)) return c;
    if (const Status c = StrCheck(upper)) return c;
    DataFileCtrl* ctrl = FileCtrl(file);
    if (const Status c = StrCheck(RecordWhole(file))) return c;
    const std::uint16_t low = action & 0xFF;
    if (low & act::Clear) {
        group_end(file);
        if (const Status c = RecordClear(file)) return c;
        return rec::New;
    }
    std::uint16_t kind = MoveKind(low);
    if (kind == move::Previous && ctrl->status == rec::End) kind = move::Last;
    const bool backwards = kind == move::Previous || kind == move::Last;
    if (in_group(file)) {
        if (kind != move::Next && kind != move::Previous) {
            group_end(file);
        } else if (groups()->step) {
            // The extra condition holds inside the group too: a search
            // only ever stops on a record that satisfies it.
            const Status s = groups()->step(file, kind == move::Previous, extra);
            if (s != rec::NotFound) return s;
            group_end(file);
        }
    }
    if (!IsMoveKind(kind)) {
        *moved = false;
        return 0;
    }
    const std::uint16_t effective = static_cast<std::uint16_t>((action & ~move::kMask) | kind);

    // The move starts from the record's position: its key fields whole,
    // and the values they were loaded with while unchanged, so that NULLs,
    // trailing blanks, every decimal and values too wide for their field
    // are passed exactly.
    AreaGuard guard;
    Position at;
    if (kind == move::First || kind == move::Last) {
        // To an end: only the order counts.
        if (const Status c = KeyShapeOf(ufile(file), ufile(ctrl->key), &at.shape, true)) return c;
    } else if (const Status c = PositionOfHalf(file, Half::Current, &at)) {
        return c;
    }
    NavigationQuery q;
    q.table = data::DictFileName(ufile(file));
    q.fields = at.shape.Fields();
    q.order = at.shape.Order();
    q.key = at.key;
    q.stored = {at.stored, at.shape.field_count};
    q.action = effective;
    q.extra = extra;
    q.upper = upper.empty() ? upper : whole_field_value(file, ctrl->key, upper);
    if (const Status c = StrCheck(q.upper)) return c;
    Status status = read_navigation(file, q, 3);
    if (status == rec::End && kind == move::Previous) status = rec::NotFound;
    if (status == 0)
        if (const Status c = group_enter(file, backwards, &at.shape); IsFailure(c)) status = c;
    if (status != 0) (void)RecordClear(file);
    return status;
}

// The body of Find for a file known to exist.
Status find_file(int file, int key, StrDesc value, int flags) {
    if (const Status c = StrCheck(value)) return c;
    DataFileCtrl* ctrl = FileCtrl(file);
    group_end(file);
    if (key != -1) {
        if (const Status c = check_key(file, key)) return c;
        ctrl->key = static_cast<std::int16_t>(key);
    }
    AreaGuard guard;
    const StrDesc searched = StrCopy(value);
    Status status = rec::End;
    KeyShape shape;
    if (!searched.empty() || (flags & 2)) status = read_by_key(file, ctrl->key, searched, flags & 2, 3, &shape);
    if (status == 0 && (flags & 2)) {
        const StrDesc loaded = KeyValue(file, ctrl->key, Half::Current);
        if (const Status c = StrCheck(loaded)) return c;
        if (loaded.length < searched.length || std::memcmp(loaded.data, searched.data, searched.length) != 0)
            status = rec::NotFound;
    }
    if (IsFailure(status)) return status;
    if (status > 1 && (flags & 1)) {
        if (const Status c = RecordClear(file)) return c;
        if (const Status c = SetKeyFields(file, ctrl->key, searched)) return c;
    }
    // A key of whole fields has the shape of positions already.
    const bool whole = status <= 1 && std::none_of(shape.fields, shape.fields + shape.field_count,
                                                    [](const KeyField& f) { return f.partial; });
    if (status <= 1)
        if (const Status c = group_enter(file, false, whole ? &shape : nullptr); IsFailure(c)) return c;
    return status;
}

}  // namespace

// Move (file, action word, extra condition, far end):
// 1. bit value 1 clears both halves (status 3);
// 2. previous after end of file becomes last;
// 3. inside a duplicate group first and last end it, next and previous step
//    in it, and an exhausted group continues from its last record;
// 4. otherwise the query of the action word runs from the current key value;
//    a previous that finds nothing is status 1;
// 5. a non-zero status clears both halves; a found row is loaded into both
//    and the duplicate group of its key value is entered.
// Every outcome of a move on a defined file, errors included, is its last
// status; an action word that selects no move leaves it as it was.
Status Move(int file, std::uint16_t action, StrDesc extra, StrDesc upper) {
    file = resolve(file);
    if (!FileCtrl(file)) return bad_file(file);
    bool moved = true;
    const Status status = move_file(file, action, extra, upper, &moved);
    return moved ? store_status(file, status) : status;
}

// Find (file, key, value, flags): the first record whose key equals the value
// (flags 2: is at or after it); status 1 when the loaded key does not begin
// with the value; flags 1 prepares a new record with the key when nothing
// was found; a loaded record enters its duplicate group. Every outcome on a
// defined file, errors included, is its last status.
Status Find(int file, int key, StrDesc value, int flags) {
    file = resolve(file);
    if (!FileCtrl(file)) return bad_file(file);
    return store_status(file, find_file(file, key, value, flags));
}

Status ReadExact(int file, int key, StrDesc value, int flags) {
    if (const Status c = StrCheck(value)) return c;
    file = resolve(file);
    if (!defined(file)) return bad_file(file);
    key = effective_key(file, key);
    if (const Status c = check_key(file, key)) return c;
    AreaGuard guard;
    const int mode = (flags & 3) ? (flags & 3) : 3;
    return store_status(file, read_by_key(file, key, StrCopy(value), flags & 2, mode));
}

// Changing --------------------------------------------------------------------

// Save (file, flags): nothing when the record is unchanged. The row is
// addressed by key 1 of the saved record, and the UPDATE also requires every
// changed field to still hold its saved value, so a change another user
// made to the same field meanwhile is never overwritten: such a save (or one
// whose row was deleted or re-keyed) changes no row and gives 7. A key-1
// value shared by several rows goes through the shared-row path.
Status Save(int file, int flags) {
    file = resolve(file);
    if (!defined(file)) return bad_file(file);
    if (const Status c = StrCheck(RecordWhole(file))) return c;
    if (!RecordChanged(file)) return store_status(file, 0);
    AreaGuard guard;
    const StrDesc current = StrCopy(RecordCurrent(file));
    const StrDesc saved = StrCopy(RecordSaved(file));
    const StrDesc set = SetList(ufile(file), current, saved);
    if (const Status c = StrCheck(set)) return store_status(file, c);
    Status status = 0;
    if (!set.empty()) {
        const StoredRow& before = loaded(file, Half::Saved);
        Position at;
        if (const Status c = PositionOf(ufile(file), 1, saved, &before, &at)) return store_status(file, c);
        const StrDesc condition = PositionEquality(at);
        if (const Status c = StrCheck(condition)) return store_status(file, c);
        if (PositionShared(at, false)) {
            status = shared_write(file, set);
        } else {
            // The changed fields must still hold what was loaded, in the
            // server's own terms: 7 only for a change someone else made.
            const StrDesc where =
                SqlJoin(condition, Lit("AND"), ChangedFieldsCondition(ufile(file), current, saved, &before));
            const StrDesc values[] = {data::DictFileName(ufile(file)), set, where};
            const StrDesc sql = SqlFill(tpl::Update, values);
            if (const Status c = StrCheck(sql)) return store_status(file, c);
            std::uint32_t rows = 0;
            status = Execute(sql, kAnySlot, &rows);
            if (status == 0 && rows == 0) status = rec::Refused;
        }
    }
    if (status == 0 && (flags & 2)) {
        StoredRow now;
        written(file, current, loaded(file, Half::Current), now);
        if (const Status c = RecordCopyToSaved(file)) return store_status(file, c);
        loaded(file, Half::Saved) = std::move(now);
        if (in_group(file) && groups()->refind) status = groups()->refind(file);
    }
    return store_status(file, status);
}

Status Insert(int file) {
    file = resolve(file);
    if (!defined(file)) return bad_file(file);
    AreaGuard guard;
    const StrDesc current = RecordCurrent(file);
    if (const Status c = StrCheck(current)) return c;
    // Fields still as they were loaded are written as they were stored: a
    // copied record keeps its NULLs.
    const StrDesc copy = StrCopy(current);
    const StrDesc list = ValuesList(ufile(file), copy, &loaded(file, Half::Current));
    if (const Status c = StrCheck(list)) return store_status(file, c);
    const StrDesc values[] = {data::DictFileName(ufile(file)), list};
    const StrDesc sql = SqlFill(tpl::Insert, values);
    if (const Status c = StrCheck(sql)) return store_status(file, c);
    Status status = Execute(sql);
    // The saved record is the record as last written to the database.
    if (status == 0) {
        StoredRow now;
        written(file, copy, loaded(file, Half::Current), now);
        status = RecordCopyToSaved(file);
        loaded(file, Half::Saved) = std::move(now);
    }
    return store_status(file, status);
}

Status Delete(int file, int flags) {
    file = resolve(file);
    DataFileCtrl* ctrl = FileCtrl(file);
    if (!ctrl) return bad_file(file);
    AreaGuard guard;
    const StrDesc saved = StrCopy(RecordSaved(file));
    if (const Status c = StrCheck(saved)) return store_status(file, c);
    // Only a record read from (or written to) the database can be deleted:
    // a cleared record addresses nothing, whatever its blank key matches.
    const StoredRow& before = loaded(file, Half::Saved);
    if (!before.valid) return store_status(file, rec::BadKey);
    const StrDesc position = KeyValue(file, ctrl->key, Half::Saved);
    if (const Status c = StrCheck(position)) return store_status(file, c);
    Position at;
    if (const Status c = PositionOf(ufile(file), 1, saved, &before, &at)) return store_status(file, c);
    const StrDesc condition = PositionEquality(at);
    if (const Status c = StrCheck(condition)) return store_status(file, c);
    // A delete is not a move: inside a duplicate group the group goes on,
    // so the next NXT reaches the duplicates after the deleted one.
    const bool grouped = in_group(file);
    Status status = 0;
    if (PositionShared(at, false)) {
        status = shared_write(file, Lit(""));
    } else {
        const StrDesc values[] = {data::DictFileName(ufile(file)), condition};
        const StrDesc sql = SqlFill(tpl::Delete, values);
        if (const Status c = StrCheck(sql)) return store_status(file, c);
        std::uint32_t rows = 0;
        status = Execute(sql, kAnySlot, &rows);
        if (status == 0 && rows == 0) status = rec::End;
    }
    if (status == 0 && grouped && in_group(file) && groups()->deleted) groups()->deleted(file);
    if (status == 0 && (flags & 2)) {
        // The deletion is the outcome; where the file lands is its stored status.
        const Status found = Find(file, -1, position, 2);
        return IsFailure(found) ? found : 0;
    }
    return store_status(file, status);
}

// Delete range (file, key, value, flags): in one transaction, reads the rows
// whose key begins with the value (at most 65535); flags 2 refuses (7) when
// there are any; otherwise each row, last first, is loaded and unupdated,
// then one DELETE removes them. The transaction ends when the low byte of
// flags is 0 or has bit value 1; a failure rolls it back.
Status DeleteRange(int file, int key, StrDesc value, int flags) {
    if (const Status c = StrCheck(value)) return c;
    file = resolve(file);
    if (!defined(file)) return bad_file(file);
    key = effective_key(file, key);
    if (const Status c = check_key(file, key)) return c;
    AreaGuard guard;
    KeyShape shape;
    if (const Status c = KeyShapeOf(ufile(file), ufile(key), &shape)) return c;
    const StrDesc condition = KeyPrefixCondition(StrCopy(value), shape.Fields());
    if (const Status c = StrCheck(condition)) return c;
    const StrDesc table = data::DictFileName(ufile(file));
    const StrDesc block_values[] = {table, condition.empty() ? Lit("") : Lit("WHERE "), condition,
                                    OrderList(shape.Order(), false), Lit("65535")};
    const StrDesc select = SqlFill(tpl::Block, block_values);
    StrDesc remove;
    if (condition.empty()) {
        const StrDesc v[] = {table};
        remove = SqlFill(tpl::Empty, v);
    } else {
        const StrDesc v[] = {table, condition};
        remove = SqlFill(tpl::Delete, v);
    }
    if (const Status c = StrCheck(select)) return c;
    if (const Status c = StrCheck(remove)) return c;

    TransactionScope transaction;
    if (const Status c = transaction.Begin()) return store_status(file, c);
    QuerySlot q;
    std::uint32_t rows = 0;
    Status status = run_query(select, q, &rows);
    if (status == 0) {
        if (flags & 2) {
            status = rec::Refused;
        } else {
            UnupdateFn* const unupdate = InstalledServices().unupdate;
            for (int r = static_cast<int>(rows) - 1; unupdate && r >= 0 && status == 0; --r) {
                status = LoadRow(file, 3, r, q.slot);
                if (status == 0) status = unupdate(file);
            }
            if (status == 0) status = Execute(remove);
        }
    }
    release(q);
    // A failure part-way takes back every change (the scope rolls back).
    if (IsFailure(status)) return store_status(file, status);
    if ((flags & 0xFF) == 0 || (flags & 1)) {
        if (const Status c = transaction.Commit()) return store_status(file, c);
    } else {
        transaction.Keep();
    }
    return store_status(file, status);
}

// Follow relation (a, b, c, flags): evaluates relation c of file a to a key
// value and finds it in file b by the relation's key; flags 2 (at or after)
// is kept only for a value that is not blank or with _SCRSTAT bit value 64.
Status FollowRelation(int a, int b, int c, int flags) {
    (void)lang::SysSet(sys::RELRES, 0);
    a = resolve(a);
    b = resolve(b);
    if (!defined(a)) return bad_file(a);
    if (!defined(b)) return bad_file(b);
    if (c < 0 || c > 0xFFFF) return Raise(mod::DataFile, st::BADINPUTDATA);
    AreaGuard guard;
    const StrDesc expr = StrCopy(data::DictRelationExpr(ufile(a), ufile(b), static_cast<std::uint16_t>(c)));
    const std::uint16_t key = data::DictRelationKey(ufile(a), ufile(b), static_cast<std::uint16_t>(c));
    if (expr.empty() || key == 0) {
        SetErrorDetail(st::BADINPUTDATA,
                       StrFormat(80, Lit("(File:%d, Target:%d, Relation:%d)"), {a, b, c}));
        return Raise(mod::DataFile, st::BADINPUTDATA);
    }
    const StrDesc value = lang::EvaluateText(expr);
    if (const Status s = StrCheck(value)) return s;
    int find_flags = flags & 3;
    if (StrTrim(value).empty() && !lang::SysTestBits(sys::SCRSTAT, lang::scrstat::Browsing)) find_flags &= ~2;
    return Find(b, key, value, find_flags);
}

// Boundaries ------------------------------------------------------------------


}  // namespace mq::db
