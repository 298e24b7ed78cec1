// Record access: the control entry and the two record buffers of every
// file, opening and closing by open-mode lists, navigation by key, field
// and key values, and saving, inserting and deleting records through the
// SQL builder.
//
// Statuses below 122 are record outcomes (0 found, 1 not found / no
// previous record, 2 end of file, 3 new record, 5 no record to delete,
// 7 refused); 122 and above are errors recorded in module DataFile or
// SQLEXEC.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/strdesc.h"
#include "core/hooks.h"
#include "core/strstore.h"
#include "lang/builtins.h"
#include "db/sqlrecord.h"

namespace mq::db {

using core::Status;
using core::StrDesc;

inline constexpr std::uint16_t kMaxFileCtrl = 30;
// String-store list of the record buffers (item file - 1) and of the stack
// of applied open-mode lists.
inline constexpr std::uint16_t kRecordList = core::lists::Records;
inline constexpr std::uint16_t kModeListStack = core::lists::FileSelections;

// The control entry of a file. Resetting sets key 1, status 2, the -1
// fields to -1 and zeroes the rest.
struct DataFileCtrl {
    std::int16_t key;          // current key number
    std::int16_t status;       // status of the last operation
    std::int16_t handle;       // local file handle, -1 none
    std::int16_t group_slot;   // duplicate-group result slot, -1 outside a group
    std::int16_t group_row;    // row within the group, -1
    std::int16_t relup_line;   // first relational-update line, -1 not loaded
    std::int16_t scan_status;
    std::int16_t scan_sub;
    std::int32_t scan_row;
    std::int32_t scan_last;
    std::uint16_t slots[3];    // result-slot stack, 0 = empty
    std::uint8_t mode;         // open mode, 0 = closed
    std::uint8_t spare;
};
static_assert(sizeof(DataFileCtrl) == 32);

// Record outcomes.
namespace rec {
inline constexpr Status Found = 0, NotFound = 1, End = 2, New = 3, BadKey = 5, Refused = 7;
}  // namespace rec

// Bits of the low byte of an action word.
namespace act {
inline constexpr std::uint16_t Clear = 1, AtOrAfter = 2, Backwards = 4, Relative = 16, ToEnd = 32, Find = 64;
inline constexpr std::uint16_t NotRecordVerb = 255;
}  // namespace act

// The kinds of move an action word asks for: its bits Backwards, Relative
// and ToEnd read together (MoveKind). Other combinations move nowhere.
namespace move {
inline constexpr std::uint16_t kMask = act::Backwards | act::Relative | act::ToEnd;  // 0x34
inline constexpr std::uint16_t Exact = 0;  // the key given (at or after it with AtOrAfter)
inline constexpr std::uint16_t Next = act::Relative;
inline constexpr std::uint16_t Previous = act::Relative | act::Backwards;
inline constexpr std::uint16_t Last = act::ToEnd;
inline constexpr std::uint16_t First = act::ToEnd | act::Backwards;
}  // namespace move
static_assert(move::kMask == 0x34);
// The move kind of an action word.
[[nodiscard]] constexpr std::uint16_t MoveKind(std::uint16_t action) { return action & move::kMask; }
// True for the kinds that move somewhere.
[[nodiscard]] constexpr bool IsMoveKind(std::uint16_t kind) {
    return kind == move::Exact || kind == move::Next || kind == move::Previous || kind == move::Last ||
           kind == move::First;
}

// Which half of the buffer.
enum class Half { Current = 1, Saved = 2 };

// The verbs and their action words, in list order.
inline constexpr std::string_view kVerbList = "NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL";
inline constexpr std::string_view kVerbAliases = "NEXT=NXT:PREVIOUS=PRV:BOTTOM=BOT";

// The action word of a verb (upper-cased, aliases applied); 255 for a word
// that is not a record verb.
[[nodiscard]] std::uint16_t VerbAction(StrDesc verb);
// The verb's 1-based position in kVerbList (0 when absent).
[[nodiscard]] int VerbNumber(StrDesc verb);

// Control entries --------------------------------------------------------

// The entry of a defined file; null for a number outside 1..file count.
[[nodiscard]] DataFileCtrl* FileCtrl(int file);
// 0 for a defined file, else 168 (DATAOUTBOUND) with "(File:%s, Field:%s)".
[[nodiscard]] Status CheckFile(int file);
// Resets the entry (does nothing for a bad file).
void ResetFileCtrl(int file);
// Makes `key` the file's current key; 168 for a bad file or key.
[[nodiscard]] Status SetCurrentKey(int file, int key);
// The stored status of the last operation (2 for a bad file).
[[nodiscard]] Status LastStatus(int file);

// Buffers -----------------------------------------------------------------

// Views of the buffer halves or of the whole buffer (valid until the string
// store changes); FILENOTINIT when the buffer is not twice the record length.
[[nodiscard]] StrDesc RecordCurrent(int file);
[[nodiscard]] StrDesc RecordSaved(int file);
[[nodiscard]] StrDesc RecordWhole(int file);
// Creates the buffer filled with spaces.
[[nodiscard]] Status RecordInit(int file);
// Both halves spaces; kind 2 puts the character 27 in the current record's first byte.
[[nodiscard]] Status RecordClear(int file, int kind = 1);
[[nodiscard]] Status RecordCopyToSaved(int file);
[[nodiscard]] Status RecordCopyToCurrent(int file);
// Writes a whole record (the record length) into a half.
[[nodiscard]] Status RecordWrite(int file, Half half, StrDesc record);
// True when the current record differs from the saved record.
[[nodiscard]] bool RecordChanged(int file);

// Fields ------------------------------------------------------------------

// The field's bytes in a half (a view); 168 for a bad file or field.
[[nodiscard]] StrDesc FieldGet(int file, int field, Half half = Half::Current);
// Converts the value to the field's internal form and writes it into the
// current record; a conversion error leaves the record unchanged.
[[nodiscard]] Status FieldSet(int file, int field, StrDesc value);
// The same through a reference FIELD{FILE}. Get pushes a copy on the area
// and gives the type letter.
[[nodiscard]] StrDesc FieldGetRef(StrDesc reference, char* type = nullptr);
[[nodiscard]] Status FieldSetRef(StrDesc reference, StrDesc value);

// Key values --------------------------------------------------------------

// The key's parts taken from a half (the first `parts` of them, all for 0),
// on the area.
[[nodiscard]] StrDesc KeyValue(int file, int key, Half half = Half::Current, int parts = 0);
// Cuts the value into pieces of the key's field widths and sets each field
// until the value is used up.
[[nodiscard]] Status SetKeyFields(int file, int key, StrDesc value);
// With the last status above 1 that status; else 2 when the current record
// is past the value (before it with flags bit value 4), otherwise 0.
[[nodiscard]] Status CompareKeyPrefix(int file, int flags, StrDesc value);

// Opening and closing -----------------------------------------------------

// Applies an open-mode list ("file;mode,...") or "RESTORE".
[[nodiscard]] Status OpenFiles(StrDesc list);
// The depth of the open-mode list stack, and restoring it to a depth (a
// procedure keeps the depth it started with).
[[nodiscard]] std::uint16_t ModeListDepth();
[[nodiscard]] Status ModeListRestoreTo(std::uint16_t depth);
[[nodiscard]] Status OpenFile(int file, int mode);
[[nodiscard]] Status CloseFile(int file);

// Navigation --------------------------------------------------------------

// Moves by an action word; see records.cpp.
[[nodiscard]] Status Move(int file, std::uint16_t action, StrDesc extra = StrDesc{"", 0},
                          StrDesc upper = StrDesc{"", 0});
// Loads row `row` of `slot`'s result: mode 1 the current record only, 3
// current then copied to saved, 2 alone the saved record only.
[[nodiscard]] Status LoadRow(int file, int mode, int row, std::uint16_t slot);
// Finds by key (-1: the current key); flags 1 prepare a new record with the
// key when nothing is found, 2 at or after.
[[nodiscard]] Status Find(int file, int key, StrDesc value, int flags);
// Reads by key equal (flags 2: at or after) into the current (flags 1)
// and/or saved (flags 2) record.
[[nodiscard]] Status ReadExact(int file, int key, StrDesc value, int flags);

// Changing ----------------------------------------------------------------

// Saves the changed fields; flags 2 keeps the position (saved := current).
// 7 when the stored row no longer holds the saved values.
[[nodiscard]] Status Save(int file, int flags);
[[nodiscard]] Status Insert(int file);
// Deletes the record last loaded into (or written from) the saved half,
// addressed by its stored key-1 values; 5 when there is none (after NEW, a
// failed move, or an open). Inside a duplicate group the group goes on.
// Flags 2 then finds at or after its key.
[[nodiscard]] Status Delete(int file, int flags);
// Deletes every record whose key begins with the value, in one transaction.
[[nodiscard]] Status DeleteRange(int file, int key, StrDesc value, int flags);
// Follows relation c from file a to file b.
[[nodiscard]] Status FollowRelation(int a, int b, int c, int flags);

// Boundaries to the multi-row layer ---------------------------------------

// Duplicate-key groups and the writes of records whose key-1 value is
// shared. Without a handler no group is entered, and writes of shared
// key-1 rows are refused.
struct GroupHandler {
    // After a single-row read: enter the group of the loaded record's
    // position when it is shared (loads its first or, backwards, last row).
    // 0 or an error.
    Status (*enter)(int file, bool backwards, const Position& at);
    // Inside a group: steps to the next row not deleted (with an extra SQL
    // condition, to the next one that satisfies it); 0 when a row was
    // loaded, 1 when the group is exhausted.
    Status (*step)(int file, bool backwards, StrDesc extra);
    void (*end)(int file);
    // After a save with flags 2: re-reads the group and steps to the saved row.
    Status (*refind)(int file);
    // Update (set list non-empty) or delete of the saved row among rows
    // sharing its key-1 value.
    Status (*shared_write)(int file, StrDesc set_list);
    // The group's current row was deleted: steps pass over it.
    void (*deleted)(int file);
};

// What a half of the file's buffer was loaded with (null for a bad file).
[[nodiscard]] const StoredRow* LoadedRow(int file, Half half);
// The position of a half of the file's record in the file's current key.
[[nodiscard]] Status PositionOfHalf(int file, Half half, Position* out);
// True when more than one stored row stands at the position: the count of
// its rows. For a move (`move`), tuned, nothing is asked when a unique
// index covers the key and no field is NULL or blank; a write always
// counts, so that a unique index dropped since it was learned can never
// make one statement change several rows.
[[nodiscard]] bool PositionShared(const Position& at, bool move);
// A row of a slot's result as a record text (the base half's bytes where
// the row has no column), converted as LoadRow converts it; the buffers are
// not touched. On the area.
[[nodiscard]] StrDesc RowRecord(int file, int row, std::uint16_t slot, Half base);
// The key value (the file's current key) of a row of a slot's result; the
// buffers are not touched. On the area.
[[nodiscard]] StrDesc RowKeyValue(int file, int row, std::uint16_t slot);

// The relational unupdate of one loaded record during a range delete.
using UnupdateFn = Status(int file);

// Relational file operations (hook slot 3): (a, b, c, flags, text), the
// text being FILEREL's fifth argument as written (empty when absent).
using RelFileFn = core::RelFileFn;

// What record access offers the layers below, installed by the shell: the
// field references of the evaluator, the built-ins it performs and the
// dictionary's file-defined handler.
[[nodiscard]] Status RecordFieldRead(StrDesc reference, char* type);
[[nodiscard]] Status RecordFieldWrite(StrDesc reference, StrDesc text);
// Performs FILEFIND, FILELOCATE, FILEREL, FILESEL, KEY$, IER and FN#FLEN.
[[nodiscard]] Status RecordFunction(std::uint16_t number, const lang::ArgValue* args, std::uint16_t count);
inline constexpr auto kRecordFunctions = std::to_array<std::uint16_t>(
    {lang::fn::FileFind, lang::fn::FileLocate, lang::fn::FileRel, lang::fn::FileSel, lang::fn::Key,
     lang::fn::Ier, lang::fn::FLen});
// Resets the control entry (and buffer) of a file the dictionary defined.
void RecordFileDefined(std::uint16_t file);

}  // namespace mq::db
