// The printer table: control sequences, widths and page lengths of the six
// printer ports, read from the printer configuration file KWPRNP00.DAT.
//
// The file is a 160-byte header (its first line names the 12 entries) and
// one 96-byte record per printer (LPT1 = 1 ... LPT6 = 6) of 12 entries of 8
// bytes: ten control sequences, then the width and the page length in the
// first byte of entries 10 and 11. Printer 0 is built in (no sequences, 80
// columns, 72 lines) and stands for every device that is not a port printer
// and every printer the file does not hold. The loaded table (printer 0,
// then the file's records) lives in item 0 of list 9 and is read once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::output {

using core::Status;
using core::StrDesc;

inline constexpr std::string_view kPrinterFile = "KWPRNP00.DAT";
inline constexpr std::uint32_t kPrinterHeader = 160;
inline constexpr std::uint32_t kPrinterRecord = 96;
inline constexpr int kPrinterEntries = 12;
inline constexpr int kEntryBytes = 8;
inline constexpr int kControlEntries = 10;
inline constexpr int kPrinterPorts = 6;
static_assert(kPrinterEntries * kEntryBytes == kPrinterRecord);

// Entries of a printer record beside the ten control sequences.
namespace pentry {
inline constexpr int Width = 10;
inline constexpr int Lines = 11;
// Sent at open, in this order, to reset a printer with codes; entry 1
// (end of condensed) is sent again at close.
inline constexpr std::array<int, 5> kResets = {1, 3, 5, 7, 9};
inline constexpr int kClose = 1;
}  // namespace pentry

// The built-in printer 0.
inline constexpr std::uint16_t kDefaultWidth = 80;
inline constexpr std::uint16_t kDefaultLines = 72;

// Item 0 of list 9 holds the loaded table.
inline constexpr std::uint16_t kPrinterTableItem = 0;

// The ten control characters report text may hold, in entry order: 0x0F is
// entry 0, 0x12 entry 1, ... 0x1F entry 9.
inline constexpr auto kControlChars =
    std::to_array<unsigned char>({0x0F, 0x12, 0x0E, 0x14, 0x10, 0x11, 0x1C, 0x1D, 0x1E, 0x1F});
static_assert(kControlChars.size() == kControlEntries);

// The entry of a control character, -1 for any other byte.
[[nodiscard]] int ControlEntry(unsigned char c);

// Loads the table into list 9 item 0 unless it is there already: the
// printer file as named, else in the default folder; without a file the
// table holds printer 0 alone. 0, or the store's error.
[[nodiscard]] Status PrinterTableLoad();
// Forgets the loaded table, so the next use reads the file again (after the
// configuration dialog saved it, and in tests).
void PrinterTableForget();

// Width and page length of printer n (0 for printer 0 and every printer
// the table does not hold). Loads the table when needed.
struct PrinterGeometry {
    std::uint16_t width = kDefaultWidth;
    std::uint16_t lines = kDefaultLines;
};
[[nodiscard]] PrinterGeometry PrinterDefaults(int printer);

// The control sequence of an entry of printer n with its trailing zero
// bytes dropped: a view into the string store, valid until it changes.
// Empty for printer 0, printers beyond the table and entries beyond 9.
[[nodiscard]] StrDesc PrinterSequence(int printer, int entry);

// --- The printer file as the configuration dialog edits it -----------------

// The file's bytes and where they came from (or go to when it is new).
struct PrinterFile {
    std::string path;
    std::string bytes;
};

// Reads the printer file (as named, else in the default folder). A missing
// file gives 164 with the name as detail.
[[nodiscard]] Status PrinterFileRead(PrinterFile& file);
// Label i (0..11) of the header's first line, trimmed; empty when missing.
[[nodiscard]] std::string PrinterLabel(const PrinterFile& file, int i);
// A byte of printer n's entry (entry 0..11, byte 0..7). 168 when the record
// lies outside the file or the indexes are out of range.
[[nodiscard]] Status PrinterByteGet(const PrinterFile& file, int printer, int entry, int byte,
                                    unsigned& value);
// Writes a byte into the image. 168 for a value above 255 (nothing
// changes), or for a record outside the file.
[[nodiscard]] Status PrinterByteSet(PrinterFile& file, int printer, int entry, int byte, unsigned value);
// Saves the image over its file (a temporary file renamed into place, so
// a failed write leaves the old file) and forgets the loaded table. 131
// with the path as detail when it cannot be written.
[[nodiscard]] Status PrinterFileSave(const PrinterFile& file);

}  // namespace mq::output
