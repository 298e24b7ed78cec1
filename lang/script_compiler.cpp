// The script compiler: source lines to a compiled script record.
//
// The first pass classifies each line (comment, label, entry point or
// statement) and collects the statement texts; the second resolves GOTO and
// GOSUB to their labels and links every block opener with its closer, so the
// interpreter never searches the text for a jump target.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/environ.h"
#include "core/blocks.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "core/tables.h"
#include "lang/internal/script_record.h"
#include "lang/scripts.h"

namespace mq::lang {

using namespace mq::core;
using script::Header;
using script::Slot;
using script::Statement;

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kCommentStarts = ";#/";
// Statement indexes are 16 bits, and one past the last is a valid target.
constexpr std::size_t kMaxStatements = 65534;

std::string_view trim(std::string_view s) {
    const std::size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool same_caseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// The code of a keyword (1-based position in the list), found as written
// and then upper-cased; 0 when the word is no keyword.
std::uint16_t keyword_code(std::string_view word) {
    for (std::size_t i = 0; i < kScriptKeywords.size(); ++i)
        if (kScriptKeywords[i] == word) return static_cast<std::uint16_t>(i + 1);
    for (std::size_t i = 0; i < kScriptKeywords.size(); ++i)
        if (same_caseless(kScriptKeywords[i], word)) return static_cast<std::uint16_t>(i + 1);
    return 0;
}

// A list of names with the statement index each one stands for (labels or
// entry points), bounded in count and in the bytes of its comma list.
struct NameTable {
    std::vector<std::string> names;
    std::vector<std::uint16_t> at;
    std::size_t bytes = 0;

    // False when the table is full.
    bool add(std::string_view name, std::uint16_t index, std::uint16_t limit) {
        const std::size_t grown = bytes + name.size() + (names.empty() ? 0 : 1);
        if (names.size() >= limit || grown > kMaxNameList) return false;
        names.emplace_back(name);
        at.push_back(index);
        bytes = grown;
        return true;
    }
    // The index of a name, found as written and then without case; -1 when absent.
    [[nodiscard]] int find(std::string_view name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<int>(i);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (same_caseless(names[i], name)) return static_cast<int>(i);
        return -1;
    }
};

struct Compiler {
    std::vector<Statement> stmts;
    std::vector<std::uint32_t> offsets;  // start of each text in `texts`
    std::vector<std::uint32_t> lines;    // line of the file of each statement, from 1
    std::string texts;
    NameTable labels;
    NameTable entries;
};

// Records a compiler error in EXEC_COMPILER; the detail is the script's name
// followed by `text`. Returns the code.
Status compile_fail(StrDesc name, Status code, const std::string& text) {
    const bool first = LastStatus() == 0;
    (void)Raise(mod::EXEC_COMPILER, code);
    std::string detail(name.view());
    detail += text;
    if (detail.size() > kNone) detail.resize(kNone);
    return SetErrorDetail(code, Lit(detail), !first);
}

std::string number(std::size_t statement_index) { return std::to_string(statement_index + 1); }

// First pass over one trimmed source line, line `line_no` of the file.
Status classify(Compiler& c, std::string_view line, std::uint32_t line_no, StrDesc name) {
    // The statement texts are kept NUL-separated, and a NUL inside a line
    // would cut it short everywhere the text is read as plain text.
    if (line.find('\0') != std::string_view::npos)
        return compile_fail(name, st::BADINPUTDATA,
                            ", line " + std::to_string(line_no) + ": the line holds a NUL byte");
    if (line.empty() || kCommentStarts.find(line[0]) != std::string_view::npos) return 0;
    const auto next = static_cast<std::uint16_t>(c.stmts.size());
    if (line[0] == ':') {
        if (!c.labels.add(trim(line.substr(1)), next, kMaxLabels))
            return compile_fail(name, st::OUTOFMEMORY,
                                "\r\nMore than 128 labels in line " + number(next) + " (+ remmarks)");
        return 0;
    }
    const std::size_t blank = line.find_first_of(kBlanks);
    const std::string_view word = line.substr(0, blank);
    const std::string_view rest = blank == std::string_view::npos ? std::string_view() : trim(line.substr(blank));
    const std::uint16_t code = keyword_code(word);
    if (code == stmt::DefFn) {
        // Entry names form a comma list, so a name must be one plain word.
        if (rest.empty() || rest.find_first_of(", \t") != std::string_view::npos)
            return compile_fail(name, st::SINTAXERROR,
                                "\r\nEntry name '" + std::string(rest) + "' in line " + number(next) +
                                    " (+ remmarks) not valid");
        if (!c.entries.add(rest, next, kMaxEntries))
            return compile_fail(name, st::OUTOFMEMORY,
                                "\r\nMore than 128 entry points in line " + number(next) + " (+ remmarks)");
        return 0;
    }
    if (c.stmts.size() >= kMaxStatements)
        return compile_fail(name, st::OUTOFMEMORY, "\r\nMore than 65534 statements");
    c.stmts.push_back(Statement{code, 0});
    c.lines.push_back(line_no);
    c.offsets.push_back(static_cast<std::uint32_t>(c.texts.size()));
    c.texts.append(code == stmt::Expression ? line : rest);
    c.texts.push_back('\0');
    return 0;
}

// Whether closer `closer` ends a block opened by `opener`: ENDIF and ELSE
// end the conditionals (ENDIF an ELSE too), the LOOPs end the loops.
bool closes(std::uint16_t closer, std::uint16_t opener) {
    const bool conditional = opener == stmt::If || opener == stmt::IfTrue || opener == stmt::IfFalse;
    switch (closer) {
        case stmt::Endif: return conditional || opener == stmt::Else;
        case stmt::Else: return conditional;
        default: return opener == stmt::DoWhile || opener == stmt::DoUntil || opener == stmt::Do;
    }
}

// Second pass: jump targets of GOTO and GOSUB, and the links of the blocks.
// An opener's target is the statement after its closer; a closer's target is
// its opener. ELSE closes the block before it and opens its own. A closer
// of the wrong kind (DO_WHILE ... ENDIF) would make the loop run once or
// the conditional loop forever: it is refused, naming both lines.
Status link(Compiler& c, StrDesc name) {
    std::uint16_t open[kMaxOpenBlocks];
    std::uint16_t depth = 0;
    for (std::size_t i = 0; i < c.stmts.size(); ++i) {
        Statement& s = c.stmts[i];
        if (s.code == stmt::Goto || s.code == stmt::Gosub) {
            const std::string_view label(c.texts.data() + c.offsets[i]);
            const int found = c.labels.find(label);
            if (found < 0)
                return compile_fail(name, st::SINTAXERROR,
                                    "\r\nLabel '" + std::string(label) + "' in line " + number(i) +
                                        " (+ remmarks) not found");
            s.target = c.labels.at[static_cast<std::size_t>(found)];
        }
        if (s.code >= stmt::Endif && s.code <= stmt::Else) {
            if (depth == 0)
                return compile_fail(name, st::SINTAXERROR,
                                    "\r\nFinal of Conditional or loop without \r\nBegin (Loop, Endif...) in line " +
                                        number(i) + " (+ remmarks)");
            const std::uint16_t opener = open[--depth];
            if (!closes(s.code, c.stmts[opener].code))
                return compile_fail(name, st::SINTAXERROR,
                                    "\r\n" + std::string(kScriptKeywords[s.code - 1u]) + " in line " +
                                        std::to_string(c.lines[i]) + " of the file does not close " +
                                        std::string(kScriptKeywords[c.stmts[opener].code - 1u]) + " in line " +
                                        std::to_string(c.lines[opener]));
            c.stmts[opener].target = static_cast<std::uint16_t>(i + 1);
            s.target = opener;
        }
        if (s.code >= stmt::Else && s.code <= stmt::Do) {
            if (depth == kMaxOpenBlocks)
                return compile_fail(name, st::OUTOFMEMORY,
                                    "\r\nMore than 16 open blocks in line " + number(i) + " (+ remmarks)");
            open[depth++] = static_cast<std::uint16_t>(i);
        }
    }
    // An opener left without closer would jump to statement 0 when its
    // condition fails; refuse it instead.
    if (depth > 0)
        return compile_fail(name, st::SINTAXERROR,
                            "\r\nBegin of Conditional or loop without \r\nFinal (Loop, Endif...) in line " +
                                number(open[depth - 1]) + " (+ remmarks)");
    return 0;
}

std::uint32_t align4(std::uint32_t n) { return (n + 3u) & ~3u; }

// Builds the record block from the parts and appends it to table 10.
Status store(const Compiler& c, StrDesc name) {
    const auto n = static_cast<std::uint32_t>(c.stmts.size());
    const auto e = static_cast<std::uint32_t>(c.entries.names.size());
    std::string names;
    for (std::size_t i = 0; i < e; ++i) {
        if (i) names.push_back(',');
        names.append(c.entries.names[i]);
    }
    Header h{};
    h.statements = n;
    h.entries = e;
    h.stmt_offset = align4(sizeof(Header));
    h.text_offset = h.stmt_offset + n * sizeof(Statement);
    h.entry_offset = h.text_offset + (n + 1) * 4;
    h.names_offset = align4(h.entry_offset + e * 2);
    h.names_length = static_cast<std::uint32_t>(names.size());
    h.texts_offset = h.names_offset + h.names_length;
    h.texts_length = static_cast<std::uint32_t>(c.texts.size());
    h.lines_offset = align4(h.texts_offset + h.texts_length + 1);
    h.file_offset = h.lines_offset + n * 4;
    h.file_length = name.length;
    static std::uint32_t serials = 0;
    h.serial = ++serials;
    const std::uint32_t total = h.file_offset + h.file_length;

    auto* block = static_cast<char*>(BlockAlloc(mod::EXEC_COMPILER, total, 0));
    if (!block) return Raise(mod::EXEC_COMPILER, st::OUTOFMEMORY);
    std::memcpy(block, &h, sizeof h);
    if (n) std::memcpy(block + h.stmt_offset, c.stmts.data(), n * sizeof(Statement));
    auto* offsets = reinterpret_cast<std::uint32_t*>(block + h.text_offset);
    for (std::uint32_t i = 0; i < n; ++i) offsets[i] = c.offsets[i];
    offsets[n] = h.texts_length;
    auto* entry_at = reinterpret_cast<std::uint16_t*>(block + h.entry_offset);
    for (std::uint32_t i = 0; i < e; ++i) entry_at[i] = c.entries.at[i];
    if (!names.empty()) std::memcpy(block + h.names_offset, names.data(), names.size());
    if (!c.texts.empty()) std::memcpy(block + h.texts_offset, c.texts.data(), c.texts.size());
    if (n) std::memcpy(block + h.lines_offset, c.lines.data(), n * 4);
    if (name.length) std::memcpy(block + h.file_offset, name.data, name.length);

    const Slot slot{block};
    Status status = 0;
    if (!TablePut(tbl::Scripts, TableInfo(tbl::Scripts), &slot, sizeof slot, &status)) {
        (void)BlockFree(mod::EXEC_COMPILER, block);
        return status ? status : st::OUTOFMEMORY;
    }
    return 0;
}

// Compiles a text of lines separated by CR LF, LF or CR.
Status compile_text(std::string_view text, StrDesc name) {
    Compiler c;
    std::size_t b = 0;
    for (std::uint32_t line_no = 1; b <= text.size(); ++line_no) {
        std::size_t e = text.find_first_of("\r\n", b);
        if (e == std::string_view::npos) e = text.size();
        if (const Status s = classify(c, trim(text.substr(b, e - b)), line_no, name)) return s;
        if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ++e;
        b = e + 1;
    }
    if (const Status s = link(c, name)) return s;
    if (const Status s = store(c, name)) return s;
    return 0;
}

// The path of `path` as found (looked up without case), or empty.
std::string located(StrDesc path) {
    if (StrCheck(path) || path.empty()) return {};
    AreaGuard guard;
    const StrDesc found = PathLocate(path);
    return StrCheck(found) ? std::string() : std::string(found.view());
}

// True when `path` names a regular file, looked up without case.
bool regular_file(StrDesc path) {
    std::error_code ec;
    const std::string p = located(path);
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// When the lines of script `name` (at `path`) do not fit the room left in
// the string store, through which a script file is read: 159 recorded with
// the file's size and the store's room as detail. 0 when they fit (the
// load failed for another reason).
Status too_large(StrDesc name, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t lines = 0, bytes = 0, held = 0;  // held: the bytes the store keeps, without line ends
    for (std::string line; std::getline(in, line);) {
        ++lines;
        bytes += line.size() + 1;
        held += line.size() - (!line.empty() && line.back() == '\r');
    }
    if (!in.eof()) return 0;
    const std::uint32_t room_lines = kStoreItems - StoreItemsInUse();
    const std::uint32_t room_bytes = kStorePool - StorePoolInUse();
    if (lines <= room_lines && held <= room_bytes) return 0;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return compile_fail(name, st::STROUTBOUND,
                        ": " + std::to_string(lines) + " lines, " + std::to_string(ec ? bytes : size) +
                            " bytes. A script is read through the string store, which had room for " +
                            std::to_string(room_lines) + " more lines and " + std::to_string(room_bytes) +
                            " more bytes (" + std::to_string(kStoreItems) + " lines and " +
                            std::to_string(kStorePool) + " bytes in all)");
}

}  // namespace

namespace script {

char* BlockAt(std::uint16_t index) {
    const auto* slot = static_cast<const Slot*>(TableGet(tbl::Scripts, index));
    return slot ? slot->block : nullptr;
}

}  // namespace script

Status ScriptCompileText(StrDesc text, StrDesc name) {
    if (const Status c = StrCheck(text)) return c;
    if (const Status c = StrCheck(name)) return c;
    return compile_text(text.view(), name);
}

Status ScriptCompile(StrDesc file) {
    if (const Status c = StrCheck(file)) return c;
    AreaGuard guard;
    const StrDesc name = StrTrim(file);
    std::string path;
    if (regular_file(name)) path = located(name);
    else if (!PathHasFolder(name) && regular_file(PathJoin(EnvValue(env::DefaultFolder), name)))
        path = located(PathJoin(EnvValue(env::DefaultFolder), name));
    if (path.empty()) return compile_fail(name, st::FILE_NOT_FOUND, "");
    const std::uint16_t before = StoreCount(lists::LineQueue);
    const StatusWord prior = LastStatus();
    const std::uint16_t count = FileLinesLoad(name, 0, 0, lists::LineQueue);
    if (count == kNone) {
        // The loader records 159 when the store is full; a file that exists
        // but cannot be opened records nothing.
        if (prior == 0 && LastStatus() == 0) return compile_fail(name, st::FILE_NOT_FOUND, "");
        // A character 1252 lacks stays what the loader recorded (163, with
        // the file and line); otherwise the store was full, and the detail
        // says how large the script is and what room there was.
        const Status recorded = static_cast<Status>(LastStatus() & 0xFFFF);
        if (prior == 0 && recorded == st::BADINPUTDATA) return recorded;
        if (const Status c = too_large(name, path)) return c;
        return st::STROUTBOUND;
    }
    std::string text;
    for (std::uint16_t i = 0; i < count; ++i) {
        text.append(StoreGet(lists::LineQueue, static_cast<std::uint16_t>(before + i)).view());
        text.push_back('\n');
    }
    for (std::uint16_t i = count; i > 0; --i) (void)StoreDelete(lists::LineQueue, static_cast<std::uint16_t>(before + i - 1));
    return compile_text(text, name);
}

std::uint16_t ScriptCount() { return TableInfo(tbl::Scripts); }

Status ScriptFree(std::uint16_t index) {
    char* block = script::BlockAt(index);
    if (!block) return Raise(mod::EXEC_COMPILER, st::STRUCTMEMERROR);
    script::DropPrograms(script::HeaderOf(block).serial);
    (void)BlockFree(mod::EXEC_COMPILER, block);
    return TableDelete(tbl::Scripts, index);
}

void ScriptsFreeAll() {
    while (ScriptCount() > 0) (void)ScriptFree(static_cast<std::uint16_t>(ScriptCount() - 1));
}

}  // namespace mq::lang
