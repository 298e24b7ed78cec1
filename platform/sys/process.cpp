// Processes: fork and exec with a close-on-exec pipe that reports a failed
// exec to the parent, so a program that cannot be started is an error at
// the call and not a silent child that exits at once.
#include "platform/sys/process.h"

#include <fcntl.h>
#include <sys/types.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace mq::platform {
namespace {

// Writes the errno of a failed exec to the report pipe and ends the process
// without running any of the parent's exit handlers.
[[noreturn]] void exec_or_report(char* const* argv, int report_fd) {
    ::execvp(argv[0], argv);
    const int err = errno;
    ssize_t ignored = ::write(report_fd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

// Reads the exec report: 0 when the program was executed (the pipe closed
// without data), else the errno of the failure.
int read_report(int fd) {
    int err = 0;
    ssize_t n = 0;
    do {
        n = ::read(fd, &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof err) ? (err ? err : -1) : 0;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            word += '"';
            ++i;
            in_word = true;
        } else if (c == '"') {
            quoted = !quoted;
            in_word = true;  // "" is an empty word
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

int ProcessSpawn(std::string_view command_line, SpawnMode mode) {
    std::vector<std::string> words = SplitCommandLine(command_line);
    if (command_line.find('\0') != std::string_view::npos || words.empty() || words[0].empty()) {
        errno = EINVAL;
        return -1;
    }
    // Everything the child needs is built before the fork.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        errno = err;
        return -1;
    }
    if (pid == 0) {
        ::close(report[0]);
        if (mode == SpawnMode::Detached) {
            // The middle process ends at once; its child, the program, is
            // adopted by init and reaped there.
            ::setsid();
            const pid_t inner = ::fork();
            if (inner < 0) {
                const int err = errno;
                ssize_t ignored = ::write(report[1], &err, sizeof err);
                (void)ignored;
                ::_exit(127);
            }
            if (inner > 0) ::_exit(0);
        }
        exec_or_report(argv.data(), report[1]);
    }
    ::close(report[1]);
    const int err = read_report(report[0]);
    if (mode == SpawnMode::Detached || err) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (err) {
            errno = err > 0 ? err : ENOEXEC;
            return -1;
        }
        return 1;
    }
    return static_cast<int>(pid);
}

int ProcessRunWait(const std::vector<std::string>& words, std::string* output) {
    if (words.empty() || words[0].empty()) return -1;
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    argv.reserve(copy.size() + 1);
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);

    int out[2];
    int report[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return -1;
    }
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ::close(out[0]);
        if (null_fd >= 0) ::dup2(null_fd, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        exec_or_report(argv.data(), report[1]);
    }
    ::close(report[1]);
    ::close(out[1]);
    if (null_fd >= 0) ::close(null_fd);
    if (pid < 0) {
        ::close(report[0]);
        ::close(out[0]);
        return -1;
    }
    // Drain the output before waiting, so a talkative program never blocks.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output) output->append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    const int err = read_report(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (err) {
        errno = err > 0 ? err : ENOEXEC;
        return -1;
    }
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool ProcessAlive(int pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool ProcessRunning(int pid) {
    if (pid <= 0) return false;
    int status = 0;
    pid_t r = 0;
    do {
        r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r == 0;
}

}  // namespace mq::platform
