// Loading the data dictionary: the application's dictionary and relations
// files (prefix + DICC.DAT and prefix + REL.DAT), and the alternative build
// from the PostgreSQL catalog through a query callback.
//
// The catalog build is written against a small row-source interface so the
// database layer only supplies a function that runs a statement and reads
// its values by column name.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/strdesc.h"

namespace mq::data {

using core::Status;
using core::StrDesc;

// Lines of the dictionary files are at most this long.
inline constexpr std::uint16_t kDictLineMax = 512;
// Includes nest at most this deep.
inline constexpr int kDictIncludeDepth = 8;
// Tables taken from the catalog.
inline constexpr int kCatalogMaxTables = 29;
// Widths of catalog columns whose type sets no bound: text, varchar and
// other types without a length get 255 characters (a longer stored value is
// shown cut, and written back whole while unchanged); numeric without a
// precision gets 32 (type N, which keeps the decimals a value has).
inline constexpr std::uint16_t kCatalogTextWidth = 255;
inline constexpr std::uint16_t kCatalogNumberWidth = 32;

// The suffixes of the application's definition files, by position.
inline constexpr std::string_view kDictSuffixes = "DICC.DAT,REL.DAT,RELUP.DAT,RELUPSQL.DAT,MENU.PPN";

// Loads prefix DICC.DAT and then prefix REL.DAT from `folder` (files whose
// header names no folder get `default_folder`), then gives each file a
// variable holding its number. A missing dictionary file is 164 (File Not
// Found, module DataFile) with the expected path as detail; a missing
// relations file is not an error. The first failing line stops loading with
// its status; the detail names the file, the line number and the line.
[[nodiscard]] Status DictLoad(StrDesc folder, StrDesc prefix, StrDesc default_folder);

// Processes the lines of one dictionary text as if read from a file named
// `source` in `folder` (includes are read from that folder). Lines end in
// LF or CR LF. Used by DictLoad for every file, and by tests and fuzzing.
[[nodiscard]] Status DictLoadText(StrDesc text, StrDesc source, StrDesc folder, StrDesc default_folder);

// Gives each file an integer variable named after it in lower case holding
// its number; names that cannot be variables are skipped.
[[nodiscard]] Status DictRegisterFileVariables();

// The catalog statements, exactly as sent; %s is the table name.
inline constexpr std::string_view kCatalogTablesSql =
    "SELECT * FROM information_schema.tables WHERE table_schema='public';";
// The columns and indexes of a table of the public schema (a table of the
// same name elsewhere stays out); the primary key comes first, then the
// other unique indexes, then the rest in the order they were made.
inline constexpr std::string_view kCatalogColumnsSql =
    "SELECT * FROM information_schema.columns WHERE table_schema='public' AND TABLE_NAME='%s' "
    "ORDER BY ordinal_position;";
inline constexpr std::string_view kCatalogIndexesSql =
    "SELECT indkey FROM pg_index WHERE indrelid = to_regclass('public.' || quote_ident('%s')) "
    "ORDER BY indisprimary DESC, indisunique DESC, indexrelid;";

// The rows of one catalog query. `value` gives the text of a named column of
// a row (empty for NULL or an unknown column); it stays valid until the next
// query.
struct CatalogResult {
    int rows = 0;
    const void* source = nullptr;
    StrDesc (*value)(const void* source, int row, StrDesc column) = nullptr;
};
// Runs one statement and describes its rows; a status of 128 or more stops
// the build.
using CatalogQuery = Status (*)(void* context, StrDesc sql, CatalogResult* result);

// A catalog statement with the table name filled in (quotes in the name
// doubled, so no name can end the literal early). On the area.
[[nodiscard]] StrDesc CatalogStatement(std::string_view pattern, StrDesc table);

// Builds the dictionary from the catalog: one file per public table (at most
// 29), named as the catalog gives it, and unless `names_only`, its fields by
// column type, its keys from its indexes (the primary key as key 1; the
// default key when it has none) and the file variables. A table without
// columns (or gone since the list was read) is left out, and `notice`
// (when given) receives a line saying so.
using CatalogNotice = void (*)(StrDesc line);
[[nodiscard]] Status DictBuildFromCatalog(CatalogQuery query, void* context, bool names_only,
                                          CatalogNotice notice = nullptr);

}  // namespace mq::data
