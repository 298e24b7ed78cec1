// External programs: viewers from the viewers file, detached processes and
// the table of recorded child instances.
//
// The child table is process-wide because the exit confirmation of the main
// window asks about children that any menu command started.
#include "shell/programs.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/environ.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "db/multirow.h"
#include "platform/sys/process.h"
#include "shell/instances.h"

namespace mq::shell {
namespace {

using namespace mq::core;

// Viewer names, in viewer-number order.
constexpr std::array<std::string_view, kViewers> kViewerNames = {"EDITOR", "BROWSER", "PDF", "WORDPROC",
                                                                 "OFFICE"};
static_assert(kViewerNames.size() == kViewers);

constexpr std::string_view kDefaultOpener = "xdg-open";
// A viewers file larger than this is not a viewers file: it is ignored.
constexpr std::streamsize kConfigLimit = 65535;

std::array<int, kChildSlots> g_children{};

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Viewer names as the error texts say them, in viewer-number order.
constexpr std::array<std::string_view, kViewers> kViewerTitles = {"text editor", "web browser", "PDF viewer",
                                                                  "word processor", "office suite"};
static_assert(kViewerTitles.size() == kViewers);

constexpr std::string_view kHelpAddressName = "HELPURL";

// Calls `take` with the trimmed name and value of each setting line of a
// viewers file, in file order (comments and lines without "=" skipped).
template <typename Take>
void each_setting(std::string_view config, Take take) {
    while (!config.empty()) {
        const std::size_t end = config.find('\n');
        const std::string_view line = trim(config.substr(0, end));
        config = end == std::string_view::npos ? std::string_view() : config.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        take(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
}

// The viewer number a line's name stands for; 0 for none.
int viewer_of(std::string_view name) {
    if (name.size() == 1 && name[0] >= '1' && name[0] <= '0' + kViewers) return name[0] - '0';
    for (std::size_t i = 0; i < kViewerNames.size(); ++i)
        if (core::AsciiEqualsNoCase(name, kViewerNames[i])) return static_cast<int>(i + 1);
    return 0;
}

// The text of the first viewers file that exists; false when none does.
bool read_config(std::string* text) {
    std::array<std::string, 4> candidates;
    if (const char* named = std::getenv("MARLINQ_VIEWERS"); named && *named) candidates[0] = named;
    {
        AreaGuard guard;
        const StrDesc folder = EnvValue(env::DefaultFolder);
        const StrDesc in_default = folder.empty() ? Lit(kViewersFile) : PathJoin(folder, Lit(kViewersFile));
        if (in_default.ok()) candidates[1] = std::string(PathLocate(in_default).view());
    }
    if (const char* home = std::getenv("HOME"); home && *home)
        candidates[2] = std::string(home) + "/.config/marlinq/" + std::string(kViewersFile);
    candidates[3] = "/etc/marlinq/" + std::string(kViewersFile);
    for (const std::string& path : candidates) {
        if (path.empty()) continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::string content(static_cast<std::size_t>(kConfigLimit) + 1, '\0');
        in.read(content.data(), kConfigLimit + 1);
        const std::streamsize got = in.gcount();
        if (got > kConfigLimit) continue;
        content.resize(static_cast<std::size_t>(got));
        *text = std::move(content);
        return true;
    }
    return false;
}

std::string getenv_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(trim(v)) : std::string();
}

// The program of a viewer that no file names.
std::string default_program(int viewer) {
    std::string program;
    if (viewer == 1) {
        for (const char* name : {"EDITOR", "VISUAL", "PAGER"}) {
            program = getenv_text(name);
            if (!program.empty()) return program;
        }
    }
    if (viewer == 2) program = getenv_text("BROWSER");
    return program.empty() ? std::string(kDefaultOpener) : program;
}

Status spawn(StrDesc command_line, platform::SpawnMode mode, int* pid) {
    if (StrCheck(command_line)) return st::GENERIC;
    const int r = platform::ProcessSpawn(command_line.view(), mode);
    if (r < 0) {
        const int err = errno;
        const std::vector<std::string> words = platform::SplitCommandLine(command_line.view());
        const std::string detail = words.empty() || words[0].empty()
                                       ? std::string("no program to start")
                                       : words[0] + " could not be started: " + std::strerror(err);
        AreaGuard guard;
        SetErrorDetail(st::CHILDEXECERROR, Lit(detail.substr(0, 1000)));
        (void)Raise(mod::StructFuncs, st::CHILDEXECERROR);
        return st::GENERIC;
    }
    if (pid) *pid = r;
    return st::OK;
}

// Records why viewer n could not be started (167 in StructFuncs): its
// title, the program tried (or that none is configured) and where to set it.
void viewer_failed(int viewer, const std::string& program) {
    AreaGuard guard;
    const auto index = static_cast<std::size_t>(viewer - 1);
    std::string detail = "the " + std::string(kViewerTitles[index]) + " (viewer " + std::to_string(viewer) + ") ";
    detail += program.empty() ? "has no program configured"
                              : "could not be started: the program " + program + " was not found or failed";
    detail += "; name one with " + std::string(kViewerNames[index]) + "= in " + std::string(kViewersFile);
    if (viewer == 1) detail += " or $EDITOR";
    if (viewer == 2) detail += " or $BROWSER";
    (void)RaiseStatus(2, mod::StructFuncs, st::CHILDEXECERROR, 0);
    SetErrorDetail(st::CHILDEXECERROR, Lit(detail.substr(0, 1000)));
}

}  // namespace

bool ViewerConfigLookup(std::string_view config, int viewer, std::string* value) {
    if (viewer < 1 || viewer > kViewers) return false;
    bool found = false;
    each_setting(config, [&](std::string_view name, std::string_view text) {
        if (viewer_of(name) != viewer) return;
        *value = std::string(text);
        found = true;
    });
    return found;
}

bool ConfigSettingLookup(std::string_view config, std::string_view name, std::string* value) {
    bool found = false;
    each_setting(config, [&](std::string_view key, std::string_view text) {
        if (!core::AsciiEqualsNoCase(key, name)) return;
        *value = std::string(text);
        found = true;
    });
    return found;
}

std::string HelpAddress() {
    std::string config;
    std::string address;
    if (read_config(&config) && ConfigSettingLookup(config, kHelpAddressName, &address)) return address;
    return std::string();
}

std::string ViewerProgram(int viewer) {
    if (viewer < 1 || viewer > kViewers) return std::string();
    std::string config;
    std::string program;
    if (read_config(&config) && ViewerConfigLookup(config, viewer, &program)) return program;
    return default_program(viewer);
}

Status ViewerRun(int viewer, StrDesc arguments) {
    if (const Status c = StrCheck(arguments)) return c;
    AreaGuard guard;
    if (viewer < 1 || viewer > kViewers) {
        const StrDesc detail = StrFormat(32, Lit("viewer %d"), {viewer});
        return FileFail(st::BADINPUTDATA, detail);
    }
    const std::string program = ViewerProgram(viewer);
    if (program.size() > kNone) return st::GENERIC;
    const StrDesc expanded = ExpandPlaceholders(Lit(program));
    if (StrCheck(expanded) || StrTrim(expanded).empty()) {
        viewer_failed(viewer, program);
        return st::GENERIC;
    }
    const StrDesc line = arguments.empty() ? expanded : StrJoin(expanded, Lit(" "), arguments);
    const Status status = ProcessStart(line);
    if (status != st::OK) viewer_failed(viewer, program);
    return status;
}

Status ProcessStart(StrDesc command_line) { return spawn(command_line, platform::SpawnMode::Detached, nullptr); }

Status ChildStart(StrDesc command_line) {
    // The connection parameters are left for the child in the hand-over
    // file; the child itself connects through its own start-up, so a file
    // that cannot be written does not stop it.
    (void)db::WriteHandOver(core::Lit(""));
    int pid = 0;
    if (const Status c = spawn(command_line, platform::SpawnMode::Child, &pid)) return c;
    (void)ChildrenRunning();  // frees the slots of finished children
    for (int& slot : g_children) {
        if (slot != 0) continue;
        slot = pid;
        break;
    }
    return st::OK;
}

int ChildrenRunning() {
    int running = 0;
    for (int& slot : g_children) {
        if (slot == 0) continue;
        if (platform::ProcessRunning(slot)) {
            ++running;
        } else {
            slot = 0;
        }
    }
    return running + InstancesRunning();
}

void ChildrenForget() { g_children.fill(0); }

}  // namespace mq::shell
