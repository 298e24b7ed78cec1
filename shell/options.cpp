// The command line: normalisation and options by name or position.
#include "shell/options.h"

#include "core/lists.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/environ.h"
#include "core/strstore.h"

namespace mq::shell {
namespace {

using namespace mq::core;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// The name to try after the name as written: lower case, or upper case when
// the name starts with a lower-case letter. An area copy.
StrDesc other_case(StrDesc name) {
    const bool upper = name.length > 0 && is_lower(name.data[0]);
    return StrCase(name, upper);
}

// True when `name` stands in the command line as an option word: at the
// start or after a colon, blank, ampersand or slash, and followed by the end,
// a blank, ampersand, colon or equals sign. Quoted text is skipped;
// letters compare without case.
bool option_word(StrDesc line, StrDesc name) {
    if (name.length == 0) return false;
    const StrDesc upper_line = StrCase(line, true);
    const StrDesc upper_name = StrCase(name, true);
    std::uint16_t at = 0;
    while ((at = StrFind(upper_line, upper_name, false, at)) != kNone) {
        const std::uint32_t end = std::uint32_t{at} + name.length;
        const bool starts = at == 0 || StrFindChar(Lit(":/ &"), 0, line.data[at - 1]) != kNone;
        // Not followed by a slash: a folder of the program's path is no option.
        const bool ends = end == line.length || StrFindChar(Lit(" &:="), 0, line.data[end]) != kNone;
        if (starts && ends) return true;
        ++at;
    }
    return false;
}

}  // namespace

StrDesc NormaliseCommandLine(StrDesc line) {
    if (const Status c = StrCheck(line)) return StrError(c);
    AreaGuard guard;
    const StrDesc trimmed = StrTrim(line, 3, Lit(" "));
    StrDesc out;
    char* const bytes = AreaNew(trimmed.length, out);
    if (!bytes) return out;
    std::uint16_t n = 0;
    char quote = 0;
    for (std::uint16_t i = 0; i < trimmed.length; ++i) {
        const char c = trimmed.data[i];
        if (quote) {
            if (c == quote) quote = 0;
            bytes[n++] = c;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        if (c == ' ' && n > 0 && bytes[n - 1] == ' ') continue;
        // An option word begins at the start or after a blank: -NAME and
        // --NAME become /NAME.
        if (c == '-' && (n == 0 || bytes[n - 1] == ' ')) {
            if (i + 1 < trimmed.length && trimmed.data[i + 1] == '-') ++i;
            bytes[n++] = '/';
            continue;
        }
        bytes[n++] = c;
    }
    return guard.Keep(StrSub(out, 0, n));
}

StrDesc CommandLine() { return EnvValue(env::CommandLine); }

StrDesc OptionValue(StrDesc name) {
    if (const Status c = StrCheck(name)) return StrError(c);
    const StrDesc line = CommandLine();
    if (ParamFind(line, name).found) return ParamValue(line, name, 3);
    AreaGuard guard;
    const StrDesc other = other_case(name);
    if (!ParamFind(line, other).found) return Lit("");
    return guard.Keep(ParamValue(line, other, 3));
}

bool OptionPresent(StrDesc name) {
    AreaGuard guard;
    return option_word(CommandLine(), name);
}

StrDesc OptionByPosition(int n) {
    const StrDesc name = ListItem(Lit(kOptionNames), ',', n);
    if (n < 1 || name.length == 0) return Lit("");
    const StrDesc value = OptionValue(name);
    if (n == opt::Help && value.data && value.length == 0) {
        // The help option is also typed /? or /HELP (or -h style dashes,
        // already turned into slashes), without a value.
        if (OptionPresent(name) || OptionPresent(Lit("?")) || OptionPresent(Lit("HELP"))) return Lit("YES");
    }
    return value;
}

int OptionIndexIn(int n, StrDesc list) {
    AreaGuard guard;
    const StrDesc value = OptionByPosition(n);
    if (!value.data || value.length == 0) return 0;
    return ListIndexOf(list, value, ',');
}

StrDesc AppPrefix() { return core::AppPrefix(); }

const char* UsageText() {
    return "Usage: marlinq [option ...]\n"
           "An option is /NAME:value or /NAME=value; -NAME and --NAME are the same as /NAME.\n"
           "\n"
           "  /APNAME:'code:name'    application code and name; the code's first two letters\n"
           "                         are the prefix of the application's files\n"
           "  /APSTART:menu          start menu (default: the prefix followed by MENU)\n"
           "  /DPATH:'folder'        default folder when the database folder cannot be used\n"
           "  /RUN:'action'          run one menu action instead of the start menu\n"
           "  /INPUT:'file'          run each line of the file as a menu action at start\n"
           "  /OUTPUT:'file'         append every chosen menu action to the file\n"
           "  /MODE:n                device mode for output\n"
           "  /TRACE:n               trace flags (the value of _TRACE; 1 is always set)\n"
           "  /sqlhost:'host' /database:'name' /user:'name' /passw:'password'\n"
           "                         the database connection, used instead of sqlparams.dat\n"
           "                         when sqlhost is given; an empty value ('') takes libpq's\n"
           "                         PGHOST, PGDATABASE, PGUSER or PGPASSWORD\n"
           "  /REORG                 make the missing tables and navigation indexes of every\n"
           "                         file, then end\n"
           "  --headless             no terminal display (also when input or output is not\n"
           "                         a terminal)\n"
           "  --keys FILE            headless: the operator's input, one item a line (text,\n"
           "                         Enter, Tab, Esc, F1-F12, PgUp, PgDn, Up, Down, Alt+F,\n"
           "                         Ctrl+End, click ROW,COL, dump); when it ends, every window\n"
           "                         closes and the program ends\n"
           "  --screen-dump FILE     headless: append each dump, and the screen when the keys\n"
           "                         end (FILE paths as given, relative to the folder started in)\n"
           "  /? or /HELP            this text\n"
           "\n"
           "Without sqlhost the connection comes from sqlparams.dat in the current folder:\n"
           "one line each for sqlhost=, database=, user= and passw=.\n"
           "\n"
           "Quoting: a value ends at the first blank, colon, slash or ampersand, so a value\n"
           "holding \"/\", \":\" or a blank (a Linux path, an application name) must be quoted:\n"
           "/DPATH:'/srv/apps'. /APNAME:DE:Demo keeps only DE; write /APNAME:'DE:Demo'.\n"
           "A quoted value ('...' or \"...\") keeps its case; a bare value is upper-cased\n"
           "(/apstart:main gives MAIN), except the four connection values. In a shell, put\n"
           "the whole option in double quotes: \"/APNAME:'DE:Marlinq Demo'\".\n"
           "Any other /NAME:value is readable by name from the application.\n";
}

}  // namespace mq::shell
