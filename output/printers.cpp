// The printer table and the printer file: loading KWPRNP00.DAT into list 9,
// the control sequences and geometry of each printer, and the byte edits
// of the configuration dialog saved back through a rename.
#include "output/printers.h"

#include <algorithm>
#include <cstring>

#include "core/lists.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "output/outfile.h"

namespace mq::output {
namespace {

// Printer 0: no sequences, the default width and page length.
std::string BuiltInRecord() {
    std::string r(kPrinterRecord, '\0');
    // The width goes in the first byte of entry 10 (offset 80) and the page length in the first
    // byte of entry 11 (offset 88); the remaining bytes stay zero, so printer 0 has no sequences.
    r[pentry::Width * kEntryBytes] = static_cast<char>(kDefaultWidth);
    r[pentry::Lines * kEntryBytes] = static_cast<char>(kDefaultLines);
    return r;
}

// The loaded table's bytes (loading it first); empty when it cannot be stored.
StrDesc Table() {
    // A failed load yields an empty view, which every caller treats as a table too short to hold
    // the record it wants.
    if (PrinterTableLoad() != core::st::OK) return core::Lit("");
    return core::StoreGet(core::lists::Messages, kPrinterTableItem);
}

// The record of printer n inside the table, or printer 0's.
StrDesc Record(int printer) {
    const StrDesc table = Table();
    // Printer 2 needs 288 bytes and starts at 192; a negative printer, or a table shorter than
    // `need`, falls back to offset 0, printer 0's record.
    const std::uint32_t need = (static_cast<std::uint32_t>(std::max(printer, 0)) + 1) * kPrinterRecord;
    const std::uint32_t at = printer > 0 && table.length >= need ? need - kPrinterRecord : 0;
    // Shorter than one record means no table at all; PrinterDefaults then returns the built-in
    // geometry.
    if (table.length < kPrinterRecord) return core::Lit("");
    return core::StrMake(table.data + at, static_cast<std::uint16_t>(kPrinterRecord));
}

bool InFile(const PrinterFile& file, int printer, int entry, int byte) {
    // Printer 0 is built in and never in the file, so the dialog can edit only printers 1 and up.
    if (printer < 1 || entry < 0 || entry >= kPrinterEntries || byte < 0 || byte >= kEntryBytes) return false;
    // Printer 1 needs at least 256 bytes (160 + 96).
    const std::size_t end = kPrinterHeader + static_cast<std::size_t>(printer) * kPrinterRecord;
    return file.bytes.size() >= end;
}

std::size_t Offset(int printer, int entry, int byte) {
    // Printer 1, entry 10, byte 0 lies at 160 + 0 + 80 = 240.
    return kPrinterHeader + static_cast<std::size_t>(printer - 1) * kPrinterRecord +
           static_cast<std::size_t>(entry * kEntryBytes + byte);
}

}  // namespace

int ControlEntry(unsigned char c) {
    for (int i = 0; i < kControlEntries; ++i)
        if (kControlChars[static_cast<std::size_t>(i)] == c) return i;
    return -1;
}

Status PrinterTableLoad() {
    // The table is cached: a stored item holding at least one record means it is loaded, until
    // PrinterTableForget empties it.
    if (core::StoreGet(core::lists::Messages, kPrinterTableItem).length >= kPrinterRecord) return core::st::OK;
    std::string table = BuiltInRecord();
    std::string bytes;
    const std::string path = LocateFile(kPrinterFile);
    // With the 96-byte printer 0 first, the file's record n lands at n * 96 in the table, so a
    // table index equals the printer number.
    if (!path.empty() && ReadWholeFile(path, bytes) && bytes.size() > kPrinterHeader) {
        // Whole records of the six ports; a record cut short is not a printer.
        const std::size_t records =
            std::min<std::size_t>((bytes.size() - kPrinterHeader) / kPrinterRecord, kPrinterPorts);
        table.append(bytes, kPrinterHeader, records * kPrinterRecord);
    }
    return core::StoreSet(core::lists::Messages, kPrinterTableItem, View(table));
}

void PrinterTableForget() { (void)core::StoreSet(core::lists::Messages, kPrinterTableItem, core::Lit("")); }

PrinterGeometry PrinterDefaults(int printer) {
    const StrDesc r = Record(printer);
    if (r.length < kPrinterRecord) return {};
    return PrinterGeometry{r.at(pentry::Width * kEntryBytes), r.at(pentry::Lines * kEntryBytes)};
}

StrDesc PrinterSequence(int printer, int entry) {
    if (printer <= 0 || entry < 0 || entry >= kControlEntries) return core::Lit("");
    const StrDesc table = Table();
    // Printer 3 needs 384 bytes of table (printer 0 plus three records).
    if (table.length < (static_cast<std::uint32_t>(printer) + 1) * kPrinterRecord) return core::Lit("");
    const char* p = table.data + static_cast<std::size_t>(printer) * kPrinterRecord +
                    static_cast<std::size_t>(entry) * kEntryBytes;
    std::uint16_t n = kEntryBytes;
    while (n > 0 && p[n - 1] == '\0') --n;
    return core::StrMake(p, n);
}

Status PrinterFileRead(PrinterFile& file) {
    file = PrinterFile{};
    file.path = LocateFile(kPrinterFile);
    if (file.path.empty() || !ReadWholeFile(file.path, file.bytes)) {
        // The path still points at the default folder, so a later save creates the file there even
        // though the read failed.
        file.path = InDefaultFolder(kPrinterFile);
        return core::FileFail(core::st::FILE_NOT_FOUND, core::Lit(kPrinterFile));
    }
    return core::st::OK;
}

std::string PrinterLabel(const PrinterFile& file, int i) {
    std::string_view header(file.bytes.data(), std::min<std::size_t>(file.bytes.size(), kPrinterHeader));
    // Only the first header line holds the labels; it is cut at CR, LF or NUL, whichever comes
    // first.
    header = header.substr(0, header.find('\r'));
    header = header.substr(0, header.find('\n'));
    header = header.substr(0, header.find('\0'));
    core::AreaGuard guard;
    // ListItem counts from 1, so label i is item i + 1; the copy is made before the guard drops
    // the area.
    const StrDesc item = core::StrTrim(core::ListItem(View(header), ',', i + 1));
    return std::string(item.view());
}

Status PrinterByteGet(const PrinterFile& file, int printer, int entry, int byte, unsigned& value) {
    value = 0;
    if (!InFile(file, printer, entry, byte)) return DeviceFail(core::st::DATAOUTBOUND, kPrinterFile);
    value = static_cast<unsigned char>(file.bytes[Offset(printer, entry, byte)]);
    return core::st::OK;
}

Status PrinterByteSet(PrinterFile& file, int printer, int entry, int byte, unsigned value) {
    if (!InFile(file, printer, entry, byte)) return DeviceFail(core::st::DATAOUTBOUND, kPrinterFile);
    // The position is checked first, so a bad position reports the file name and a bad value
    // reports the value.
    if (value > 255) return DeviceFail(core::st::DATAOUTBOUND, std::to_string(value));
    file.bytes[Offset(printer, entry, byte)] = static_cast<char>(value);
    return core::st::OK;
}

Status PrinterFileSave(const PrinterFile& file) {
    OutFile out;
    if (const Status c = OutFileOpen(out, file.path, OutMode::Replace)) return c;
    OutFileWrite(out, file.bytes);
    const Status c = OutFileClose(out);
    // The cached table is forgotten even when the close failed, so the next use reads whatever is
    // on disk.
    PrinterTableForget();
    return c;
}

}  // namespace mq::output
