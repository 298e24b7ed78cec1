// Reads that hold several rows: blocks of a key range on a file's result
// stack, the filtered scan that walks them in pages, duplicate-key groups,
// the cursors that update or delete one row among rows sharing a key-1
// value, and the connection hand-over file for child runtimes.
#pragma once

#include <cstdint>

#include "core/strdesc.h"
#include "db/records.h"

namespace mq::db {

// Rows per scan block; a range delete reads up to 65535.
inline constexpr int kBlockPage = 512;
inline constexpr int kCursorCount = 30;
inline constexpr const char* kCursorName = "curs_%s";
inline constexpr const char* kHandOverFile = "sqlrunprm.dat";

// Blocks ------------------------------------------------------------------

// Makes `key` the file's current key and reads the rows from `from` up to
// `to` (operator `op` of the range condition; 4 orders descending), at most
// `limit`, with the expression `extra` translated to SQL ANDed in. The
// result is pushed on the file's stack of three; a full stack gives
// DATAOUTBOUND before anything is sent, as does a page of `limit` rows (at
// least 512) that all share one key value. 2 when no row is found (nothing
// is pushed). A page cut by the limit keeps a group of equal keys whole:
// its last usable row is the last one whose key differs from the final row's.
[[nodiscard]] Status BlockRead(int file, int key, StrDesc from, StrDesc to, int limit, int op, StrDesc extra);
// Rows of the file's current block (0 when none).
[[nodiscard]] int BlockRows(int file);
// The last row a page walk may use (-1 when there is no block).
[[nodiscard]] int BlockLastUsable(int file);
// Loads a row of the current block (modes of LoadRow).
[[nodiscard]] Status BlockLoadRow(int file, int mode, int row);
// Releases the current block and pops the stack.
void BlockRelease(int file);

// Scans ---------------------------------------------------------------------

// Receives the value of the first key field of every record a scan loads.
using ScanCallback = void (*)(StrDesc value);
// Moves to the next record (from the current one; flags bit value 128: the
// one after it) that satisfies the filter expression while its key begins
// with `upper`: 0 on such a record, 2 past the end (the block is released),
// or a failure. See multirow.cpp.
[[nodiscard]] Status Scan(int file, int flags, StrDesc filter, StrDesc upper, ScanCallback callback);

// Duplicate-key groups ------------------------------------------------------

// True when no group is active, the value is not empty and more than one
// record has the key equal to it.
[[nodiscard]] bool GroupShared(int file, int key, StrDesc value);
// Reads the group of records whose current key equals the value (flags 4:
// positioned on its last row). INTERNALERROR when fewer than two rows come back.
[[nodiscard]] Status GroupRead(int file, StrDesc value, int flags);
// The same for the records at a position (exactly its stored values).
[[nodiscard]] Status GroupReadAt(int file, const Position& at, int flags);
// Steps in the group (flags 4: backwards; without flags bit value 16 the
// group ends), passing over rows deleted meanwhile. 0 with the row loaded,
// 1 when the group ended without loading.
[[nodiscard]] Status GroupStep(int file, int flags);
void GroupEnd(int file);

// Cursors -------------------------------------------------------------------

// Takes a free cursor for the file (65535 when none is free), starting the
// transaction when it is the first cursor and no transaction is open.
[[nodiscard]] Status CursorOpen(int file, int* number);
// Closes the cursor; the last one commits the transaction it started.
Status CursorClose(int number);
// Updates (set list given) or deletes the one row equal to the saved record
// among the rows sharing its key-1 value. 2 for a delete, 7 for an update,
// when no row equals the saved record any more; nothing is changed then.
[[nodiscard]] Status CursorWrite(int file, StrDesc set_list);

// Hand-over ---------------------------------------------------------------

// Writes the connection parameter text to the hand-over file in `folder`
// (empty: the working folder), readable by its owner only. Nothing is
// written, and 0 returned, when there is no connection or no text.
[[nodiscard]] Status WriteHandOver(StrDesc folder);

// Forgets the open cursors and the last group reads (runtime reset; the
// connections are closed first).
void MultiRowReset();

// The duplicate-key groups this layer offers record access (installed by
// the shell as db::Services::groups).
[[nodiscard]] const GroupHandler& MultiRowGroups();

}  // namespace mq::db
