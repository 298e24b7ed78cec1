// The PostgreSQL connection: slots, execution, values, quoting, transactions.
#include "db/connection.h"
#include "db/internal/conn.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lists.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "db/catalog.h"
#include "db/services.h"
#include "db/filefacts.h"
#include "lang/sysflags.h"
#include "lang/variables.h"

namespace mq::db {
namespace {

using namespace mq::core;
using lang::sys::AUXSTAT;
using lang::sys::SQLSTK;

constexpr std::uint16_t kConnectedBit = lang::auxstat::Connected;
constexpr std::uint16_t kTransactionBit = lang::auxstat::InTransaction;

struct Slot {
    PGconn* conn = nullptr;
    PGresult* result = nullptr;
};

std::array<Slot, kSlots> g_slots;
// The SQLSTATE of the last statement the server refused.
std::string g_sql_state;
// The server stores UTF-8 (it orders 1252's 0x80-0x9F after 0xFF).
bool g_utf8_server = true;

// The Unicode code points of the Windows-1252 bytes 0x80 to 0x9F, which a
// UTF-8 server orders by (the five undefined bytes keep their own value;
// they never reach the server). Every other byte is its own code point.
constexpr auto kCodePoints80 = std::to_array<std::uint16_t>({
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
});
static_assert(kCodePoints80.size() == 0x20);

// The session settings the runtime's SQL depends on: literals read with
// standard_conforming_strings on (backslashes are plain characters in
// '...') and dates written and read as ISO year-month-day.
constexpr const char* kSessionSettings = "SET standard_conforming_strings TO on; SET DateStyle TO ISO, YMD;";
// Savepoints set inside the open transaction (SavepointSet).
int g_savepoints = 0;

// The current slot, or kSlots when _SQLSTK names none (a script may set it
// to anything): callers then fail with 168 instead of reading past the table.
int current_slot() {
    const int n = lang::SysGet(SQLSTK);
    return n >= 0 && n < kSlots ? n : kSlots;
}

Status bad_slot() {
    SetErrorDetail(st::DATAOUTBOUND, Lit("sqlControlFailure"));
    return Raise(mod::SQLEXEC, st::DATAOUTBOUND);
}

// The slot a value accessor reads: a named slot becomes current.
int select_slot(std::uint16_t slot) {
    if (slot < kSlots) {
        lang::SysSet(SQLSTK, slot);
        return slot;
    }
    return current_slot();
}

void release(Slot& s) {
    if (s.result) PQclear(s.result);
    s.result = nullptr;
}

void trace(int level, StrDesc line) {
    if (TraceWriter trace = InstalledServices().trace) trace(level, line);
}

StrDesc z_text(const char* z) { return StrFromZ(z ? z : ""); }

std::string as_string(StrDesc d) { return d.data ? std::string(d.data, d.length) : std::string(); }

// Appends the cleaned server text to the error detail.
void detail_server_text(Status code, const char* message) {
    AreaGuard guard;
    SetErrorDetail(code, CleanServerMessage(z_text(message)), true);
}

// Waits for the statement in flight while calling the hook; a non-zero
// answer cancels it on the server. Returns the hook's code or 0.
Status wait_with_hook(PGconn* conn, QueryHook query) {
    query(0);
    while (PQconsumeInput(conn) && PQisBusy(conn)) {
        if (const Status answer = query(2)) {
            if (PGcancel* cancel = PQgetCancel(conn)) {
                char buffer[256];
                (void)PQcancel(cancel, buffer, sizeof buffer);
                PQfreeCancel(cancel);
            }
            // Drain what the server still sends so the connection stays usable.
            while (PGresult* r = PQgetResult(conn)) PQclear(r);
            return answer;
        }
        pollfd fd{PQsocket(conn), POLLIN, 0};
        (void)poll(&fd, 1, 50);
    }
    return 0;
}

// Runs the statement and returns its last result (null on a send failure,
// with `status` set).
PGresult* run(PGconn* conn, const char* sql, Status& status) {
    status = 0;
    const QueryHook query = InstalledServices().query;
    if (!query) return PQexec(conn, sql);
    if (!PQsendQuery(conn, sql) || !PQconsumeInput(conn)) {
        status = Raise(mod::SQLEXEC, st::SQLERROR);
        detail_server_text(status, PQerrorMessage(conn));
        return nullptr;
    }
    if ((status = wait_with_hook(conn, query))) return nullptr;
    PGresult* last = nullptr;
    while (PGresult* r = PQgetResult(conn)) {
        if (last) PQclear(last);
        last = r;
    }
    query(1);
    return last;
}

// The slot that receives a result of `rows` rows: the named one, the lowest
// slot of the current connection for one row, else the lowest slot from 1
// up that is free (no result, and the current connection or none).
int result_slot(std::uint16_t requested, int rows, PGconn* conn) {
    if (requested < kSlots) return requested;
    if (requested != kAnySlot) return kSlots;
    if (rows == 1) {
        for (int i = 0; i < kSlots; ++i)
            if (g_slots[i].conn == conn) return i;
    }
    for (int i = 1; i < kSlots; ++i) {
        const Slot& s = g_slots[i];
        if (!s.result && (s.conn == conn || !s.conn)) return i;
    }
    return kSlots;
}

// Sends the rollback on the connection and clears the transaction bit.
void send_rollback(PGconn* conn) {
    if (PGresult* r = PQexec(conn, "ROLLBACK;")) PQclear(r);
    lang::SysSetBits(AUXSTAT, kTransactionBit, false);
    g_savepoints = 0;
    trace(4, Lit("ROLLBACK;"));
}

// The statement that ends the innermost savepoint: "ROLLBACK TO" or
// "RELEASE", followed by its name.
std::string savepoint_statement(const char* verb) {
    return std::string(verb) + " SAVEPOINT mq_sp_" + std::to_string(g_savepoints) + ";";
}

// Runs a savepoint statement; false when the server refused it.
bool savepoint_exec(PGconn* conn, const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (r) PQclear(r);
    trace(ok ? 4 : 6, StrMake(sql.data(), static_cast<std::uint16_t>(sql.size())));
    return ok;
}

// After a failed statement inside our transaction the server refuses
// everything until the transaction ends: roll it back so the session goes
// on, or, under a savepoint, take back only what followed the savepoint.
void end_failed_transaction(PGconn* conn) {
    if (PQtransactionStatus(conn) != PQTRANS_INERROR) return;
    if (g_savepoints > 0 && savepoint_exec(conn, savepoint_statement("ROLLBACK TO"))) return;
    send_rollback(conn);
}

// Pins the session settings and checks that the server took them; a
// server that will not is refused, since every literal and date the
// runtime sends depends on them.
bool pin_session(PGconn* conn) {
    if (PGresult* r = PQexec(conn, kSessionSettings)) PQclear(r);
    const char* literals = PQparameterStatus(conn, "standard_conforming_strings");
    const char* dates = PQparameterStatus(conn, "DateStyle");
    const char* encoding = PQparameterStatus(conn, "client_encoding");
    const char* server = PQparameterStatus(conn, "server_encoding");
    g_utf8_server = !server || std::string_view(server) == "UTF8";
    return literals && std::string_view(literals) == "on" && dates && std::string_view(dates).substr(0, 3) == "ISO" &&
           encoding && std::string_view(encoding) == "WIN1252";
}

// The first byte of the text that Windows-1252 leaves undefined (the
// server cannot convert it), or npos.
std::size_t undefined_byte(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return i;
    }
    return std::string_view::npos;
}

}  // namespace

Status Connect(StrDesc host, StrDesc database, StrDesc user, StrDesc password, int flags) {
    for (StrDesc d : {host, database, user, password})
        if (const Status c = StrCheck(d)) return c;
    int n = current_slot();
    if (n == kSlots) return bad_slot();
    if (g_slots[n].conn) {
        n = kSlots;
        for (int i = 0; i < kSlots; ++i)
            if (!g_slots[i].conn) {
                n = i;
                break;
            }
        if (n == kSlots) return Raise(mod::SQLCONNECT, st::OUTOFMEMORY);
    }
    lang::SysSet(SQLSTK, n);
    const std::string h = as_string(StrUnquote(host));
    const std::string d = as_string(StrUnquote(database));
    // An empty user is the libpq environment's user when one is set (our
    // scripts and clusters name it), else "guest".
    const char* env_user = std::getenv("PGUSER");
    const std::string u = user.length ? as_string(StrUnquote(user))
                                      : std::string(env_user && *env_user ? env_user : "guest");
    const std::string p = as_string(StrUnquote(password));
    const char* keys[] = {"host", "dbname", "user", "password", "client_encoding", "application_name", nullptr};
    const char* values[] = {h.c_str(), d.c_str(), u.c_str(), p.c_str(), "WIN1252", "marlinq", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    g_slots[n].conn = conn;

    // The trace line names the connection but never its password.
    std::string line = "dbname = '" + d + "' host = " + h + " user = '" + u + "'";
    Status status = 0;
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        status = Raise(mod::SQLCONNECT, st::SQLERROR);
        detail_server_text(status, conn ? PQerrorMessage(conn) : "out of memory");
        // Where libpq tried, defaults and PG* variables included: the
        // server's text alone does not always say it.
        if (conn) {
            const std::string port = PQport(conn) ? PQport(conn) : "";
            const std::string tried = std::string("host ") + (PQhost(conn) ? PQhost(conn) : "") +
                                      (port.empty() ? ", the default port" : ", port " + port);
            SetErrorDetail(status, StrMake(tried.data(), static_cast<std::uint16_t>(std::min<std::size_t>(tried.size(), 1000))), true);
        }
        Disconnect();
    } else if (!pin_session(conn)) {
        status = Raise(mod::SQLCONNECT, st::SQLERROR);
        SetErrorDetail(status, Lit("The server refuses the session settings the runtime needs "
                                   "(standard_conforming_strings on, DateStyle ISO, client_encoding WIN1252)"));
        Disconnect();
    } else {
        lang::SysSetBits(AUXSTAT, kConnectedBit, true);
        ForgetFacts();
    }
    line += " " + std::to_string(status);
    trace(status ? 6 : 4, StrMake(line.data(), static_cast<std::uint16_t>(line.size())));
    if (status == 0 && (flags & (cflag::CatalogNames | cflag::CatalogFull)) && !d.empty())
        status = BuildDictionaryFromCatalog(flags);
    return status;
}

void Disconnect() {
    const int n = current_slot();
    if (n == kSlots) return;
    if (PGconn* conn = g_slots[n].conn) {
        for (Slot& s : g_slots)
            if (s.conn == conn) {
                release(s);
                s.conn = nullptr;
            }
        PQfinish(conn);
    }
    release(g_slots[n]);
    int down = 0;
    for (int i = n - 1; i > 0; --i)
        if (g_slots[i].conn) {
            down = i;
            break;
        }
    lang::SysSet(SQLSTK, down);
}

void DisconnectAll() {
    for (int i = kSlots - 1; i >= 0; --i) {
        lang::SysSet(SQLSTK, i);
        Disconnect();
    }
    lang::SysSet(SQLSTK, 0);
    lang::SysSetBits(AUXSTAT, kTransactionBit, false);
    ForgetFacts();
    g_savepoints = 0;
}

bool Connected() {
    const int n = current_slot();
    return n < kSlots && g_slots[n].conn && PQstatus(g_slots[n].conn) == CONNECTION_OK;
}

Status Execute(StrDesc sql, std::uint16_t slot, std::uint32_t* rows) {
    if (const Status c = StrCheck(sql)) return c;
    if (rows) *rows = 0;
    const int n = current_slot();
    if (n == kSlots) return bad_slot();
    PGconn* conn = g_slots[n].conn;
    if (!conn) {
        // A slot above a connection serves it (SQLCHILD evaluates one slot
        // deeper): it joins that connection's result stack.
        for (int below = n - 1; below >= 0 && !conn; --below) conn = g_slots[below].conn;
        if (!conn) {
            SetErrorDetail(st::SQLERROR, Lit("No database connection"));
            return Raise(mod::SQLEXEC, st::SQLERROR);
        }
        g_slots[n].conn = conn;
    }
    if (const std::size_t at = undefined_byte(sql.view()); at != std::string_view::npos) {
        // The server would refuse the conversion without saying where.
        AreaGuard guard;
        const Status status = Raise(mod::SQLEXEC, st::SQLERROR);
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(sql.data[at]));
        SetErrorDetail(status, StrFormat(kNone, Lit("Byte %s at %d has no character in Windows-1252: "),
                                         {StrFromZ(byte), static_cast<int>(at + 1)}));
        SetErrorDetail(status, sql, true);
        trace(6, sql);
        return status;
    }
    AreaGuard guard;
    const char* text = StrToZ(sql);
    Status status = 0;
    PGresult* result = run(conn, text, status);
    if (!result && status == 0) {
        status = Raise(mod::SQLEXEC, st::SQLERROR);
        detail_server_text(status, PQerrorMessage(conn));
    } else if (result) {
        const ExecStatusType kind = PQresultStatus(result);
        if (kind == PGRES_COMMAND_OK) {
            if (rows) *rows = static_cast<std::uint32_t>(std::strtoul(PQcmdTuples(result), nullptr, 10));
            PQclear(result);
        } else if (kind == PGRES_TUPLES_OK) {
            const int count = PQntuples(result);
            if (rows) *rows = static_cast<std::uint32_t>(count);
            if (count == 0) {
                PQclear(result);
                status = 2;
            } else {
                const int target = result_slot(slot, count, conn);
                if (target == kSlots) {
                    PQclear(result);
                    status = Raise(mod::SQLEXEC, st::DATAOUTBOUND);
                } else {
                    Slot& s = g_slots[target];
                    release(s);
                    s.conn = conn;
                    s.result = result;
                    lang::SysSet(SQLSTK, target);
                }
            }
        } else {
            const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            const std::string code = state ? state : "";
            g_sql_state = code;
            status = Raise(mod::SQLEXEC, code == "23505" || code == "42710" ? st::DATA_ALREADY_EXIST : st::SQLERROR);
            detail_server_text(status, PQresultErrorMessage(result));
            SetErrorDetail(status, sql, true);
            PQclear(result);
            end_failed_transaction(conn);
        }
    }
    trace(status < 3 ? 4 : 6, sql);
    return status;
}

StrDesc Value(int row, int column, std::uint16_t slot) {
    const int n = select_slot(slot);
    if (n == kSlots) return Lit("");
    const PGresult* r = g_slots[n].result;
    if (!r || row < 0 || column < 0 || row >= PQntuples(r) || column >= PQnfields(r)) return Lit("");
    const int length = PQgetlength(r, row, column);
    if (length > 0xFFFE) {
        SetErrorDetail(st::STRINGTOOLONG, Lit("Value longer than 65,534 bytes"));
        return StrError(Raise(mod::SQLEXEC, st::STRINGTOOLONG));
    }
    return StrMake(PQgetvalue(r, row, column), static_cast<std::uint16_t>(length));
}

bool IsNull(int row, int column, std::uint16_t slot) {
    const int n = select_slot(slot);
    if (n == kSlots) return false;
    const PGresult* r = g_slots[n].result;
    if (!r || row < 0 || column < 0 || row >= PQntuples(r) || column >= PQnfields(r)) return false;
    return PQgetisnull(r, row, column) != 0;
}

std::string_view LastSqlState() { return g_sql_state; }

int RowCount(std::uint16_t slot) {
    const int n = select_slot(slot);
    return n < kSlots && g_slots[n].result ? PQntuples(g_slots[n].result) : 0;
}

int ColumnCount(std::uint16_t slot) {
    const int n = select_slot(slot);
    return n < kSlots && g_slots[n].result ? PQnfields(g_slots[n].result) : 0;
}

int ColumnNumber(StrDesc name, std::uint16_t slot) {
    const int n = select_slot(slot);
    if (n == kSlots || !g_slots[n].result || StrCheck(name)) return -1;
    AreaGuard guard;
    return PQfnumber(g_slots[n].result, StrToZ(name));
}

void Clear(std::uint16_t slot) {
    const int n = select_slot(slot);
    if (n < kSlots) release(g_slots[n]);
}

std::uint16_t FreeResultSlot() {
    const int n = current_slot();
    if (n == kSlots || !g_slots[n].conn) return kSlots;
    return static_cast<std::uint16_t>(result_slot(kAnySlot, 2, g_slots[n].conn));
}

void AppendQuotedLiteral(std::string& out, std::string_view text) {
    // A backslash never goes into a plain literal: with the server setting
    // standard_conforming_strings off it would escape the closing quote.
    if (text.find_first_of("'\"\\") == std::string_view::npos) {
        out += '\'';
        out += text;
        out += '\'';
        return;
    }
    // Backslashes are doubled as well, so that no value can end the literal early.
    out += "E'";
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "\\x27";
        else if (c == '"')
            out += "\\x22";
        else
            out += c;
    }
    out += '\'';
}

void AppendIdentifier(std::string& out, std::string_view name) {
    out += '"';
    for (std::size_t quote = name.find('"'); quote != std::string_view::npos; quote = name.find('"')) {
        out += name.substr(0, quote + 1);
        out += '"';
        name.remove_prefix(quote + 1);
    }
    out += name;
    out += '"';
}

StrDesc QuoteIdentifier(StrDesc name) {
    if (const Status c = StrCheck(name)) return StrError(c);
    std::string out;
    out.reserve(name.length + 2u);
    AppendIdentifier(out, name.view());
    if (out.size() > 0xFFFE) return StrError(Raise(mod::STRCONCAT, st::STRCONCATERR));
    return StrCopy(StrMake(out.data(), static_cast<std::uint16_t>(out.size())));
}

StrDesc QuoteLiteral(StrDesc text) {
    if (const Status c = StrCheck(text)) return StrError(c);
    std::string out;
    out.reserve(text.length + 2u);
    AppendQuotedLiteral(out, text.view());
    if (out.size() > 0xFFFE) return StrError(Raise(mod::STRCONCAT, st::STRCONCATERR));
    return StrCopy(StrMake(out.data(), static_cast<std::uint16_t>(out.size())));
}

StrDesc TableList() {
    const int saved = lang::SysGet(SQLSTK);
    std::string list;
    if (Execute(Lit("SELECT * FROM information_schema.tables WHERE table_schema='public';")) == 0) {
        const int column = ColumnNumber(Lit("table_name"));
        const int rows = RowCount();
        for (int i = 0; i < rows && column >= 0; ++i) {
            const StrDesc name = Value(i, column);
            if (i) list += ',';
            list.append(name.data ? name.data : "", name.data ? name.length : 0);
        }
        Clear();
    }
    lang::SysSet(SQLSTK, saved);
    if (list.size() > 0xFFFE) return StrError(Raise(mod::SQLEXEC, st::STRCONCATERR));
    AreaGuard guard;
    return guard.Keep(StrMake(list.data(), static_cast<std::uint16_t>(list.size())));
}

int TableCount() {
    AreaGuard guard;
    return ListCount(TableList(), ',');
}

std::int64_t CountQuery(StrDesc sql) {
    AreaGuard guard;
    const int saved = lang::SysGet(SQLSTK);
    std::int64_t value = 0;
    if (Execute(sql) == 0) {
        const StrDesc text = Value(0, 0);
        char z[64];
        if (!text.ok()) {
            value = 0;
        } else if (text.length < sizeof z) {
            std::memcpy(z, text.data, text.length);
            z[text.length] = '\0';
            value = std::strtoll(z, nullptr, 10);
        } else {
            value = std::strtoll(StrToZ(text), nullptr, 10);
        }
    }
    lang::SysSet(SQLSTK, saved);
    return value;
}

PGconn* CurrentConnection() {
    const int n = current_slot();
    return n < kSlots ? g_slots[n].conn : nullptr;
}

void EndFailedTransaction(PGconn* conn) { end_failed_transaction(conn); }

void TraceStatement(int level, std::string_view sql) {
    trace(level, StrMake(sql.data(), static_cast<std::uint16_t>(std::min<std::size_t>(sql.size(), kNone))));
}

Status SavepointSet() {
    if (!InTransaction()) {
        SetErrorDetail(st::BADINPUTDATA, Lit("SAVEPOINT outside a transaction"));
        return Raise(mod::SQLEXEC, st::BADINPUTDATA);
    }
    ++g_savepoints;
    const std::string sql = "SAVEPOINT mq_sp_" + std::to_string(g_savepoints) + ";";
    const Status status = Execute(StrMake(sql.data(), static_cast<std::uint16_t>(sql.size())));
    if (status) g_savepoints = InTransaction() ? g_savepoints - 1 : 0;
    return status;
}

Status SavepointRelease() {
    if (g_savepoints == 0) return 0;
    const std::string sql = savepoint_statement("RELEASE");
    const Status status = Execute(StrMake(sql.data(), static_cast<std::uint16_t>(sql.size())));
    if (g_savepoints > 0) --g_savepoints;
    return status;
}

Status SavepointRollback() {
    if (g_savepoints == 0) return 0;
    PGconn* conn = CurrentConnection();
    bool ok = conn && savepoint_exec(conn, savepoint_statement("ROLLBACK TO")) &&
              savepoint_exec(conn, savepoint_statement("RELEASE"));
    --g_savepoints;
    if (!ok && conn) {
        send_rollback(conn);
        SetErrorDetail(st::SQLERROR, Lit("ROLLBACK TO SAVEPOINT failed; the transaction was rolled back"));
        return Raise(mod::SQLEXEC, st::SQLERROR);
    }
    return 0;
}

int SavepointDepth() { return g_savepoints; }

Status BeginTransaction() {
    const Status status = Execute(Lit("START TRANSACTION;"));
    if (status == 0) lang::SysSetBits(AUXSTAT, kTransactionBit, true);
    return status;
}

Status EndTransaction() {
    if (!InTransaction()) return 0;
    g_savepoints = 0;
    const Status status = Execute(Lit("COMMIT;"));
    lang::SysSetBits(AUXSTAT, kTransactionBit, false);
    return status;
}

Status RollbackTransaction() {
    if (!InTransaction()) return 0;
    const int n = current_slot();
    if (n < kSlots && g_slots[n].conn) {
        send_rollback(g_slots[n].conn);
    } else {
        lang::SysSetBits(AUXSTAT, kTransactionBit, false);
        g_savepoints = 0;
    }
    return 0;
}

bool InTransaction() { return lang::SysTestBits(AUXSTAT, kTransactionBit); }

TransactionScope::~TransactionScope() {
    if (owner_) (void)RollbackTransaction();
}

Status TransactionScope::Begin() {
    if (InTransaction()) return 0;
    const Status status = BeginTransaction();
    owner_ = status == 0;
    return status;
}

Status TransactionScope::Commit() {
    if (!owner_) return 0;
    owner_ = false;
    return EndTransaction();
}

StrDesc CleanServerMessage(StrDesc text) {
    if (const Status c = StrCheck(text)) return StrError(c);
    AreaGuard guard;
    std::uint16_t end = text.length;
    while (end > 0 && static_cast<unsigned char>(text.data[end - 1]) < 'A') --end;
    StrDesc clean = StrSub(text, 0, end);
    clean = StrReplace(clean, Lit("\xC2\xAB"), Lit("\""));
    clean = StrReplace(clean, Lit("\xC2\xBB"), Lit("\""));
    clean = StrReplace(clean, Lit("\xC3\xB3"), Lit("\xF3"));
    clean = StrReplace(clean, Lit("\xC3\xB1"), Lit("\xF1"));
    // Through a WIN1252 connection the guillemets arrive as single bytes.
    clean = StrTranslate(clean, Lit("\xAB\xBB"), Lit("\"\""));
    return guard.Keep(clean);
}

void LogNotice(StrDesc line) { trace(1, line); }

int CompareInServerOrder(std::string_view a, std::string_view b) {
    const auto weight = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return g_utf8_server && u >= 0x80 && u <= 0x9F ? int{kCodePoints80[u - 0x80u]} : int{u};
    };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return weight(a[i]) - weight(b[i]);
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace mq::db
