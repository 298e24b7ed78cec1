// Relational updates: the expressions that keep dependent files consistent
// when a record is inserted, saved or deleted.
//
// The application's relational-update file groups expression pieces per file
// and update number; they are loaded into string-store list 7, chosen by a
// selection text and run with _SGN -1 on the old record and +1 on the new
// one. FILEREL reaches here through hook slot 3 and changes dependent
// records with UPDATE statements, creating them when they are missing.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/strdesc.h"
#include "core/strstore.h"

namespace mq::transfer {

using core::Status;
using core::StrDesc;

// String-store list of the loaded relational-update items.
inline constexpr std::uint16_t kRelupList = core::lists::Relup;
// Update numbers run from 0 to 99 (two columns).
inline constexpr int kMaxUpdateNumber = 99;
// The file names after the application prefix: without and with a
// database connection.
inline constexpr std::string_view kRelupFile = "RELUP.DAT";
inline constexpr std::string_view kRelupSqlFile = "RELUPSQL.DAT";

// Flags of WriteWithTriggers, by value. A write is bit value 0x400 with
// its triggers: an insert is followed by the update, a delete preceded by
// the unupdate, a save has both; 0x400 alone saves without triggers.
namespace wflag {
inline constexpr int UpdateAfter = 0x100;
inline constexpr int UnupdateBefore = 0x200;
inline constexpr int Write = 0x400;
inline constexpr int WriteMask = 0x700;
inline constexpr int Insert = 0x500;
inline constexpr int Delete = 0x600;
inline constexpr int Save = 0x700;
inline constexpr int Check = 0x800;
inline constexpr int NoRelup = 0x1000;
}  // namespace wflag

// Direction of a run.
enum class Direction { Unupdate = -1, Update = 1 };

// One line of a relational-update file.
struct RelupLine {
    int file = 0;        // columns 1-2, blanks read as zeros
    int number = 0;      // columns 3-4, the update number
    StrDesc piece{"", 0};  // the rest, trimmed (a view into the line)
    bool blank = false;  // an empty or all-blank line, ignored
};

// Reads one line. 147 (SINTAXERROR) when the first four columns hold
// anything but digits and blanks, or a non-blank line is shorter than four.
[[nodiscard]] Status ParseRelupLine(StrDesc line, RelupLine* out);

// Loads the pieces of `file` from a whole text (lines end in LF, CR LF or
// CR): the pieces of one update number are joined with ";" into the item
// number A above the file's first item; numbers without lines give empty
// items. `source` names the text in error details ("source:line"). A file
// already loaded is unloaded first. 147 for a malformed line, 153 when a
// joined item passes 65,535 bytes, the store's status when it is full;
// nothing is left loaded after a failure.
[[nodiscard]] Status RelupLoadText(int file, StrDesc text, StrDesc source);

// Loads the pieces of `file` from the named file; an empty name means the
// application's file (prefix + RELUPSQL.DAT when a database connection
// exists, else prefix + RELUP.DAT) in the default folder. "NONE" and a
// missing file load nothing (no error): the file then has no items.
[[nodiscard]] Status RelupLoad(int file, StrDesc name);

// Removes the items of every file loaded at or above list position `from`
// and marks those files not loaded.
void RelupUnloadFrom(std::uint16_t from);
// Unloads one file (and every file loaded after it).
void RelupUnload(int file);

// The number of items loaded for `file` (0 when not loaded or none).
[[nodiscard]] std::uint16_t RelupItemCount(int file);
// Item `number` of the file (a view; empty when there is none).
[[nodiscard]] StrDesc RelupItem(int file, int number);

// The selection text a caller with `line_count` lines uses when it gives
// `text`: "NONE" stays; an empty text becomes "1" when the line count is 1
// or 2 below the number of loaded items, "1+(N_LINE{}>0)" when the counts
// differ otherwise and the file has a field N_LINE; else it stays. On the area.
[[nodiscard]] StrDesc RelupChooseSelection(int file, StrDesc text, int line_count);

// The expression text of a selection: "NONE" gives the empty text; else the
// text is evaluated to a comma list of update numbers, 0 is put in front,
// and the items of those numbers are joined with ";" (numbers without an
// item add nothing). Loads the application's file when the file is not
// loaded yet. 163 (BADINPUTDATA) for a number outside 0..99. On the area.
[[nodiscard]] StrDesc RelupSelection(int file, StrDesc text);

// Runs an expression text for `file` in a direction, only while _UPSTAT bit
// value 1 is set: for unupdate the saved record is current meanwhile; _SGN
// is -1 or +1, _UPSTAT bit value 32 is set when connected and _CURFIL is the
// file. Everything is put back afterwards, also after an error, which is
// returned.
[[nodiscard]] Status RelupRun(Direction direction, int file, StrDesc text);

// Writes the current record of `file` with the triggers chosen by `flags`
// (see wflag): the check, the insert / save / delete, the unupdate of the
// old record and the update of the new one, in one transaction (an error
// rolls all of it back when the transaction was opened here). 5 when an
// insert finds the key-1 value taken. After a save or insert the saved
// record is the written one.
[[nodiscard]] Status WriteWithTriggers(int flags, int file, StrDesc selection, StrDesc key_check);

// FILEREL(a; b; c; flags; text) with the update behaviours: during a
// relational update an UPDATE of the related record (created when missing
// with flags 4); outside one deletes (flags 12), changes or creates the
// related record by the text's assignments. _RELRES tells what was done.
// Installed by the shell in hook slot 3.
[[nodiscard]] Status RelFileOperation(int a, int b, int c, int flags, StrDesc text);

// The unupdate of one record loaded by a range delete (installed by the
// shell as db::Services::unupdate).
[[nodiscard]] Status RelupUnupdateLoaded(int file);

}  // namespace mq::transfer
