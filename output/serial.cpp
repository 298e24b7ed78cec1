// Serial ports: the port table over the platform's serial lines, port
// specifications, the poll timer, scanner reads and record-window scanners.
#include "output/serial.h"

#include <array>
#include <cctype>
#include <string>

#include "core/environ.h"
#include "core/lists.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "lang/variables.h"
#include "output/devspec.h"
#include "output/outfile.h"
#include "output/services.h"
#include "platform/sys/serial.h"
#include "platform/win/consts.h"
#include "platform/win/queue.h"

namespace mq::output {
namespace {

// Keeps a fixed table of serial ports, each slot holding the open line's descriptor (-1 when free)
// and the window whose timer polls it. SerialOpen parses a specification with PortSpecParse, maps
// the port name to a device path and takes the first free slot. SerialStartPolling attaches a
// per-slot timer whose OnTick posts MSG_SERIAL_DATA to that window when bytes are waiting. A
// scanner stores kScannerBit plus its slot in the SERIAL system variable, which ScanStop reads
// back to close the port. ScanTakePort reads a burst with SerialScanRead and passes it to kScanVar
// and the scan_input service.
struct Port {
    int fd = -1;
    Hwnd window = 0;
};
std::array<Port, kPortSlots> g_ports;

// Timer ids of the polls: one per slot, kept apart from the window's own timers.
constexpr unsigned kPollTimerBase = platform::MSG_SERIAL_DATA;
// A pending write is given this long before it is tried again.
constexpr int kPendingWaitMs = 100;
// A scan that never pauses stops here.
constexpr std::size_t kScanHardLimit = 4096;

// Strips spaces and tabs from both ends; the result views the same characters without copying.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits only, at most seven, so the value stays far inside unsigned, e.g. " 9600 " gives 9600
// while "96a" and "-1" fail.
bool Number(std::string_view s, unsigned& out) {
    s = Trim(s);
    if (s.empty() || s.size() > 7) return false;
    unsigned n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    out = n;
    return true;
}

// True only for a single letter once blanks are trimmed.
bool IsLetter(std::string_view s) {
    s = Trim(s);
    return s.size() == 1 && std::isalpha(static_cast<unsigned char>(s[0]));
}

void OnTick(Hwnd window, unsigned id) {
    // The timer id minus the base gives the slot; an id below the base wraps to a large unsigned
    // value and fails the range check.
    const unsigned slot = id - kPollTimerBase;
    if (slot >= kPortSlots || g_ports[slot].fd < 0) return;
    bool errors = false;
    const int waiting = platform::SerialWaiting(g_ports[slot].fd, errors);
    // Errors on the line hold the data back for a later tick.
    if (waiting <= 0 || errors) return;
    (void)platform::PostMsg(window, platform::MSG_SERIAL_DATA, slot, waiting);
}

// Null for a slot out of range or not open, so every caller can test one pointer.
Port* Open(std::uint16_t slot) {
    if (slot >= kPortSlots || g_ports[slot].fd < 0) return nullptr;
    return &g_ports[slot];
}

}  // namespace

Status PortSpecParse(StrDesc spec, PortSpec& out) {
    // The output is reset first, so a failure leaves the defaults behind.
    out = PortSpec{};
    if (const Status c = core::StrCheck(spec)) return c;
    const std::string_view s = Trim(spec.view());
    const auto bad = [&s] { return DeviceFail(core::st::BADINPUTDATA, s); };
    if (!IsSerialName(s)) return bad();
    // The first five characters, upper-cased, are the port; up to four comma items follow, and any
    // more are ignored.
    out.port = std::string(s.substr(0, 5));
    for (char& c : out.port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::array<std::string_view, 4> items{};
    std::string_view rest = s.substr(5);
    for (std::size_t i = 0; i < items.size() && !rest.empty(); ++i) {
        const std::size_t comma = rest.find(',');
        items[i] = Trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    // The device selection's order: speed, parity, data bits, stop bits.
    if (IsLetter(items[1]) && !IsLetter(items[2])) std::swap(items[1], items[2]);
    unsigned n = 0;
    if (!items[0].empty()) {
        // Speed must be a number other than zero.
        if (!Number(items[0], n) || n == 0) return bad();
        out.speed = n;
    }
    if (!items[1].empty()) {
        // Data bits must be a number from 0 to 9.
        if (!Number(items[1], n) || n > 9) return bad();
        out.data_bits = static_cast<int>(n);
    }
    if (!items[2].empty()) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(items[2][0])));
        // Parity must be one letter found in kParityLetters, compared in upper case.
        if (items[2].size() != 1 || kParityLetters.find(letter) == std::string_view::npos) return bad();
        out.parity = letter;
    }
    // Any stop-bit text other than "2" means one stop bit.
    if (!items[3].empty()) out.stop_bits = items[3] == "2" ? 2 : 1;
    return core::st::OK;
}

std::string PortDevice(std::string_view port) {
    // A redirect for the port wins; otherwise the fourth character selects /dev/ttyS(n-1), e.g.
    // "COM3:" gives /dev/ttyS2, and a name shorter than four or the digit 0 gives ttyS0.
    std::string redirect = DeviceRedirect(port);
    if (!redirect.empty()) return redirect;
    const int n = port.size() >= 4 ? port[3] - '0' : 1;
    return "/dev/ttyS" + std::to_string(n > 0 ? n - 1 : 0);
}

std::uint16_t SerialOpen(StrDesc spec) {
    std::uint16_t slot = 0;
    while (slot < kPortSlots && g_ports[slot].fd >= 0) ++slot;
    // With no free slot, nothing is parsed or opened.
    if (slot == kPortSlots) return kPortFail;
    PortSpec ps;
    if (PortSpecParse(spec, ps) != core::st::OK) return kPortFail;
    const std::string device = PortDevice(ps.port);
    int error = 0;
    const int fd = platform::SerialOpenDevice(
        device, platform::SerialSettings{ps.speed, ps.data_bits, ps.parity, ps.stop_bits}, error);
    if (fd < 0) {
        // A device that refuses the line settings is not an open failure.
        if (error != EINVAL) (void)DeviceFail(core::st::DEVICETIMEOUT, ps.port + " (" + device + ")");
        return kPortFail;
    }
    // The slot holds the descriptor with no polling window until SerialStartPolling attaches one.
    g_ports[slot] = Port{fd, 0};
    return slot;
}

std::size_t SerialWrite(std::uint16_t slot, StrDesc bytes, int limit_ms) {
    Port* p = Open(slot);
    if (!p || !bytes.ok()) return 0;
    // Returns 0 without an open port or valid bytes; otherwise the platform write waits
    // kPendingWaitMs between tries, within limit_ms.
    return platform::SerialWriteBytes(p->fd, bytes.data, bytes.length, kPendingWaitMs, limit_ms);
}

std::uint16_t SerialStartPolling(Hwnd window, std::uint16_t slot) {
    Port* p = Open(slot);
    if (!p || !platform::WindowExists(window)) return kPortFail;
    // Moving polling to another window first kills the timer on the old one.
    if (p->window && p->window != window) (void)platform::TimerKill(p->window, kPollTimerBase + slot);
    p->window = window;
    if (!platform::TimerSet(window, kPollTimerBase + slot, kPollMs, OnTick)) return kPortFail;
    return 0;
}

StrDesc SerialRead(std::uint16_t slot, std::uint16_t n) {
    Port* p = Open(slot);
    if (!p) return core::StrError(kPortFail);
    // n of 0xFFFF takes whatever is waiting, up to kReadChunk; any other n is capped at kReadChunk
    // and must be met in full, or kPortFail is returned.
    const std::size_t want = n == 0xFFFF ? kReadChunk : std::min<std::size_t>(n, kReadChunk);
    char buffer[kReadChunk];
    const long got = platform::SerialReadSome(p->fd, buffer, want);
    if (got <= 0 || (n != 0xFFFF && static_cast<std::size_t>(got) < want)) return core::StrError(kPortFail);
    return core::AreaKeep(core::AreaMark(), core::StrMake(buffer, static_cast<std::uint16_t>(got)));
}

StrDesc SerialScanRead(std::uint16_t slot) {
    Port* p = Open(slot);
    if (!p) return core::Lit("");
    std::string text;
    char buffer[kReadChunk];
    std::uint64_t last = platform::MonotonicMs();
    // Reads until kScanGapMs pass with no new bytes, a read fails, or kScanHardLimit bytes have
    // arrived; each byte received restarts the gap.
    while (text.size() < kScanHardLimit) {
        const long got = platform::SerialReadSome(p->fd, buffer, sizeof buffer);
        if (got < 0) break;
        const std::uint64_t now = platform::MonotonicMs();
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            last = now;
            continue;
        }
        if (now - last >= static_cast<std::uint64_t>(kScanGapMs)) break;
        (void)platform::SerialWaitInput(p->fd, static_cast<int>(kScanGapMs - (now - last)));
    }
    // An empty burst or one longer than kScanMax yields an empty text, which ScanTakePort treats
    // as nothing read.
    if (text.empty() || text.size() > kScanMax) return core::Lit("");
    return core::AreaKeep(core::AreaMark(), View(text));
}

void SerialClose(std::uint16_t slot) {
    if (slot >= kPortSlots) return;
    Port& p = g_ports[slot];
    // The poll timer is killed before the line closes, and the slot returns to its free state.
    if (p.window) (void)platform::TimerKill(p.window, kPollTimerBase + slot);
    platform::SerialCloseDevice(p.fd);
    p = Port{};
}

bool SerialIsOpen(std::uint16_t slot) { return Open(slot) != nullptr; }


bool ScanWanted(StrDesc scandef) {
    // A scan is wanted only for a non-blank SCANDEF$ while the integer variable kScanCheckVar is
    // non-zero.
    if (!scandef.ok() || Trim(scandef.view()).empty()) return false;
    const lang::VarRef ref = lang::VarFind(View(kScanCheckVar));
    return ref.found() && ref.type == lang::vt::Integer && lang::VarIntegerAt(ref.number) != 0;
}

Status ScanStart(Hwnd window, StrDesc scandef) {
    if (const Status c = core::StrCheck(scandef)) return c;
    // Any scanner already running is stopped first, so only one holds the SERIAL variable.
    ScanStop();
    core::AreaGuard guard;
    const StrDesc expanded = core::ExpandPlaceholders(scandef);
    const std::uint16_t slot = expanded.ok() ? SerialOpen(expanded) : kPortFail;
    if (slot == kPortFail) {
        // The scanner's failure is the one shown, with the open's own
        // detail (the device that failed) after the SCANDEF$ text.
        const std::string cause(core::ErrorDetail().view());
        (void)core::RaiseStatus(2, core::mod::Devices, core::st::DEVICEIOERROR, 0);
        (void)core::SetErrorDetail(core::st::DEVICEIOERROR, scandef);
        if (!cause.empty()) (void)core::SetErrorDetail(core::st::DEVICEIOERROR, View(cause), true);
        return core::st::DEVICEIOERROR;
    }
    (void)lang::SysSet(lang::sys::SERIAL, kScannerBit + slot);
    if (SerialStartPolling(window, slot) == kPortFail) {
        // A polling failure closes the port just opened and clears SERIAL.
        ScanStop();
        return DeviceFail(core::st::DEVICEIOERROR, scandef.view());
    }
    return core::st::OK;
}

void ScanStop() {
    const auto value = static_cast<std::uint16_t>(lang::SysGet(lang::sys::SERIAL));
    if (value == 0) return;
    // The low byte is the slot; without the scanner bit the variable is cleared and no port is
    // closed.
    if (value & kScannerBit) SerialClose(static_cast<std::uint16_t>(value & 0xFF));
    (void)lang::SysSet(lang::sys::SERIAL, 0);
}

Status ScanTakePort(std::uint16_t slot) {
    core::AreaGuard guard;
    const StrDesc text = SerialScanRead(slot);
    // 1 means nothing was read, and neither the variable nor the handler is touched.
    if (text.length == 0) return 1;
    if (const Status c = lang::VarAssign(View(kScanVar), text)) return c;
    const ScanInputFn handle = InstalledServices().scan_input;
    // Without an installed scan_input handler, storing the text in kScanVar is the whole result.
    return handle ? handle(text) : core::st::OK;
}

void SerialReset() {
    // Closes every slot, open or not, leaving the whole table free.
    for (std::uint16_t i = 0; i < kPortSlots; ++i) SerialClose(i);
}

}  // namespace mq::output
