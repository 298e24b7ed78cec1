// Serial lines on termios: raw lines with the chosen speed, size, parity
// and stop bits, non-blocking descriptors, and the kernel's error counters
// for the line errors a poll must not hide.
#include "platform/sys/serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>

namespace mq::platform {
namespace {

// Ties a numeric baud rate to its termios speed constant; only the rates in kSpeeds are accepted,
// so 14400 is refused and SerialOpenDevice then reports EINVAL.
struct Speed {
    unsigned baud;
    speed_t code;
};
constexpr auto kSpeeds = std::to_array<Speed>({
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
});

// Linear search of kSpeeds; `code` is written only on a match, so on false it keeps what the
// caller had.
bool SpeedCode(unsigned baud, speed_t& code) {
    for (const Speed& s : kSpeeds)
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    return false;
}

// The error counters last seen per descriptor.
struct Counts {
    // Cumulative kernel error counters; a change since the last snapshot means new line errors.
    int frame = 0, overrun = 0, parity = 0, brk = 0, buf_overrun = 0;
};
// One snapshot per open descriptor: set by SerialOpenDevice, refreshed by SerialWaiting, erased by
// SerialCloseDevice.
std::map<int, Counts> g_counts;

// False when the driver has no TIOCGICOUNT, as on a pseudo-terminal; `c` is then left untouched.
bool ReadCounts(int fd, Counts& c) {
    serial_icounter_struct ic{};
    if (::ioctl(fd, TIOCGICOUNT, &ic) != 0) return false;
    c = Counts{ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
    return true;
}

}  // namespace

bool SerialMakeTermios(const SerialSettings& s, termios& t) {
    speed_t code{};
    if (!SpeedCode(s.speed, code)) return false;
    ::cfmakeraw(&t);
    if (::cfsetispeed(&t, code) != 0 || ::cfsetospeed(&t, code) != 0) return false;
    // Clears every size, parity, stop and hardware flow bit kept from the device's earlier
    // attributes, so only the chosen ones remain: a line left at 7E2 would otherwise keep CSTOPB
    // under 8N1.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (s.data_bits) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        case 8: t.c_cflag |= CS8; break;
        default: return false;
    }
    switch (s.parity) {
        case 'N': break;
        case 'E': t.c_cflag |= PARENB; break;
        case 'O': t.c_cflag |= PARENB | PARODD; break;
        // With CMSPAR the parity bit is fixed: PARODD makes it always 1 (mark), without it always
        // 0 (space).
        case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case 'S': t.c_cflag |= PARENB | CMSPAR; break;
        default: return false;
    }
    // Any value other than 2 gives one stop bit.
    if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
    t.c_cflag |= CLOCAL | CREAD;
    // Parity is checked on input when the line has one; no software flow control.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (s.parity != 'N') t.c_iflag |= INPCK;
    // VMIN 0 and VTIME 0 make read return at once with whatever is there, possibly nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return true;
}

namespace {

// Starts from the device's current attributes, so fields SerialMakeTermios does not touch keep
// their values.
bool Configure(int fd, const SerialSettings& s) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    return SerialMakeTermios(s, t) && ::tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

std::uint64_t MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

int SerialOpenDevice(const std::string& path, const SerialSettings& settings, int& error) {
    error = 0;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        error = ENOTTY;
        return -1;
    }
    // No sharing: a second open of the line fails while we hold it.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    if (!Configure(fd, settings)) {
        ::close(fd);
        error = EINVAL;
        return -1;
    }
    // Modem lines: DTR on, RTS off (a pseudo-terminal has neither).
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIS, &dtr);
    (void)::ioctl(fd, TIOCMBIC, &rts);
    (void)::tcflush(fd, TCIOFLUSH);
    Counts c;
    // Baseline counts taken at open, so errors counted before open are not reported by the first
    // SerialWaiting; zeros when the counters cannot be read.
    g_counts[fd] = ReadCounts(fd, c) ? c : Counts{};
    return fd;
}

// The time limit is checked only after a write that would block, so a line that keeps accepting
// bytes is never cut off; the return is short on a hard error or timeout. With limit 1000 and wait
// 100, about eleven polls can pass before giving up.
std::size_t SerialWriteBytes(int fd, const char* data, std::size_t n, int wait_ms, int limit_ms) {
    const std::uint64_t start = MonotonicMs();
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) break;
        if (static_cast<std::int64_t>(MonotonicMs() - start) > limit_ms) break;
        pollfd p{fd, POLLOUT, 0};
        (void)::poll(&p, 1, wait_ms);
    }
    return done;
}

// Each error is reported once, because the snapshot is replaced on every call; for a descriptor
// not opened here, operator[] adds a zero snapshot, so any nonzero counter reads as an error.
int SerialWaiting(int fd, bool& line_errors) {
    line_errors = false;
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) return -1;
    Counts now;
    if (ReadCounts(fd, now)) {
        Counts& last = g_counts[fd];
        line_errors = now.frame != last.frame || now.overrun != last.overrun || now.parity != last.parity ||
                      now.brk != last.brk || now.buf_overrun != last.buf_overrun;
        last = now;
    }
    return n;
}

// EAGAIN maps to 0, so 0 means nothing has arrived yet, not end of file.
long SerialReadSome(int fd, char* buffer, std::size_t n) {
    for (;;) {
        const ssize_t r = ::read(fd, buffer, n);
        if (r >= 0) return static_cast<long>(r);
        if (errno == EINTR) continue;
        return errno == EAGAIN ? 0 : -1;
    }
}

// A negative ms waits without limit; an interrupted poll restarts with the full timeout; hang-up
// or error without POLLIN gives false.
bool SerialWaitInput(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    int r = 0;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & POLLIN);
}

void SerialCloseDevice(int fd) {
    if (fd < 0) return;
    // Dropping the snapshot before close means a later descriptor with the same number starts from
    // fresh counts.
    g_counts.erase(fd);
    (void)::ioctl(fd, TIOCNXCL);
    (void)::close(fd);
}

}  // namespace mq::platform
