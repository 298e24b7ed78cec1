// The data dictionary: numbered files, their fixed-width fields, keys and
// relations.
//
// Files live in record table 0 (8-byte entries), fields in table 1 (12-byte
// entries, all files in file order), key headers in table 2 and their parts
// in the parallel table 3; names, folders and relation texts in string-store
// lists 1-4. Record access, the SQL builder, transfers, screens and reports
// address data through the file, field and key numbers defined here. Errors
// are recorded in module DataFile.
#pragma once

#include <cstdint>

#include "core/strdesc.h"
#include "core/strstore.h"

namespace mq::data {

using core::Status;
using core::StrDesc;

inline constexpr std::uint16_t kMaxFiles = 30;
inline constexpr std::uint16_t kMaxKeyParts = 5;
inline constexpr int kDictStackDepth = 7;
// Field lookups that find nothing.
inline constexpr std::uint16_t kNoField = 0xFFFF;

// String-store lists of the dictionary, indexed by file number - 1 (field
// names by global field index).
namespace dlist {
inline constexpr std::uint16_t FileNames = core::lists::DictFileNames;
inline constexpr std::uint16_t Folders = core::lists::DictFolders;
inline constexpr std::uint16_t FieldNames = core::lists::DictFieldNames;
inline constexpr std::uint16_t Relations = core::lists::DictRelations;
}  // namespace dlist

// An entry of the files table.
struct FileEntry {
    std::uint8_t number;
    std::uint8_t attribute;  // two digits of the header line; not interpreted
    std::uint16_t field_count;
    std::uint16_t record_length;
    std::uint16_t key_count;
};
static_assert(sizeof(FileEntry) == 8);

// An entry of the fields table, also the field descriptor that lookups and
// the field-reference parser return (status holds the parser's code).
struct FieldEntry {
    std::uint8_t file;
    std::uint8_t reserved;
    std::uint16_t number;  // within the file, 1-based; 0 = the whole record
    std::uint16_t offset;
    std::uint16_t width;
    char type;
    std::uint8_t reserved2;
    std::uint16_t status;
};
static_assert(sizeof(FieldEntry) == 12);

struct KeyPart {
    std::uint16_t offset;
    std::uint16_t length;
};
// An entry of the key-parts table (parallel to the key headers).
struct KeyParts {
    KeyPart part[kMaxKeyParts];
};
static_assert(sizeof(KeyParts) == 20);

// Forgets the dictionary: entries, names, the state stack (start of a run
// or a test; the core's shutdown frees the tables themselves).
void DictReset();

// Called with the file number whenever a file is defined (services.h).
using FileDefinedHandler = void (*)(std::uint16_t file);

// Definition ---------------------------------------------------------------

// Appends file count + 1 with no fields and no keys; the name is stored in
// upper case unless bit value 8 of _AUXSTAT is set or `keep_case` asks for
// the name as given (a table found in the catalog). 161 (FILEOUTBOUND) for
// a 31st file, 163 for an empty name; a store failure removes the file again.
[[nodiscard]] Status DictDefineFile(std::uint8_t attribute, StrDesc name, StrDesc folder, bool keep_case = false);
// Adds a field to the last defined file at the end of its record. 161 when
// no file is defined, 168 when the record length would pass 65,535.
[[nodiscard]] Status DictAddField(StrDesc name, std::uint16_t width, char type);
// Gives every file below `file` that has no key its default key, then
// appends the key to `file`. 163 for a file beyond the count or more than
// five parts.
[[nodiscard]] Status DictAddKey(std::uint16_t file, std::uint16_t part_count, const KeyPart* parts);
// Gives the default key (from offset 0 to the end of field "N_LINE", or of
// field 1) to every file of 1..last that has no key.
[[nodiscard]] Status DictCompleteKeys(std::uint16_t last);
// Appends text to the file's relation text, after ":". 151 for a bad file.
[[nodiscard]] Status DictAddRelation(std::uint16_t file, StrDesc text);

// Lookup -------------------------------------------------------------------

[[nodiscard]] std::uint16_t DictFileCount();
[[nodiscard]] std::uint16_t DictTotalFields();
[[nodiscard]] std::uint16_t DictTotalKeys();
// Per file; 0 for a file outside the count.
[[nodiscard]] std::uint16_t DictFieldCount(std::uint16_t file);
[[nodiscard]] std::uint16_t DictRecordLength(std::uint16_t file);
[[nodiscard]] std::uint16_t DictKeyCount(std::uint16_t file);
[[nodiscard]] std::uint8_t DictAttribute(std::uint16_t file);
// Views into the string store; empty for a bad number.
[[nodiscard]] StrDesc DictFileName(std::uint16_t file);
[[nodiscard]] StrDesc DictFolder(std::uint16_t file);
[[nodiscard]] StrDesc DictRelationText(std::uint16_t file);
[[nodiscard]] StrDesc DictFieldName(std::uint16_t file, std::uint16_t field);

// The descriptor of a field; status 168 for a bad file or field.
[[nodiscard]] FieldEntry DictField(std::uint16_t file, std::uint16_t field);
// The field number of an exact (case-sensitive) name; kNoField when absent.
[[nodiscard]] std::uint16_t DictFieldByName(std::uint16_t file, StrDesc name);
// The file of a name: empty means _CURFIL; a name starting with a letter is
// looked up among the file names (upper-cased unless _AUXSTAT bit value 8,
// and then among the names upper-cased, for names kept in their case),
// 0 when absent; any other text is read as a number.
[[nodiscard]] std::uint16_t DictFileByName(StrDesc name);
// n when it is a defined file, else _CURFIL.
[[nodiscard]] std::uint16_t DictEffectiveFile(int n);
// Sets _CURFIL to n when n is a defined file; false otherwise.
bool DictSetCurrentFile(int n);

// The parts of a key; the count (0 for a bad key).
[[nodiscard]] std::uint16_t DictKeyParts(std::uint16_t file, std::uint16_t key, KeyPart out[kMaxKeyParts]);
// The length of the first n parts (every part for n 0 or -1).
[[nodiscard]] std::uint16_t DictKeyLength(std::uint16_t file, std::uint16_t key, int n);
// One field number per key part: the first field whose end lies beyond the
// part's offset; a key without parts gives field 1. 141 (INTERNALERROR) for
// a part beyond the last field, 168 for a bad key.
[[nodiscard]] Status DictKeyFields(std::uint16_t file, std::uint16_t key,
                                   std::uint16_t out[kMaxKeyParts], std::uint16_t* count);
// The first key whose first field is `field`; 0 when none.
[[nodiscard]] std::uint16_t DictKeyByFirstField(std::uint16_t file, std::uint16_t field);
// The first key whose first field has type D; -1 when none.
[[nodiscard]] int DictFirstDateKey(std::uint16_t file);

// The key of file b that relation c of file a uses (the number after
// "bRcK" in a's relation text); 0 when the relation is absent.
[[nodiscard]] std::uint16_t DictRelationKey(std::uint16_t a, std::uint16_t b, std::uint16_t c);
// The expression of relation c of file a to file b: the value of keyword
// bRcKk in a's relation text, unquoted; empty when absent. A view.
[[nodiscard]] StrDesc DictRelationExpr(std::uint16_t a, std::uint16_t b, std::uint16_t c);

// The path of a file: kind 1 the bare name, 2-6 the name with FD, DIR,
// NDX, TMP or TXT joined to the file's folder. _COMPAT bit value 8 cuts the
// name to 8 characters, bit value 2 turns kind 3 into 4. On the area; 168
// for a bad file or kind.
[[nodiscard]] StrDesc DictFilePath(std::uint16_t file, int kind);
// The fields up to the last one not named NUL, NULL, OTHER or AVOID.
[[nodiscard]] std::uint16_t DictStoredFieldCount(std::uint16_t file);

// Validation ---------------------------------------------------------------

// 0 when the file is defined and field is -1 or a field of it; else 168 with
// the detail "(File:%s, Field:%s)".
[[nodiscard]] Status DictCheckField(int file, int field);
// 0 when the key exists; else 168 (recorded without detail).
[[nodiscard]] Status DictCheckKey(int file, int key);

// Field references FIELD{FILE}: FILE a number, a name or empty (the current
// file); FIELD a name, a number, or empty (field 0, the whole record). The
// descriptor's status is 0, 161 (FILEOUTBOUND) for a file outside the
// count, 147 (SINTAXERROR, detail "Field:" and the reference) for malformed
// text or an unknown field, or 168 for a field number beyond the file's.
[[nodiscard]] FieldEntry DictFieldRef(StrDesc reference);

// State stack --------------------------------------------------------------

// Saves the counts and the current file; 133 (PRCSTCKERROR) beyond 7 levels.
[[nodiscard]] Status DictSave();
// Pops the last saved state (or, with none saved, zero counts) and removes
// every file, field and key above it, last first; _CURFIL is restored.
void DictRestore();
// Restores until at most `files` files remain.
void DictRestoreTo(std::uint16_t files);
[[nodiscard]] int DictSavedLevels();

}  // namespace mq::data
