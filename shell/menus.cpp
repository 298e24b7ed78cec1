// Menu files: PMT and PPN menus read into menu lines, the generated menu and
// the generated maintenance screen.
#include "shell/menus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "lang/variables.h"
#include "ui/geometry.h"

namespace mq::shell {
namespace {

using namespace mq::core;

// Reads menus into the menu-line store and writes generated menu and maintenance-screen files.
// MenuFile finds a PMT or PPN file by name, as given or in the default folder. MenuLoad clears
// kMenuLines, then either loads a PMT file's lines as they stand or hands a PPN file to
// MenuReadPpn. MenuReadPpn starts from section 01's CALLER$ list and recurses through read_section
// and read_commands, which push tab-indented lines with queue while PpnRead counts them and tracks
// the nesting depth. MenuGenerate and MantAutoScreen build their text in a std::string and write
// it to a temporary file whose path they return.
StrDesc view(const std::string& s) {
    // The clamp keeps the length below kNone, so the 16-bit cast cannot wrap; a longer string is
    // cut short.
    return StrMake(s.data(), static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), kNone - 1)));
}

// An error descriptor reads as an empty string, so callers test emptiness instead of errors.
std::string text(StrDesc d) { return d.ok() ? std::string(d.view()) : std::string(); }

std::string two_digits(int n) {
    char buf[8];
    // Clamped to 0..99 so the result is always two digits: 7 gives "07", 123 gives "99", -4 gives
    // "00".
    std::snprintf(buf, sizeof buf, "%02d", std::clamp(n, 0, 99));
    return buf;
}

// Records 164 (or `code`) with the detail and returns it.
Status menu_fail(Status code, const std::string& detail) {
    (void)SetErrorDetail(code, view(detail));
    return Raise(mod::StructFuncs, code);
}

// Trimmed and without one pair of enclosing quotes. An action keeps its
// case: a bare action upper-cased would change the literals of its
// expression (ExpEval A$="abc").
std::string unquoted(StrDesc item) { return text(StrUnquote(StrTrim(item))); }

// The PPN menu reader: one file, the lines queued so far, the nesting depth.
struct PpnRead {
    // The path used in every error message of this read.
    std::string file;       // the menu file (a path)
    // Lines pushed by this read; MenuReadPpn hands the count back.
    std::uint16_t lines = 0;
    // Sections open on the current path, checked against kMenuDepth by read_section.
    int depth = 0;
};

// One loaded section: its parameter values, older names applied.
struct Section {
    std::string menu, caller, load, exec;
};

// The value of a parameter, unquoted; empty when absent.
std::string param(const std::string& params, const char* name) {
    // The guard releases ParamValue's area string once it has been copied into the std::string.
    AreaGuard guard;
    return text(ParamValue(view(params), StrFromZ(name), 1));
}

// Loads section `number` of a PPN file: its lines joined with ":" and read
// as a parameter text. 164 when the file has no line of that section.
Status load_section(const std::string& file, int number, Section& out) {
    AreaGuard guard;
    // Both kNone and zero lines are reported as 164, so callers can word their own "has no lines"
    // message.
    const std::uint16_t n = FileLinesLoad(view(file), 1, number, lists::LineQueue);
    if (n == kNone || n == 0) return st::FILE_NOT_FOUND;
    const StrDesc joined = FileLinesJoin(n, Lit(":"));
    if (const Status c = StrCheck(joined)) {
        // On a failed join, the section's queued lines are dropped before the error is returned.
        StoreTruncate(lists::LineQueue, 0);
        return c;
    }
    const std::string params = text(joined);
    out.menu = param(params, "MENU$");
    out.caller = param(params, "CALLER$");
    out.load = param(params, "LOAD$");
    out.exec = param(params, "EXEC$");
    // With the compat bit, older names fill values still empty: SUBMENU$ for MENU$, then MODULO$
    // and OPTIONS$ joined by a comma, and MODULOS$ for CALLER$. For example, MODULO$=Sales and
    // OPTIONS$=New,Edit give "Sales,New,Edit"; when only one is set, it is taken alone.
    if (lang::SysTestBits(lang::sys::COMPAT, kCompatMenuNames)) {
        if (out.menu.empty()) out.menu = param(params, "SUBMENU$");
        if (out.menu.empty()) {
            const std::string module = param(params, "MODULO$");
            const std::string options = param(params, "OPTIONS$");
            out.menu = module.empty() || options.empty() ? module + options : module + "," + options;
        }
        if (out.caller.empty()) out.caller = param(params, "MODULOS$");
    }
    return st::OK;
}

// Why a section reads empty, when one of its lines shows it: the first
// line of the section whose parameters touch its number ("01CALLER$=2"
// instead of "01 CALLER$=2": the data starts after one separator
// character, so such a line loses its first letter). Empty when none does.
std::string misplaced_line(const std::string& file, int number) {
    AreaGuard guard;
    // Opened silently: a file that cannot be opened yields no hint rather than an error.
    const std::uint16_t slot = StreamOpen(view(file), oflag::NoUpdate + oflag::Silent);
    if (StreamFailed(slot)) return {};
    std::string found;
    // Stops at the first misplaced line found or at the end of the file.
    for (int line_number = 1; found.empty(); ++line_number) {
        AreaGuard line_guard;
        const StrDesc line = StreamReadLine(slot);
        if (!line.ok()) break;
        // Skips lines too short to hold a number and a separator, and lines that ClassifyLine
        // places in another section.
        if (line.length < 3 || ClassifyLine(line, 1).line_class != number) continue;
        // The third character must be a separator. In "01CALLER$=2" it is 'C', so the hint
        // suggests "01 CALLER$=2".
        const char c = line.data[2];
        if (c != ' ' && c != '\t' && c != ':')
            found = "; line " + std::to_string(line_number) + " \"" + text(line) +
                    "\" has no separator after its section number (write \"" + two_digits(number) + " " +
                    text(StrSub(line, 2)) + "\")";
    }
    (void)StreamClose(slot);
    return found;
}

std::string item(const std::string& list, int n) {
    AreaGuard guard;
    return text(ListItem(view(list), ',', n));
}

int count(const std::string& list) {
    AreaGuard guard;
    return ListCount(view(list), ',');
}

Status queue(PpnRead& r, int level, const std::string& body) {
    // One tab per level marks the nesting. Level 2 and "Edit,Run" give "\t\tEdit,Run"; a negative
    // level adds no tabs.
    const std::string line = std::string(static_cast<std::size_t>(std::max(level, 0)), '\t') + body;
    // A line of kNone bytes or more cannot be held in a 16-bit descriptor length.
    if (line.size() >= kNone) return menu_fail(st::STRINGTOOLONG, r.file + ": a menu line longer than 65534 bytes");
    if (const Status s = StorePush(kMenuLines, view(line))) return s;
    ++r.lines;
    return st::OK;
}

// Declared ahead because read_commands and read_section call each other.
Status read_section(PpnRead& r, const std::string& file, int number, const std::string& label,
                    const std::string& action, int level, const std::string& named_by);

// The commands of a section (prefix, number base, level).
Status read_commands(PpnRead& r, const std::string& file, int number, const Section& s, const std::string& prefix,
                     int base, int level) {
    // Without a prefix, label i is MENU$ item i+1, because item 1 is the title. EXEC$, LOAD$ and
    // the numbering still use i.
    const int first = prefix.empty() ? 2 : 1;  // without a prefix item 1 is the title
    const int labels = count(s.menu);
    // One pass per label. MENU$ "Title,A,B" without a prefix gives three items, so i runs 1 and 2
    // and reads items 2 and 3.
    for (int i = 1; first + i - 1 <= labels; ++i) {
        std::string label;
        {
            AreaGuard guard;
            label = text(StrTrim(ListItem(view(s.menu), ',', first + i - 1)));
        }
        std::string action;
        {
            AreaGuard guard;
            action = unquoted(ListItem(view(s.exec), ',', i));
        }
        // Without an EXEC$ item, the action is base+i after the prefix and a comma. Prefix
        // "Report", base 10 and i 2 give "Report,12"; with no prefix it is just "12".
        if (action.empty()) {
            const std::string numbered = std::to_string(base + i);
            action = prefix.empty() ? numbered : prefix + "," + numbered;
        }
        std::string load;
        {
            AreaGuard guard;
            load = text(Normalise(ListItem(view(s.load), ',', i)));
        }
        // A LOAD$ item "FILE,SECTION" makes this entry come from another file's section. That
        // section is read at the same level with this label and action instead of a line being
        // queued here.
        if (!load.empty()) {
            std::string other = item(load, 1);
            other = text(StrUnquote(StrTrim(view(other))));
            const int section = std::atoi(item(load, 2).c_str());
            AreaGuard guard;
            std::string path = other;
            // A path that does not exist as given is tried under the default folder.
            if (!PathExists(view(other))) path = text(PathJoin(EnvValue(env::DefaultFolder), view(other)));
            const std::string by =
                "named by LOAD$ item " + std::to_string(i) + " of section " + two_digits(number) + " of " + file;
            // The first failure ends the loop and is passed up unchanged.
            if (const Status st = read_section(r, path, section, label, action, level, by)) return st;
            continue;
        }
        if (const Status st = queue(r, level, label + "," + action)) return st;
    }
    return st::OK;
}

// Reads one section: a title line and its submenus or commands, or one
// command line.
Status read_section(PpnRead& r, const std::string& file, int number, const std::string& label,
                    const std::string& action, int level, const std::string& named_by) {
    // Depth rises on entry and falls on the normal return. A CALLER$ chain that names its own
    // section keeps nesting until this check fails with DATAOUTBOUND.
    if (++r.depth > kMenuDepth) {
        return menu_fail(st::DATAOUTBOUND, file + ": menu sections nest deeper than " + std::to_string(kMenuDepth) +
                                               " (section " + two_digits(number) + ", " + named_by + ")");
    }
    Section s;
    const Status loaded = load_section(file, number, s);
    if (loaded == st::FILE_NOT_FOUND) {
        --r.depth;
        return menu_fail(st::FILE_NOT_FOUND, file + ": section " + two_digits(number) + " (" + named_by +
                                                 ") has no lines; each line starts with its two-digit section number");
    }
    if (loaded) return loaded;
    // A section with none of MENU$, CALLER$ and EXEC$ is accepted only when the caller supplies an
    // action. Otherwise the error carries misplaced_line's hint, if any.
    if (s.menu.empty() && s.caller.empty() && s.exec.empty() && action.empty()) {
        --r.depth;
        return menu_fail(st::FILE_NOT_FOUND, file + ": section " + two_digits(number) + " (" + named_by +
                                                 ") has no MENU$, CALLER$ or EXEC$" + misplaced_line(file, number));
    }
    // The caller's label wins; a top-level section, which gets no label, takes the first MENU$
    // item as its title.
    const std::string title = label.empty() ? text(StrTrim(view(item(s.menu, 1)))) : label;
    Status status = st::OK;
    // MENU$ or CALLER$ makes a submenu: its title line, then either the CALLER$ sections one level
    // deeper or commands built from MENU$.
    if (!s.menu.empty() || !s.caller.empty()) {
        status = queue(r, level, title);
        if (status == st::OK && !s.caller.empty()) {
            const int n = count(s.caller);
            for (int j = 1; j <= n && status == st::OK; ++j) {
                const int sub = std::atoi(text(StrTrim(view(item(s.caller, j)))).c_str());
                // Zero or non-numeric CALLER$ entries are skipped. The label of entry j is MENU$
                // item j+1.
                if (sub == 0) continue;
                const std::string sub_label = text(StrTrim(view(item(s.menu, j + 1))));
                status = read_section(r, file, sub, sub_label, "", level + 1,
                                      "named by CALLER$ of section " + two_digits(number));
            }
        } else if (status == st::OK) {
            // The action is read as "prefix,second,base": the first two items joined by a space
            // form the prefix and the third is the number base. "Report,Sales,10" gives prefix
            // "Report Sales" and base 10.
            std::string prefix = text(StrTrim(view(item(action, 1))));
            const std::string second = text(StrTrim(view(item(action, 2))));
            if (!second.empty()) prefix = prefix.empty() ? second : prefix + " " + second;
            const int base = std::atoi(item(action, 3).c_str());
            status = read_commands(r, file, number, s, prefix, base, level + 1);
        }
    } else {
        // A leaf section queues one "title,command" line, taking the caller's action or else the
        // first EXEC$ item.
        std::string command = action;
        if (command.empty()) {
            AreaGuard guard;
            command = unquoted(ListItem(view(s.exec), ',', 1));
        }
        status = queue(r, level, title + "," + command);
    }
    --r.depth;
    return status;
}

}  // namespace

// Tries the TextMenu type before the Menu type and returns the first match, or an empty string.
// *ppn is written only on a match, and is true for the Menu type.
StrDesc MenuFile(StrDesc name, bool* ppn) {
    if (const Status c = StrCheck(name)) return StrError(c);
    AreaGuard guard;
    const StrDesc base = StrTrim(name);
    // A blank name finds nothing and returns an empty string, not an error.
    if (base.length == 0) return Lit("");
    for (const int type : {ftype::TextMenu, ftype::Menu}) {
        const StrDesc file = PathWithType(base, type);
        if (StrCheck(file)) continue;
        StrDesc found = Lit("");
        if (PathExists(file))
            found = PathLocate(file);
        else if (!PathHasFolder(base)) {
            const StrDesc there = PathJoin(EnvValue(env::DefaultFolder), file);
            if (there.ok() && PathExists(there)) found = PathLocate(there);
        }
        if (found.ok() && found.length) {
            if (ppn) *ppn = type == ftype::Menu;
            return guard.Keep(found);
        }
    }
    return Lit("");
}

Status MenuReadPpn(StrDesc path, std::uint16_t& lines) {
    lines = 0;
    if (const Status c = StrCheck(path)) return c;
    PpnRead r;
    r.file = text(path);
    // Remembered so a failure removes only the lines this read pushed.
    const std::uint16_t before = StoreCount(kMenuLines);
    // The compat value is saved so the menu-names bit can be forced on for this read and the old
    // value restored afterwards.
    const std::int16_t compat = lang::SysGet(lang::sys::COMPAT);
    (void)lang::SysSetBits(lang::sys::COMPAT, kCompatMenuNames, true);
    Section top;
    Status status = load_section(r.file, 1, top);
    if (status == st::FILE_NOT_FOUND) {
        // kNone in `lines` singles out a missing section 01; other failures leave it at 0.
        lines = kNone;
        status = menu_fail(st::FILE_NOT_FOUND, r.file + ": no section 01, which lists the menu bar's sections in "
                                                        "CALLER$ (each line starts with its two-digit section number)");
    }
    if (status == st::OK && top.caller.empty())
        status = menu_fail(st::FILE_NOT_FOUND, r.file + ": section 01 has no CALLER$, the list of the menu bar's sections" +
                                                   misplaced_line(r.file, 1));
    const int n = status == st::OK ? count(top.caller) : 0;
    for (int j = 1; j <= n && status == st::OK; ++j) {
        const int section = std::atoi(text(StrTrim(view(item(top.caller, j)))).c_str());
        if (section == 0) continue;
        status = read_section(r, r.file, section, "", "", 0, "named by CALLER$ of section 01");
    }
    (void)lang::SysSet(lang::sys::COMPAT, compat);
    if (status != st::OK) {
        while (StoreCount(kMenuLines) > before) (void)StoreDelete(kMenuLines, static_cast<std::uint16_t>(StoreCount(kMenuLines) - 1));
        return status;
    }
    lines = r.lines;
    return st::OK;
}

Status MenuLoad(StrDesc name) {
    if (const Status c = StrCheck(name)) return c;
    AreaGuard guard;
    // The store is emptied first, so a failed PPN read leaves it empty.
    StoreClear(kMenuLines);
    bool ppn = false;
    const StrDesc file = StrCopy(MenuFile(name, &ppn));
    if (const Status c = StrCheck(file)) return c;
    if (file.length == 0) {
        const std::string n = text(StrTrim(name));
        return menu_fail(st::FILE_NOT_FOUND, "no menu " + n + ".PMT or " + n + ".PPN in " + text(CurrentFolder()) +
                                                 " or " + text(EnvValue(env::DefaultFolder)));
    }
    if (ppn) {
        std::uint16_t lines = 0;
        return MenuReadPpn(file, lines);
    }
    // A PMT file's lines go into the store unparsed; only an unreadable file is an error.
    const std::uint16_t n = FileLinesLoad(file, 0, 0, kMenuLines);
    if (n == kNone) {
        StoreClear(kMenuLines);
        return menu_fail(st::FILE_NOT_FOUND, text(file) + ": the menu file cannot be read");
    }
    return st::OK;
}

StrDesc MenuGenerate(std::uint16_t flags, StrDesc header) {
    if (const Status c = StrCheck(header)) return StrError(c);
    AreaGuard guard;
    std::string out;
    if (header.length) {
        out.append(header.view());
        // Safe to call back() because the header is non-empty. A header ending in '\n' gets no
        // extra CR LF.
        if (out.back() != '\n') out += "\r\n";
    }
    // Data capture adds a title from message 22's first item, then one tab-indented line per
    // dictionary file: "NAME,MantAuto N,1".
    if (flags & menugen::DataCapture) {
        out += text(StrTrim(ListItem(Msg(22), ',', 1)));
        out += "\r\n";
        for (std::uint16_t i = 1; i <= data::DictFileCount(); ++i) {
            AreaGuard line_guard;
            out += "\t" + text(data::DictFileName(i)) + ",MantAuto " + std::to_string(i) + ",1\r\n";
        }
    }
    struct Part {
        std::uint16_t flag;
        int message;
        const char* verb;
    };
    // Each flagged part adds its message's items one per line, with every "[$]" replaced by the
    // verb and a space. Reports with item "[$]Sales" gives "Report Sales".
    static constexpr auto kParts = std::to_array<Part>({
        {menugen::Reports, 110, "Report"},
        {menugen::Transactions, 111, "FileTrans"},
        {menugen::Reorg, 119, "Reorg"},
        {menugen::Help, 120, "Help"},
    });
    static_assert(kParts.size() == 4);
    for (const Part& part : kParts) {
        if (!(flags & part.flag)) continue;
        AreaGuard part_guard;
        const StrDesc message = Msg(part.message);
        const int n = ListCount(message, ',');
        const std::string verb = std::string(part.verb) + " ";
        for (int i = 1; i <= n; ++i) {
            AreaGuard item_guard;
            std::string line = text(Normalise(ListItem(message, ',', i)));
            // The search resumes after the inserted verb, so text the verb brings in is not
            // rescanned.
            for (std::size_t at = line.find("[$]"); at != std::string::npos; at = line.find("[$]", at + verb.size()))
                line.replace(at, 3, verb);
            out += line + "\r\n";
        }
    }
    // The whole menu must fit one descriptor; a longer menu fails with STRINGTOOLONG before any
    // file is written.
    if (out.size() >= kNone) return StrError(menu_fail(st::STRINGTOOLONG, "the generated menu is longer than 65534 bytes"));
    const StrDesc path = StrCopy(TempPath(Lit("PMT")));
    if (const Status c = StrCheck(path)) return StrError(c);
    if (const Status s = FileWrite(path, kReplace, view(out))) return StrError(s);
    return guard.Keep(path);
}

StrDesc MantAutoScreen(std::uint16_t file) {
    AreaGuard guard;
    if (file == 0 || file > data::DictFileCount()) {
        return StrError(menu_fail(st::FILEOUTBOUND, "MantAuto: file " + std::to_string(file) + " is not in the dictionary"));
    }
    // PAN lines carry two-digit rows, columns and numbers.
    const std::uint16_t fields = std::min<std::uint16_t>(data::DictFieldCount(file), 97);
    // label_width is the longest field name plus one, capped at 90. widest is the largest field
    // width, capped at 99.
    std::size_t label_width = 0;
    int widest = 0;
    for (std::uint16_t f = 1; f <= fields; ++f) {
        AreaGuard field_guard;
        label_width = std::max<std::size_t>(label_width, data::DictFieldName(file, f).length + 1);
        widest = std::max<int>(widest, std::min<int>(data::DictField(file, f).width, 99));
    }
    label_width = std::min<std::size_t>(label_width, 90);
    const std::string description = text(data::DictFileName(file));
    // A title line on row 01, column 01, holding the file's description.
    std::string pan = " 010" + two_digits(1) + two_digits(1) + "<?>" + description + "|\r\n";
    for (std::uint16_t f = 1; f <= fields; ++f) {
        AreaGuard field_guard;
        const data::FieldEntry e = data::DictField(file, f);
        const std::string row = two_digits(f + 1);
        // Field f sits on row f+1: its name and a colon at column 02, then an input line at column
        // label_width+3. For example, label_width 10 gives column 13, followed by the file, field
        // and width numbers and the type (A when the type is 0).
        pan += " 010" + row + "02" + text(data::DictFieldName(file, f)) + ":|\r\n";
        pan += " 011" + row + two_digits(static_cast<int>(label_width) + 3) + two_digits(file) + two_digits(f) +
               two_digits(std::min<int>(e.width, 99)) + std::string(1, e.type ? e.type : 'A') + "|\r\n";
    }
    // A layout with no column count falls back to 80.
    const int screen_columns = ui::DefaultLayout().columns ? ui::DefaultLayout().columns : 80;
    // Label width 10 and widest 20 give 37, capped at the screen's columns. The height adds two
    // rows to the field count.
    const int width = std::min<int>(static_cast<int>(label_width) + widest + 7, screen_columns);
    const int height = fields + 2;
    const StrDesc path = StrCopy(TempPath(Lit("PAN")));
    if (const Status c = StrCheck(path)) return StrError(c);
    if (const Status s = FileWrite(path, kReplace, view(pan))) return StrError(s);
    std::string name = text(path);
    // Drops the last four characters of the temporary path.
    name.resize(name.size() - 4);  // without ".PAN"
    // The result reads "NAME,1,WIDTH,HEIGHT,FILE", with NAME the temporary path minus its last
    // four characters.
    const std::string argument = name + ",1," + std::to_string(width) + "," + std::to_string(height) + "," +
                                 std::to_string(file);
    return guard.Keep(StrCopy(view(argument)));
}

}  // namespace mq::shell
