// Streams and whole files over the C library's buffered files.
//
// A slot keeps its FILE and whether the last operation wrote, because the C
// library needs a seek between a write and a following read. Names pass
// through PathLocate before every open, so a name written in another case
// still finds its file, and a new file goes where its folder already is.
#include "core/streams.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/environ.h"
#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "platform/sys/console.h"
#include "platform/text.h"

namespace mq::core {
namespace {

struct Slot {
    std::FILE* file = nullptr;
    bool wrote = false;
};

std::array<Slot, kStreamSlots> g_slots{};

constexpr char kEndOfFileMark = 26;
constexpr std::size_t kChunk = 512;

// Where the class field of a line kind is and where its data starts.
struct LineKind {
    std::uint16_t class_at;
    std::uint16_t class_width;  // 0: no class field, every line is class 0
    std::uint16_t data_at;
    bool drop_last;             // data without its last character
};
constexpr std::array<LineKind, kLineKinds> kKinds = {{
    {0, 0, 0, false},  // 0: the whole line
    {0, 2, 3, false},  // 1
    {1, 2, 3, true},   // 2
    {0, 4, 5, false},  // 3
    {0, 2, 2, false},  // 4
    {0, 0, 0, false},  // 5: the whole line
    {0, 5, 0, false},  // 6: class in the first five, data the whole line
}};
static_assert(kKinds.size() == 7);

std::FILE* console(std::uint16_t slot) {
    switch (slot) {
        case 0: return stdin;
        case 1: return stdout;
        case 2: return stderr;
        default: return nullptr;
    }
}

// The FILE of an open slot, or null with 151 recorded.
std::FILE* file_of(std::uint16_t slot) {
    if (slot < kFirstFileSlot) return console(slot);
    if (slot < kStreamSlots && g_slots[slot].file) return g_slots[slot].file;
    (void)FileFail(st::BADFILENUMBER, Lit("stream"));
    return nullptr;
}

// Makes the file ready for reading after a write.
void ready_to_read(std::uint16_t slot, std::FILE* f) {
    if (slot >= kFirstFileSlot && g_slots[slot].wrote) {
        (void)std::fseek(f, 0, SEEK_CUR);
        g_slots[slot].wrote = false;
    }
}

// Consumes the terminator that follows a line: LF, CR LF or a lone CR.
// Returns false when the next byte is no terminator (it stays unread).
bool skip_terminator(std::FILE* f) {
    const int c = std::getc(f);
    if (c == '\n') return true;
    if (c == '\r') {
        const int next = std::getc(f);
        if (next != '\n' && next != EOF) std::ungetc(next, f);
        return true;
    }
    if (c != EOF) std::ungetc(c, f);
    return false;
}

// Steps over a UTF-8 byte-order mark at the very start of a file, which
// some editors write before the text: read as a line it would hide the
// first keyword or name. Anything else is left to be read.
void skip_byte_order_mark(std::uint16_t slot, std::FILE* f) {
    if (slot < kFirstFileSlot || std::ftell(f) != 0) return;
    char head[kByteOrderMark.size()];
    if (std::fread(head, 1, sizeof head, f) == sizeof head && std::string_view(head, sizeof head) == kByteOrderMark)
        return;
    (void)std::fseek(f, 0, SEEK_SET);
}

// Reads one line into buf[0..cap) and positions the file after its
// terminator. Returns false at the end of the file (nothing read). A line
// of only the end-of-file mark is skipped; a line longer than cap comes in
// pieces, the terminator being consumed with the last one.
bool read_line(std::FILE* f, char* buf, std::size_t cap, std::size_t& n) {
    for (;;) {
        n = 0;
        int c = std::getc(f);
        if (c == EOF) return false;
        std::ungetc(c, f);
        while (n < cap && !skip_terminator(f)) {
            c = std::getc(f);
            if (c == EOF) break;
            buf[n++] = static_cast<char>(c);
            if (n == cap) (void)skip_terminator(f);
        }
        if (n == 1 && buf[0] == kEndOfFileMark) continue;
        return true;
    }
}

std::string z(StrDesc d) { return StrCheck(d) ? std::string() : std::string(d.view()); }

// The located path of a name as a std::string; empty on a bad name.
std::string located(StrDesc name) {
    AreaGuard guard;
    return z(PathLocate(name));
}

// Reads a whole file into `out`; false when it cannot be opened.
bool slurp(const std::string& path, std::string& out, std::size_t limit) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
        if (out.size() > limit) break;
    }
    std::fclose(f);
    return true;
}

StrDesc push(const std::string& s) {
    if (s.size() > kNone) return StrError(st::STRINGTOOLONG);
    if (const Status c = AreaPush(StrMake(s.data(), static_cast<std::uint16_t>(s.size()))))
        return StrError(c);
    return AreaTop();
}

bool is_regular(const std::string& path) {
    struct stat sb {};
    return ::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

// A definition file opened for reading: when its text needs converting,
// the converted text is what the stream reads (an anonymous temporary file,
// so every read, seek and size works as on the file itself). False with the
// decoding failure recorded.
bool decode_opened(StrDesc name, std::FILE*& f) {
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::rewind(f);
    if (platform::ClassifyText(text) != platform::TextForm::Utf8) return true;
    if (DecodeDefinitionText(name, text) != st::OK) return false;
    std::FILE* converted = std::tmpfile();
    if (!converted) return true;  // read as it is rather than not at all
    if (std::fwrite(text.data(), 1, text.size(), converted) != text.size()) {
        std::fclose(converted);
        return true;
    }
    std::rewind(converted);
    std::fclose(f);
    f = converted;
    return true;
}

}  // namespace

Status DecodeDefinitionText(StrDesc name, std::string& text, bool silent) {
    // A byte-order mark an editor wrote first is no character of the text.
    if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    if (platform::ClassifyText(text) != platform::TextForm::Utf8) return st::OK;
    std::string out;
    std::size_t at = 0;
    char32_t bad = 0;
    if (platform::Utf8ToCp1252Exact(text, out, at, bad)) {
        text = std::move(out);
        return st::OK;
    }
    AreaGuard guard;
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad));
    const StrDesc detail = StrFormat(kNone, Lit("%s, line %d: the character %s has no Windows-1252 form"),
                                     {name, line, StrFromZ(code)});
    return FileFail(st::BADINPUTDATA, StrCheck(detail) ? name : detail, silent);
}

std::uint16_t StreamOpen(StrDesc name, std::uint16_t flags) {
    const bool silent = (flags & oflag::Silent) != 0;
    if (PathCheck(name) != st::OK) return FileFail(st::BADINPUTDATA, name, silent);
    if (name.length == 3 && ::strncasecmp(name.data, "CON", 3) == 0)
        return (flags & 31) == oflag::Write ? 1 : 0;
    std::uint16_t slot = kFirstFileSlot;
    while (slot < kStreamSlots && g_slots[slot].file) ++slot;
    if (slot == kStreamSlots) return FileFail(st::DATAOUTBOUND, name, silent);

    std::string mode = (flags & oflag::Write) ? "w" : (flags & oflag::Append) ? "a" : "r";
    const bool update = (flags & oflag::NoUpdate) == 0;
    if (update) mode += '+';
    mode += 'b';
    const std::string path = located(name);
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), mode.c_str());
    if (!f && update && !path.empty()) {
        // Update mode cannot open a missing file for reading: create it, then open.
        if (std::FILE* created = std::fopen(path.c_str(), "wb")) {
            std::fclose(created);
            f = std::fopen(path.c_str(), mode.c_str());
        }
    }
    struct stat sb {};
    if (f && (::fstat(::fileno(f), &sb) != 0 || S_ISDIR(sb.st_mode))) {
        // A folder opens for reading but yields no bytes: it is not a file.
        std::fclose(f);
        f = nullptr;
    }
    if (!f) return FileFail(st::FILE_NOT_FOUND, name, silent);
    if ((flags & oflag::Definition) && !update && !decode_opened(name, f)) {
        std::fclose(f);
        return st::BADINPUTDATA;
    }
    g_slots[slot] = Slot{f, false};
    return slot;
}

Status StreamClose(std::uint16_t slot) {
    if (slot < kFirstFileSlot) return st::OK;
    if (slot >= kStreamSlots || !g_slots[slot].file) return st::BADFILENUMBER;
    std::fclose(g_slots[slot].file);
    g_slots[slot] = Slot{};
    return st::OK;
}

bool StreamIsOpen(std::uint16_t slot) {
    return slot < kFirstFileSlot || (slot < kStreamSlots && g_slots[slot].file != nullptr);
}

std::uint16_t StreamRead(std::uint16_t slot, std::uint32_t position, std::uint16_t length, char* buffer,
                         std::uint16_t capacity) {
    std::FILE* f = file_of(slot);
    if (!f || !buffer) return kNone;
    ready_to_read(slot, f);
    if (position != kAtCurrent && std::fseek(f, static_cast<long>(position), SEEK_SET) != 0) return kNone;
    if (length == kLine) {
        skip_byte_order_mark(slot, f);
        // A line fills at most 65,534 bytes so that 65535 always means the end.
        const std::size_t cap = std::min<std::size_t>(capacity, kNone - 1);
        if (cap == 0) return 0;
        std::size_t n = 0;
        if (!read_line(f, buffer, cap, n)) return kNone;
        return static_cast<std::uint16_t>(n);
    }
    std::size_t want = std::min<std::size_t>(length, capacity);
    std::size_t got = 0;
    while (got < want) {
        const std::size_t n = std::fread(buffer + got, 1, std::min(kChunk, want - got), f);
        if (n == 0) break;
        got += n;
    }
    return static_cast<std::uint16_t>(got);
}

StrDesc StreamReadLine(std::uint16_t slot) {
    std::FILE* f = file_of(slot);
    if (!f) return StrError(st::BADFILENUMBER);
    ready_to_read(slot, f);
    skip_byte_order_mark(slot, f);
    const StrDesc space = AreaFreeDesc();
    if (const Status c = StrCheck(space)) return StrError(c);
    if (space.length == 0) return StrError(st::OUTOFMEMORY);
    std::size_t n = 0;
    if (!read_line(f, AreaBytes(space), space.length, n)) return StrError(st::DISK_IO);
    if (const Status c = AreaAlloc(static_cast<std::uint16_t>(n))) return StrError(c);
    return AreaTop();
}

Status StreamWrite(std::uint16_t slot, std::uint32_t position, StrDesc text) {
    if (const Status c = StrCheck(text)) return c;
    std::FILE* f = file_of(slot);
    if (!f) return st::BADFILENUMBER;
    if (slot >= kFirstFileSlot) {
        const int rc = position == kAtEnd ? std::fseek(f, 0, SEEK_END)
                                          : std::fseek(f, static_cast<long>(position), SEEK_SET);
        if (rc != 0) return kNone;
        g_slots[slot].wrote = true;
    }
    if (slot < kFirstFileSlot && text.length) platform::ConsoleNoteWrite();
    if (slot < kFirstFileSlot && text.length && platform::ConsoleWantsUtf8(slot == 2 ? 2 : 1)) {
        // The console speaks UTF-8: the 1252 text is converted here, once.
        const std::string utf8 = platform::Cp1252ToUtf8(text.view());
        if (std::fwrite(utf8.data(), 1, utf8.size(), f) != utf8.size() || std::fflush(f) != 0) return kNone;
        return st::OK;
    }
    const std::size_t n = text.length ? std::fwrite(text.data, 1, text.length, f) : 0;
    if (n != text.length || std::fflush(f) != 0) return kNone;
    return st::OK;
}

Status StreamSeek(std::uint16_t slot, std::uint32_t position) {
    std::FILE* f = file_of(slot);
    if (!f || slot < kFirstFileSlot) return st::DISK_IO;
    if (position > StreamSize(slot)) return st::DISK_IO;
    if (std::fseek(f, static_cast<long>(position), SEEK_SET) != 0) return st::DISK_IO;
    g_slots[slot].wrote = false;
    return st::OK;
}

std::uint32_t StreamTell(std::uint16_t slot) {
    std::FILE* f = file_of(slot);
    if (!f || slot < kFirstFileSlot) return 0;
    const long at = std::ftell(f);
    return at < 0 ? 0 : static_cast<std::uint32_t>(at);
}

std::uint32_t StreamSize(std::uint16_t slot) {
    std::FILE* f = file_of(slot);
    if (!f || slot < kFirstFileSlot) return kNone;
    (void)std::fflush(f);
    struct stat sb {};
    if (::fstat(::fileno(f), &sb) != 0) return kNone;
    return static_cast<std::uint32_t>(std::min<off_t>(sb.st_size, 0xFFFFFFFF));
}

bool StreamAtEnd(std::uint16_t slot) {
    if (slot < kFirstFileSlot) return std::feof(console(slot)) != 0;
    if (!file_of(slot)) return true;
    return StreamTell(slot) >= StreamSize(slot);
}

std::uint16_t StreamsShutdown() {
    std::uint16_t open = 0;
    for (std::uint16_t slot = kFirstFileSlot; slot < kStreamSlots; ++slot) {
        if (!g_slots[slot].file) continue;
        std::fclose(g_slots[slot].file);
        g_slots[slot] = Slot{};
        ++open;
    }
    return open;
}

StrDesc FileRead(StrDesc name, std::uint32_t position, std::uint16_t length, bool silent) {
    const std::uint16_t slot = StreamOpen(name, silent ? oflag::NoUpdate + oflag::Silent : oflag::NoUpdate);
    if (StreamFailed(slot)) return StrError(slot);
    const std::uint32_t size = StreamSize(slot);
    const std::uint32_t from = std::min(position, size);
    std::uint32_t n = size - from;
    if (length != kLine) n = std::min<std::uint32_t>(n, length);
    StrDesc out = StrError(st::STRINGTOOLONG);
    if (n > kNone) {
        (void)FileFail(st::STRINGTOOLONG, name, silent);
    } else if (n > AreaFreeSpace()) {
        out = StrError(FileFail(st::OUTOFMEMORY, name, silent));
    } else if (char* p = AreaNew(static_cast<std::uint16_t>(n), out)) {
        const std::uint16_t got = StreamRead(slot, from, static_cast<std::uint16_t>(n), p, static_cast<std::uint16_t>(n));
        if (got != n && got != kNone) out.length = got;  // the file shrank meanwhile
        if (got == kNone) out = StrError(FileFail(st::DISK_IO, name, silent));
    }
    (void)StreamClose(slot);
    return out;
}

StrDesc FileReadJoined(StrDesc name, StrDesc separator) {
    if (const Status c = StrCheck(separator)) return StrError(c);
    const std::uint16_t slot = StreamOpen(name, oflag::NoUpdate);
    if (StreamFailed(slot)) return StrError(slot);
    (void)StreamClose(slot);
    std::string text;
    if (!slurp(located(name), text, std::size_t{kNone} * 4 + 4)) return StrError(FileFail(st::FILE_NOT_FOUND, name));
    if (const Status c = DecodeDefinitionText(name, text)) return StrError(c);
    const std::string sep(separator.view());
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += sep;
            ++i;
        } else if (text[i] == '\n') {
            out += sep;
        } else {
            out += text[i];
        }
        if (out.size() > kNone) return StrError(FileFail(st::STRINGTOOLONG, name));
    }
    return push(out);
}

// A whole file replaced: the text goes to a new file beside it, which then
// takes the old one's name (and permissions), so a failure or a crash
// midway leaves the old file as it was, never a half-written one.
static Status replace_file(StrDesc name, StrDesc text) {
    AreaGuard guard;
    const std::string path = located(name);
    if (path.empty() || StrEquals(StrCase(name, true), Lit("CON"))) {
        const std::uint16_t slot = StreamOpen(name, oflag::Write);
        if (StreamFailed(slot)) return slot;
        const Status c = StreamWrite(slot, 0, text);
        (void)StreamClose(slot);
        return c == st::OK ? st::OK : FileFail(st::FILE_IO, name);
    }
    const std::string temp = path + ".new-" + std::to_string(::getpid()) + "~";
    if (temp.size() >= kPathLimit) return FileFail(st::BADINPUTDATA, name);
    const StrDesc temp_name = StrMake(temp.data(), static_cast<std::uint16_t>(temp.size()));
    const std::uint16_t slot = StreamOpen(temp_name, oflag::Write);
    if (StreamFailed(slot)) return slot;
    Status c = StreamWrite(slot, 0, text);
    (void)StreamClose(slot);
    struct stat old {};
    if (c == st::OK && ::stat(path.c_str(), &old) == 0) (void)::chmod(temp.c_str(), old.st_mode & 07777);
    if (c == st::OK && std::rename(temp.c_str(), path.c_str()) != 0) c = st::FILE_IO;
    if (c != st::OK) {
        (void)std::remove(temp.c_str());
        return FileFail(st::FILE_IO, name);
    }
    return st::OK;
}

Status FileWrite(StrDesc name, std::uint32_t position, StrDesc text) {
    if (const Status c = StrCheck(text)) return c;
    if (const Status c = PathCheck(name)) return FileFail(st::BADINPUTDATA, name);
    if (position == kReplace) return replace_file(name, text);
    const std::uint16_t slot = StreamOpen(name, oflag::Read);
    if (StreamFailed(slot)) return slot;
    const Status c = StreamWrite(slot, position, text);
    (void)StreamClose(slot);
    return c == st::OK ? st::OK : FileFail(st::FILE_IO, name);
}

Status FileSize(StrDesc name, std::uint32_t& size) {
    size = 0;
    if (PathCheck(name)) return st::FILE_NOT_FOUND;
    struct stat sb {};
    if (::stat(located(name).c_str(), &sb) != 0) return st::FILE_NOT_FOUND;
    size = static_cast<std::uint32_t>(std::min<off_t>(sb.st_size, 0xFFFFFFFF));
    return st::OK;
}

Status FileDelete(StrDesc name) {
    if (FileExists(name) != st::OK) return st::FILE_NOT_FOUND;
    return std::remove(located(name).c_str()) == 0 ? st::OK : st::FILE_NOT_FOUND;
}

Status FileRename(StrDesc from, StrDesc to) {
    if (FileExists(from) != st::OK) return FileFail(st::FILE_NOT_FOUND, from);
    if (const Status c = PathCheck(to)) return FileFail(st::BADINPUTDATA, to);
    return std::rename(located(from).c_str(), located(to).c_str()) == 0 ? st::OK : FileFail(st::FILE_IO, to);
}

Status FileExists(StrDesc name) {
    if (PathCheck(name) || name.length == 0) return st::FILE_NOT_FOUND;
    return PathExists(name) ? st::OK : st::FILE_NOT_FOUND;
}

StrDesc FileTime(StrDesc name, int which, int part) {
    if (which < ftime::Creation || which > ftime::Modification || part < ftime::Date || part > ftime::Time)
        return StrError(st::BADINPUTDATA);
    if (FileExists(name) != st::OK) return StrError(st::FILE_NOT_FOUND);
    struct statx sx {};
    if (::statx(AT_FDCWD, located(name).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return StrError(st::FILE_NOT_FOUND);
    statx_timestamp ts = sx.stx_mtime;
    if (which == ftime::Access) ts = sx.stx_atime;
    // File systems without a birth time report the last change instead.
    if (which == ftime::Creation) ts = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
    const std::time_t t = static_cast<std::time_t>(ts.tv_sec);
    std::tm tm {};
    if (!::localtime_r(&t, &tm)) return StrError(st::BADINPUTDATA);
    char buf[40];  // room for any int, so the formatter can never cut
    if (part == ftime::Date)
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    else
        std::snprintf(buf, sizeof buf, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return push(buf);
}

StrDesc FileFind(StrDesc pattern) {
    if (const Status c = PathCheck(pattern)) return StrError(c);
    AreaGuard guard;
    const std::string folder = z(PathPart(pattern, part::Drive + part::Folder));
    const std::string mask = z(PathPart(pattern, part::Name + part::Extension));
    const std::string where = folder.empty() ? std::string(".") : located(Lit(folder));
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(where.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (::fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
            if (is_regular(where + "/" + e->d_name)) names.emplace_back(e->d_name);
        }
        ::closedir(dir);
    }
    if (names.empty()) return StrError(st::FILE_NOT_FOUND);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) out += '\0';
        out += n;
    }
    return guard.Keep(push(out));
}

StrDesc FileFindIn(StrDesc folders, StrDesc name) {
    if (const Status c = StrCheck(name)) return StrError(c);
    if (const Status c = StrCheck(folders)) return StrError(c);
    AreaGuard guard;
    if (name.length && FileExists(name) == st::OK) return guard.Keep(PathLocate(name));
    const int count = ListCount(folders, ',');
    std::string found;
    for (int i = 1; i <= count && found.empty(); ++i) {
        AreaGuard item_guard;
        const StrDesc folder = StrUnquote(StrTrim(ListItem(folders, ',', i)));
        if (folder.length == 0) continue;
        const StrDesc path = PathJoin(folder, name);
        if (StrCheck(path) == st::OK && FileExists(path) == st::OK) found = located(path);
    }
    return guard.Keep(Lit(found));
}

ClassedLine ClassifyLine(StrDesc line, int kind) {
    if (StrCheck(line)) return ClassedLine{0, Lit("")};
    const LineKind& k = kKinds[(kind < 0 || kind >= kLineKinds) ? 0 : static_cast<std::size_t>(kind)];
    ClassedLine out{0, line};
    if (k.class_width == 0) return out;
    char field[8] = {};
    std::uint16_t w = 0;
    for (std::uint16_t i = 0; i < k.class_width && k.class_at + i < line.length; ++i) {
        const char c = line.data[k.class_at + i];
        field[w++] = c == ' ' ? '0' : c;  // blanks inside the field count as zeros
    }
    out.line_class = StrToInt(StrMake(field, w));
    out.data = StrSub(line, k.data_at);
    if (k.drop_last && out.data.length) --out.data.length;
    return out;
}

std::uint16_t FileLinesLoad(StrDesc name, int kind, int line_class, std::uint16_t list) {
    if (StrCheck(name) || list >= kStoreLists) return kNone;
    AreaGuard guard;
    constexpr std::uint16_t kFlags = oflag::NoUpdate + oflag::Silent + oflag::Definition;
    std::uint16_t slot = StreamOpen(name, kFlags);
    // Found, but not readable as text (recorded): not looked for elsewhere.
    if (slot == st::BADINPUTDATA && PathCheck(name) == st::OK) return kNone;
    if (StreamFailed(slot) && !PathHasFolder(name)) slot = StreamOpen(PathJoin(EnvValue(env::DefaultFolder), name), kFlags);
    if (StreamFailed(slot)) return kNone;
    const std::uint16_t before = StoreCount(list);
    std::uint32_t pushed = 0;
    bool failed = false;
    for (;;) {
        AreaGuard line_guard;
        const StrDesc line = StreamReadLine(slot);
        if (const Status c = StrCheck(line)) {
            failed = c != st::DISK_IO;
            break;
        }
        const ClassedLine cl = ClassifyLine(line, kind);
        if (cl.line_class != line_class) continue;
        if (pushed + 1 >= kNone || StorePush(list, cl.data) != st::OK) {
            failed = true;
            break;
        }
        ++pushed;
    }
    (void)StreamClose(slot);
    if (failed) {
        // Leave the list as it was: the caller sees the whole file or nothing.
        while (StoreCount(list) > before) (void)StoreDelete(list, static_cast<std::uint16_t>(StoreCount(list) - 1));
        (void)FileFail(st::STROUTBOUND, name);
        return kNone;
    }
    return static_cast<std::uint16_t>(pushed);
}

StrDesc FileLinesJoin(std::uint16_t n, StrDesc separator) {
    if (const Status c = StrCheck(separator)) return StrError(c);
    const std::uint16_t take = std::min(n, StoreCount(lists::LineQueue));
    std::string out;
    for (std::uint16_t i = 0; i < take; ++i) {
        if (i) out.append(separator.view());
        out.append(StoreGet(lists::LineQueue, i).view());
        if (out.size() > kNone) return StrError(st::STRCONCATERR);
    }
    const StrDesc joined = push(out);
    if (StrCheck(joined)) return joined;
    for (std::uint16_t i = 0; i < take; ++i) (void)StorePop(lists::LineQueue);
    return joined;
}

}  // namespace mq::core
