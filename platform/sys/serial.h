// Serial lines: opening a terminal device with line settings, writing with
// a bounded wait, asking how much has arrived and whether the line flagged
// errors, reading what is there, closing.
//
// Any terminal device works: /dev/ttyS*, /dev/ttyUSB*, or a pseudo-terminal
// (tests use pairs made by socat). Settings a pseudo-terminal cannot take
// (modem lines, error counters) are skipped without failing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <termios.h>

namespace mq::platform {

struct SerialSettings {
    unsigned speed = 9600;
    int data_bits = 8;   // 5..8
    char parity = 'N';   // E, M, N, O, S
    int stop_bits = 1;   // 1 or 2
};

// Sets the line's fields of a termios record for the settings: raw bytes,
// speed, data size, parity (mark and space through CMSPAR), stop bits,
// parity checked on input, no hardware or software flow control, reads
// that return at once. False for a speed, size or parity the line cannot take.
[[nodiscard]] bool SerialMakeTermios(const SerialSettings& settings, termios& t);

// Opens the device for reading and writing, exclusively, without making it
// the controlling terminal: raw bytes, no flow control, reads that return
// at once, both queues purged, DTR raised and RTS dropped. Returns the
// descriptor, or -1 with `error` holding errno (EINVAL for a speed, data
// size or parity the line cannot take).
[[nodiscard]] int SerialOpenDevice(const std::string& path, const SerialSettings& settings, int& error);

// Writes all bytes, giving each wait for the line at most `wait_ms`
// milliseconds, and stops when the whole write has taken more than
// `limit_ms`. Returns the number of bytes written.
[[nodiscard]] std::size_t SerialWriteBytes(int fd, const char* data, std::size_t n, int wait_ms, int limit_ms);

// Bytes waiting to be read; -1 when the descriptor cannot be asked.
// `line_errors` is set when the line counted an overrun, parity, framing
// or break error since the previous call.
[[nodiscard]] int SerialWaiting(int fd, bool& line_errors);

// Reads what has arrived, up to n bytes, without waiting. 0 when nothing
// has; -1 on an error.
[[nodiscard]] long SerialReadSome(int fd, char* buffer, std::size_t n);

// Waits until bytes arrive or `ms` milliseconds pass; true when some did.
[[nodiscard]] bool SerialWaitInput(int fd, int ms);

void SerialCloseDevice(int fd);

// Milliseconds of a monotonic clock.
[[nodiscard]] std::uint64_t MonotonicMs();

}  // namespace mq::platform
