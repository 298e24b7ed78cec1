// What the database catalog says of a file's table, learned once per file
// and session: which columns hold no NULL, which text columns have a
// collation that is not byte order, and which column sets a unique index
// covers. The statement builder uses them to send statements an index
// serves; the results never depend on them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strdesc.h"
#include "db/connection.h"
#include "lang/variables.h"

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

// Runs a catalog query about a table (`pattern` holds one %s, where the
// table's to_regclass literal goes) in a result slot of its own, with
// _SQLSTK put back; `read(row, slot)` sees each row. 0 (no row included)
// or the failure.
template <typename Read>
core::Status QueryAboutTable(std::string_view pattern, core::StrDesc table, Read read) {
    std::string sql(pattern.substr(0, pattern.find("%s")));
    AppendRegclassLiteral(sql, table);
    sql += pattern.substr(pattern.find("%s") + 2);
    const std::int16_t previous = lang::SysGet(lang::sys::SQLSTK);
    const std::uint16_t slot = FreeResultSlot();
    core::Status status = slot < kSlots ? 0 : core::Raise(core::mod::SQLEXEC, core::st::DATAOUTBOUND);
    if (status == 0 && sql.size() > 0xFFFE) status = core::Raise(core::mod::SQLEXEC, core::st::STRCONCATERR);
    if (status == 0) {
        core::AreaGuard guard;
        std::uint32_t rows = 0;
        status = Execute(core::StrMake(sql.data(), static_cast<std::uint16_t>(sql.size())), slot, &rows);
        if (status == 0) {
            for (std::uint32_t r = 0; r < rows; ++r) read(static_cast<int>(r), slot);
            Clear(slot);
        }
    }
    (void)lang::SysSet(lang::sys::SQLSTK, previous);
    return status == 2 ? 0 : status;
}

}  // namespace mq::db
