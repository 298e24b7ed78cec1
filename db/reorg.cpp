// Reorganization: missing tables and the navigation indexes of every key.
#include "db/reorg.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/strarea.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/filefacts.h"
#include "db/sqlbuild.h"
#include "db/sqlrecord.h"
#include "lang/variables.h"

namespace mq::db {
namespace {

using namespace mq::core;

// The catalog's collations that order byte by byte ("C" and "POSIX"; their
// numbers are fixed in every server).
constexpr std::uint32_t kCollationC = 950, kCollationPosix = 951;

// The flags come from the index option bits read in read_table. A collation of 0 stands where the
// catalog gave fewer collations than key columns.
struct IndexColumn {
    int attnum = 0;
    bool desc = false;
    bool nulls_first = false;
    std::uint32_t collation = 0;
};

// Key columns are kept in index order. Only the leading columns are compared by serving, so an
// index with extra trailing columns still serves a shorter order.
struct TableIndex {
    std::string name;
    std::vector<IndexColumn> columns;
};

// What the catalog holds of a table: its columns (name, number, collation)
// and its btree indexes on plain columns over every row.
struct TableInfo {
    // Filled in attnum order. serving matches these to the needed columns by name, then compares
    // attnum and collation against each index column.
    struct Column {
        std::string name;
        int attnum;
        std::uint32_t collation;
    };
    std::vector<Column> columns;
    std::vector<TableIndex> indexes;
};

// The %s receives the table name. to_regclass yields NULL for a table that does not exist, so no
// rows return and read_table sees an empty column list.
constexpr std::string_view kColumnsSql =
    "SELECT a.attnum, a.attname, a.attcollation FROM pg_attribute a WHERE a.attrelid = to_regclass(%s) "
    "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum;";
// Only btree indexes with no predicate and no expression columns are read, so every listed index
// covers all rows by plain columns. Ordering by name makes the first serving index found stable
// between runs.
constexpr std::string_view kIndexesSql =
    "SELECT c.relname, i.indkey, i.indoption, i.indcollation FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
    "JOIN pg_am am ON am.oid = c.relam WHERE i.indrelid = to_regclass(%s) AND am.amname = 'btree' "
    "AND i.indpred IS NULL AND i.indexprs IS NULL ORDER BY c.relname;";

// Splits space-separated integers, e.g. "2 5" gives {2, 5}. Empty text gives an empty vector.
// Adjacent spaces give a 0 entry, because strtol of an empty string is 0.
std::vector<long> numbers(std::string_view text) {
    std::vector<long> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(std::strtol(std::string(text.substr(at, end - at)).c_str(), nullptr, 10));
        at = end + 1;
    }
    return out;
}

// out is reset first, so a failing query leaves only what was read before it. Either query's
// failure status is returned unchanged.
Status read_table(StrDesc table, TableInfo* out) {
    *out = TableInfo{};
    if (const Status c = QueryAboutTable(kColumnsSql, table, [&](int row, std::uint16_t slot) {
            out->columns.push_back({std::string(Value(row, 1, slot).view()),
                                    std::atoi(std::string(Value(row, 0, slot).view()).c_str()),
                                    static_cast<std::uint32_t>(std::strtoul(std::string(Value(row, 2, slot).view()).c_str(), nullptr, 10))});
        }))
        return c;
    // An empty column list means the table is missing. The index query is skipped, and 0 is
    // returned with no indexes.
    if (out->columns.empty()) return 0;
    return QueryAboutTable(kIndexesSql, table, [&](int row, std::uint16_t slot) {
        TableIndex index{std::string(Value(row, 0, slot).view()), {}};
        const auto keys = numbers(Value(row, 1, slot).view());
        const auto options = numbers(Value(row, 2, slot).view());
        const auto collations = numbers(Value(row, 3, slot).view());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Missing options default to 0: ascending, nulls last.
            const long option = i < options.size() ? options[i] : 0;
            // In PostgreSQL's indoption, bit 1 marks a descending column and bit 2 NULLS FIRST.
            index.columns.push_back({static_cast<int>(keys[i]), (option & 1) != 0, (option & 2) != 0,
                                     i < collations.size() ? static_cast<std::uint32_t>(collations[i]) : 0});
        }
        out->indexes.push_back(std::move(index));
    });
}

// One column of the order a key's navigation needs.
struct Needed {
    std::string name;
    // True when the key shape does not mark the column not_null.
    bool nulls_first;  // ascending NULLS FIRST (the column may hold NULL)
    bool collate_c;
};

// The order the tuned navigation statements of a key send.
Status needed_order(std::uint16_t file, std::uint16_t key, std::vector<Needed>* out) {
    out->clear();
    KeyShape shape;
    // The key's order columns become Needed entries in the same order. The first failure from
    // KeyShapeOf is returned with out left empty.
    if (const Status c = KeyShapeOf(file, key, &shape, true)) return c;
    for (const OrderColumn& c : shape.Order())
        out->push_back({std::string(c.column.view()), !c.not_null, c.collate_c});
    return 0;
}

// The index of the table that serves the order, read forwards or backwards.
const TableIndex* serving(const TableInfo& table, const std::vector<Needed>& order) {
    // Each needed column is first found by name among the table's columns. If any is absent, no
    // index can serve, so the result is null.
    std::vector<const TableInfo::Column*> columns;
    for (const Needed& n : order) {
        const auto found = std::find_if(table.columns.begin(), table.columns.end(),
                                        [&](const TableInfo::Column& c) { return c.name == n.name; });
        if (found == table.columns.end()) return nullptr;
        columns.push_back(&*found);
    }
    for (const TableIndex& index : table.indexes) {
        // An index shorter than the order cannot cover it.
        if (index.columns.size() < order.size()) continue;
        bool forwards = true, backwards = true;
        for (std::size_t i = 0; i < order.size() && (forwards || backwards); ++i) {
            const IndexColumn& ic = index.columns[i];
            // A byte-order column needs an index collation of C or POSIX. Any other column needs
            // the index to use the column's own collation.
            const bool collation = order[i].collate_c ? (ic.collation == kCollationC || ic.collation == kCollationPosix)
                                                      : ic.collation == columns[i]->collation;
            if (ic.attnum != columns[i]->attnum || !collation) {
                forwards = backwards = false;
                break;
            }
            // Forwards needs ascending with the same NULLS placement. Backwards needs descending
            // with the opposite placement, since a DESC NULLS LAST index read backwards is
            // ascending NULLS FIRST. For example, needed nulls_first true against a desc,
            // nulls_first false index column keeps only backwards.
            forwards = forwards && !ic.desc && ic.nulls_first == order[i].nulls_first;
            backwards = backwards && ic.desc && ic.nulls_first == !order[i].nulls_first;
        }
        if (forwards || backwards) return &index;
    }
    return nullptr;
}

// E.g. name (collate_c, nulls_first) then id gives: name COLLATE "C" NULLS FIRST, id (identifiers
// as AppendIdentifier writes them). reorganize also uses this string to recognise keys with the
// same order.
std::string column_list(const std::vector<Needed>& order) {
    std::string out;
    for (const Needed& n : order) {
        if (!out.empty()) out += ", ";
        AppendIdentifier(out, n.name);
        if (n.collate_c) out += " COLLATE \"C\"";
        if (n.nulls_first) out += " NULLS FIRST";
    }
    return out;
}

void say(ReorgLine report, const std::string& line) {
    // A null report makes this do nothing. Lines are cut to 0xFFFE bytes to fit the 16-bit length.
    if (report) report(StrMake(line.data(), static_cast<std::uint16_t>(std::min<std::size_t>(line.size(), 0xFFFE))));
}

Status execute(const std::string& sql) {
    AreaGuard guard;
    return Execute(StrMake(sql.data(), static_cast<std::uint16_t>(sql.size())));
}

// The work of ReorganizeIndexes for one file.
Status reorganize(std::uint16_t file, bool create, ReorgLine report, int* missing) {
    AreaGuard guard;
    const StrDesc table_name = StrCopy(data::DictFileName(file));
    const std::string table(table_name.view());
    TableInfo info;
    if (const Status c = read_table(table_name, &info)) return c;
    // The transaction is begun only with create. Without it nothing is written, so no transaction
    // is needed.
    TransactionScope transaction;
    if (create)
        if (const Status c = transaction.Begin()) return c;
    // A missing table counts as one finding. Without create, the file's keys are not checked.
    // After creating the table, the catalog is read again so serving sees its real columns and any
    // indexes.
    if (info.columns.empty()) {
        ++*missing;
        say(report, "Table " + table + " is missing" + (create ? ": created" : ""));
        if (!create) return 0;
        const StrDesc sql = CreateTableStatement(file);
        if (const Status c = StrCheck(sql)) return c;
        if (const Status c = Execute(sql)) return c;
        if (const Status c = read_table(table_name, &info)) return c;
    }
    ForgetFacts(file);
    std::vector<std::string> made;
    // For each key: skip it when an existing index serves its order, or when an index made earlier
    // in this run has the same column list. Otherwise count and report it, and with create make
    // the index.
    for (std::uint16_t key = 1; key <= data::DictKeyCount(file); ++key) {
        std::vector<Needed> order;
        if (const Status c = needed_order(file, key, &order)) return c;
        if (serving(info, order)) continue;
        const std::string columns = column_list(order);
        const std::string name(NavigationIndexName(file, key).view());
        // info is not re-read after CREATE INDEX, so this list is what stops a later key with the
        // same order from making a second index.
        if (std::find(made.begin(), made.end(), columns) != made.end()) continue;  // another key's index serves
        ++*missing;
        say(report, "Key " + std::to_string(key) + " of " + table + " has no navigation index (" + columns + ")" +
                        (create ? ": created " + name : ""));
        if (!create) continue;
        std::string sql;
        // An index of ours under that name that no longer serves is made again.
        if (std::any_of(info.indexes.begin(), info.indexes.end(), [&](const TableIndex& i) { return i.name == name; })) {
            sql = "DROP INDEX ";
            AppendIdentifier(sql, name);
            sql += ';';
            if (const Status c = execute(sql)) return c;
        }
        sql = "CREATE INDEX ";
        AppendIdentifier(sql, name);
        sql += " ON ";
        AppendIdentifier(sql, table);
        sql += " (" + columns + ");";
        if (const Status c = execute(sql)) return c;
        made.push_back(columns);
    }
    // Every table and index of the file is committed together. A commit failure is returned as the
    // file's status.
    if (create) {
        if (const Status c = transaction.Commit()) return c;
        ForgetFacts(file);
    }
    return 0;
}

}  // namespace

// File 0 runs files 1 through the file count; any other file runs only itself, e.g. file 3 runs f
// = 3 to 3. found accumulates over files and is stored in missing even on failure, so the count up
// to the failing file is kept.
Status ReorganizeIndexes(int file, bool create, ReorgLine report, int* missing) {
    int found = 0;
    if (missing) *missing = 0;
    const std::uint16_t files = data::DictFileCount();
    // A negative file, or one above the file count, raises DATAOUTBOUND.
    if (file < 0 || file > files) return Raise(mod::DataFile, st::DATAOUTBOUND);
    for (std::uint16_t f = file ? static_cast<std::uint16_t>(file) : 1; f <= (file ? file : files); ++f) {
        if (const Status c = reorganize(f, create, report, &found)) {
            if (missing) *missing = found;
            return c;
        }
    }
    if (missing) *missing = found;
    return 0;
}

// Returns 0 with nothing logged when there is no connection. Each finding is logged with a pointer
// to /REORG.
int ReportMissingIndexes() {
    if (!Connected()) return 0;
    int missing = 0;
    const Status c = ReorganizeIndexes(0, false, [](StrDesc line) {
        AreaGuard guard;
        LogNotice(StrConcat(line, Lit(" (the reorganization /REORG makes it)")));
    }, &missing);
    if (c) ClearLastError();  // a report, not a failure of the start
    return missing;
}

StrDesc CreateTableStatement(std::uint16_t file) {
    if (const Status c = data::DictCheckField(file, -1)) return StrError(c);
    // The fields any key covers.
    std::vector<std::uint8_t> in_key(data::DictFieldCount(file) + 1u, 0);
    for (std::uint16_t key = 1; key <= data::DictKeyCount(file); ++key) {
        KeyShape shape;
        if (const Status c = KeyShapeOf(file, key, &shape, true)) return StrError(c);
        for (std::uint16_t i = 0; i < shape.field_count; ++i) in_key[shape.numbers[i]] = 1;
    }
    std::string sql = "CREATE TABLE ";
    AppendIdentifier(sql, data::DictFileName(file).view());
    sql += " (";
    const std::uint16_t stored = data::DictStoredFieldCount(file);
    for (std::uint16_t i = 1; i <= stored; ++i) {
        const data::FieldEntry f = data::DictField(file, i);
        if (i > 1) sql += ", ";
        AppendIdentifier(sql, data::DictFieldName(file, i).view());
        const bool text = !IsNumericType(f.type) && !IsDateType(f.type);
        // Date types map to date, 'L' to numeric(1), 'N' to unbounded numeric, and digit types to
        // numeric with that many decimals.
        if (IsDateType(f.type)) {
            sql += " date";
        } else if (f.type == 'L') {
            sql += " numeric(1)";
        } else if (f.type == 'N') {
            sql += " numeric";
        } else if (f.type >= '1' && f.type <= '9') {
            const int decimals = f.type - '0';
            // The precision is at least the decimals. Type '2' with width 10 gives numeric(8,2);
            // with width 3, max(2, 1) gives numeric(2,2).
            sql += " numeric(" + std::to_string(std::max(decimals, f.width - 2)) + "," + std::to_string(decimals) + ")";
        } else {
            // Every other type is varchar of the width. A width of 0 still gives varchar(1).
            sql += " varchar(" + std::to_string(std::max<std::uint16_t>(f.width, 1)) + ")";
        }
        // A key column holds no NULL where a blank has a stored form ('' or
        // 0); dates and logicals keep NULL for blank.
        if (in_key[i] && text) sql += " COLLATE \"C\"";
        if (in_key[i] && f.type != 'L' && !IsDateType(f.type)) sql += " NOT NULL";
    }
    sql += ");";
    // The statement's length must fit the 16-bit string length, so a longer statement raises
    // STRCONCATERR.
    if (sql.size() > 0xFFFE) return StrError(Raise(mod::DataFile, st::STRCONCATERR));
    return StrCopy(StrMake(sql.data(), static_cast<std::uint16_t>(sql.size())));
}

// The table name plus "_nav<key>", e.g. table orders, key 2 gives orders_nav2. When that exceeds
// PostgreSQL's 63-byte identifier limit, the table part is cut and a tag is inserted before the
// suffix.
StrDesc NavigationIndexName(std::uint16_t file, std::uint16_t key) {
    const std::string_view table = data::DictFileName(file).view();
    const std::string suffix = "_nav" + std::to_string(key);
    std::string name(table);
    if (name.size() + suffix.size() > 63) {
        // Cut, with a number of the whole name so that cut names stay apart.
        unsigned hash = 2166136261u;
        for (const char c : table) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        // The tag is "_" plus the hash modulo 100000. With suffix "_nav1" (5 bytes) and tag
        // "_12345" (6 bytes), the table is cut to 52 bytes, making exactly 63. A shorter tag
        // leaves the name under 63.
        const std::string tag = "_" + std::to_string(hash % 100000);
        name = name.substr(0, 63 - suffix.size() - tag.size()) + tag;
    }
    name += suffix;
    return StrCopy(StrMake(name.data(), static_cast<std::uint16_t>(name.size())));
}

}  // namespace mq::db
