// Bulk work on the records of one file, for the transactions of the
// transfer layer: existence checks sent in a pipeline instead of one round
// trip per record, and records inserted with COPY instead of one INSERT
// each. Both give exactly what the single-record operations give (Read
// exactly by key, Insert), only faster.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/strdesc.h"

namespace mq::db {

using core::Status;
using core::StrDesc;

// For each key value, whether a record whose key `key` equals it exists
// (the condition Read exactly uses; an empty value matches any record).
// The queries go to the server in a pipeline. `exists` gets one entry per
// value. 0, or the status of the first query that failed (162 with the
// server's text; nothing is changed in the database either way).
[[nodiscard]] Status KeysExist(int file, int key, std::span<const std::string_view> values,
                               std::vector<std::uint8_t>* exists);

// Inserts records (texts of the file's record length) with one COPY into
// the file's table, each row holding what Insert would write for it: the
// values of fields 1 to the stored field count, a blank value NULL. Inside
// a transaction under a savepoint (connection.h) a refused COPY takes back
// only its own rows. 0 with `rows` set, or 162 / 183 (a key taken) with
// the server's text: then no row of this call was inserted.
[[nodiscard]] Status CopyRecords(int file, std::span<const std::string_view> records, std::uint32_t* rows);

// The COPY text form of one VALUES list (the SQL literals of Insert joined
// with ","): tab-separated, NULL as \N, backslash, tab and line ends
// escaped, ending in a line feed. False for a list that is not made of
// literals. For tests and the fuzz target.
[[nodiscard]] bool ValuesToCopyRow(std::string_view values, std::string& out);

}  // namespace mq::db
