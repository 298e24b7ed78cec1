// The data dictionary: definition, lookups, checks, field references and
// the state stack over record tables 0-3 and string-store lists 1-4.
#include "data/dictionary.h"

#include <cstdio>
#include <cstring>

#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "core/tables.h"
#include "data/services.h"
#include "lang/variables.h"

namespace mq::data {
namespace {

using core::Lit;
namespace st = core::st;
namespace tbl = core::tbl;

// Bit value 8 of _AUXSTAT keeps file names as written.
constexpr std::uint16_t kAuxKeepNames = 8;
// Bits of _COMPAT for file paths.
constexpr std::uint16_t kCompatDirAsNdx = 2;
// Bit value 8 of _COMPAT makes DictFilePath cut a file name to its first 8 characters.
// kCompatDirAsNdx (bit value 2) turns path kind 3 into kind 4 there.
constexpr std::uint16_t kCompatShortNames = 8;

// Names of trailing filler fields, never written to the database.
constexpr std::string_view kFillerNames = "NUL,NULL,OTHER,AVOID";

// One level of the state stack: the number of files, fields and keys and the CURFIL value at the
// time of DictSave. DictRestore removes every entry above these counts.
struct SavedState {
    std::uint16_t files;
    std::uint16_t fields;
    std::uint16_t keys;
    std::int16_t current;
};
// g_depth counts the saved levels, 0..kDictStackDepth. DictReset sets it back to 0 without
// touching the saved entries.
SavedState g_stack[kDictStackDepth];
int g_depth = 0;

// Raises `code` for the DataFile module and returns it, so callers can write `return fail(...)`.
// `first` is read before the raise, so the detail call is told whether a status was already
// pending. A detail that is not ok is not attached.
Status fail(Status code, StrDesc detail = StrDesc{}) {
    const bool first = core::LastStatus() == 0;
    (void)core::Raise(core::mod::DataFile, code);
    if (detail.ok()) (void)core::SetErrorDetail(code, detail, !first);
    return code;
}

// File numbers are 1-based and entry `file` sits at table index file-1. Both 0 and any number
// above the count give nullptr.
FileEntry* file_entry(std::uint16_t file) {
    if (file < 1 || file > DictFileCount()) return nullptr;
    return static_cast<FileEntry*>(core::TableGet(tbl::Files, static_cast<std::uint16_t>(file - 1)));
}

// Global index of the first field (or key) of a file: the counts of the
// files before it added up. Every field and key lookup comes here, so the
// files table is read as the one array it is rather than entry by entry.
template <std::uint16_t FileEntry::*Count>
std::uint16_t first_index(std::uint16_t file) {
    // Files 0 and 1 start at index 0. With field counts 3, 5 and 2, file 3 starts at 3+5 = 8. The
    // sum is kept in 32 bits and cut to 16 at the end.
    if (file <= 1) return 0;
    const std::uint16_t files = DictFileCount();
    const auto* e = files ? static_cast<const FileEntry*>(core::TableGet(tbl::Files, 0)) : nullptr;
    std::uint32_t n = 0;
    for (std::uint16_t f = 1; e && f < file && f <= files; ++f) n += e[f - 1].*Count;
    return static_cast<std::uint16_t>(n);
}

std::uint16_t first_field_index(std::uint16_t file) { return first_index<&FileEntry::field_count>(file); }
std::uint16_t first_key_index(std::uint16_t file) { return first_index<&FileEntry::key_count>(file); }

// `field` is 1-based within its file. With the counts above, field 2 of file 3 is global index
// 8+2-1 = 9. A field number above the file's own count gives nullptr, even when the global table
// has that index.
const FieldEntry* field_entry(std::uint16_t file, std::uint16_t field) {
    const FileEntry* e = file_entry(file);
    if (!e || field < 1 || field > e->field_count) return nullptr;
    return static_cast<const FieldEntry*>(
        core::TableGet(tbl::Fields, static_cast<std::uint16_t>(first_field_index(file) + field - 1)));
}

// Inserts an element at `pos`, moving the later ones up.
Status table_insert(std::uint16_t table, std::uint16_t pos, const void* bytes, std::uint16_t size) {
    // A count of core::kNone means no further index can be addressed, so nothing is inserted.
    const std::uint16_t count = core::TableInfo(table);
    if (count == core::kNone) return st::DATAOUTBOUND;
    Status code = 0;
    // The table first grows by one empty element at its end. Elements are then copied from the
    // back, so each read happens before its slot is overwritten: with count 4 and pos 1, 4←3, 3←2,
    // 2←1, then `bytes` goes to 1. A failed put without a status code counts as STRUCTMEMERROR.
    if (!core::TablePut(table, count, nullptr, size, &code)) return code ? code : st::STRUCTMEMERROR;
    for (std::uint16_t i = count; i > pos; --i)
        std::memcpy(core::TableGet(table, i), core::TableGet(table, static_cast<std::uint16_t>(i - 1)), size);
    std::memcpy(core::TableGet(table, pos), bytes, size);
    return st::OK;
}

bool keep_names() { return lang::SysTestBits(lang::sys::AUXSTAT, kAuxKeepNames); }

// The default key of a file: from offset 0 to the end of "N_LINE" or field 1.
KeyPart default_key(std::uint16_t file) {
    // Without a field named "N_LINE" the key covers field 1. The single part starts at offset 0
    // and ends where the chosen field ends: a field at offset 10 of width 4 gives a part reaching
    // byte 14. A file with no fields gives 0.
    std::uint16_t field = DictFieldByName(file, Lit("N_LINE"));
    if (field == kNoField) field = 1;
    const FieldEntry* e = field_entry(file, field);
    return KeyPart{0, static_cast<std::uint16_t>(e ? e->offset + e->width : 0)};
}

// Keys are stored per file in file order, so a new key goes right after this file's existing keys
// and later files' keys move up. The part count goes to KeyHeaders and the parts to KeyParts at
// the same index. Parts beyond kMaxKeyParts are not copied. If the second insert fails, the header
// is deleted again so the two tables stay the same length. The caller must pass a defined file.
Status insert_key(std::uint16_t file, std::uint16_t part_count, const KeyPart* parts) {
    FileEntry* e = file_entry(file);
    const std::uint16_t at = static_cast<std::uint16_t>(first_key_index(file) + e->key_count);
    KeyParts kp{};
    for (std::uint16_t i = 0; i < part_count && i < kMaxKeyParts; ++i) kp.part[i] = parts[i];
    if (const Status c = table_insert(tbl::KeyHeaders, at, &part_count, sizeof part_count)) return fail(c);
    if (const Status c = table_insert(tbl::KeyParts, at, &kp, sizeof kp)) {
        (void)core::TableDelete(tbl::KeyHeaders, at);
        return fail(c);
    }
    ++file_entry(file)->key_count;
    return st::OK;
}

// Removes the last file, field or key (the state stack's steps).
void drop_last_file() {
    // Only the file's own entry and its three list entries are removed. The fields and keys of the
    // file must already be gone, as DictRestore ensures.
    const std::uint16_t n = DictFileCount();
    (void)core::TableDelete(tbl::Files, static_cast<std::uint16_t>(n - 1));
    for (const std::uint16_t list : {dlist::FileNames, dlist::Folders, dlist::Relations})
        core::StoreTruncate(list, static_cast<std::uint16_t>(n - 1));
}

void drop_last_field() {
    // Fields are only ever added to the last defined file, so the last global field belongs to the
    // highest-numbered file that still has fields. Its width is taken back off that file's record
    // length.
    for (std::uint16_t f = DictFileCount(); f >= 1; --f) {
        FileEntry* e = file_entry(f);
        if (e->field_count == 0) continue;
        const std::uint16_t total = DictTotalFields();
        const auto* last = static_cast<const FieldEntry*>(core::TableGet(tbl::Fields, static_cast<std::uint16_t>(total - 1)));
        e->record_length = static_cast<std::uint16_t>(e->record_length - last->width);
        --e->field_count;
        (void)core::TableDelete(tbl::Fields, static_cast<std::uint16_t>(total - 1));
        core::StoreTruncate(dlist::FieldNames, static_cast<std::uint16_t>(total - 1));
        return;
    }
    // Fields of files already removed: the tables only.
    const std::uint16_t total = DictTotalFields();
    (void)core::TableDelete(tbl::Fields, static_cast<std::uint16_t>(total - 1));
    core::StoreTruncate(dlist::FieldNames, static_cast<std::uint16_t>(total - 1));
}

// As with fields, the last key entry belongs to the highest-numbered file with keys. That file's
// count drops by one whether or not such a file is found.
void drop_last_key() {
    const std::uint16_t total = DictTotalKeys();
    for (std::uint16_t f = DictFileCount(); f >= 1; --f) {
        FileEntry* e = file_entry(f);
        if (e->key_count == 0) continue;
        --e->key_count;
        break;
    }
    (void)core::TableDelete(tbl::KeyHeaders, static_cast<std::uint16_t>(total - 1));
    (void)core::TableDelete(tbl::KeyParts, static_cast<std::uint16_t>(total - 1));
}

// An empty string is not all digits.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// The four lists are cleared only when the string store exists. The saved states are dropped with
// the tables.
void DictReset() {
    for (const std::uint16_t t : {tbl::Files, tbl::Fields, tbl::KeyHeaders, tbl::KeyParts}) core::TableFree(t);
    if (core::StoreExists())
        for (const std::uint16_t list : {dlist::FileNames, dlist::Folders, dlist::FieldNames, dlist::Relations})
            core::StoreClear(list);
    g_depth = 0;
}

// The trimmed name is stored as written when `keep_case` is set or bit 8 of _AUXSTAT is set,
// otherwise converted with StrCase(…, true). A name that is empty after trimming is rejected. The
// new file gets number n+1, an empty relation text and zero counts. On any failure, every list
// entry and the table entry already written are removed. The installed file_defined handler, if
// any, is told the new number.
Status DictDefineFile(std::uint8_t attribute, StrDesc name, StrDesc folder, bool keep_case) {
    if (const Status c = core::StrCheck(name)) return c;
    if (const Status c = core::StrCheck(folder)) return c;
    const std::uint16_t n = DictFileCount();
    if (n >= kMaxFiles) return fail(st::FILEOUTBOUND, core::StrFormat(200, Lit("File:%s"), {name}));
    core::AreaGuard guard;
    const StrDesc stored = keep_case || keep_names() ? core::StrTrim(name) : core::StrCase(core::StrTrim(name), true);
    if (const Status c = core::StrCheck(stored)) return c;
    if (stored.length == 0) return fail(st::BADINPUTDATA, Lit("File:"));
    Status code = core::StoreSet(dlist::FileNames, n, stored);
    if (!code) code = core::StoreSet(dlist::Folders, n, folder);
    if (!code) code = core::StoreSet(dlist::Relations, n, Lit(""));
    const FileEntry e{static_cast<std::uint8_t>(n + 1), attribute, 0, 0, 0};
    // A failed put that sets no code still fails, as STRUCTMEMERROR.
    if (!code && !core::TablePut(tbl::Files, n, &e, sizeof e, &code) && !code) code = st::STRUCTMEMERROR;
    if (code) {
        // Nothing of a half-defined file stays behind.
        for (const std::uint16_t list : {dlist::FileNames, dlist::Folders, dlist::Relations})
            core::StoreTruncate(list, n);
        // The files entry is deleted only if the put had already added it.
        if (core::TableInfo(tbl::Files) > n) (void)core::TableDelete(tbl::Files, n);
        return fail(code);
    }
    if (FileDefinedHandler told = InstalledServices().file_defined) told(static_cast<std::uint16_t>(n + 1));
    return st::OK;
}

// A field always goes to the last defined file. It starts where that file's record currently ends,
// so fields lie end to end: widths 4 and 6 give offsets 0 and 4 and a record length of 10. The sum
// is checked in 32 bits so a record longer than core::kNone is refused rather than wrapped. The
// name is stored before the entry, and it is removed again if the entry cannot be stored.
Status DictAddField(StrDesc name, std::uint16_t width, char type) {
    if (const Status c = core::StrCheck(name)) return c;
    const std::uint16_t file = DictFileCount();
    if (file == 0) return fail(st::FILEOUTBOUND, core::StrFormat(200, Lit("Field:%s"), {name}));
    const FileEntry* e = file_entry(file);
    if (std::uint32_t{e->record_length} + width > core::kNone)
        return fail(st::DATAOUTBOUND, core::StrFormat(200, Lit("(File:%d, Field:%s)"), {int{file}, name}));
    const std::uint16_t total = DictTotalFields();
    if (total == core::kNone) return fail(st::DATAOUTBOUND);
    const FieldEntry f{static_cast<std::uint8_t>(file), 0, static_cast<std::uint16_t>(e->field_count + 1),
                       e->record_length, width, type, 0, 0};
    if (const Status c = core::StoreSet(dlist::FieldNames, total, name)) return fail(c);
    Status code = 0;
    if (!core::TablePut(tbl::Fields, total, &f, sizeof f, &code)) {
        core::StoreTruncate(dlist::FieldNames, total);
        return fail(code ? code : st::STRUCTMEMERROR);
    }
    FileEntry* fe = file_entry(file);
    ++fe->field_count;
    fe->record_length = static_cast<std::uint16_t>(fe->record_length + width);
    return st::OK;
}

// Gives each file from 1 to `last` (capped at the file count) that has no key a one-part default
// key. It stops at the first failure.
Status DictCompleteKeys(std::uint16_t last) {
    const std::uint16_t n = DictFileCount();
    for (std::uint16_t f = 1; f <= last && f <= n; ++f) {
        if (file_entry(f)->key_count != 0) continue;
        const KeyPart part = default_key(f);
        if (const Status c = insert_key(f, 1, &part)) return c;
    }
    return st::OK;
}

Status DictAddKey(std::uint16_t file, std::uint16_t part_count, const KeyPart* parts) {
    if (file < 1 || file > DictFileCount())
        return fail(st::BADINPUTDATA, core::StrFormat(80, Lit("(File:%d, Key)"), {int{file}}));
    // A count of 0 with null parts is accepted and stores a key with no parts. DictKeyFields maps
    // such a key to field 1.
    if (part_count > kMaxKeyParts || (part_count && !parts)) return fail(st::BADINPUTDATA);
    // The files before this one first get default keys where they have none.
    if (const Status c = DictCompleteKeys(static_cast<std::uint16_t>(file - 1))) return c;
    return insert_key(file, part_count, parts);
}

// The new text is joined to the file's existing relation text with ":" and stored back in the
// Relations list.
Status DictAddRelation(std::uint16_t file, StrDesc text) {
    if (const Status c = core::StrCheck(text)) return c;
    if (file < 1 || file > DictFileCount()) return fail(st::BADFILENUMBER);
    core::AreaGuard guard;
    const StrDesc joined = core::StrJoin(DictRelationText(file), Lit(":"), text);
    if (const Status c = core::StrCheck(joined)) return fail(c);
    if (const Status c = core::StoreSet(dlist::Relations, static_cast<std::uint16_t>(file - 1), joined)) return fail(c);
    return st::OK;
}

// The counts are the element counts of the tables themselves.
std::uint16_t DictFileCount() { return core::TableInfo(tbl::Files); }
std::uint16_t DictTotalFields() { return core::TableInfo(tbl::Fields); }
std::uint16_t DictTotalKeys() { return core::TableInfo(tbl::KeyHeaders); }

// This and the following accessors give 0 or the empty text for a file number out of range.
std::uint16_t DictFieldCount(std::uint16_t file) {
    const FileEntry* e = file_entry(file);
    return e ? e->field_count : 0;
}
std::uint16_t DictRecordLength(std::uint16_t file) {
    const FileEntry* e = file_entry(file);
    return e ? e->record_length : 0;
}
std::uint16_t DictKeyCount(std::uint16_t file) {
    const FileEntry* e = file_entry(file);
    return e ? e->key_count : 0;
}
std::uint8_t DictAttribute(std::uint16_t file) {
    const FileEntry* e = file_entry(file);
    return e ? e->attribute : 0;
}

StrDesc DictFileName(std::uint16_t file) {
    if (!file_entry(file)) return Lit("");
    return core::StoreGet(dlist::FileNames, static_cast<std::uint16_t>(file - 1));
}
StrDesc DictFolder(std::uint16_t file) {
    if (!file_entry(file)) return Lit("");
    return core::StoreGet(dlist::Folders, static_cast<std::uint16_t>(file - 1));
}
StrDesc DictRelationText(std::uint16_t file) {
    if (!file_entry(file)) return Lit("");
    return core::StoreGet(dlist::Relations, static_cast<std::uint16_t>(file - 1));
}
StrDesc DictFieldName(std::uint16_t file, std::uint16_t field) {
    if (!field_entry(file, field)) return Lit("");
    return core::StoreGet(dlist::FieldNames, static_cast<std::uint16_t>(first_field_index(file) + field - 1));
}

// For an unknown field, the returned entry is all zero except that its status is DATAOUTBOUND.
FieldEntry DictField(std::uint16_t file, std::uint16_t field) {
    const FieldEntry* e = field_entry(file, field);
    if (e) return *e;
    FieldEntry bad{};
    bad.status = st::DATAOUTBOUND;
    return bad;
}

// Compares the name exactly with each stored field name of the file. The result is the 1-based
// field number, or kNoField when nothing matches.
std::uint16_t DictFieldByName(std::uint16_t file, StrDesc name) {
    const FileEntry* e = file_entry(file);
    if (!e || !name.ok()) return kNoField;
    const std::uint16_t first = first_field_index(file);
    for (std::uint16_t i = 0; i < e->field_count; ++i)
        if (core::StrEquals(core::StoreGet(dlist::FieldNames, static_cast<std::uint16_t>(first + i)), name))
            return static_cast<std::uint16_t>(i + 1);
    return kNoField;
}

// A blank name means the current file (CURFIL), with a negative value giving 0. A first character
// above 64 ('@') starts a name lookup. Anything else is read as a number and is not range-checked:
// "12" gives 12 even with 3 files defined.
std::uint16_t DictFileByName(StrDesc name) {
    if (!name.ok()) return 0;
    const StrDesc t = core::StrTrim(name);
    if (t.length == 0) {
        const int current = lang::SysGet(lang::sys::CURFIL);
        return static_cast<std::uint16_t>(current < 0 ? 0 : current);
    }
    // The second pass converts the stored names too, so a name stored with keep_case matches input
    // in any case.
    if (t.at(0) > 64) {
        core::AreaGuard guard;
        const StrDesc wanted = keep_names() ? t : core::StrCase(t, true);
        for (std::uint16_t f = 1; f <= DictFileCount(); ++f)
            if (core::StrEquals(DictFileName(f), wanted)) return f;
        // A name kept as the catalog gives it ("clients") is found as
        // written in any case.
        if (!keep_names())
            for (std::uint16_t f = 1; f <= DictFileCount(); ++f)
                if (core::StrEquals(core::StrCase(DictFileName(f), true), wanted)) return f;
        return 0;
    }
    const std::int16_t n = core::StrToInt(t);
    return static_cast<std::uint16_t>(n < 0 ? 0 : n);
}

// Any number outside 1..file count falls back to CURFIL, and a negative CURFIL to 0.
std::uint16_t DictEffectiveFile(int n) {
    if (n >= 1 && n <= DictFileCount()) return static_cast<std::uint16_t>(n);
    const int current = lang::SysGet(lang::sys::CURFIL);
    return static_cast<std::uint16_t>(current < 0 ? 0 : current);
}

// CURFIL changes only for a defined file number.
bool DictSetCurrentFile(int n) {
    if (n < 1 || n > DictFileCount()) return false;
    (void)lang::SysSet(lang::sys::CURFIL, n);
    return true;
}

// `out` must hold kMaxKeyParts parts. A stored count above that is cut to kMaxKeyParts. An unknown
// file or key gives 0.
std::uint16_t DictKeyParts(std::uint16_t file, std::uint16_t key, KeyPart out[kMaxKeyParts]) {
    const FileEntry* e = file_entry(file);
    if (!e || key < 1 || key > e->key_count) return 0;
    const auto at = static_cast<std::uint16_t>(first_key_index(file) + key - 1);
    const auto* count = static_cast<const std::uint16_t*>(core::TableGet(tbl::KeyHeaders, at));
    const auto* parts = static_cast<const KeyParts*>(core::TableGet(tbl::KeyParts, at));
    if (!count || !parts) return 0;
    const std::uint16_t n = *count > kMaxKeyParts ? kMaxKeyParts : *count;
    for (std::uint16_t i = 0; i < n; ++i) out[i] = parts->part[i];
    return n;
}

// An `n` of 0 or less, or above the part count, sums the whole key. Parts of length 4, 6 and 2
// with n = 2 give 10. The sum is capped at core::kNone.
std::uint16_t DictKeyLength(std::uint16_t file, std::uint16_t key, int n) {
    KeyPart parts[kMaxKeyParts];
    const std::uint16_t count = DictKeyParts(file, key, parts);
    const int take = (n <= 0 || n > count) ? count : n;
    std::uint32_t length = 0;
    for (int i = 0; i < take; ++i) length += parts[i].length;
    return static_cast<std::uint16_t>(length > core::kNone ? core::kNone : length);
}

// Each part is mapped to the first field whose end lies past the part's offset. With field widths
// 4 and 6 (offsets 0 and 4), a part at offset 5 gives field 2. A part beyond every field's end is
// an internal error.
Status DictKeyFields(std::uint16_t file, std::uint16_t key, std::uint16_t out[kMaxKeyParts],
                     std::uint16_t* count) {
    *count = 0;
    if (const Status c = DictCheckKey(file, key)) return c;
    KeyPart parts[kMaxKeyParts];
    const std::uint16_t n = DictKeyParts(file, key, parts);
    if (n == 0) {
        out[0] = 1;
        *count = 1;
        return st::OK;
    }
    const std::uint16_t fields = DictFieldCount(file);
    for (std::uint16_t i = 0; i < n; ++i) {
        std::uint16_t found = 0;
        for (std::uint16_t f = 1; f <= fields && !found; ++f) {
            const FieldEntry* e = field_entry(file, f);
            if (e->offset + e->width > parts[i].offset) found = f;
        }
        if (!found)
            return fail(st::INTERNALERROR,
                        core::StrFormat(80, Lit("(File:%d, Key:%d)"), {int{file}, int{key}}));
        out[i] = found;
    }
    *count = n;
    return st::OK;
}

// The first key whose first part maps to `field`. Keys that DictKeyFields rejects are skipped, and
// 0 means none.
std::uint16_t DictKeyByFirstField(std::uint16_t file, std::uint16_t field) {
    for (std::uint16_t k = 1; k <= DictKeyCount(file); ++k) {
        std::uint16_t fields[kMaxKeyParts];
        std::uint16_t n = 0;
        if (DictKeyFields(file, k, fields, &n) == st::OK && n > 0 && fields[0] == field) return k;
    }
    return 0;
}

// The first key whose first field has type 'D', or -1 when there is none.
int DictFirstDateKey(std::uint16_t file) {
    for (std::uint16_t k = 1; k <= DictKeyCount(file); ++k) {
        std::uint16_t fields[kMaxKeyParts];
        std::uint16_t n = 0;
        if (DictKeyFields(file, k, fields, &n) == st::OK && n > 0 && DictField(file, fields[0]).type == 'D')
            return k;
    }
    return -1;
}

// Looks for "<b>R<c>K" followed by digits in file a's relation text. With text "12R1K3:2R1K5" and
// b=2, c=1, the hit inside "12R1K3" is preceded by '1' and skipped, and the hit after ':' gives 5.
std::uint16_t DictRelationKey(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    core::AreaGuard guard;
    const std::string_view text = DictRelationText(a).view();
    const StrDesc pattern = core::StrFormat(40, Lit("%dR%dK"), {int{b}, int{c}});
    const std::string_view p = pattern.view();
    // An empty pattern means the formatting failed, so no search is made.
    if (p.empty()) return 0;
    // Only a match at the start of a keyword counts: 2R1K is not in 12R1K3.
    for (std::size_t at = text.find(p); at != std::string_view::npos; at = text.find(p, at + 1)) {
        if (at > 0 && std::string_view(": &/").find(text[at - 1]) == std::string_view::npos) continue;
        std::uint32_t k = 0;
        std::size_t i = at + p.size();
        const std::size_t start = i;
        // Reading stops once the value passes core::kNone. An over-long number, or a keyword with
        // no digits, moves the search on to the next hit.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && k <= core::kNone; ++i)
            k = k * 10 + static_cast<std::uint32_t>(text[i] - '0');
        if (i > start && k <= core::kNone) return static_cast<std::uint16_t>(k);
    }
    return 0;
}

// Rebuilds the full keyword "bRcKk" found above and returns its parameter value from the relation
// text. The result is empty when there is no such key.
StrDesc DictRelationExpr(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    const std::uint16_t k = DictRelationKey(a, b, c);
    if (k == 0) return Lit("");
    char keyword[32];
    const int n = std::snprintf(keyword, sizeof keyword, "%uR%uK%u", unsigned{b}, unsigned{c}, unsigned{k});
    return core::ParamValue(DictRelationText(a), core::StrMake(keyword, static_cast<std::uint16_t>(n)), 1);
}

// `kind` 1 gives the bare name. Kinds 2-6 give the name, a dot and WorkExtension(kind-1), joined
// to the file's folder. The name is cut to 8 characters before any of this when bit value 8 of
// _COMPAT is set. Other kinds and unknown files give an error string.
StrDesc DictFilePath(std::uint16_t file, int kind) {
    if (!file_entry(file) || kind < 1 || kind > 6) return core::StrError(st::DATAOUTBOUND);
    core::AreaGuard guard;
    StrDesc name = DictFileName(file);
    if (lang::SysTestBits(lang::sys::COMPAT, kCompatShortNames)) name = core::StrSub(name, 0, 8);
    if (kind == 1) return guard.Keep(core::StrCopy(name));
    if (kind == 3 && lang::SysTestBits(lang::sys::COMPAT, kCompatDirAsNdx)) kind = 4;
    const StrDesc with_ext = core::StrConcat(core::StrConcat(name, Lit(".")), core::WorkExtension(kind - 1));
    return guard.Keep(core::PathJoin(DictFolder(file), with_ext));
}

// Only filler names at the end of the record are dropped. Fields A, B, NUL, OTHER give 2, while
// NUL, A gives 2 as well, since the leading NUL is counted.
std::uint16_t DictStoredFieldCount(std::uint16_t file) {
    std::uint16_t n = DictFieldCount(file);
    while (n > 0 && core::ListIndexOf(Lit(kFillerNames), DictFieldName(file, n), ',') > 0) --n;
    return n;
}

// A field of -1 passes for any defined file. Failures carry both numbers as the error detail.
Status DictCheckField(int file, int field) {
    if (file >= 1 && file <= DictFileCount() &&
        (field == -1 || (field >= 1 && field <= DictFieldCount(static_cast<std::uint16_t>(file)))))
        return st::OK;
    core::AreaGuard guard;
    return fail(st::DATAOUTBOUND, core::StrFormat(80, Lit("(File:%d, Field:%d)"), {file, field}));
}

Status DictCheckKey(int file, int key) {
    if (file >= 1 && file <= DictFileCount() && key >= 1 && key <= DictKeyCount(static_cast<std::uint16_t>(file)))
        return st::OK;
    return fail(st::DATAOUTBOUND);
}

// Reads "field{file}". The file part is resolved by DictFileByName, so "{}" is the current file
// and "{2}" file 2. Failures return an entry whose status holds the code.
FieldEntry DictFieldRef(StrDesc reference) {
    FieldEntry r{};
    auto error = [&](Status code) {
        core::AreaGuard guard;
        r.status = fail(code, core::StrConcat(Lit("Field:"), reference));
        return r;
    };
    if (!reference.ok()) {
        r.status = core::StrCheck(reference);
        return r;
    }
    const std::string_view text = reference.view();
    const std::size_t open = text.find('{');
    if (open == std::string_view::npos || text.empty() || text.back() != '}' || text.size() - 1 < open)
        return error(st::SINTAXERROR);
    // The length leaves out both braces.
    const StrDesc file_part = core::StrMake(reference.data + open + 1, static_cast<std::uint16_t>(text.size() - open - 2));
    const std::uint16_t file = DictFileByName(file_part);
    if (file < 1 || file > DictFileCount()) {
        core::AreaGuard guard;
        r.status = fail(st::FILEOUTBOUND, core::StrConcat(Lit("Field:"), reference));
        return r;
    }
    const StrDesc field_part = core::StrTrim(core::StrMake(reference.data, static_cast<std::uint16_t>(open)));
    // No field part stands for the whole record: field number 0, the file's record length as
    // width, and type 'A'.
    if (field_part.length == 0) {
        r.file = static_cast<std::uint8_t>(file);
        r.number = 0;
        r.width = DictRecordLength(file);
        r.type = 'A';
        return r;
    }
    std::uint16_t field = DictFieldByName(file, field_part);
    if (field == kNoField) {
        // A field part that is not a field name must be 1 to 5 digits and not 0. So "3{CLIENTS}"
        // is field 3 of CLIENTS, and "0{CLIENTS}" is a syntax error. A number above the file's
        // field count gives the detailed DictCheckField error.
        if (!all_digits(field_part.view()) || field_part.length > 5) return error(st::SINTAXERROR);
        std::int32_t n = 0;
        for (const char ch : field_part.view()) n = n * 10 + (ch - '0');
        if (n == 0) return error(st::SINTAXERROR);
        if (n > DictFieldCount(file)) {
            r.status = DictCheckField(file, n);
            return r;
        }
        field = static_cast<std::uint16_t>(n);
    }
    return *field_entry(file, field);
}

Status DictSave() {
    // A full stack fails with PRCSTCKERROR and saves nothing.
    if (g_depth >= kDictStackDepth) return fail(st::PRCSTCKERROR, Lit("Dictionary state stack"));
    g_stack[g_depth++] = SavedState{DictFileCount(), DictTotalFields(), DictTotalKeys(),
                                    lang::SysGet(lang::sys::CURFIL)};
    return st::OK;
}

void DictRestore() {
    // With nothing saved, the target is the empty dictionary with CURFIL 0.
    const SavedState s = g_depth > 0 ? g_stack[--g_depth] : SavedState{0, 0, 0, 0};
    // Keys and fields of the removed files lie at the ends of their tables.
    while (DictTotalKeys() > s.keys) drop_last_key();
    while (DictTotalFields() > s.fields) drop_last_field();
    // Any fields and keys still held by the files above the saved count are dropped before each
    // file itself.
    while (DictFileCount() > s.files) {
        const std::uint16_t f = DictFileCount();
        FileEntry* e = file_entry(f);
        while (e->key_count > 0) {
            drop_last_key();
            e = file_entry(f);
        }
        while (e->field_count > 0) {
            drop_last_field();
            e = file_entry(f);
        }
        drop_last_file();
    }
    (void)lang::SysSet(lang::sys::CURFIL, s.current);
}

// Pops saved levels until no more than `files` files remain. Once the stack is empty, a pop clears
// everything, so the loop always ends.
void DictRestoreTo(std::uint16_t files) {
    while (DictFileCount() > files) DictRestore();
}

// The number of DictSave calls not yet undone by DictRestore.
int DictSavedLevels() { return g_depth; }

}  // namespace mq::data
