// Console streams: their encoding and the capture of standard output.
#include "platform/sys/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/text.h"

namespace mq::platform {
namespace {

int g_capture = -1;       // the capture file (standard output meanwhile)
int g_saved = -1;         // standard output as it was
bool g_saved_tty = false; // whether that was a terminal
off_t g_taken = 0;        // how much of the capture was taken
bool g_written = false;

// An anonymous file for the capture, opened for appending so that every
// writer (our own and inherited descriptors) adds at its end.
int capture_file() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = folder + "/marlinq-out-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_APPEND | O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

void write_all(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool ConsoleWantsUtf8(int fd) {
    const bool tty = (fd == STDOUT_FILENO && g_capture >= 0) ? g_saved_tty : ::isatty(fd) != 0;
    static const bool utf8_locale = LocaleIsUtf8();
    return tty || utf8_locale;
}

void ConsoleNoteWrite() { g_written = true; }

bool ConsoleWritten() { return g_written; }

int ConsoleCaptureBegin() {
    if (g_capture >= 0) return -1;
    const int capture = capture_file();
    if (capture < 0) return -1;
    std::fflush(stdout);
    const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int display = saved >= 0 ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (saved < 0 || display < 0 || ::dup2(capture, STDOUT_FILENO) < 0) {
        if (saved >= 0) ::close(saved);
        if (display >= 0) ::close(display);
        ::close(capture);
        return -1;
    }
    g_saved_tty = ::isatty(saved) != 0;
    g_saved = saved;
    g_capture = capture;
    g_taken = 0;
    return display;
}

bool ConsoleCaptured() { return g_capture >= 0; }

std::string ConsoleCaptureTake() {
    if (g_capture < 0) return std::string();
    std::fflush(stdout);
    // The file is never cut: a program writing meanwhile loses nothing.
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::pread(g_capture, buffer, sizeof buffer, g_taken);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        g_taken += n;
    }
    return out;
}

void ConsoleCaptureEnd() {
    if (g_capture < 0) return;
    const std::string rest = ConsoleCaptureTake();
    std::fflush(stdout);
    (void)::dup2(g_saved, STDOUT_FILENO);
    ::close(g_saved);
    ::close(g_capture);
    g_saved = g_capture = -1;
    write_all(STDOUT_FILENO, rest);
}

}  // namespace mq::platform
