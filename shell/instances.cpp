// Second instances in tmux windows: the hand-over of the environment, the
// record of running children, their reports, and the child's own side.
#include "shell/instances.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "platform/sys/console.h"
#include "platform/sys/process.h"
#include "platform/text.h"
#include "shell/programs.h"

// This is the process environment (POSIX). InstanceStart copies it for the hand-over, and the
// child reads it to drop its own values.
extern char** environ;

namespace mq::shell {
namespace {

using namespace mq::core;

// The kinds of variables a child is handed: by prefix and by name.
constexpr auto kHandedPrefixes = std::to_array<std::string_view>({"PG", "LC_", "MARLINQ_"});
// These names are matched exactly and case-sensitively; the prefixes are matched at the start of a
// name, so PG also takes any name beginning with PG.
constexpr auto kHandedNames = std::to_array<std::string_view>(
    {"LANG", "LANGUAGE", "PATH", "HOME", "TZ", "TMPDIR", "EDITOR", "VISUAL", "PAGER", "BROWSER"});
// These asserts fix the table sizes, so a change to either list has to be made on purpose.
static_assert(kHandedPrefixes.size() == 3 && kHandedNames.size() == 10);

// Options a child does not repeat: its own action replaces them.
constexpr auto kDroppedOptions = std::to_array<std::string_view>({"RUN", "INPUT", "OUTPUT", "HELP", "?"});
static_assert(kDroppedOptions.size() == 5);

// Each entry is a child started and not yet seen to end. pid is the pane's first process as
// printed by tmux, and base is the file path without its .env or .status ending.
struct Instance {
    int pid = 0;
    std::string base;    // hand-over and report files: base.env, base.status
    std::string action;  // for the parent's message
};

std::string g_start_folder;
std::vector<std::string> g_start_args;
// This stays empty until the first InstanceStart, and again after InstancesForget.
std::string g_folder;  // the hand-over folder of this run (made on first use)
// This counts up for each start, even a failed one, so the file names child-1, child-2 and so on
// are never reused within a run.
int g_next = 0;
std::vector<Instance> g_instances;
// This guards against a nested InstancesCheck, made while an outer one is showing a message,
// walking and erasing from the list at the same time; the nested call only reports whether any
// entry is recorded.
bool g_checking = false;

// The child's side.
std::string g_report_base;
InstanceReportData g_failure;

// The option name of a command-line word (/NAME:value, -NAME, --NAME=...).
std::string_view option_name(std::string_view word) {
    // For example, --keys=x gives keys, /RUN:abc gives RUN, -HELP gives HELP and /? gives ?. A
    // word with no leading dash or slash gives an empty name and is always kept.
    if (word.starts_with("--")) word.remove_prefix(2);
    else if (!word.empty() && (word[0] == '-' || word[0] == '/')) word.remove_prefix(1);
    else return {};
    return word.substr(0, word.find_first_of(":="));
}

bool write_private(const std::string& path, const std::string& text) {
    // The x flag makes the open fail when the file already exists, so an existing file is never
    // written through; errno is then left for the caller's message.
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) return false;
    (void)::fchmod(::fileno(f), S_IRUSR | S_IWUSR);
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // This is false when the write was short or the close failed, so a report is renamed into
    // place only when it is whole.
    return std::fclose(f) == 0 && ok;
}

bool read_file(const std::string& path, std::string* text) {
    // This is false only when the file cannot be opened; an empty file reads as empty text.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    *text = ss.str();
    return true;
}

// The hand-over folder of this run, owner-only; empty when it cannot be made.
const std::string& handover_folder() {
    if (!g_folder.empty()) return g_folder;
    const char* tmp = std::getenv("TMPDIR");
    // With TMPDIR unset or empty and pid 1234, the pattern is /tmp/marlinq-1234-XXXXXX. mkdtemp
    // replaces the Xs and creates the folder with owner-only access.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/marlinq-" + std::to_string(::getpid()) + "-XXXXXX";
    // A failure leaves g_folder empty, so the next start tries again, and errno from mkdtemp is
    // still there for the caller's strerror.
    if (::mkdtemp(pattern.data())) g_folder = pattern;
    return g_folder;
}

Status start_failed(const std::string& why) {
    AreaGuard guard;
    (void)RaiseStatus(2, mod::StructFuncs, st::CHILDEXECERROR, 0);
    // The reason is cut to 1000 characters before it becomes the error detail.
    SetErrorDetail(st::CHILDEXECERROR, Lit(why.substr(0, 1000)));
    return st::CHILDEXECERROR;
}

// This program's path, for a child's command line. When the file was
// replaced while this run went on (an update, a new build), the link names
// it with " (deleted)": the child runs what now stands at that path.
std::string self_program() {
    std::array<char, 4096> self{};
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::string path = n > 0 ? std::string(self.data(), static_cast<std::size_t>(n)) : std::string();
    constexpr std::string_view kReplaced = " (deleted)";
    // The suffix is dropped only when a runnable file now stands at the plain path; otherwise the
    // path is kept as read, and the start fails when the child is run.
    if (path.ends_with(kReplaced) && ::access(path.substr(0, path.size() - kReplaced.size()).c_str(), X_OK) == 0)
        path.resize(path.size() - kReplaced.size());
    return path;
}

// Shows what a child reported (or that it left no report).
void show_ended(const Instance& child, const InstanceReportData* report) {
    AreaGuard guard;
    // An earlier error is cleared first, so the status raised below is the one that gets shown.
    ClearLastError();
    const std::string command = "Menu command: " + child.action + " (second instance)";
    // An unreadable report is treated as no report, so this also covers a report cut short.
    if (!report) {
        const std::string text = "The program ended without a report (it could not start, was stopped, or crashed).\r\n" + command;
        (void)ShowMessage(Lit(text.substr(0, 4000)), Lit(""), box::Warning);
        return;
    }
    const auto code = static_cast<Status>(report->code);
    (void)RaiseStatus(2, static_cast<std::uint16_t>(report->module), code, 0);
    // The command line always ends the detail, and the whole is cut to 4000 characters.
    const std::string detail = report->detail.empty() ? command : report->detail + "\r\n" + command;
    SetErrorDetail(code, Lit(detail.substr(0, 4000)));
    ShowError(code);
}

// Holds the child's window until a key is pressed.
void wait_for_key() {
    // Without a terminal nobody can press a key, so the window is not held.
    if (!::isatty(STDIN_FILENO)) return;
    static constexpr std::string_view kPrompt = "\r\nPress a key to close this window.";
    ssize_t ignored = ::write(STDERR_FILENO, kPrompt.data(), kPrompt.size());
    (void)ignored;
    termios old {};
    const bool raw = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (raw) {
        termios now = old;
        // Canonical mode and echo are turned off, with VMIN 1 and VTIME 0, so a single key ends
        // the read without Enter and is not echoed. If tcgetattr failed, the read runs in line
        // mode and waits for Enter.
        now.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        now.c_cc[VMIN] = 1;
        now.c_cc[VTIME] = 0;
        (void)::tcsetattr(STDIN_FILENO, TCSANOW, &now);
    }
    char c = 0;
    // The read is retried only when a signal interrupted it; end of input or another error ends
    // the wait.
    while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
    // The terminal's settings are put back after the key.
    if (raw) (void)::tcsetattr(STDIN_FILENO, TCSANOW, &old);
}

}  // namespace

// --- The parent -----------------------------------------------------------

void InstanceSetStart(int argc, char** argv) {
    std::array<char, 4096> cwd{};
    // If getcwd fails, the folder is left empty and InstanceStart passes no -c, so the child
    // starts in tmux's own default folder.
    g_start_folder = ::getcwd(cwd.data(), cwd.size()) ? cwd.data() : "";
    g_start_args.clear();
    for (int i = 1; i < argc; ++i) {
        // A null argument is treated as an empty word, which is kept.
        const std::string_view word = argv[i] ? argv[i] : "";
        const std::string_view name = option_name(word);
        bool dropped = false;
        for (const std::string_view d : kDroppedOptions) dropped = dropped || core::AsciiEqualsNoCase(name, d);
        if (!dropped) g_start_args.emplace_back(word);
    }
}

bool HandedOverVariable(std::string_view name) {
    // MARLINQ_HANDOVER matches the MARLINQ_ prefix but is excluded, so a hand-over file never
    // names one; the child gets its own value through tmux -e instead.
    if (name.empty() || name == kHandOverVariable) return false;
    for (const std::string_view prefix : kHandedPrefixes)
        if (name.starts_with(prefix)) return true;
    for (const std::string_view exact : kHandedNames)
        if (name == exact) return true;
    return false;
}

// Entries are ended by NUL because an environment value cannot hold one but may hold line ends.
// For example, {"PGHOST=db","SHELL=/bin/sh","LANG=C"} gives "PGHOST=db\0LANG=C\0".
std::string HandOverText(const std::vector<std::string>& environ_list) {
    std::string text;
    for (const std::string& entry : environ_list) {
        const std::size_t eq = entry.find('=');
        // Entries without = are skipped.
        if (eq == std::string::npos || !HandedOverVariable(std::string_view(entry).substr(0, eq))) continue;
        text += entry;
        text += '\0';
    }
    return text;
}

Status InstanceArguments(const std::string& program, StrDesc action, std::vector<std::string>* words) {
    AreaGuard guard;
    const StrDesc quoted = StrQuote(action, '\'');
    // When quoting fails, the status is returned before words is touched.
    if (const Status c = StrCheck(quoted)) return c;
    words->assign(1, program);
    words->insert(words->end(), g_start_args.begin(), g_start_args.end());
    // The child reads its arguments in the locale's encoding.
    const bool utf8 = platform::LocaleIsUtf8() || platform::LocaleIsPlain();
    // The runtime's text is code page 1252, so it is converted to UTF-8 when either locale test
    // holds and is passed unchanged otherwise.
    words->push_back("/RUN:" + (utf8 ? platform::Cp1252ToUtf8(quoted.view()) : std::string(quoted.view())));
    return st::OK;
}

Status InstanceStart(StrDesc action) {
    if (const Status c = StrCheck(action)) return c;
    const std::string program = self_program();
    if (program.empty()) return start_failed("the program's own path cannot be read (/proc/self/exe)");
    // A reference to the cached folder; a failure here leaves errno from mkdtemp for the message.
    const std::string& folder = handover_folder();
    if (folder.empty())
        return start_failed(std::string("no hand-over folder for the second instance: ") + std::strerror(errno));
    std::vector<std::string> child;
    if (InstanceArguments(program, action, &child) != st::OK)
        return start_failed("the action holds both kinds of quotes, which a command line cannot pass: " +
                            std::string(action.view()));
    const std::string base = folder + "/child-" + std::to_string(++g_next);
    std::vector<std::string> environ_list;
    for (char** e = environ; e && *e; ++e) environ_list.emplace_back(*e);
    // The hand-over file is written before tmux runs, because the child may start reading it at
    // once.
    if (!write_private(base + ".env", HandOverText(environ_list)))
        return start_failed("the hand-over file " + base + ".env cannot be written: " + std::strerror(errno));
    // With -P and -F #{pane_pid}, tmux prints the new pane's process id, which becomes the child's
    // pid.
    std::vector<std::string> argv = {"tmux", "new-window", "-P", "-F", "#{pane_pid}"};
    if (!g_start_folder.empty()) argv.insert(argv.end(), {"-c", g_start_folder});
    // The only variable set through tmux is the one naming the hand-over; -- ends tmux's options,
    // so child words starting with - reach the child.
    argv.insert(argv.end(), {"-e", std::string(kHandOverVariable) + "=" + base, "--"});
    argv.insert(argv.end(), child.begin(), child.end());
    std::string output;
    const int rc = platform::ProcessRunWait(argv, &output);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    // Output that is not a number gives 0 from atoi, which counts as a failed start.
    const int pid = rc == 0 ? std::atoi(output.c_str()) : 0;
    if (rc != 0 || pid <= 0) {
        // The hand-over file is removed again when no child was started, so no stale file stays in
        // the folder.
        std::remove((base + ".env").c_str());
        // A negative rc is read as tmux not being run at all; otherwise the exit status and tmux's
        // output make up the reason.
        const std::string why = rc < 0 ? std::string("tmux cannot be run: ") + std::strerror(errno)
                                       : "tmux new-window failed (" + std::to_string(rc) + "): " + output;
        return start_failed(why);
    }
    g_instances.push_back(Instance{pid, base, std::string(action.view())});
    return st::OK;
}

int InstancesRunning() {
    int running = 0;
    for (const Instance& child : g_instances) {
        struct stat sb {};
        // A child counts only while it has no report and its process is alive. A child holding its
        // window for a key has already reported, so it counts as ended.
        if (::stat((child.base + ".status").c_str(), &sb) != 0 && platform::ProcessAlive(child.pid)) ++running;
    }
    return running;
}

bool InstancesCheck() {
    if (g_checking) return !g_instances.empty();
    g_checking = true;
    for (std::size_t i = 0; i < g_instances.size();) {
        // This is a copy, because the entry is erased below, before its fields are used.
        const Instance child = g_instances[i];
        std::string text;
        const bool reported = read_file(child.base + ".status", &text);
        // A child with no report and a live process stays; the index moves on only then, since
        // erasing shifts the next entry into i.
        if (!reported && platform::ProcessAlive(child.pid)) {
            ++i;
            continue;
        }
        g_instances.erase(g_instances.begin() + static_cast<std::ptrdiff_t>(i));
        // Both files are removed before the message is shown, so an error in showing it leaves
        // nothing behind.
        std::remove((child.base + ".status").c_str());
        std::remove((child.base + ".env").c_str());
        InstanceReportData report;
        if (!reported || !InstanceReportParse(text, &report)) {
            show_ended(child, nullptr);
        } else if (report.code != 0) {
            show_ended(child, &report);
        }
    }
    g_checking = false;
    return !g_instances.empty();
}

void InstancesCleanup() {
    // An empty g_folder means no child was started in this run, so there is nothing to remove.
    if (g_folder.empty()) return;
    for (const Instance& child : g_instances) {
        std::remove((child.base + ".status").c_str());
        std::remove((child.base + ".env").c_str());
    }
    // Children still running keep their files; the folder goes when empty.
    (void)::rmdir(g_folder.c_str());
}

void InstancesForget() {
    // Files go first, while g_instances and g_folder still name them.
    InstancesCleanup();
    g_instances.clear();
    g_folder.clear();
    g_start_folder.clear();
    g_start_args.clear();
    g_next = 0;
    // The child side is reset too, so after this the run no longer counts as a second instance.
    g_report_base.clear();
    g_failure = InstanceReportData{};
}

// --- The child ------------------------------------------------------------

void InstanceTakeHandOver() {
    const char* named = std::getenv(kHandOverVariable);
    if (!named || !*named) return;
    const std::string base = named;
    ::unsetenv(kHandOverVariable);
    std::string text;
    // When the file cannot be read, the run stays an ordinary one: g_report_base remains empty and
    // no report is written.
    if (!read_file(base + ".env", &text)) return;
    std::remove((base + ".env").c_str());
    g_report_base = base;
    // The tmux server's own values of the handed-over kinds go first.
    std::vector<std::string> ours;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry = *e;
        const std::string_view name = entry.substr(0, entry.find('='));
        // The names are gathered first and unset afterwards, because unsetenv while walking
        // environ would shift its entries.
        if (HandedOverVariable(name)) ours.emplace_back(name);
    }
    for (const std::string& name : ours) ::unsetenv(name.c_str());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\0', at);
        // A last entry without a closing NUL is still taken.
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        const std::size_t eq = entry.find('=');
        // Entries with no = or with an empty name are skipped.
        if (eq == std::string::npos || eq == 0) continue;
        const std::string name = entry.substr(0, eq);
        // Only the handed-over kinds are set, so the file cannot bring in any other variable.
        if (HandedOverVariable(name)) ::setenv(name.c_str(), entry.c_str() + eq + 1, 1);
    }
}

bool InstanceIsChild() { return !g_report_base.empty(); }

void InstanceNoteFailure(Status code) {
    if (!InstanceIsChild()) return;
    g_failure.code = code;
    // The module is the upper 16 bits of LastStatus().
    g_failure.module = static_cast<int>(LastStatus() >> 16);
    g_failure.detail = std::string(ErrorDetail().view());
}

void InstanceFinish(int exit_code) {
    if (!InstanceIsChild()) return;
    InstanceReportData report = g_failure;
    // The exit code replaces the code noted with the failure; a clean exit also drops any detail
    // noted.
    report.code = exit_code;
    if (exit_code == 0) report.detail.clear();
    // Standard output is flushed before the report and the prompt, so the child's output is on
    // screen before anything else happens.
    std::fflush(stdout);
    // The report first, so the parent hears of a failure at once; it counts
    // the child as running until the report is there.
    const std::string path = g_report_base + ".status";
    const std::string partial = path + ".part";
    // The report is written under a .part name and renamed, so the parent never reads a
    // half-written .status. If the write fails, there is no report, and the parent shows that the
    // child ended without one.
    if (write_private(partial, InstanceReportText(report))) (void)std::rename(partial.c_str(), path.c_str());
    if (exit_code != 0 || platform::ConsoleWritten()) wait_for_key();
}

std::string InstanceReportText(const InstanceReportData& report) {
    // For code 164, module 3 and detail "x", the text is "164\n3\nx".
    return std::to_string(report.code) + "\n" + std::to_string(report.module) + "\n" + report.detail;
}

bool InstanceReportParse(std::string_view text, InstanceReportData* report) {
    const std::size_t first = text.find('\n');
    // Text with no line end is not a report.
    if (first == std::string_view::npos) return false;
    const std::size_t second = text.find('\n', first + 1);
    const std::string_view code = text.substr(0, first);
    // With no second line end, the module runs to the end of the text, and the detail stays empty.
    const std::string_view module =
        text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    const auto number = [](std::string_view s, int* out) {
        // At most six digits, so v cannot overflow an int before the 65535 check below.
        if (s.empty() || s.size() > 6) return false;
        int v = 0;
        for (const char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        *out = v;
        return true;
    };
    InstanceReportData r;
    if (!number(code, &r.code) || !number(module, &r.module) || r.code > 65535 || r.module > 65535) return false;
    // The detail is everything after the second line end, its own line ends included.
    if (second != std::string_view::npos) r.detail = std::string(text.substr(second + 1));
    *report = std::move(r);
    return true;
}

}  // namespace mq::shell
