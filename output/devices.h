// Device output: opening a device from its specification, positioning,
// writing with wrapping, paging, control sequences and character
// translation, and closing (which shows the report window, hands a job to
// the spooler or saves a PDF).
//
// Every report writes through one DeviceOutput record. Its position
// (page length, width, page, line, column) is copied into _DEVHIG,
// _DEVWID, _DEVPAG, _DEVLIN and _DEVPOS after every operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"
#include "output/devspec.h"
#include "output/outfile.h"
#include "output/spooler.h"

namespace mq::output {

using core::Status;
using core::StrDesc;

// The report window's temporary file is shown up to this size.
inline constexpr std::uint32_t kReportWindowCap = 67108863;
// A serial write slower than this fails the device with 171.
inline constexpr int kSerialWriteLimitMs = 1000;
// Viewers of the files a device leaves behind with /VW: yes.
inline constexpr int kTextViewer = 1;
inline constexpr int kPdfViewer = 3;

// The open device of a report.
struct DeviceOutput {
    std::uint16_t kind = 0;
    std::uint16_t handle = core::kNone;  // serial or PDF slot
    std::uint16_t printer = 0;           // 1..6 for LPT1..LPT6
    Status status = 0;                   // the first failure; the device is failed from then on
    std::uint16_t lines = 0;             // lines per page (0: no pages)
    std::uint16_t width = 0;             // columns (0: no width)
    std::uint16_t step = 1;
    bool view = false;
    bool landscape = false;
    std::uint16_t page = 1;
    std::uint16_t line = 1;
    std::uint16_t column = 1;
    bool wrap_pending = false;  // the line is full: more text goes on the next one
    bool open = false;
    std::string name;    // the device name
    std::string target;  // the file, device node or printer written to
    OutFile file;
    SpoolJob job;
};

// Opens the device of a specification (CON when its name is empty). The
// record holds the device's failure code when it cannot be opened, and
// nothing is left open then:
//   file kinds: the file layer's 164; 175 (with the name) for a name of
//     one of the application's definition-file kinds; 122 when an existing
//     file was not to be replaced;
//   the report window: 130 when its temporary file cannot be made;
//   serial: 171 from the port, or 172 when no port slot is free;
//   PDF: 145 with every slot in use, 164 without a background picture;
//   spooler and the drawn printer: 163 for an unknown printer, 141 without
//     a default printer.
[[nodiscard]] Status DeviceOpen(StrDesc spec, DeviceOutput& dev);

// Moves to (line, column): line ends until the line is reached (through
// the end of the page, onto the next, when the line lies before the
// current position), then blanks up to the column. 168 for a line beyond
// the page length.
[[nodiscard]] Status DevicePosition(DeviceOutput& dev, int line, int column);

// Writes text; carriage return + line feed ends a line. A piece longer
// than the rest of the line continues on the next. Returns the device's
// status (a failed device writes nothing more).
[[nodiscard]] Status DeviceWrite(DeviceOutput& dev, StrDesc text);

// Closes the device and returns its first failure: the report window is
// shown; a file, PDF or job that could not be written completely is
// reported, never taken as printed.
[[nodiscard]] Status DeviceClose(DeviceOutput& dev);

// The bytes a device gets for text (control characters and translation of
// text devices; PDF and the drawn printer get the text unchanged).
[[nodiscard]] std::string DeviceTranslate(const DeviceOutput& dev, std::string_view text);

// A service of upper layers (services.h): showing a file in a viewer (1
// text, 3 PDF).
using ViewFileFn = Status (*)(int viewer, StrDesc path);

}  // namespace mq::output
