// Environment: process variables, the application folders and %NAME% placeholders.
//
// The placeholder names come in groups that are applied differently: folders
// and process variables replace their own placeholder, the environment and
// connection names are applied to the whole text at once, and a name in no
// group is removed. Texts are handled as std::string and pushed at the end.
#include "core/environ.h"

#include <strings.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"

namespace mq::core {
namespace {

constexpr std::array<std::string_view, 7> kFolderNames = {
    "APPPATH_RUNPATH", "APPPATH_DEFAULT", "APPPATH_DATA", "APPPATH_DOCS",
    "APPPATH_HELP",    "APPPATH_BACKUP",  "APPPATH_BACKREL"};
static_assert(kFolderNames.size() == 7);

constexpr std::array<std::string_view, 10> kProcessNames = {
    "ALLUSERSPROFILE", "APPDATA",     "CommonProgramFiles", "HOMEDRIVE", "HOMEPATH",
    "ProgramFiles",    "SYSTEMDRIVE", "SystemRoot",         "TEMP",      "USERPROFILE"};
static_assert(kProcessNames.size() == 10);

// Environment values 1 to 7 in order.
constexpr std::array<std::string_view, 7> kEnvNames = {
    "COMMANDLINE", "APNAME", "APDESCRIP", "LANGMODULE", "DOCPATH", "DATAPATH", "HELPPATH"};
static_assert(kEnvNames.size() == 7);

// Items 1 to 4 of the connection values.
constexpr std::array<std::string_view, 4> kConnectionNames = {
    "DATABASE_HOST", "DATABASE_DBNAME", "DATABASE_USER", "DATABASE_PASSW"};
static_assert(kConnectionNames.size() == 4);

constexpr int kMaxRounds = 64;

std::string text_of(StrDesc d) { return StrCheck(d) ? std::string() : std::string(d.view()); }

std::string getenv_string(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// A process variable by one of the listed names. Variables that a Linux
// environment does not carry fall back to their nearest equivalent: TEMP
// to TMPDIR and /tmp, the user's profile and home path to HOME.
std::string process_value(std::string_view name) {
    std::string v = getenv_string(std::string(name).c_str());
    if (!v.empty()) return v;
    if (name == "TEMP") {
        v = getenv_string("TMPDIR");
        return v.empty() ? std::string("/tmp") : v;
    }
    if (name == "USERPROFILE" || name == "HOMEPATH") return getenv_string("HOME");
    return v;
}

// Item i (1-based) of the connection values, trimmed and unquoted.
std::string connection_item(int i) {
    return text_of(StrUnquote(StrTrim(ListItem(EnvValue(env::Connection), ',', i))));
}

// Replaces every occurrence of `from` in `text`; false when the result
// would exceed 65,535 bytes.
bool replace_all(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return true;
    for (std::size_t p = 0; (p = text.find(from, p)) != std::string::npos; p += to.size()) {
        text.replace(p, from.size(), to);
        if (text.size() > kNone) return false;
    }
    return true;
}

// The value of an environment or connection placeholder name; false when
// the name belongs to neither group.
bool value_group_value(std::string_view name, std::string& value) {
    for (std::size_t i = 0; i < kEnvNames.size(); ++i) {
        if (name != kEnvNames[i]) continue;
        value = i == 1 ? text_of(AppPrefix()) : text_of(EnvValue(static_cast<std::uint16_t>(i + 1)));
        return true;
    }
    for (std::size_t i = 0; i < kConnectionNames.size(); ++i) {
        if (name != kConnectionNames[i]) continue;
        value = text_of(Normalise(ListItem(EnvValue(env::Connection), ',', static_cast<int>(i + 1))));
        return true;
    }
    return false;
}

// Replaces every placeholder of one environment or connection name.
bool apply_value_name(std::string& s, std::string_view name) {
    const std::string placeholder = "%" + std::string(name) + "%";
    if (s.find(placeholder) == std::string::npos) return true;
    std::string v;
    (void)value_group_value(name, v);
    return replace_all(s, placeholder, v);
}

}  // namespace

StrDesc EnvGet(StrDesc name) {
    if (StrCheck(name) || name.length == 0) return Lit("");
    AreaGuard guard;
    const char* v = std::getenv(StrToZ(name));
    return v ? StrFromZ(v) : Lit("");
}

StrDesc AppPrefix() {
    const StrDesc name = EnvValue(env::AppName);
    const std::uint16_t colon = StrFindChar(name, 0, ':');
    const StrDesc code = StrSub(name, 0, colon == kNone ? name.length : colon);
    return StrSub(code, 0, 2);
}

StrDesc AppFolder(int number) {
    AreaGuard guard;
    StrDesc out = Lit("");
    switch (number) {
        case folder::RunPath: {
            const StrDesc line = StrTrim(EnvValue(env::CommandLine));
            const StrDesc program = StrUnquote(StrTrim(ListItem(line, ' ', 1)));
            out = PathPart(program, part::Drive + part::Folder);
            break;
        }
        case folder::Default: out = PathSlashes(EnvValue(env::DefaultFolder)); break;
        case folder::Data: {
            // The default folder serves program paths on drives F: and above;
            // a path without a drive takes the documents folder.
            const StrDesc program = StrUnquote(StrTrim(ListItem(StrTrim(EnvValue(env::CommandLine)), ' ', 1)));
            const bool far_drive = program.length >= 2 && program.data[1] == ':' && program.at(0) >= 'F';
            const StrDesc base = far_drive ? EnvValue(env::DefaultFolder) : AppFolder(folder::Docs);
            out = PathResolve(base, Lit("../data"));
            break;
        }
        case folder::Docs: {
            const StrDesc docs = EnvValue(env::DocsFolder);
            out = docs.length ? PathSlashes(docs) : CurrentFolder();
            break;
        }
        case folder::Help: {
            const StrDesc help = EnvValue(env::HelpFolder);
            out = help.length ? PathSlashes(help) : PathJoin(EnvValue(env::DefaultFolder), Lit("Help"));
            break;
        }
        case folder::Backup: out = PathJoin(EnvValue(env::DocsFolder), Lit("Backups")); break;
        case folder::BackRel: {
            const std::string host = connection_item(1);
            const std::string db = connection_item(2);
            out = PathJoin(PathJoin(PathJoin(CurrentFolder(), Lit("Backups")), Lit(host)), Lit(db));
            break;
        }
        default: break;
    }
    return guard.Keep(out);
}

StrDesc ExpandPlaceholders(StrDesc text) {
    if (StrCheck(text)) return text;
    AreaGuard guard;
    std::string s(text.view());
    for (int round = 0;; ++round) {
        const std::size_t open = s.find('%');
        if (open == std::string::npos) break;
        const std::size_t close = s.find('%', open + 1);
        if (close == std::string::npos) break;
        if (round == kMaxRounds) return StrError(FileFail(st::BADINPUTDATA, text));
        AreaGuard round_guard;
        const std::string name = s.substr(open + 1, close - open - 1);
        const std::string placeholder = "%" + name + "%";
        std::string value;
        bool own = false;
        for (std::size_t i = 0; i < kFolderNames.size() && !own; ++i) {
            if (name != kFolderNames[i]) continue;
            value = text_of(AppFolder(static_cast<int>(i + 1)));
            own = true;
        }
        for (std::size_t i = 0; i < kProcessNames.size() && !own; ++i) {
            if (::strcasecmp(name.c_str(), std::string(kProcessNames[i]).c_str()) != 0) continue;
            value = process_value(kProcessNames[i]);
            own = true;
        }
        if (!own) {
            // Environment and connection names are applied to the whole text;
            // the name at hand, in no group, then disappears.
            bool fits = true;
            for (std::string_view group_name : kEnvNames) fits = fits && apply_value_name(s, group_name);
            for (std::string_view group_name : kConnectionNames) fits = fits && apply_value_name(s, group_name);
            if (!fits) return StrError(st::STRCONCATERR);
            std::string ignored;
            if (value_group_value(name, ignored)) continue;
            value.clear();
        }
        if (!replace_all(s, placeholder, value)) return StrError(st::STRCONCATERR);
    }
    if (s.size() > kNone) return StrError(st::STRCONCATERR);
    return guard.Keep(StrMake(s.data(), static_cast<std::uint16_t>(s.size())));
}

}  // namespace mq::core
