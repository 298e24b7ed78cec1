// The ncurses adapter: screen set-up and release, changed-cell output with
// colours or monochrome attributes, the caret, raw input with the short Esc
// delay, mouse reports, double clicks and terminal resizes.
//
// ncurses is included here only. Input bypasses ncurses' own key decoding:
// bytes go through DecodeInput, which knows the sequences we accept.
#define NCURSES_WIDECHAR 1
#include "platform/term/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/headless/headless.h"
#include "platform/msgbox.h"
#include "platform/sys/console.h"
#include "platform/term/cells.h"
#include "platform/term/keys.h"
#include "platform/win/consts.h"

namespace mq::platform {

namespace {

// The resize signal wakes the wait through this pipe.
int g_wake[2] = {-1, -1};
struct sigaction g_old_winch {};

void OnWinch(int) {
    const int saved = errno;
    if (g_wake[1] >= 0) {
        const char b = 'w';
        (void)!write(g_wake[1], &b, 1);
    }
    errno = saved;
}

void WriteRaw(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = write(fd, s.data(), s.size());
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

short CursesColour(TermColour c) {
    switch (c) {
        case TermColour::Black: return COLOR_BLACK;
        case TermColour::Red: return COLOR_RED;
        case TermColour::Green: return COLOR_GREEN;
        case TermColour::Yellow: return COLOR_YELLOW;
        case TermColour::Blue: return COLOR_BLUE;
        case TermColour::Magenta: return COLOR_MAGENTA;
        case TermColour::Cyan: return COLOR_CYAN;
        case TermColour::White: return COLOR_WHITE;
    }
    return COLOR_WHITE;
}

attr_t CursesAttrs(unsigned bits) {
    attr_t a = A_NORMAL;
    if (bits & kLookReverse) a |= A_REVERSE;
    if (bits & kLookBold) a |= A_BOLD;
    if (bits & kLookUnderline) a |= A_UNDERLINE;
    if (bits & kLookDim) a |= A_DIM;
    return a;
}

void TerminalSize(int fd, int& cols, int& rows) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
    }
    cols = std::clamp(cols, 1, 1000);
    rows = std::clamp(rows, 1, 1000);
}

}  // namespace

bool TerminalBackend::Open() {
    if (open_) return true;
    problem_.clear();
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    const char* term = std::getenv("TERM");
    const std::string advice = ": set TERM to the terminal's type (for example TERM=xterm-256color), or run "
                               "with --headless";
    if (!term || !*term) {
        problem_ = "the terminal's type is not set (TERM is empty)" + advice;
        return false;
    }
    if (std::strcmp(term, "dumb") == 0) {
        problem_ = "the terminal type \"dumb\" cannot show the full-screen display" + advice;
        return false;
    }
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    if (pipe(g_wake) != 0) {
        problem_ = std::string("no pipe for the resize signal: ") + std::strerror(errno);
        return false;
    }
    for (const int fd : g_wake) {
        (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // The display draws on its own descriptor of the terminal while
    // standard output is captured (what scripts print is shown afterwards).
    const int display = ConsoleCaptureBegin();
    out_fd_ = display >= 0 ? display : STDOUT_FILENO;
    out_ = display >= 0 ? fdopen(display, "w") : stdout;
    if (!out_) {
        close(display);
        out_fd_ = STDOUT_FILENO;
        out_ = stdout;
        ConsoleCaptureEnd();
    }
    SCREEN* screen = newterm(nullptr, out_, stdin);
    if (!screen) {
        close(g_wake[0]);
        close(g_wake[1]);
        g_wake[0] = g_wake[1] = -1;
        ReleaseOutput();
        problem_ = std::string("the terminal type \"") + term + "\" is not known here (no terminfo entry)" + advice;
        return false;
    }
    screen_ = screen;
    set_term(screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    curs_set(0);
    colour_ = has_colors();
    if (colour_ && start_color() == OK) {
        for (std::size_t i = 0; i < kCellRoles; ++i) {
            const RoleLook& look = LookOf(static_cast<CellRole>(i));
            init_pair(static_cast<short>(i + 1), CursesColour(look.fg), CursesColour(look.bg));
        }
    } else {
        colour_ = false;
    }
    struct sigaction sa {};
    sa.sa_handler = OnWinch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &g_old_winch);
    TerminalSize(out_fd_, cols_, rows_);
    resizeterm(rows_, cols_);
    // Mouse presses, and moves while a button is held (a dragged scroll-bar
    // thumb), as SGR reports (the Linux console has none).
    mouse_ = std::strncmp(term, "linux", 5) != 0;
    refresh();
    if (mouse_) WriteRaw(out_fd_, "\x1b[?1002h\x1b[?1006h");
    shown_ = CellSurface{};
    pending_.clear();
    eof_ = false;
    open_ = true;
    return true;
}

void TerminalBackend::Close() {
    if (!open_) return;
    open_ = false;
    if (mouse_) WriteRaw(out_fd_, "\x1b[?1006l\x1b[?1002l");
    curs_set(1);
    endwin();
    if (screen_) {
        delscreen(static_cast<SCREEN*>(screen_));
        screen_ = nullptr;
    }
    ReleaseOutput();
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    close(g_wake[0]);
    close(g_wake[1]);
    g_wake[0] = g_wake[1] = -1;
}

// The display's own descriptor is closed and standard output is the
// terminal again, with what was captured and not shown written to it.
void TerminalBackend::ReleaseOutput() {
    if (out_ && out_ != stdout) {
        std::fflush(out_);
        std::fclose(out_);
    }
    out_ = nullptr;
    out_fd_ = STDOUT_FILENO;
    ConsoleCaptureEnd();
}

void TerminalBackend::Size(int& cols, int& rows) {
    cols = cols_;
    rows = rows_;
}

std::uint64_t TerminalBackend::NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// Notes a press; a second press of the same button at the same cell soon
// after the first becomes a double click (and the one after it a single
// press again).
void TerminalBackend::MarkDouble(InputEvent& event) {
    if (event.kind != InputKind::Mouse || event.action != MouseAction::Press) return;
    const std::uint64_t now = NowMs();
    if (event.col == last_col_ && event.row == last_row_ && event.button == last_button_ &&
        now - last_press_ <= static_cast<std::uint64_t>(kDoubleClickMs)) {
        event.double_click = true;
        last_button_ = 0;
        return;
    }
    last_col_ = event.col;
    last_row_ = event.row;
    last_button_ = event.button;
    last_press_ = now;
}

// Decodes the first event of the pending bytes. Unknown sequences are
// dropped; false when nothing (more) can be decoded yet.
bool TerminalBackend::TakeDecoded(bool final, InputEvent& event) {
    while (!pending_.empty()) {
        std::size_t used = 0;
        const DecodeResult r = DecodeInput(pending_, final, event, used);
        if (r == DecodeResult::NeedMore) return false;
        pending_.erase(0, std::max<std::size_t>(1, std::min(used, pending_.size())));
        pending_since_ = NowMs();
        // Esc arriving together with a letter or digit is how terminals send
        // Alt with that key (the menu bar's keyboard access).
        if (r == DecodeResult::Event && event.vk == VK_ESCAPE && used == 1 && !pending_.empty() &&
            std::isalnum(static_cast<unsigned char>(pending_[0]))) {
            const auto c = static_cast<unsigned char>(pending_[0]);
            pending_.erase(0, 1);
            event = InputEvent{};
            event.kind = InputKind::Key;
            event.vk = static_cast<unsigned>(std::toupper(c));
            event.mods = kModAlt;
            return true;
        }
        if (r == DecodeResult::Event) {
            MarkDouble(event);
            return true;
        }
    }
    return false;
}

// Reads what standard input holds now. False at end of input.
bool TerminalBackend::ReadInput() {
    char buf[4096];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    if (pending_.empty()) pending_since_ = NowMs();
    // A flood of bytes nobody decodes (a paste of binary) must not grow forever.
    if (pending_.size() < 65536) pending_.append(buf, static_cast<std::size_t>(n));
    return true;
}

bool TerminalBackend::TakeResize(InputEvent& event) {
    char buf[64];
    bool any = false;
    while (read(g_wake[0], buf, sizeof buf) > 0) any = true;
    if (!any) return false;
    int cols = cols_;
    int rows = rows_;
    TerminalSize(out_fd_, cols, rows);
    cols_ = cols;
    rows_ = rows;
    resizeterm(rows_, cols_);
    clearok(curscr, TRUE);
    shown_ = CellSurface{};
    event = InputEvent{};
    event.kind = InputKind::Resize;
    event.col = cols_;
    event.row = rows_;
    return true;
}

// Waits on standard input and the resize pipe with poll, so an idle
// program sleeps. A lone Esc (or the start of a sequence) is held for
// kEscDelayMs; when nothing follows it is decoded as it stands.
bool TerminalBackend::Wait(int timeout_ms, InputEvent& event, bool& exhausted) {
    exhausted = false;
    if (!open_) {
        exhausted = true;
        return false;
    }
    const std::uint64_t start = NowMs();
    const auto left = [&]() -> int {
        if (timeout_ms < 0) return -1;
        const std::uint64_t spent = NowMs() - start;
        return spent >= static_cast<std::uint64_t>(timeout_ms) ? 0 : static_cast<int>(timeout_ms - spent);
    };
    for (;;) {
        if (TakeResize(event)) return true;
        if (TakeDecoded(false, event)) return true;
        if (eof_ && pending_.empty()) {
            // The terminal is gone: nothing but a timer can come. Sleep
            // out the timeout (when there is one) and say so.
            const int wait = left();
            if (wait > 0) {
                pollfd fd{g_wake[0], POLLIN, 0};
                (void)poll(&fd, 1, wait);
            }
            exhausted = true;
            return false;
        }
        int wait = left();
        bool esc_wait = false;
        if (!pending_.empty()) {
            const std::uint64_t held = NowMs() - pending_since_;
            if (held >= static_cast<std::uint64_t>(kEscDelayMs)) {
                if (TakeDecoded(true, event)) return true;
                continue;
            }
            const int esc_left = kEscDelayMs - static_cast<int>(held);
            if (wait < 0 || esc_left < wait) {
                wait = esc_left;
                esc_wait = true;
            }
        }
        pollfd fds[2] = {{g_wake[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int n = poll(fds, eof_ ? 1 : 2, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            exhausted = eof_;
            return false;
        }
        if (n > 0 && !eof_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!ReadInput()) eof_ = true;
        }
        // A timeout that was the caller's ends the wait; one that was the
        // Esc delay decodes the held bytes on the next round.
        if (n == 0 && !esc_wait) return false;
    }
}

// Writes the cells that changed since the last frame, then places the
// caret (hidden when the surface has none).
void TerminalBackend::Present(const CellSurface& surface) {
    if (!open_) return;
    for (const CellRun& run : ChangedRuns(shown_, surface)) {
        for (int i = 0; i < run.count; ++i) {
            const int x = run.col + i;
            const Cell* cell = surface.At(x, run.row);
            if (!cell) continue;
            const RoleLook& look = LookOf(cell->role);
            wchar_t text[2] = {static_cast<wchar_t>(TerminalChar(cell->ch, utf8_)), L'\0'};
            cchar_t cc{};
            const auto pair = static_cast<short>(static_cast<std::size_t>(cell->role) + 1);
            if (colour_)
                setcchar(&cc, text, CursesAttrs(look.colour_extra), pair, nullptr);
            else
                setcchar(&cc, text, CursesAttrs(look.mono), 0, nullptr);
            mvadd_wch(run.row, x, &cc);
        }
    }
    if (surface.caret_col >= 0 && surface.caret_row >= 0 && surface.caret_col < surface.cols &&
        surface.caret_row < surface.rows) {
        move(surface.caret_row, surface.caret_col);
        curs_set(1);
    } else {
        curs_set(0);
    }
    refresh();
    shown_ = surface;
}

bool HeadlessOptionGiven(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--headless") == 0) return true;
    return false;
}

namespace {

TerminalBackend* g_terminal = nullptr;

// Why the terminal could not be used; a function's static, as programs may
// choose their display while the program's statics are still being made.
std::string& problem_text() {
    static std::string text;
    return text;
}

void ReleaseTerminal() {
    if (!g_terminal) return;
    SetBackend(nullptr);
    SetMessageBoxHandler(nullptr);
    g_terminal->Close();
}

}  // namespace

bool ChooseBackend(bool want_headless) {
    problem_text().clear();
    if (want_headless || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        SetBackend(nullptr);
        return false;
    }
    static TerminalBackend terminal;
    if (!terminal.Open()) {
        problem_text() = terminal.Problem();
        SetBackend(nullptr);
        return false;
    }
    if (!g_terminal) std::atexit(ReleaseTerminal);
    g_terminal = &terminal;
    SetBackend(&terminal);
    InstallModalMessageBoxes();
    return true;
}

std::string TerminalProblem() { return problem_text(); }

}  // namespace mq::platform
