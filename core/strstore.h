// The string store: 39 numbered lists of strings in one 65,535-byte block.
//
// Holds what must outlive a call but is not a variable: the application's
// environment values (list 0), the loaded messages and the error detail
// (list 9), the variable name tables (12, 13), the line queue (37) and the
// stacks through which scripts, parameter sets and dialogs pass values.
// Lists 0-36 are stacks, 37 and 38 queues. A failed change leaves the store
// exactly as it was.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::core {

inline constexpr std::uint16_t kStoreLists = 39;
inline constexpr std::uint16_t kStoreItems = 2048;
inline constexpr std::uint32_t kStoreBlock = 65535;
inline constexpr std::uint32_t kStorePool = kStoreBlock - 2 * (kStoreLists + kStoreItems);
static_assert(kStorePool == 61361);

// The lists by their use: every layer names a list through this table, so
// no two users can pick the same number by accident. Lists not named here
// (11, 14-29, 36) are free.
namespace lists {
inline constexpr std::uint16_t Env = 0;             // the application's environment values (env::)
inline constexpr std::uint16_t DictFileNames = 1;   // dictionary: file names, by file number - 1
inline constexpr std::uint16_t DictFolders = 2;     // dictionary: file folders, by file number - 1
inline constexpr std::uint16_t DictFieldNames = 3;  // dictionary: field names, by global field index
inline constexpr std::uint16_t DictRelations = 4;   // dictionary: relation text, by file number - 1
inline constexpr std::uint16_t MenuActions = 5;     // action texts of the menu commands (id - 1500)
inline constexpr std::uint16_t Records = 6;         // record buffers, by file number - 1
inline constexpr std::uint16_t Relup = 7;           // loaded relational-update lines
inline constexpr std::uint16_t PrintDoc = 8;        // lines of the print document being run
inline constexpr std::uint16_t Messages = 9;        // loaded messages and the error detail (msgitem::)
inline constexpr std::uint16_t Transfer = 10;       // transfer settings and texts
inline constexpr std::uint16_t VarNames = 12;       // the variable name lists
inline constexpr std::uint16_t VarStrings = 13;     // the values of string variables
// Values handed between layers: a script's END value for EXEC$, scanner
// input, the piece an import is assigning.
inline constexpr std::uint16_t Exchange = 30;
inline constexpr std::uint16_t ParamStack = 31;     // parameter texts; the top is being read
inline constexpr std::uint16_t AcceptFields = 32;   // the field list an Accept callback receives
inline constexpr std::uint16_t FileSelections = 33; // saved file selections (FILESEL "RESTORE")
inline constexpr std::uint16_t PendingFocus = 34;   // a lookup's answer waiting for the focus event
inline constexpr std::uint16_t ArgStack = 35;       // arguments of built-in calls and CALL
inline constexpr std::uint16_t LineQueue = 37;      // lines read from a file, consumed front first
inline constexpr std::uint16_t MenuQueue = 38;      // menu lines read from a PPN file
// Lists from here on are queues: their top is item 0.
inline constexpr std::uint16_t kFirstQueue = LineQueue;
}  // namespace lists

namespace env {
inline constexpr std::uint16_t Locale = 0;
inline constexpr std::uint16_t CommandLine = 1;
inline constexpr std::uint16_t AppName = 2;
inline constexpr std::uint16_t AppDescrip = 3;
inline constexpr std::uint16_t Language = 4;
inline constexpr std::uint16_t DefaultFolder = 5;
inline constexpr std::uint16_t DocsFolder = 6;
inline constexpr std::uint16_t HelpFolder = 7;
inline constexpr std::uint16_t FunctionNames = 8;
inline constexpr std::uint16_t ButtonLabels = 9;
inline constexpr std::uint16_t MaskDecimals = 10;
inline constexpr std::uint16_t Connection = 11;
inline constexpr std::uint16_t Connection2 = 12;
// Separates message 0019 and message 0117 in the locale texts (item 0).
inline constexpr char kLocaleSeparator = '\t';
}  // namespace env

// Items of list 9.
namespace msgitem {
inline constexpr std::uint16_t Conditions = 1;  // the conditions of the last confirmed dialog
inline constexpr std::uint16_t Loaded = 2;
inline constexpr std::uint16_t LastFields = 6;  // the field list of the last dialog shown
inline constexpr std::uint16_t LastValues = 7;  // the values of the last confirmed dialog
inline constexpr std::uint16_t Detail = 9;
inline constexpr std::uint16_t LogPath = 10;  // the log file, once restarted
}  // namespace msgitem

// Creates the store's block (owner STRINGINIT). 145 when it cannot be had.
[[nodiscard]] Status StoreInit();
void StoreShutdown();
[[nodiscard]] bool StoreExists();

// View of an item; empty (valid) beyond the list. Valid until the store changes.
[[nodiscard]] StrDesc StoreGet(std::uint16_t list, std::uint16_t item);
// Replaces an item, extending the list with empty items up to it. 159 for a
// bad list or position or a full store (156 recorded in STRINGASSIGN).
[[nodiscard]] Status StoreSet(std::uint16_t list, std::uint16_t item, StrDesc text);
// Writes `text` over the item's bytes from `offset` on, in place; the
// item's length never changes. 159 when the bytes do not lie inside the item.
[[nodiscard]] Status StoreOverwrite(std::uint16_t list, std::uint16_t item, std::uint16_t offset, StrDesc text);
// Removes an item; later items move down. 0 on an empty list.
Status StoreDelete(std::uint16_t list, std::uint16_t item);
void StoreClear(std::uint16_t list);
[[nodiscard]] Status StorePush(std::uint16_t list, StrDesc text);
// The last item for lists 0-36, item 0 for the queues 37 and 38.
[[nodiscard]] StrDesc StoreTop(std::uint16_t list);
Status StorePop(std::uint16_t list);
// A copy of the top on the string area, then pops it.
[[nodiscard]] StrDesc StorePopCopy(std::uint16_t list);
// Pops until the list has at most n items.
void StoreTruncate(std::uint16_t list, std::uint16_t n);
[[nodiscard]] std::uint16_t StoreCount(std::uint16_t list);

// A stamp of a list's contents: it changes with every change the list may
// have had (and for every list at StoreInit and StoreShutdown) and never
// takes an earlier value again, so a cache built from a list can tell
// whether it still matches. 0 for a bad list.
namespace detail {
extern std::uint64_t g_store_stamps[];
}  // namespace detail
[[nodiscard]] inline std::uint64_t StoreStamp(std::uint16_t list) {
    return list < kStoreLists ? detail::g_store_stamps[list] : 0;
}

// Totals, for tests and diagnostics.
[[nodiscard]] std::uint16_t StoreItemsInUse();
[[nodiscard]] std::uint32_t StorePoolInUse();

// Shorthands for the environment values (list 0).
[[nodiscard]] inline StrDesc EnvValue(std::uint16_t item) { return StoreGet(lists::Env, item); }
[[nodiscard]] inline Status SetEnvValue(std::uint16_t item, StrDesc text) {
    return StoreSet(lists::Env, item, text);
}

}  // namespace mq::core
