// Loading the data dictionary from its text files and building it from the
// PostgreSQL catalog.
//
// Line classes: every line starts with a two-digit number NN. NN 01-30 are
// file headers (with "*": folder, attribute and name; a folder holding "$"
// includes another application's dictionary) and field lines of the last
// file (width in columns 9-11, type in 13, name from 14); NN 31-60 are key
// lines of file offset + NN - 30 (groups of four digits of position and
// three of length after "<"); NN 61-90 relation lines (text after ":").
#include "data/dictload.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "data/dictionary.h"
#include "lang/numbers.h"
#include "lang/variables.h"

namespace mq::data {
namespace {

using core::Lit;
namespace st = core::st;

// What a processed line was, for the default-key rule at the end of a file.
enum class LineKind : std::uint8_t { None, Header, Field, Key, Relation };

struct LoadContext {
    StrDesc source;          // the file's path, for error details
    StrDesc folder;          // where includes are read from
    StrDesc default_folder;  // for headers without a folder
    int depth = 0;
    std::uint16_t offset = 0;  // added to the file numbers of key and relation lines
    LineKind last = LineKind::None;
};

Status load_files(StrDesc folder, StrDesc prefix, StrDesc default_folder, int depth);

bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int number(std::string_view s) {
    int v = 0;
    for (const char c : s) v = v * 10 + (c - '0');
    return v;
}

std::string_view trim(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    const std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

std::string_view rtrim(std::string_view s) {
    const std::size_t b = s.find_last_not_of(" \t\r");
    return b == std::string_view::npos ? std::string_view{} : s.substr(0, b + 1);
}

StrDesc desc(std::string_view s) { return core::StrMake(s.data(), static_cast<std::uint16_t>(s.size())); }

// Adds the place of a failing line to the error detail and returns its code.
Status line_error(const LoadContext& ctx, Status code, std::uint32_t line_no, std::string_view line,
                  bool own) {
    core::AreaGuard guard;
    const StrDesc where = core::StrFormat(1024, Lit("%s, line %d: %s"),
                                          {ctx.source, static_cast<long>(line_no), desc(line)});
    // A lower layer that failed has set its own detail: the place follows it.
    const bool first = own && core::LastStatus() == 0;
    if (own) (void)core::Raise(core::mod::DataFile, code);
    (void)core::SetErrorDetail(code, where, !first);
    return code;
}

Status header_line(LoadContext& ctx, std::string_view line, std::uint32_t line_no) {
    const std::size_t star1 = line.find('*');
    const std::size_t star2 = line.find('*', star1 + 1);
    if (star2 == std::string_view::npos) return line_error(ctx, st::BADINPUTDATA, line_no, line, true);
    const std::string_view folder = rtrim(line.substr(star1 + 1, star2 - star1 - 1));
    std::string_view item3 = line.substr(star2 + 1);
    item3 = item3.substr(0, item3.find('*'));
    item3 = trim(item3);
    if (item3.size() < 3 || !digits(item3.substr(0, 2)))
        return line_error(ctx, st::BADINPUTDATA, line_no, line, true);
    const std::string_view name = trim(item3.substr(2));
    if (name.empty()) return line_error(ctx, st::BADINPUTDATA, line_no, line, true);
    if (folder.find('$') != std::string_view::npos) {
        if (name.size() < 2) return line_error(ctx, st::BADINPUTDATA, line_no, line, true);
        if (const Status c = load_files(ctx.folder, desc(name.substr(0, 2)), ctx.default_folder, ctx.depth + 1))
            return line_error(ctx, c, line_no, line, false);
        const std::uint16_t files = DictFileCount();
        ctx.offset = static_cast<std::uint16_t>(files > 0 ? files - 1 : 0);
        return st::OK;
    }
    const StrDesc f = folder.empty() ? ctx.default_folder : desc(folder);
    if (const Status c = DictDefineFile(static_cast<std::uint8_t>(number(item3.substr(0, 2))), desc(name), f))
        return line_error(ctx, c, line_no, line, false);
    return st::OK;
}

Status field_line(const LoadContext& ctx, std::string_view line, std::uint32_t line_no) {
    if (line.size() < 14) return line_error(ctx, st::BADINPUTDATA, line_no, line, true);
    const std::string_view width = trim(line.substr(9, 3));
    if (!digits(width)) return line_error(ctx, st::BADINPUTDATA, line_no, line, true);
    const std::string_view name = trim(line.substr(14));
    if (const Status c = DictAddField(desc(name), static_cast<std::uint16_t>(number(width)), line[13]))
        return line_error(ctx, c, line_no, line, false);
    return st::OK;
}

Status key_line(const LoadContext& ctx, std::string_view line, std::uint32_t line_no, int r) {
    const std::size_t lt = line.find('<');
    const std::string_view trimmed = rtrim(line);
    if (lt == std::string_view::npos || trimmed.size() <= lt + 1)
        return line_error(ctx, st::BADINPUTDATA, line_no, line, true);
    // The groups, without the closing mark that ends the line.
    const std::string_view groups = rtrim(trimmed.substr(lt + 1, trimmed.size() - lt - 2));
    if (groups.size() % 7 != 0) return line_error(ctx, st::BADINPUTDATA, line_no, line, true);
    KeyPart parts[kMaxKeyParts];
    std::uint16_t n = 0;
    for (std::size_t at = 0; at + 7 <= groups.size() && n < kMaxKeyParts; at += 7) {
        const std::string_view pos = groups.substr(at, 4);
        const std::string_view len = groups.substr(at + 4, 3);
        if (!digits(pos) || !digits(len) || number(pos) == 0)
            return line_error(ctx, st::BADINPUTDATA, line_no, line, true);
        parts[n++] = KeyPart{static_cast<std::uint16_t>(number(pos) - 1), static_cast<std::uint16_t>(number(len))};
    }
    const auto file = static_cast<std::uint16_t>(ctx.offset + r + 1);
    if (const Status c = DictAddKey(file, n, parts)) return line_error(ctx, c, line_no, line, false);
    return st::OK;
}

Status relation_line(const LoadContext& ctx, std::string_view line, std::uint32_t line_no, int r) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return st::OK;  // nothing to append
    const auto file = static_cast<std::uint16_t>(ctx.offset + r + 1);
    if (const Status c = DictAddRelation(file, desc(line.substr(colon + 1))))
        return line_error(ctx, c, line_no, line, false);
    return st::OK;
}

// One line of a dictionary or relations file.
Status dict_line(LoadContext& ctx, std::string_view line, std::uint32_t line_no) {
    if (trim(line).empty()) return st::OK;
    if (line.size() > kDictLineMax) return line_error(ctx, st::STRINGTOOLONG, line_no, line.substr(0, 80), true);
    if (line.size() < 2 || !digits(line.substr(0, 2))) return line_error(ctx, st::BADINPUTDATA, line_no, line, true);
    const int nn = number(line.substr(0, 2));
    if (nn < 1 || nn > 90) return st::OK;  // other classes are not ours
    const int q = (nn - 1) / 30;
    const int r = (nn - 1) % 30;
    Status c = st::OK;
    if (q == 0 && line.find('*') != std::string_view::npos) {
        c = header_line(ctx, line, line_no);
        ctx.last = LineKind::Header;
    } else if (q == 0) {
        c = field_line(ctx, line, line_no);
        ctx.last = LineKind::Field;
    } else if (q == 1) {
        c = key_line(ctx, line, line_no, r);
        ctx.last = LineKind::Key;
    } else {
        c = relation_line(ctx, line, line_no, r);
        ctx.last = LineKind::Relation;
    }
    return c;
}

// Reads one file line by line; 164 (not recorded) when it cannot be opened.
Status load_one(StrDesc path, LoadContext& ctx) {
    const std::uint16_t slot = core::StreamOpen(
        path, core::oflag::Read | core::oflag::NoUpdate | core::oflag::Silent | core::oflag::Definition);
    // 163: the file is there but holds a character 1252 lacks (recorded).
    if (core::StreamFailed(slot)) return slot == st::BADINPUTDATA ? slot : st::FILE_NOT_FOUND;
    Status status = st::OK;
    for (std::uint32_t line_no = 1; status == st::OK; ++line_no) {
        core::AreaGuard guard;
        const StrDesc line = core::StreamReadLine(slot);
        if (!line.ok()) break;  // the end of the file
        status = dict_line(ctx, line.view(), line_no);
    }
    (void)core::StreamClose(slot);
    return status;
}

Status load_files(StrDesc folder, StrDesc prefix, StrDesc default_folder, int depth) {
    core::AreaGuard guard;
    if (depth > kDictIncludeDepth) {
        (void)core::Raise(core::mod::DataFile, st::LOOP_FAILURE);
        return core::SetErrorDetail(st::LOOP_FAILURE, core::StrConcat(Lit("Dictionary includes too deep: "), prefix));
    }
    const StrDesc dict = core::PathJoin(folder, core::StrConcat(prefix, core::ListItem(Lit(kDictSuffixes), ',', 1)));
    const StrDesc rel = core::PathJoin(folder, core::StrConcat(prefix, core::ListItem(Lit(kDictSuffixes), ',', 2)));
    if (const Status c = core::StrCheck(dict)) return c;
    if (const Status c = core::StrCheck(rel)) return c;
    LoadContext ctx{dict, folder, default_folder, depth, 0, LineKind::None};
    Status c = load_one(dict, ctx);
    if (c == st::FILE_NOT_FOUND && ctx.last == LineKind::None) {
        const bool first = core::LastStatus() == 0;
        (void)core::Raise(core::mod::DataFile, c);
        return core::SetErrorDetail(c, dict, !first);
    }
    if (c) return c;
    if (ctx.last == LineKind::Header || ctx.last == LineKind::Field)
        if (const Status k = DictCompleteKeys(DictFileCount())) return k;
    LoadContext rel_ctx{rel, folder, default_folder, depth, 0, LineKind::None};
    c = load_one(rel, rel_ctx);
    return c == st::FILE_NOT_FOUND && rel_ctx.last == LineKind::None ? st::OK : c;
}

// Integer value of a catalog column, clamped to 0..65535.
std::uint16_t column_number(const CatalogResult& r, int row, std::string_view column) {
    std::int64_t v = 0;
    if (lang::TextToInteger(r.value(r.source, row, desc(column)), &v) != 0 || v < 0) return 0;
    return static_cast<std::uint16_t>(v > core::kNone ? core::kNone : v);
}

// A field the catalog describes.
struct CatalogField {
    StrDesc name;  // on the caller's area
    std::uint16_t width;
    char letter;
};

// The fields of one table from the rows of its columns query; `total`
// receives the sum of their widths (more than a record holds when it
// exceeds 65535).
std::vector<CatalogField> catalog_fields(const CatalogResult& r, std::uint32_t* total) {
    constexpr std::string_view kTypes =
        "character,date,smallint,integer,bigint,decimal,numeric,real,double precision,serial,bigserial";
    std::vector<CatalogField> fields;
    *total = 0;
    for (int row = 0; row < r.rows; ++row) {
        const StrDesc name = r.value(r.source, row, Lit("column_name"));
        const StrDesc type_name = r.value(r.source, row, Lit("data_type"));
        const int type = core::ListIndexOf(Lit(kTypes), type_name, ',');
        char letter = 'A';
        std::uint32_t width = 0;
        if (type == 2) {
            letter = 'D';
            width = 8;
        } else if (type == 6 || type == 7) {
            // decimal and numeric: the digits, a place for the sign, one for
            // the point, and one for the 0 before it when all are decimals.
            const std::uint16_t precision = column_number(r, row, "numeric_precision");
            const std::uint16_t scale = column_number(r, row, "numeric_scale");
            letter = 'N';
            if (precision == 0) {
                width = kCatalogNumberWidth;
            } else {
                width = std::uint32_t{precision} + 1 + (scale > 0) + (scale >= precision);
                // More than nine decimals cannot be a type letter: nine are kept.
                if (scale > 0) letter = static_cast<char>('0' + (scale > 9 ? 9 : scale));
            }
        } else if (type >= 3) {
            width = column_number(r, row, "numeric_precision");
            const std::uint16_t scale = column_number(r, row, "numeric_scale");
            letter = scale == 0 ? 'N' : static_cast<char>('0' + (scale > 9 ? 9 : scale));
            if (width == 0) width = kCatalogNumberWidth;
        } else {
            width = column_number(r, row, "character_maximum_length");
            if (width == 0) width = kCatalogTextWidth;
            const StrDesc head = core::ListItem(name, '.', 1);
            if (core::ListIndexOf(Lit("FECHA,DATE,FEC"), head, ',') > 0) letter = 'D';
        }
        width = std::min<std::uint32_t>(width, core::kNone);
        *total += width;
        fields.push_back({name, static_cast<std::uint16_t>(width), letter});
    }
    return fields;
}

// The keys of one table from its indexes, or its default key.
Status catalog_keys(CatalogQuery query, void* context, StrDesc table, std::uint16_t file) {
    core::AreaGuard guard;
    CatalogResult r;
    if (const Status c = query(context, CatalogStatement(kCatalogIndexesSql, table), &r); core::IsError(c)) return c;
    for (int row = 0; row < r.rows; ++row) {
        const std::string_view columns = r.value(r.source, row, Lit("indkey")).view();
        KeyPart parts[kMaxKeyParts];
        std::uint16_t n = 0;
        std::size_t at = 0;
        while (n < kMaxKeyParts && at < columns.size()) {
            const std::size_t end = std::min(columns.find(' ', at), columns.size());
            const std::string_view item = columns.substr(at, end - at);
            at = end + 1;
            if (item.empty()) continue;
            // Expression columns (0) and unknown numbers have no place in the record.
            const int column = digits(item) && item.size() <= 5 ? number(item) : 0;
            const FieldEntry f = DictField(file, static_cast<std::uint16_t>(column));
            if (f.status) continue;
            parts[n++] = KeyPart{f.offset, f.width};
        }
        if (n > 0)
            if (const Status c = DictAddKey(file, n, parts)) return c;
    }
    return DictCompleteKeys(file);
}

StrDesc catalog_value(const void*, int, StrDesc) { return Lit(""); }

// A name that can be an integer variable: a letter or "_" and then letters,
// digits and "_" (names with quotes, blanks or type characters cannot).
bool plain_name(std::string_view s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

Status DictLoadText(StrDesc text, StrDesc source, StrDesc folder, StrDesc default_folder) {
    if (const Status c = core::StrCheck(text)) return c;
    LoadContext ctx{source, folder, default_folder, 0, 0, LineKind::None};
    const std::string_view t = text.view();
    std::uint32_t line_no = 0;
    for (std::size_t at = 0; at < t.size();) {
        std::size_t end = t.find('\n', at);
        if (end == std::string_view::npos) end = t.size();
        std::string_view line = t.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        if (const Status c = dict_line(ctx, line, ++line_no)) return c;
    }
    if (ctx.last == LineKind::Header || ctx.last == LineKind::Field) return DictCompleteKeys(DictFileCount());
    return st::OK;
}

Status DictLoad(StrDesc folder, StrDesc prefix, StrDesc default_folder) {
    if (const Status c = load_files(folder, prefix, default_folder, 0)) return c;
    return DictRegisterFileVariables();
}

Status DictRegisterFileVariables() {
    core::AreaGuard guard;
    std::vector<StrDesc> names;
    for (std::uint16_t f = 1; f <= DictFileCount(); ++f) {
        const StrDesc lower = core::StrCase(DictFileName(f), false);
        // A file whose name cannot be an integer variable keeps its number
        // position but gets no variable.
        names.push_back(lower.ok() && plain_name(lower.view()) ? lower : Lit(""));
    }
    Status first = st::OK;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].length == 0) continue;
        Status c = lang::VarAssign(names[i], lang::NumPush(static_cast<lang::Num>(i + 1) * lang::Pow10(lang::Precision())));
        if (c && !first) first = c;
    }
    return first;
}

StrDesc CatalogStatement(std::string_view pattern, StrDesc table) {
    if (const Status c = core::StrCheck(table)) return core::StrError(c);
    core::AreaGuard guard;
    const StrDesc quoted = core::StrReplace(table, Lit("'"), Lit("''"));
    const StrDesc text = desc(pattern);
    const std::uint16_t at = core::StrFind(text, Lit("%s"));
    if (at == core::kNone) return guard.Keep(core::StrCopy(text));
    return guard.Keep(core::StrConcat(core::StrConcat(core::StrSub(text, 0, at), quoted), core::StrSub(text, at + 2)));
}

Status DictBuildFromCatalog(CatalogQuery query, void* context, bool names_only, CatalogNotice notice) {
    if (!query) return st::INTERNALERROR;
    CatalogResult tables{0, nullptr, catalog_value};
    if (const Status c = query(context, desc(kCatalogTablesSql), &tables); core::IsError(c)) return c;
    // The names are copied first: the next query replaces the result.
    std::vector<std::string> names;
    for (int row = 0; row < tables.rows && static_cast<int>(names.size()) < kCatalogMaxTables; ++row)
        names.emplace_back(tables.value(tables.source, row, Lit("table_name")).view());
    for (const std::string& name : names) {
        core::AreaGuard guard;
        const StrDesc table = desc(name);
        if (names_only) {
            if (const Status c = DictDefineFile(0, table, Lit(""), true)) return c;
            continue;
        }
        CatalogResult columns;
        if (const Status c = query(context, CatalogStatement(kCatalogColumnsSql, table), &columns); core::IsError(c)) return c;
        if (columns.rows == 0) {
            // No columns (or the table went since the list was read): no file.
            if (notice) notice(core::StrConcat(Lit("Catalog: table without columns left out: "), table));
            continue;
        }
        std::uint32_t total = 0;
        const std::vector<CatalogField> fields = catalog_fields(columns, &total);
        if (total > core::kNone) {
            // Its columns together are wider than a record: no file, the others stay usable.
            if (notice) notice(core::StrConcat(Lit("Catalog: table wider than a record left out: "), table));
            continue;
        }
        if (const Status c = DictDefineFile(0, table, Lit(""), true)) return c;
        const std::uint16_t file = DictFileCount();
        for (const CatalogField& f : fields)
            if (const Status c = DictAddField(f.name, f.width, f.letter)) return c;
        if (const Status c = catalog_keys(query, context, table, file)) return c;
    }
    if (names_only) return st::OK;
    return DictRegisterFileVariables();
}

}  // namespace mq::data
