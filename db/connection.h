// The PostgreSQL connection: eight connection/result slots, statement
// execution with its status mapping, result values, literal quoting,
// transactions and the catalog's table list.
//
// Every statement of the runtime goes through Execute. The current slot is
// the system variable _SQLSTK; several slots may share one connection and
// form its result stack. libpq is used in this folder only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"
#include "core/strdesc.h"

namespace mq::db {

using core::Status;
using core::StrDesc;

inline constexpr int kSlots = 8;
// Execute's slot request meaning "choose by the number of rows".
inline constexpr std::uint16_t kAnySlot = 0xFFFF;

// Connect flags.
namespace cflag {
inline constexpr int CatalogNames = 1;   // build the dictionary's table names from the catalog
inline constexpr int CatalogFull = 2;    // ... with fields, keys and file variables
}  // namespace cflag

// Opens a connection in the current slot (or the first free one when the
// current slot is taken) and makes it current. An empty user connects as
// PGUSER when that is set, else as "guest"; an empty host, database or
// password falls back to the libpq environment (PGHOST, PGPORT, ...). Values are passed as separate
// parameters, never spliced into a connection string, and the connection
// speaks WIN1252. 145 when every slot holds a connection; 162 in module
// SQLCONNECT with the server's text in the error detail on failure.
[[nodiscard]] Status Connect(StrDesc host, StrDesc database, StrDesc user, StrDesc password, int flags);

// Closes the current slot's connection (in every slot sharing it, with their
// results) and steps _SQLSTK down to the nearest lower slot that still holds
// a connection, or 0.
void Disconnect();

// Closes every connection; the exit sequence calls it.
void DisconnectAll();

// True when the current slot holds a connection.
[[nodiscard]] bool Connected();

// Runs one statement. 0 for a completed command or rows, 2 for a query that
// returned none (the slots are untouched), 162 or 183 (unique violation,
// duplicate object) in module SQLEXEC with the server's text and the
// statement in the error detail, 168 when no slot is free for the rows.
// Rows are kept in `slot` when one is named, else one row goes to the
// lowest slot holding the current connection and several rows to a fresh
// slot; the slot chosen becomes current. `rows` receives the number of rows
// returned, or for a command the number of rows affected. An error inside an
// open transaction rolls that transaction back.
[[nodiscard]] Status Execute(StrDesc sql, std::uint16_t slot = kAnySlot, std::uint32_t* rows = nullptr);

// The text of a value of the slot's result (the slot becomes current when
// it is below 8); empty when the slot has no result or the cell does not
// exist. A NULL reads as the empty text. A view, valid until the slot's
// result is released.
[[nodiscard]] StrDesc Value(int row, int column, std::uint16_t slot = kAnySlot);
// True when the value is NULL (a NULL reads as the empty text otherwise).
[[nodiscard]] bool IsNull(int row, int column, std::uint16_t slot = kAnySlot);
// The SQLSTATE of the last statement that failed on the server ("" when
// none has), for callers that must tell one refusal from another.
[[nodiscard]] std::string_view LastSqlState();
// Number of rows of the slot's result (0 when none).
[[nodiscard]] int RowCount(std::uint16_t slot = kAnySlot);
// Number of columns of the slot's result.
[[nodiscard]] int ColumnCount(std::uint16_t slot = kAnySlot);
// The 0-based column of a named column, -1 when absent.
[[nodiscard]] int ColumnNumber(StrDesc name, std::uint16_t slot = kAnySlot);
// Releases the slot's result.
void Clear(std::uint16_t slot = kAnySlot);
// The lowest slot from 1 up that holds no result and serves the current
// connection (or none), for a result that must stay while others come and
// go; kSlots when every slot is taken.
[[nodiscard]] std::uint16_t FreeResultSlot();

// The SQL literal of a text: 'text' when it holds no quote character and no
// backslash, else E'...' with ' written \x27, " written \x22 and \ doubled,
// which the server reads the same whatever its standard_conforming_strings.
// On the area.
[[nodiscard]] StrDesc QuoteLiteral(StrDesc text);
// The same literal appended to `out`, for builders that assemble a statement.
void AppendQuotedLiteral(std::string& out, std::string_view text);

// An identifier (table or column name) between double quotes, every double
// quote inside doubled: the one way names reach SQL, so no name can end its
// identifier early. Appended to `out`, or on the area.
void AppendIdentifier(std::string& out, std::string_view name);
[[nodiscard]] StrDesc QuoteIdentifier(StrDesc name);

// Comma list of the tables of the public schema (empty on error), and its count.
[[nodiscard]] StrDesc TableList();
[[nodiscard]] int TableCount();

// Runs a query of one value and reads it as a number (0 when there is none);
// _SQLSTK is restored afterwards.
[[nodiscard]] std::int64_t CountQuery(StrDesc sql);

// "START TRANSACTION;" and sets _AUXSTAT bit value 4096; EndTransaction
// commits when that bit is set and does nothing otherwise; Rollback takes
// back an open transaction (nothing when none is open) and clears the bit.
[[nodiscard]] Status BeginTransaction();
[[nodiscard]] Status EndTransaction();
Status RollbackTransaction();
// True while a transaction begun here is open (_AUXSTAT bit value 4096).
[[nodiscard]] bool InTransaction();

// Savepoints inside the open transaction. While one is set, a statement
// that fails takes back only what was done since the innermost savepoint
// (instead of the whole transaction), and the transaction goes on: one
// refused row of a bulk import does not take back the rows before it.
// Set needs an open transaction (163 otherwise). Release keeps what was
// done since the innermost savepoint; Rollback takes it back; both remove
// it. Ending or rolling back the transaction forgets every savepoint.
[[nodiscard]] Status SavepointSet();
Status SavepointRelease();
Status SavepointRollback();
// The number of savepoints set.
[[nodiscard]] int SavepointDepth();

// A transaction for the length of a scope. Begin starts one, or joins the
// one already open (which then stays its opener's to end); Commit ends the
// one it started; Keep leaves it open for the caller. Leaving the scope any
// other way (an early return after a failure) rolls back what it started,
// so nothing is left half done.
class TransactionScope {
public:
    TransactionScope() = default;
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
    [[nodiscard]] Status Begin();
    [[nodiscard]] Status Commit();
    void Keep() { owner_ = false; }

private:
    bool owner_ = false;
};

// Cleans a server message: drops the trailing characters below "A" (line
// ends, blanks, full stops, digits) and writes the guillemets as double
// quotes and UTF-8 ó and ñ as their single-byte forms. On the area.
[[nodiscard]] StrDesc CleanServerMessage(StrDesc text);

// The query hook: while it is set, statements are sent asynchronously and
// the hook is called with 0 before waiting, with 2 while the server is busy
// (about every 50 ms) and with 1 at the end. A non-zero return while waiting
// cancels the statement on the server and becomes Execute's status.
// Installed as db::Services (services.h).
using QueryHook = Status (*)(int phase);

// Where trace lines go: level 4 for statements that worked, 6 for failures.
// The log layer offers it (services.h); without it nothing is traced.
using TraceWriter = void (*)(int level, StrDesc line);
// Writes a notice of the database layer (a value that does not fit its
// field, a table left out, a missing index) to the log at level 1, which
// is always logged.
void LogNotice(StrDesc line);

// Compares two key texts in the order the server sorts them (byte order of
// its encoding, the COLLATE "C" order): byte by byte, except that on a
// UTF-8 server the Windows-1252 bytes 0x80 to 0x9F (the euro sign, S and Z
// with caron, the typographic quotes and dashes...) weigh as their Unicode
// code points, after 0xFF. Negative, 0 or positive; a text that is a prefix
// of the other is the smaller.
[[nodiscard]] int CompareInServerOrder(std::string_view a, std::string_view b);


}  // namespace mq::db
