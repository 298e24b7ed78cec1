// Device names and specifications: classification, switches, redirection
// and the targets of printer ports.
#include "output/devspec.h"

#include <sys/stat.h>

#include <array>
#include <cctype>

#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "lang/variables.h"
#include "output/outfile.h"
#include "output/spooler.h"

namespace mq::output {
namespace {

// The byte is passed to toupper as unsigned char, so bytes above 0x7F never reach it as negative
// values.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Only blanks and tabs are trimmed. Line ends and other whitespace stay.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The switches with a value, in the order of DeviceSpec's fields.
constexpr auto kSwitches = std::to_array<std::string_view>({"/LP", "/WD", "/ST", "/VW"});
static_assert(kSwitches.size() == 4);

// The switch starting at i: its index in kSwitches, 4 for /LANDSCAPE, -1
// for none.
int SwitchAt(std::string_view s, std::size_t i) {
    // /LANDSCAPE is tested first, without case, and needs no ':' or '='. The value switches are
    // compared with case and count only with ':' or '=' right after them.
    if (s[i] != '/') return -1;
    if (StartsNoCase(s.substr(i), kLandscape)) return 4;
    for (std::size_t k = 0; k < kSwitches.size(); ++k) {
        // The test after < s.size() keeps s[after] in range when a switch name ends the text.
        const std::size_t after = i + kSwitches[k].size();
        if (s.compare(i, kSwitches[k].size(), kSwitches[k]) == 0 && after < s.size() &&
            (s[after] == ':' || s[after] == '='))
            return static_cast<int>(k);
    }
    return -1;
}

// A switch value: up to a blank or slash outside quotes, quotes removed.
std::string_view SwitchValue(std::string_view s, std::size_t from, std::size_t& end) {
    // Inside quotes, blanks and slashes belong to the value. For "/VW:'a b' /LP:5" read from index
    // 4, the loop stops at the blank after the closing quote (end 9), and the value is a b.
    std::size_t i = from;
    char quote = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == ' ' || c == '\t' || c == '/')
            break;
    }
    end = i;
    std::string_view v = s.substr(from, i - from);
    // Quotes are stripped only when the value starts and ends with the same quote character.
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return Trim(v);
}

// A value may have at most four digits, so it stays within 0..9999 and cannot overflow. Signs,
// blanks and an empty value are refused.
bool ParseCount(std::string_view v, int& out) {
    if (v.empty() || v.size() > 4) return false;
    int n = 0;
    for (const char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return true;
}

// Only the first character of the value is looked up, in item 1 of the comma list of message 11.
// Any character of that item means yes.
bool IsYes(std::string_view v) {
    if (v.empty()) return false;
    core::AreaGuard guard;
    const StrDesc yes = core::ListItem(core::Msg(11), ',', 1);
    return yes.view().find(v.front()) != std::string_view::npos;
}

// The letters of a name without its trailing digits.
std::string_view Letters(std::string_view name) {
    while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.remove_suffix(1);
    // "LPT3" gives "LPT" and "usb0" gives "usb". A name made only of digits gives an empty result.
    return name;
}

// Items are split on commas and not trimmed. An empty list matches nothing.
bool InList(std::string_view list, std::string_view name, bool no_case) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        if (no_case ? EqualsNoCase(item, name) : item == name) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// A dot before the last slash belongs to a folder, so "a.b/file" has no extension. "x." has an
// empty extension.
std::string_view Extension(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return name.substr(dot + 1);
}

// An unset variable, or one that is not an integer, counts as 0. So an unset PRNTOFILE is never 2.
std::int64_t IntegerVariable(std::string_view name) {
    const lang::VarRef ref = lang::VarFind(View(name));
    if (!ref.found() || ref.type != lang::vt::Integer) return 0;
    return lang::VarIntegerAt(ref.number);
}

// Only a character device node counts. A regular file with that path does not.
bool IsCharDevice(const std::string& path) {
    struct stat sb {};
    return ::stat(path.c_str(), &sb) == 0 && S_ISCHR(sb.st_mode);
}

}  // namespace

Status DeviceSpecParse(StrDesc spec, DeviceSpec& out) {
    out = DeviceSpec{};
    if (const Status c = core::StrCheck(spec)) return c;
    if (spec.length >= core::kPathLimit) return DeviceFail(core::st::BADINPUTDATA, spec.view());
    const std::string_view s = spec.view();
    std::size_t i = 0;
    while (i < s.size() && SwitchAt(s, i) < 0) ++i;
    out.name = std::string(Trim(s.substr(0, i)));
    while (i < s.size()) {
        const int which = SwitchAt(s, i);
        // Text between switches that is not itself a switch is skipped one character at a time.
        if (which < 0) {
            ++i;
            continue;
        }
        if (which == 4) {
            out.landscape = true;
            i += kLandscape.size();
            continue;
        }
        std::size_t end = 0;
        // The value starts after the switch name and its one ':' or '=' character.
        const std::string_view value = SwitchValue(s, i + kSwitches[static_cast<std::size_t>(which)].size() + 1, end);
        if (which == 3) {
            out.view = IsYes(value);
        } else if (!value.empty()) {
            int n = 0;
            // The detail is the switch as written with its value, for example "/LP:6x".
            if (!ParseCount(value, n)) return DeviceFail(core::st::BADINPUTDATA, s.substr(i, end - i));
            (which == 0 ? out.lines : which == 1 ? out.width : out.step) = n;
        }
        i = end;
    }
    return core::st::OK;
}

bool IsSerialName(std::string_view name) {
    // Exactly one digit is accepted: "COM1:" passes, "COM10:" does not.
    return name.size() >= 5 && StartsNoCase(name, "COM") && name[3] >= '0' && name[3] <= '9' && name[4] == ':';
}

std::string SerialPortName(std::string_view name) {
    // The first four characters are kept and uppercased, so "com2:9600" gives "COM2".
    std::string port(name.substr(0, std::min<std::size_t>(name.size(), 4)));
    for (char& c : port) c = Upper(c);
    return port;
}

int PrinterNumber(std::string_view name) {
    core::AreaGuard guard;
    const int n = core::ListCount(View(kPortNames), ',');
    for (int i = 1; i <= n; ++i)
        if (EqualsNoCase(core::ListItem(View(kPortNames), ',', i).view(), name)) return i;
    return 0;
}

bool PrintToFile() { return IntegerVariable(kPrintToFileVar) == 2; }

std::uint16_t DeviceClassify(StrDesc name_desc) {
    // A descriptor that is not ok is treated as an empty name, which is the report window.
    const std::string_view name = Trim(name_desc.ok() ? name_desc.view() : std::string_view());
    const bool printers = lang::SysTestBits(lang::sys::SYSCOMPAT, kCompatPrinters);
    // Only the first word is compared with CON, so "CON /LP:60" is still the window.
    const std::string_view first_word = name.substr(0, name.find_first_of(" \t"));
    if (name.empty() || EqualsNoCase(first_word, "CON")) return kind::Classified | kind::Window;
    const std::string_view letters = Letters(name);
    // Ports are matched on letters alone, so names such as LPT7 or usb9 are ports too. PortTarget
    // later decides where each one writes.
    if (EqualsNoCase(letters, "LPT") || EqualsNoCase(letters, "lp") || EqualsNoCase(letters, "usb"))
        return kind::Classified | kind::Codes | kind::Port | kind::File;
    // When PRNTOFILE is 2 a serial name becomes a file but keeps the Codes bit, so control
    // sequences are still translated.
    if (IsSerialName(name))
        return kind::Classified | kind::Codes | (PrintToFile() ? kind::File : kind::Serial);
    // The drawn printer's kind is 0x80 alone. No file, window or codes bit is set.
    if (printers && EqualsNoCase(name, kDrawnPrinter)) return kind::Drawn;
    if (EqualsNoCase(Extension(name), "PDF")) return kind::Classified | kind::Pdf;
    // This test comes after the PDF extension test, so a name ending in .pdf never goes to the
    // spooler.
    if (printers && SpoolerIsPrinter(name)) return kind::Classified | kind::Spooler;
    return kind::Classified | kind::File;
}

std::string DeviceRedirect(std::string_view name) {
    // "COM1:9600,N,8,1" looks up COM1$, and "LPT1" looks up LPT1$.
    std::string var = IsSerialName(name) ? SerialPortName(name) : std::string(Trim(name));
    var += '$';
    const lang::VarRef ref = lang::VarFind(View(var));
    if (!ref.found() || ref.type != lang::vt::String) return {};
    return std::string(Trim(lang::VarStringAt(ref.number).view()));
}

// The checks run in order. LPT2 with no LPT2$ set and PRNTOFILE not 2 gives /dev/usb/lp1 when that
// is a character device. Otherwise it gives the file LPT2.
std::string PortTarget(std::string_view name) {
    std::string redirect = DeviceRedirect(name);
    if (!redirect.empty()) return redirect;
    // The Linux printer names are matched with case.
    if (PrintToFile() || InList(kUnixPrinters, Trim(name), false)) return std::string(kUnixPrinterFile);
    if (const int n = PrinterNumber(Trim(name))) {
        // Printer numbers start at 1 and the nodes at 0, so LPT1 maps to lp0.
        const std::string node = "/dev/usb/lp" + std::to_string(n - 1);
        if (IsCharDevice(node)) return node;
    }
    return std::string(Trim(name));
}

// File types 1 to 14 are checked except PDF and text, which devices are meant to write.
bool IsDefinitionFile(std::string_view name) {
    const std::string_view ext = Extension(name);
    if (ext.empty()) return false;
    for (int i = 1; i <= 14; ++i) {
        if (i == core::ftype::Pdf || i == core::ftype::Text) continue;
        if (EqualsNoCase(core::FileTypeExtension(i).view(), ext)) return true;
    }
    // Language files and the printer file itself.
    return EqualsNoCase(ext, "MSJ");
}

}  // namespace mq::output
