// Reorganization of the database for the dictionary: the tables of files
// that have none, and the navigation indexes every key needs.
//
// A key's navigation index has the key's order columns, each as the
// navigation statements order it: ascending, NULLS FIRST where the column
// may hold NULL, COLLATE "C" where the column's collation is not byte
// order (descending reads use it backwards). With it every navigation
// statement, group read and group count of the key is an index range
// without a sort; an index that already serves the order (a primary key on
// NOT NULL columns, one made before) is enough. Indexes are made only by
// this reorganization, asked for by an administrator (the /REORG option;
// the Reorg verb calls it too), never by an operator's session, which only
// logs what is missing when it starts.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "core/strdesc.h"

namespace mq::db {

using core::Status;
using core::StrDesc;

// Receives one line of a reorganization's report.
using ReorgLine = void (*)(StrDesc line);

// For file `file` (0: every file): checks that its table exists and that
// each key has an index serving its navigation order. With `create` a
// missing table is made (CreateTableStatement) and missing indexes are
// made, each file in one transaction; without it nothing changes. Every
// finding goes to `report` (may be null). `missing` (may be null) receives
// the number of tables and indexes missing (before creating them). 0, or
// the first failure.
[[nodiscard]] Status ReorganizeIndexes(int file, bool create, ReorgLine report, int* missing);

// At start-up: one log line for every missing navigation index (or
// table); nothing is made. The number of findings.
int ReportMissingIndexes();

// The CREATE TABLE statement of a file's table: one column per stored
// field (text as varchar of the width, numbers as numeric, dates as date),
// the key columns NOT NULL where a blank value has a stored form ('' or 0;
// not dates) and text key columns COLLATE "C", so that an ordinary index
// serves the key's order and the statements need no IS NULL arms. On the area.
[[nodiscard]] StrDesc CreateTableStatement(std::uint16_t file);

// The name of the navigation index of a key (at most 63 bytes).
[[nodiscard]] StrDesc NavigationIndexName(std::uint16_t file, std::uint16_t key);

}  // namespace mq::db
