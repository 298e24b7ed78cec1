// What the database catalog says of a file's table, learned once per file
// and session: which columns hold no NULL, which text columns have a
// collation that is not byte order, and which column sets a unique index
// covers. The statement builder uses them to send statements an index
// serves; the results never depend on them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/strdesc.h"

namespace mq::db {

struct FileFacts {
    bool known = false;                       // learned from the catalog
    std::vector<std::uint8_t> not_null;       // by field number - 1
    std::vector<std::uint8_t> collate_c;      // by field number - 1
    std::vector<std::vector<std::uint16_t>> unique;  // field numbers of each unique index
};

// The facts of a defined file: learned from the catalog at the first call
// while connected (one query for the columns, one for the indexes), then
// kept. Without a connection, or for a table the catalog does not know,
// nothing is known (every column nullable, byte order, no unique index).
[[nodiscard]] const FileFacts& FactsOf(std::uint16_t file);

// Forgets what was learned: of one file (its definition or its table
// changed), or of every file (0: a new connection or dictionary).
void ForgetFacts(std::uint16_t file = 0);

// True when one unique index covers exactly the fields given (any order).
[[nodiscard]] bool UniqueOver(const FileFacts& facts, std::span<const std::uint16_t> fields);

// The text of a table name for to_regclass: the name as a quoted identifier
// inside a string literal, so the name the dictionary holds is found as it
// is written.
void AppendRegclassLiteral(std::string& out, core::StrDesc table);

}  // namespace mq::db
