// Driving a program in a real terminal: a detached tmux session of its own
// runs the command; tests read the screen back and type keys, as an
// operator would.
#pragma once

#include <filesystem>
#include <string>

namespace mq::test {

// The standard output of a shell command.
std::string Shell(const std::string& command);

// The path of the running test program (for tests that start themselves).
std::string SelfPath();

// The first line of a file, waiting up to about five seconds for it to
// appear; empty when it does not.
std::string WaitForFileLine(const std::filesystem::path& file);

class TmuxSession {
public:
    // Starts `command` in a detached session of `cols` x `rows` in `folder`
    // (the session has its own server, named after the test process). The
    // command is run by tmux's shell exactly as written.
    TmuxSession(const std::string& command, const std::string& folder, int cols = 100, int rows = 30);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    static bool Available();
    [[nodiscard]] bool started() const { return started_; }
    // The screen once it shows `needle` (or after about six seconds).
    std::string Screen(const std::string& needle) const;
    // The screen once `needle` has gone from it (or after about six
    // seconds): for a key whose effect is that something closes.
    std::string ScreenWithout(const std::string& needle) const;
    // tmux send-keys arguments: key names ("Escape Enter") or -l 'text'.
    void Keys(const std::string& keys) const;
    // The same for window number `window` of the session (a program may
    // open windows of its own beside the first, number 0).
    std::string ScreenOf(int window, const std::string& needle) const;
    void KeysTo(int window, const std::string& keys) const;
    // Any other tmux command on this session's server ("resize-window -x 40").
    void Tmux(const std::string& arguments) const;
    // The session's windows, one line each (tmux list-windows).
    std::string Windows() const;
    // Waits (about six seconds at most) until window number `window` is
    // there (or, with present false, gone); true when it came to be so.
    bool WaitForWindow(int window, bool present = true) const;

private:
    std::string Capture(const std::string& needle, bool present) const;
    std::string tmux_;
    std::string session_;
    bool started_ = false;
};

}  // namespace mq::test
