// What the catalog says of a file's table.
#include "db/filefacts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "lang/variables.h"

namespace mq::db {
namespace {

using namespace mq::core;

// Per dictionary file, records whether the catalog has been asked. learned stays set even when
// nothing was found, so each file's catalog is queried once until ForgetFacts.
struct Cached {
    bool learned = false;
    FileFacts facts;
};
// Indexed by the file number itself, from 1 up to kMaxFiles; element 0 is only ever reset.
std::array<Cached, data::kMaxFiles + 1> g_cache;
const FileFacts kNothing{};

// The columns: number, name, NOT NULL, and whether the collation orders
// other than byte by byte (the database's default collation is tried on
// letters whose byte order differs from any language's).
constexpr std::string_view kColumnsSql =
    "SELECT a.attnum, a.attname, a.attnotnull, a.attcollation <> 0 AND NOT (CASE WHEN a.attcollation = 100 "
    "THEN 'B' < 'a' AND 'Z' < '_' ELSE COALESCE(c.collprovider = 'c' AND c.collcollate IN ('C', 'POSIX'), false) "
    "END) FROM pg_attribute a LEFT JOIN pg_collation c ON c.oid = a.attcollation WHERE a.attrelid = to_regclass(%s) "
    "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum;";
// The unique indexes on plain columns over every row.
constexpr std::string_view kUniqueSql =
    "SELECT i.indkey FROM pg_index i WHERE i.indrelid = to_regclass(%s) AND i.indisunique AND i.indpred IS NULL "
    "AND i.indexprs IS NULL;";

void learn(std::uint16_t file, FileFacts& facts) {
    const std::uint16_t fields = data::DictFieldCount(file);
    // Both flag vectors get one zero per dictionary field before the query, so a field that no
    // column matches reads as 0.
    facts.not_null.assign(fields, 0);
    facts.collate_c.assign(fields, 0);
    const StrDesc table = data::DictFileName(file);
    // Columns match fields by name, else by position.
    std::vector<std::pair<int, std::uint16_t>> attnum_field;
    std::uint16_t position = 0;
    (void)QueryAboutTable(kColumnsSql, table, [&](int row, std::uint16_t slot) {
        ++position;
        const std::string_view name = Value(row, 1, slot).view();
        std::uint16_t field = 0;
        for (std::uint16_t f = 1; f <= fields && !field; ++f)
            if (data::DictFieldName(file, f).view() == name) field = f;
        // A column whose name matches no field takes the field at its position: the third column
        // returned maps to field 3 when the file has at least three fields, and is skipped
        // otherwise.
        if (!field && position <= fields) field = position;
        if (!field) return;
        // The attnum is kept with its field so the index query's column numbers can be turned back
        // into fields.
        attnum_field.emplace_back(std::atoi(std::string(Value(row, 0, slot).view()).c_str()), field);
        facts.not_null[field - 1u] = Value(row, 2, slot).view() == "t";
        facts.collate_c[field - 1u] = Value(row, 3, slot).view() == "t";
        facts.known = true;
    });
    // known stays false when no column matched any field, for example when to_regclass finds no
    // such table, and the index query is then skipped.
    if (!facts.known) return;
    (void)QueryAboutTable(kUniqueSql, table, [&](int row, std::uint16_t slot) {
        const std::string_view keys = Value(row, 0, slot).view();
        std::vector<std::uint16_t> index;
        // indkey arrives as attnums separated by blanks: with attnum_field holding (1,1) and
        // (3,2), "1 3" becomes the index {1, 2}.
        for (std::size_t at = 0; at < keys.size();) {
            std::size_t end = keys.find(' ', at);
            if (end == std::string_view::npos) end = keys.size();
            const int attnum = std::atoi(std::string(keys.substr(at, end - at)).c_str());
            const auto found = std::find_if(attnum_field.begin(), attnum_field.end(),
                                            [&](const auto& p) { return p.first == attnum; });
            // Returning here drops the whole index, not just that column.
            if (found == attnum_field.end()) return;  // a column the dictionary lacks
            index.push_back(found->second);
            at = end + 1;
        }
        if (!index.empty()) facts.unique.push_back(std::move(index));
    });
}

}  // namespace

const FileFacts& FactsOf(std::uint16_t file) {
    // An out-of-range file number gets the shared empty facts, and nothing is cached.
    if (file < 1 || file > data::DictFileCount() || file > data::kMaxFiles) return kNothing;
    Cached& c = g_cache[file];
    if (!c.learned) {
        // Without a connection nothing is marked learned, so a call made after connecting still
        // queries the catalog.
        if (!Connected()) return kNothing;
        c.facts = FileFacts{};
        // A failing catalog query must not leave its error behind.
        const Status last = LastStatus();
        learn(file, c.facts);
        if (LastStatus() != last) ClearLastError();
        c.learned = true;
    }
    return c.facts;
}

// File 0 forgets every file; a number above kMaxFiles is ignored.
void ForgetFacts(std::uint16_t file) {
    if (file == 0) {
        for (Cached& c : g_cache) c = Cached{};
    } else if (file <= data::kMaxFiles) {
        g_cache[file] = Cached{};
    }
}

// The fields must be exactly the columns of one unique index, in any order: {2,1} matches an index
// on fields 1 and 2, while {1} does not; an empty list never matches.
bool UniqueOver(const FileFacts& facts, std::span<const std::uint16_t> fields) {
    if (fields.empty()) return false;
    for (const auto& index : facts.unique) {
        if (index.size() != fields.size()) continue;
        if (std::all_of(fields.begin(), fields.end(),
                        [&](std::uint16_t f) { return std::find(index.begin(), index.end(), f) != index.end(); }))
            return true;
    }
    return false;
}

// The name is first quoted as an identifier and then as a literal, so to_regclass keeps its case
// and quotes: a table Order becomes '"Order"'.
void AppendRegclassLiteral(std::string& out, StrDesc table) {
    std::string name;
    AppendIdentifier(name, table.view());
    AppendQuotedLiteral(out, name);
}

}  // namespace mq::db
