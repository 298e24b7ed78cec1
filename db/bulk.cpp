// Bulk work on the records of one file: pipelined existence checks and
// COPY of records.
#include "db/bulk.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/internal/conn.h"
#include "db/records.h"
#include "db/sqlbuild.h"
#include "db/sqlrecord.h"

namespace mq::db {

namespace {

using namespace mq::core;

// Queries sent before their answers are read: few enough that neither side
// fills the other's socket buffer and waits for ever.
constexpr std::size_t kPipelineChunk = 256;
// COPY data is handed to libpq in pieces of about this size.
constexpr std::size_t kCopyPiece = 1 << 18;

// Narrows a file or key number to the 16-bit numbers the dictionary and key functions take.
std::uint16_t ufile(int file) { return static_cast<std::uint16_t>(file); }

// The detail is set before the raise so that the SQLERROR raised here carries the text; used when
// the current slot has no connection.
Status no_connection() {
    SetErrorDetail(st::SQLERROR, Lit("No database connection"));
    return Raise(mod::SQLEXEC, st::SQLERROR);
}

// Records a refusal of the server (the result's SQLSTATE picks 183 for a
// key taken) with its text and the statement as detail.
Status server_error(PGconn* conn, const PGresult* result, std::string_view sql) {
    // A null result (an answer that never came, or a send that failed) has no SQLSTATE, so it
    // counts as SQLERROR and its text comes from the connection instead.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const Status code = state && std::strcmp(state, "23505") == 0 ? st::DATA_ALREADY_EXIST : st::SQLERROR;
    const Status status = Raise(mod::SQLEXEC, code);
    AreaGuard guard;
    const char* message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    SetErrorDetail(status, CleanServerMessage(StrFromZ(message ? message : "")), true);
    // The statement goes after the server text and is cut to 400 bytes, so a long COPY column list
    // or key condition does not swamp the detail.
    SetErrorDetail(status, StrMake(sql.data(), static_cast<std::uint16_t>(std::min<std::size_t>(sql.size(), 400))),
                   true);
    TraceStatement(6, sql);
    return status;
}

// Reads the answers of `count` pipelined queries and the sync after them.
// The first failure is returned; every answer is read either way.
Status read_pipeline(PGconn* conn, std::size_t count, std::uint8_t* exists, std::string_view first_sql) {
    // Only the first failure is kept; later answers are still read and cleared so the connection
    // stays in step with the queries sent.
    Status status = 0;
    for (std::size_t i = 0; i < count; ++i) {
        PGresult* r = PQgetResult(conn);
        // A missing answer means the pipeline ended early; it is reported against the chunk's
        // first statement, since the failing one is not known.
        if (!r) {
            if (status == 0) status = server_error(conn, nullptr, first_sql);
            continue;
        }
        const ExecStatusType kind = PQresultStatus(r);
        if (kind == PGRES_TUPLES_OK) {
            // `exists` is indexed from the start of this chunk; the caller passes a pointer
            // already advanced to the chunk's first value.
            exists[i] = PQntuples(r) > 0 ? 1 : 0;
        } else if (status == 0) {
            status = server_error(conn, r, first_sql);
        }
        PQclear(r);
        // Each query's answer ends with a null result.
        while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
    }
    // The sync.
    for (;;) {
        PGresult* r = PQgetResult(conn);
        if (!r) break;
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync) break;
    }
    return status;
}

// Appends a COPY text value: backslash, tab and line ends escaped.
void append_copy_value(std::string& out, std::string_view value) {
    // COPY text format would read these four characters as row, column or escape marks, so each is
    // written as its backslash escape.
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

// -1 for a non-hex character; callers check both digits are >= 0 before combining them.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Status KeysExist(int file, int key, std::span<const std::string_view> values, std::vector<std::uint8_t>* exists) {
    // Sized and zeroed first, so `exists` has one entry per value even when the call returns early
    // or fails.
    exists->assign(values.size(), 0);
    if (values.empty()) return 0;
    if (const Status c = CheckFile(file)) return c;
    PGconn* conn = CurrentConnection();
    if (!conn) return no_connection();
    AreaGuard guard;
    KeyShape shape;
    if (const Status c = KeyShapeOf(ufile(file), ufile(key), &shape)) return c;
    std::string head = "SELECT 1 FROM ";
    AppendIdentifier(head, data::DictFileName(ufile(file)).view());
    std::vector<std::string> statements;
    statements.reserve(std::min(values.size(), kPipelineChunk));
    // Values are sent in chunks of kPipelineChunk: 600 values give chunks starting at 0, 256 and
    // 512, of 256, 256 and 88 queries.
    for (std::size_t at = 0; at < values.size(); at += kPipelineChunk) {
        const std::size_t n = std::min(kPipelineChunk, values.size() - at);
        statements.clear();
        for (std::size_t i = 0; i < n; ++i) {
            // Each statement's area is freed at the end of its turn; the text survives because it
            // was copied into a std::string.
            AreaGuard inner;
            const std::string_view v = values[at + i];
            // An empty value gives an empty condition and so no WHERE clause, which is why it
            // matches any record.
            const StrDesc value = v.empty() ? Lit("") : StrMake(v.data(), static_cast<std::uint16_t>(std::min<std::size_t>(v.size(), kNone)));
            const StrDesc condition = KeyCondition(value, op::Eq, shape.Fields());
            if (const Status c = StrCheck(condition)) return c;
            std::string sql = head;
            if (!condition.empty()) sql += " WHERE " + std::string(condition.view());
            sql += " LIMIT 1;";
            statements.push_back(std::move(sql));
        }
        // Pipeline mode is entered for each chunk and left after its answers are read.
        if (!PQenterPipelineMode(conn)) return server_error(conn, nullptr, statements.front());
        bool sent = true;
        std::size_t queued = 0;
        for (const std::string& sql : statements) {
            // On a send failure the loop stops; only the `queued` queries are read back.
            if (!PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
                sent = false;
                break;
            }
            ++queued;
        }
        Status status = 0;
        // The sync is sent even after a failed send, so the read loop still finds a sync to end
        // on.
        if (!PQpipelineSync(conn)) sent = false;
        status = read_pipeline(conn, queued, exists->data() + at, statements.front());
        // A failed send whose queued answers were all fine is still reported as a failure.
        if (!sent && status == 0) status = server_error(conn, nullptr, statements.front());
        (void)PQexitPipelineMode(conn);
        if (status) {
            // Rolls back the transaction, or only back to the innermost savepoint, when the server
            // has put it in the error state.
            EndFailedTransaction(conn);
            return status;
        }
        // Only the chunk's first statement is traced, standing for the whole chunk.
        TraceStatement(4, statements.front());
    }
    return 0;
}

// Example: "'a',NULL,5" becomes "a", tab, \N, tab, 5, line feed. Looping while at <= size lets a
// trailing comma reach an empty bare item, which is refused.
bool ValuesToCopyRow(std::string_view values, std::string& out) {
    std::size_t at = 0;
    bool first = true;
    while (at <= values.size()) {
        if (!first) out += '\t';
        first = false;
        // NULL counts only when a comma or the end follows, so a bare item such as NULLX falls
        // through to the bare branch.
        if (values.compare(at, 4, "NULL") == 0 && (at + 4 == values.size() || values[at + 4] == ',')) {
            out += "\\N";
            at += 4;
        } else if (at < values.size() && (values[at] == '\'' || (values[at] == 'E' && at + 1 < values.size() &&
                                                                 values[at + 1] == '\''))) {
            const bool escaped = values[at] == 'E';
            at += escaped ? 2 : 1;
            std::string text;
            for (;;) {
                // A literal with no closing quote is not a literal list.
                if (at >= values.size()) return false;
                const char c = values[at];
                if (c == '\'') {
                    // A doubled quote stands for one.
                    if (at + 1 < values.size() && values[at + 1] == '\'') {
                        text += '\'';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                if (escaped && c == '\\') {
                    if (at + 1 >= values.size()) return false;
                    const char e = values[at + 1];
                    if (e == 'x' && at + 3 < values.size() && hex(values[at + 2]) >= 0 && hex(values[at + 3]) >= 0) {
                        // Example: \x27 gives 2*16+7 = 39, a single quote.
                        text += static_cast<char>(hex(values[at + 2]) * 16 + hex(values[at + 3]));
                        at += 4;
                        continue;
                    }
                    if (e == '\\' || e == '\'') {
                        text += e;
                        at += 2;
                        continue;
                    }
                    return false;
                }
                text += c;
                ++at;
            }
            // The decoded text is escaped again for the COPY text format.
            append_copy_value(out, text);
        } else {
            // A bare item (a number) is copied as written up to the next comma; it must be
            // non-empty and hold no quote, backslash, tab or line end.
            const std::size_t end = std::min(values.find(',', at), values.size());
            const std::string_view bare = values.substr(at, end - at);
            if (bare.empty() || bare.find_first_of("'\\\t\r\n") != std::string_view::npos) return false;
            out += bare;
            at = end;
        }
        // The last item ends the list; anything other than a comma after an item refuses it.
        if (at == values.size()) break;
        if (values[at] != ',') return false;
        ++at;
    }
    out += '\n';
    return true;
}

Status CopyRecords(int file, std::span<const std::string_view> records, std::uint32_t* rows) {
    *rows = 0;
    if (records.empty()) return 0;
    if (const Status c = CheckFile(file)) return c;
    PGconn* conn = CurrentConnection();
    if (!conn) return no_connection();
    const std::uint16_t f = ufile(file);
    // A record of any other length is refused with FILENOTINIT before anything is sent for it.
    const std::uint16_t length = data::DictRecordLength(f);
    std::string sql = "COPY ";
    AppendIdentifier(sql, data::DictFileName(f).view());
    sql += " (";
    const std::uint16_t stored = data::DictStoredFieldCount(f);
    // The column list names fields 1 to the stored field count; each row's values must line up
    // with it in the same order.
    for (std::uint16_t i = 1; i <= stored; ++i) {
        if (i > 1) sql += ',';
        AppendIdentifier(sql, data::DictFieldName(f, i).view());
    }
    sql += ") FROM STDIN;";
    PGresult* start = PQexec(conn, sql.c_str());
    // Anything but PGRES_COPY_IN means the server refused the COPY before any data went out.
    if (!start || PQresultStatus(start) != PGRES_COPY_IN) {
        const Status status = server_error(conn, start, sql);
        if (start) PQclear(start);
        EndFailedTransaction(conn);
        return status;
    }
    PQclear(start);
    std::string data;
    // The extra room holds the row that takes the buffer past kCopyPiece before it is flushed.
    data.reserve(kCopyPiece + 4096);
    Status refused = 0;
    bool sent = true;
    for (const std::string_view record : records) {
        AreaGuard guard;
        const StrDesc values = record.size() == length
                                   ? ValuesList(f, StrMake(record.data(), length))
                                   : StrError(Raise(mod::DataFile, st::FILENOTINIT));
        if (!values.ok()) {
            refused = StrCheck(values);
            break;
        }
        if (!ValuesToCopyRow(values.view(), data)) {
            SetErrorDetail(st::INTERNALERROR, values);
            refused = Raise(mod::SQLEXEC, st::INTERNALERROR);
            break;
        }
        // The buffer is flushed once it reaches kCopyPiece (262144) bytes.
        if (data.size() >= kCopyPiece) {
            sent = PQputCopyData(conn, data.data(), static_cast<int>(data.size())) == 1;
            data.clear();
            if (!sent) break;
        }
    }
    // What is left is sent only when every row converted and every earlier piece went out.
    if (sent && !refused && !data.empty()) sent = PQputCopyData(conn, data.data(), static_cast<int>(data.size())) == 1;
    (void)PQputCopyEnd(conn, refused || !sent ? "the runtime stopped the copy" : nullptr);
    Status status = refused;
    // Every result is read; the command-complete result carries the inserted row count.
    while (PGresult* r = PQgetResult(conn)) {
        if (PQresultStatus(r) == PGRES_COMMAND_OK) {
            *rows = static_cast<std::uint32_t>(std::strtoul(PQcmdTuples(r), nullptr, 10));
        } else if (status == 0) {
            status = server_error(conn, r, sql);
        }
        PQclear(r);
    }
    // A failed send with no refusal from the server is still a failure.
    if (status == 0 && !sent) status = server_error(conn, nullptr, sql);
    if (status) {
        *rows = 0;
        EndFailedTransaction(conn);
        return status;
    }
    TraceStatement(4, sql);
    return 0;
}

}  // namespace mq::db
