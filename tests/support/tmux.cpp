// Driving a program in a real terminal through tmux.
#include "tests/support/tmux.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace mq::test {
namespace {

// Numbers the sessions of this process; together with the process id it keeps session and server
// names apart across parallel test processes.
std::atomic<int> g_sessions{0};

// Every polling loop waits 20 ms between tries: 250 tries are about 5 seconds and 300 about 6.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

}  // namespace

// Output is read in 4096-byte chunks until fread returns 0; the command's exit status is dropped,
// and a failed popen gives an empty string.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
        ::pclose(p);
    }
    return out;
}

std::string SelfPath() {
    std::array<char, 4096> self{};
    // readlink writes no terminating zero, so the string is built from the returned length; a
    // failed call gives an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    return n > 0 ? std::string(self.data(), static_cast<std::size_t>(n)) : std::string();
}

std::string WaitForFileLine(const std::filesystem::path& file) {
    std::string line;
    // The file is opened again on every try, so a file that appears only later is still seen; the
    // loop stops at the first non-empty first line.
    for (int i = 0; i < 250 && line.empty(); ++i) {
        std::ifstream in(file);
        std::getline(in, line);
        if (line.empty()) Pause();
    }
    return line;
}

TmuxSession::TmuxSession(const std::string& command, const std::string& folder, int cols, int rows)
    : session_("mq" + std::to_string(::getpid()) + "_" + std::to_string(g_sessions++)) {
    // -L gives the session a tmux server of its own, so kill-server in the destructor or on a
    // retry stops only this session.
    tmux_ = "tmux -L " + session_;
    // The command reaches tmux's shell as written: the shell that starts
    // tmux must not expand $? or take the quotes inside it.
    std::string quoted;
    // Each double quote, dollar, backslash and backquote gets a backslash, so that inside the
    // double quotes below `echo "$?"` reaches tmux as `echo "$?"` and not as an expanded value.
    for (const char c : command) {
        if (c == '"' || c == '$' || c == '\\' || c == '`') quoted += '\\';
        quoted += c;
    }
    // cols and rows set the size of the detached window; -c starts the command in `folder`.
    const std::string start = tmux_ + " new-session -d -s " + session_ + " -x " + std::to_string(cols) + " -y " +
                              std::to_string(rows) + " -c '" + folder + "' \"" + quoted + "\"";
    // The start is tried again when it fails: on a busy machine, with other
    // tests starting their own servers, a start has been seen to fail once.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
        // Before a retry, whatever server the failed start left running is stopped, and the next
        // try waits 20 ms.
        if (attempt > 0) {
            (void)std::system((tmux_ + " kill-server 2>/dev/null").c_str());
            Pause();
        }
        // std::system returns 0 only when the tmux command succeeded, which ends the loop.
        started_ = std::system(start.c_str()) == 0;
    }
}

// Errors are silenced because the server may already be gone, for example when the start never
// succeeded.
TmuxSession::~TmuxSession() { (void)std::system((tmux_ + " kill-server 2>/dev/null").c_str()); }

// `command -v` prints a path only when tmux is found on PATH.
bool TmuxSession::Available() { return !Shell("command -v tmux").empty(); }

// Polls the pane up to 300 times; with present true it waits for `needle` to appear, with false
// for it to vanish, and either way it returns the last capture, even when the wait timed out.
std::string TmuxSession::Capture(const std::string& needle, bool present) const {
    std::string s;
    for (int i = 0; i < 300; ++i) {
        s = Shell(tmux_ + " capture-pane -p -t " + session_ + " 2>/dev/null");
        if ((s.find(needle) != std::string::npos) == present) break;
        Pause();
    }
    return s;
}

std::string TmuxSession::Screen(const std::string& needle) const { return Capture(needle, true); }

std::string TmuxSession::ScreenWithout(const std::string& needle) const { return Capture(needle, false); }

// The keys are passed to the shell unquoted, so a list such as "Escape Enter" splits into separate
// key names.
void TmuxSession::Keys(const std::string& keys) const {
    (void)std::system((tmux_ + " send-keys -t " + session_ + " " + keys).c_str());
}

std::string TmuxSession::ScreenOf(int window, const std::string& needle) const {
    // A target of the form session:window, for example mq1234_0:1 for window 1.
    const std::string target = session_ + ":" + std::to_string(window);
    std::string s;
    for (int i = 0; i < 300; ++i) {
        s = Shell(tmux_ + " capture-pane -p -t " + target + " 2>/dev/null");
        if (s.find(needle) != std::string::npos) break;
        Pause();
    }
    return s;
}

void TmuxSession::KeysTo(int window, const std::string& keys) const {
    (void)std::system((tmux_ + " send-keys -t " + session_ + ":" + std::to_string(window) + " " + keys).c_str());
}

// The -t target is appended after `arguments`, so the tmux command named in them must accept -t.
void TmuxSession::Tmux(const std::string& arguments) const {
    (void)std::system((tmux_ + " " + arguments + " -t " + session_).c_str());
}

std::string TmuxSession::Windows() const { return Shell(tmux_ + " list-windows -t " + session_ + " 2>/dev/null"); }

bool TmuxSession::WaitForWindow(int window, bool present) const {
    const std::string line = std::to_string(window) + ":";
    for (int i = 0; i < 300; ++i) {
        // A newline is put before the listing so that the search for "\n1:" matches window 1 only
        // at the start of a line and never inside "11:".
        const std::string windows = "\n" + Windows();
        if ((windows.find("\n" + line) != std::string::npos) == present) return true;
        Pause();
    }
    // False after about 6 seconds when the window never reached the state asked for.
    return false;
}

}  // namespace mq::test
