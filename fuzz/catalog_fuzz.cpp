// Fuzzes the dictionary built from the database catalog: the names, types,
// lengths, precisions and index columns come from whatever database the
// runtime connects to. The input describes the catalog one row a line:
//   T<name>                                   a table of the table list
//   C<name>\t<type>\t<length>\t<precision>\t<scale>
//                                             a column of the last table
//   I<indkey>                                 an index of the last table
// Whatever the catalog says, the build ends with a status (an error with
// its detail), at most 29 files, every field at least one character wide,
// every record the sum of its fields, and every key inside its record.
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "data/dictload.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"

namespace {

using namespace mq;

// One query's rows: the column names and a row of values each.
struct Rows {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

struct Table {
    Rows columns{{"column_name", "data_type", "character_maximum_length", "numeric_precision", "numeric_scale"}, {}};
    Rows indexes{{"indkey"}, {}};
};

struct Catalog {
    Rows tables{{"table_name"}, {}};
    std::vector<Table> details;  // by position in the table list
    int asked = -1;              // the table whose columns were asked for last
};

std::vector<std::string> split(std::string_view line, char separator) {
    std::vector<std::string> out;
    for (std::size_t at = 0;;) {
        const std::size_t end = line.find(separator, at);
        out.emplace_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return out;
        at = end + 1;
    }
}

core::StrDesc value(const void* source, int row, core::StrDesc column) {
    const Rows& r = *static_cast<const Rows*>(source);
    for (std::size_t c = 0; c < r.columns.size(); ++c) {
        if (r.columns[c] != column.view()) continue;
        const auto& cells = r.rows[static_cast<std::size_t>(row)];
        if (c >= cells.size()) return core::Lit("");
        const std::string& v = cells[c];
        return core::StrMake(v.data(), static_cast<std::uint16_t>(v.size()));
    }
    return core::Lit("");
}

// Answers the build's statements in the order it sends them: the table
// list, then for each table its columns and (when it has any) its indexes.
core::Status query(void* context, core::StrDesc sql, data::CatalogResult* result) {
    auto* catalog = static_cast<Catalog*>(context);
    const std::string_view text = sql.view();
    const Rows* rows = nullptr;
    if (text == data::kCatalogTablesSql) {
        rows = &catalog->tables;
    } else if (text.starts_with("SELECT * FROM information_schema.columns")) {
        ++catalog->asked;
        if (catalog->asked < static_cast<int>(catalog->details.size()))
            rows = &catalog->details[static_cast<std::size_t>(catalog->asked)].columns;
    } else if (catalog->asked >= 0 && catalog->asked < static_cast<int>(catalog->details.size())) {
        rows = &catalog->details[static_cast<std::size_t>(catalog->asked)].indexes;
    }
    result->rows = rows ? static_cast<int>(rows->rows.size()) : 0;
    result->source = rows;
    result->value = value;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnsureCore();
    static const bool vars = lang::VarsInit() == 0;
    if (!vars || size > 65535) return 0;
    Catalog catalog;
    for (const std::string& line : split(std::string_view(reinterpret_cast<const char*>(data), size), '\n')) {
        if (line.empty() || line.size() > 4096) continue;
        const std::string rest = line.substr(1);
        if (line[0] == 'T') {
            catalog.tables.rows.push_back({rest});
            catalog.details.emplace_back();
        } else if (line[0] == 'C' && !catalog.details.empty()) {
            catalog.details.back().columns.rows.push_back(split(rest, '\t'));
        } else if (line[0] == 'I' && !catalog.details.empty()) {
            catalog.details.back().indexes.rows.push_back({rest});
        }
    }
    data::DictReset();
    core::ClearLastError();
    core::AreaGuard guard;
    const core::Status status = data::DictBuildFromCatalog(query, &catalog, false);
    if (status != 0 && status < 128) __builtin_trap();
    if (status != 0 && core::ErrorDetail().length == 0) __builtin_trap();
    if (data::DictFileCount() > data::kCatalogMaxTables) __builtin_trap();
    for (std::uint16_t f = 1; f <= data::DictFileCount(); ++f) {
        std::uint32_t length = 0;
        for (std::uint16_t i = 1; i <= data::DictFieldCount(f); ++i) {
            const std::uint16_t width = data::DictField(f, i).width;
            if (width == 0) __builtin_trap();
            length += width;
        }
        if (length != data::DictRecordLength(f)) __builtin_trap();
        for (std::uint16_t k = 1; k <= data::DictKeyCount(f); ++k) {
            data::KeyPart parts[data::kMaxKeyParts];
            const std::uint16_t n = data::DictKeyParts(f, k, parts);
            for (std::uint16_t p = 0; p < n; ++p)
                if (parts[p].length == 0 || std::uint32_t{parts[p].offset} + parts[p].length > length) __builtin_trap();
        }
    }
    data::DictReset();
    return 0;
}
