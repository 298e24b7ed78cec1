// Serial ports: the 4-slot port table, port specifications, writing, the
// 350 ms poll that tells a window data has arrived, the scanner read, and
// a scanner attached to a record window from open to close.
//
// A port name COMn: stands for the device in the string variable COMn$
// when it holds one (any terminal device, a pseudo-terminal included),
// else /dev/ttyS(n-1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"
#include "platform/win/window.h"

namespace mq::output {

using core::Status;
using core::StrDesc;
using platform::Hwnd;

inline constexpr int kPortSlots = 4;
// The failure value of the port operations.
inline constexpr std::uint16_t kPortFail = 0xFFFF;
inline constexpr unsigned kPollMs = 350;
// _SERIAL holds the scanner's slot with this bit.
inline constexpr std::uint16_t kScannerBit = 0x100;
// What one read takes at most, and the pause that ends a scan.
inline constexpr std::size_t kReadChunk = 384;
inline constexpr int kScanGapMs = 5;
// Scans longer than this are dropped.
inline constexpr std::size_t kScanMax = 20;
// Parity letters, looked up without case.
inline constexpr std::string_view kParityLetters = "EMNOS";
// The variable a scan is assigned to, and the integer variable whose
// non-zero value lets a screen with SCANDEF$ start its scanner.
inline constexpr std::string_view kScanVar = "_SCAN$";
inline constexpr std::string_view kScanCheckVar = "CHKSCAN";

// A port specification: COMn: then speed, data bits, parity letter and
// stop bits. The order speed, parity, data bits, stop bits (what the
// device selection writes) is accepted too: a letter in the second item
// marks it.
struct PortSpec {
    std::string port;  // "COM1:"
    unsigned speed = 9600;
    int data_bits = 8;
    char parity = 'N';
    int stop_bits = 1;
};
// 0, or 163 (recorded with the port text) for a text that is not one:
// no COMn: at the start, a speed or size that is not a number, a parity
// letter outside EMNOS. Items left out keep 9600, 8, N, 1.
[[nodiscard]] Status PortSpecParse(StrDesc spec, PortSpec& out);

// The device a port name (COMn: or COMn) stands for.
[[nodiscard]] std::string PortDevice(std::string_view port);

// Opens a port and returns its slot (0..3), or kPortFail: with every slot
// in use; for a specification that is not one; for a device that cannot
// be opened (171 recorded with the port name); for line settings the
// device refuses.
[[nodiscard]] std::uint16_t SerialOpen(StrDesc spec);

// Writes all bytes, waiting up to 100 ms each time the line is busy, and
// gives up after `limit_ms`. Returns the bytes written.
[[nodiscard]] std::size_t SerialWrite(std::uint16_t slot, StrDesc bytes, int limit_ms = 1000);

// Starts the 350 ms poll of a slot for a window: each tick with bytes
// waiting and no line errors posts 0x88E0 (slot, byte count) to it. 0, or
// kPortFail for a slot that is not open or a window that does not exist.
[[nodiscard]] std::uint16_t SerialStartPolling(Hwnd window, std::uint16_t slot);

// Reads what has arrived, up to 384 bytes, on the area; the error
// descriptor kPortFail when nothing has, or when fewer bytes than a fixed
// request `n` (not 0xFFFF) came.
[[nodiscard]] StrDesc SerialRead(std::uint16_t slot, std::uint16_t n = 0xFFFF);

// Reads a scan: what arrives until the line has been quiet for 5 ms. On
// the area; the empty text when nothing came or the scan is longer than
// 20 characters.
[[nodiscard]] StrDesc SerialScanRead(std::uint16_t slot);

// Closes a port: its device, its slot and its poll.
void SerialClose(std::uint16_t slot);

// True for an open slot (tests).
[[nodiscard]] bool SerialIsOpen(std::uint16_t slot);

// --- Scanners of record windows ---------------------------------------------

// What becomes of a scan once it is in _SCAN$: the screen layer's field
// handling (services.h). Returns its status.
using ScanInputFn = Status (*)(StrDesc text);

// A window's scanner: closes a scanner port still open, opens the port of
// the (expanded) SCANDEF$ text, sets _SERIAL to slot + 0x100 and polls the
// port for the window. 172 (recorded with the SCANDEF$ text) when the port
// cannot be opened.
[[nodiscard]] Status ScanStart(Hwnd window, StrDesc scandef);
// True when a screen's scanner should start: SCANDEF$ is not empty and the
// integer variable CHKSCAN is not 0.
[[nodiscard]] bool ScanWanted(StrDesc scandef);
// Closes the port in _SERIAL and clears it.
void ScanStop();
// Takes a scan from a slot (the window's action for 0x88E0): a text of 1
// to 20 characters is assigned to _SCAN$ and handed to the scan handler.
// 1 when there was no usable scan, else the handler's status (0 without one).
[[nodiscard]] Status ScanTakePort(std::uint16_t slot);

// Closes every port (exit, tests).
void SerialReset();

}  // namespace mq::output
