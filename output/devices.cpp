// Device output: open by kind, position, write with wrapping and paging,
// translation for text devices, close.
#include "output/devices.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "output/pdf.h"
#include "output/printers.h"
#include "output/report_window.h"
#include "output/serial.h"
#include "output/services.h"
#include "platform/sys/serial.h"

namespace mq::output {
namespace {


// Windows letters that printers with codes get in their own code page.
struct Letter {
    unsigned char from;
    unsigned char to;
};
// Maps a Windows byte (from) to the byte a printer with codes uses for the same letter in its own
// code page (to). No target byte is also a source byte, so DeviceTranslate's scan, which does not
// stop at a match, changes a byte at most once.
constexpr auto kPrinterLetters = std::to_array<Letter>({
    {0xBA, 0xA7},  // º
    {0xD1, 0xA5},  // Ñ
    {0xF1, 0xA4},  // ñ
    {0xE1, 0xA0},  // á
    {0xE9, 0x82},  // é
    {0xED, 0xA1},  // í
    {0xF3, 0xA2},  // ó
    {0xFA, 0xA3},  // ú
});
static_assert(kPrinterLetters.size() == 8);

// The pitch controls that text devices without codes show as blanks.
bool BlankedControl(unsigned char c) { return c == 0x0E || c == 0x0F || c == 0x12; }

// An exact match on kind, unlike the bit tests used for the other kinds.
bool Drawn(const DeviceOutput& dev) { return dev.kind == kind::Drawn; }
// Drawn and PDF devices place text by line and column through PdfWrite instead of receiving bytes,
// so they skip translation.
bool GetsRawText(const DeviceOutput& dev) { return Drawn(dev) || (dev.kind & kind::Pdf); }

// The columns a text takes on the device: control characters take none,
// except where a text device shows them as blanks.
int Columns(const DeviceOutput& dev, std::string_view text) {
    // A byte counts as one column when it has no control entry, or when this device shows it as a
    // blank. For example, "A\x0EB" takes 3 columns on a text device without codes.
    const bool blanks = !GetsRawText(dev) && !(dev.kind & kind::Codes);
    int n = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ControlEntry(c) < 0 || (blanks && BlankedControl(c))) ++n;
    }
    return n;
}

// The longest start of text that takes at most `room` columns.
std::size_t CutAt(const DeviceOutput& dev, std::string_view text, int room) {
    // Takes bytes one at a time until the next one would overrun room. A byte that takes no column
    // is taken even when room is 0. Example: room 3 and "ABCD" gives 3.
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const int c = Columns(dev, text.substr(i, 1));
        if (c > room) break;
        room -= c;
    }
    return i;
}

// Mirrors the device's geometry and position into system variables. Every public operation calls
// it before returning, including on failure.
void CopyPosition(const DeviceOutput& dev) {
    (void)lang::SysSet(lang::sys::DEVHIG, dev.lines);
    (void)lang::SysSet(lang::sys::DEVWID, dev.width);
    (void)lang::SysSet(lang::sys::DEVLIN, dev.line);
    (void)lang::SysSet(lang::sys::DEVPOS, dev.column);
    (void)lang::SysSet(lang::sys::DEVPAG, dev.page);
}

// Keeps only the first failure. A code below USER_CANCELED, OK included, leaves the status
// unchanged, and the call returns whatever status is already recorded.
Status Fail(DeviceOutput& dev, Status code) {
    if (!dev.status && code >= core::st::USER_CANCELED) dev.status = code;
    return dev.status;
}

// Bytes to the device as they are (after translation).
void SendBytes(DeviceOutput& dev, std::string_view bytes) {
    // Once a failure is recorded, nothing more reaches the device.
    if (dev.status || bytes.empty()) return;
    if (dev.kind & kind::Serial) {
        const std::uint64_t start = platform::MonotonicMs();
        const std::size_t n = SerialWrite(dev.handle, View(bytes), kSerialWriteLimitMs);
        // A serial write fails on a short count, and also when it took longer than the limit even
        // though every byte went out.
        if (n < bytes.size() || platform::MonotonicMs() - start > static_cast<std::uint64_t>(kSerialWriteLimitMs))
            (void)Fail(dev, DeviceFail(core::st::DEVICETIMEOUT, dev.name));
        return;
    }
    if (dev.kind & kind::Spooler) {
        SpoolerWrite(dev.job, bytes);
        return;
    }
    OutFileWrite(dev.file, bytes);
    // A file write error becomes the device status and is reported with the target path.
    if (dev.file.error) (void)Fail(dev, core::FileFail(dev.file.error, View(dev.target)));
}

// True when no byte of the text is a control character that takes no
// column or gets a sequence (line ends aside), nor, on printers with
// codes, a letter of their own code page: the text goes out as it is.
bool Plain(const DeviceOutput& dev, std::string_view text) {
    const bool codes = dev.kind & kind::Codes;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // On printers with codes, any byte of 0x80 or above may need the letter table, so such a
        // byte sends the text through DeviceTranslate.
        if ((c < 0x20 && c != '\r' && c != '\n') || (codes && c >= 0x80)) return false;
    }
    return true;
}

// One piece (text without a line end, or "\r\n") at the current position.
void Send(DeviceOutput& dev, std::string_view piece) {
    if (dev.status) return;
    if (GetsRawText(dev)) {
        core::AreaGuard guard;
        (void)Fail(dev, PdfWrite(dev.handle, dev.line, dev.column, View(piece)));
        return;
    }
    // Plain pieces skip the translation copy.
    if (Plain(dev, piece)) {
        SendBytes(dev, piece);
        return;
    }
    SendBytes(dev, DeviceTranslate(dev, piece));
}

void NewLine(DeviceOutput& dev) {
    Send(dev, "\r\n");
    dev.wrap_pending = false;
    dev.column = 1;
    ++dev.line;
    if (dev.lines && dev.line > dev.lines) {
        dev.line = 1;
        ++dev.page;
    }
}

// Text without line ends: cut at the width, the rest on the next line.
void WriteRun(DeviceOutput& dev, std::string_view text) {
    // Text without control characters takes one column a byte.
    const bool plain = Plain(dev, text);
    while (!text.empty() && !dev.status) {
        // The line end for a full line is sent only when more text follows. Text that exactly
        // fills the width therefore leaves no empty line behind it.
        if (dev.wrap_pending) NewLine(dev);
        std::size_t take = text.size();
        if (dev.width) {
            // Example: width 80 at column 78 gives room 3. A column already past the width gives
            // room 0 or less, so nothing is taken before the fallback below.
            const int room = dev.width - (dev.column - 1);
            // With width 0 the whole run goes out as one piece and never wraps.
            take = plain ? (room > 0 ? std::min(text.size(), static_cast<std::size_t>(room)) : 0)
                         : CutAt(dev, text, room);
            // A control character alone never makes a line of its own.
            if (take == 0) take = 1;
        }
        const std::string_view piece = text.substr(0, take);
        Send(dev, piece);
        const int columns = plain ? static_cast<int>(piece.size()) : Columns(dev, piece);
        dev.column = static_cast<std::uint16_t>(dev.column + columns);
        // Example: width 80, column 78, writing "ABCDE". "ABC" is sent and the column becomes 81,
        // which sets wrap_pending. The next pass starts a new line and sends "DE", leaving column
        // 3.
        if (dev.width && dev.column > dev.width) dev.wrap_pending = true;
        text.remove_prefix(take);
    }
}

void SendSequence(DeviceOutput& dev, int entry) {
    // Printer sequences go out untranslated.
    SendBytes(dev, PrinterSequence(dev.printer, entry).view());
}

std::string_view Extension(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    // Returns an empty view when there is no dot, or when the last dot sits in a directory part.
    // "dir.x/file" has no extension, while "a.log" gives "log".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return name.substr(dot + 1);
}

// Compares case-insensitively, so "LOG" and "log" both match.
bool ExtensionIs(std::string_view name, std::string_view ext) {
    const std::string_view e = Extension(name);
    if (e.size() != ext.size()) return false;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(e[i])) != std::toupper(static_cast<unsigned char>(ext[i])))
            return false;
    return true;
}

// A plain text file: never a definition file, replaced only when the user
// agrees, written beside it and renamed into place at close.
Status OpenTextFile(DeviceOutput& dev) {
    dev.target = dev.name;
    // A definition file is refused before any check for an existing file.
    if (IsDefinitionFile(dev.target)) return DeviceFail(core::st::PERMISSION_DENIED, dev.target);
    // .log and .out files are appended to without asking.
    if (ExtensionIs(dev.target, "log") || ExtensionIs(dev.target, "out")) {
        core::AreaGuard guard;
        dev.target = std::string(core::PathLocate(View(dev.target)).view());
        return OutFileOpen(dev.file, dev.target, OutMode::Append);
    }
    core::AreaGuard guard;
    if (core::PathExists(View(dev.target))) {
        dev.target = std::string(core::PathLocate(View(dev.target)).view());
        const std::string question = dev.target + "\r\n" + std::string(core::Msg(50).view());
        // If the user declines, USER_CANCELED is returned and no file is opened.
        if (!core::Confirm(View(question))) return core::st::USER_CANCELED;
    }
    return OutFileOpen(dev.file, dev.target, OutMode::Replace);
}

Status OpenPort(DeviceOutput& dev) {
    dev.target = PortTarget(dev.name);
    if (SpoolerIsPrinter(dev.target)) {
        // The File bit is swapped for Spooler, so later writes and the close take the spooler
        // path.
        dev.kind = static_cast<std::uint16_t>((dev.kind & ~kind::File) | kind::Spooler);
        core::AreaGuard guard;
        return SpoolerOpen(dev.job, dev.target, core::EnvValue(core::env::AppDescrip).view());
    }
    if (IsDefinitionFile(dev.target)) return DeviceFail(core::st::PERMISSION_DENIED, dev.target);
    return OutFileOpen(dev.file, dev.target, OutMode::Truncate);
}

Status OpenWindow(DeviceOutput& dev) {
    core::AreaGuard guard;
    const StrDesc temp = core::TempPath(core::Lit("txt"));
    // Failure is reported with the temporary path, or with "Report" when no path could be made.
    if (!temp.ok() || OutFileOpen(dev.file, temp.view(), OutMode::Truncate) != core::st::OK) {
        core::ClearLastError();
        return DeviceFail(core::st::DISK_IO, temp.ok() ? temp.view() : std::string_view("Report"));
    }
    // The target becomes the path actually opened, which DeviceClose shows and then deletes.
    dev.target = dev.file.path;
    return core::st::OK;
}

Status OpenSerial(DeviceOutput& dev) {
    core::AreaGuard guard;
    dev.handle = SerialOpen(View(dev.name));
    if (dev.handle != kPortFail) return core::st::OK;
    // The low 16 bits of the last recorded status are returned if they name a specific error.
    // Otherwise a generic device I/O error is returned.
    const Status recorded = static_cast<Status>(core::LastStatus() & 0xFFFF);
    return recorded > core::st::UNNAMED ? recorded : DeviceFail(core::st::DEVICEIOERROR, dev.name);
}

Status OpenDrawn(DeviceOutput& dev) {
    dev.target = DeviceRedirect(kDrawnPrinter);
    // With no redirect, the default spooler printer is used. A redirect must name a spooler
    // printer.
    if (dev.target.empty()) {
        if (const Status c = SpoolerDefault(dev.target)) return c;
    } else if (!SpoolerIsPrinter(dev.target)) {
        return DeviceFail(core::st::BADINPUTDATA, dev.target);
    }
    return PdfOpen(PdfSetup{true, dev.landscape, dev.width, dev.lines}, dev.handle);
}

Status OpenByKind(DeviceOutput& dev) {
    // Order matters here. The exact Drawn test comes before the PDF bit test, and ports and serial
    // names come before the plain text-file fallback.
    if (Drawn(dev)) return OpenDrawn(dev);
    if (dev.kind & kind::Window) return OpenWindow(dev);
    if (dev.kind & kind::Serial) return OpenSerial(dev);
    if (dev.kind & kind::Pdf) {
        dev.target = dev.name;
        return PdfOpen(PdfSetup{false, false, dev.width, dev.lines}, dev.handle);
    }
    if (dev.kind & kind::Spooler) {
        dev.target = dev.name;
        core::AreaGuard guard;
        return SpoolerOpen(dev.job, dev.target, core::EnvValue(core::env::AppDescrip).view());
    }
    if ((dev.kind & kind::Port) || IsSerialName(dev.name)) return OpenPort(dev);
    return OpenTextFile(dev);
}

void View_(const DeviceOutput& dev, int viewer) {
    const ViewFileFn show = InstalledServices().view_file;
    // Does nothing unless viewing was asked for and a viewer service is installed. The viewer's
    // result is ignored.
    if (!dev.view || !show) return;
    core::AreaGuard guard;
    (void)show(viewer, View(dev.target));
}

}  // namespace

std::string DeviceTranslate(const DeviceOutput& dev, std::string_view text) {
    if (GetsRawText(dev)) return std::string(text);
    const bool codes = dev.kind & kind::Codes;
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // With codes, a letter is remapped first, then a byte with a control entry becomes the
        // printer's sequence for it. Without codes, pitch controls become blanks and other control
        // entries are dropped.
        if (codes) {
            for (const Letter& l : kPrinterLetters)
                if (l.from == c) c = l.to;
            const int entry = ControlEntry(c);
            if (entry >= 0) {
                out.append(PrinterSequence(dev.printer, entry).view());
                continue;
            }
        } else if (BlankedControl(c)) {
            c = ' ';
        } else if (ControlEntry(c) >= 0) {
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

Status DeviceOpen(StrDesc spec, DeviceOutput& dev) {
    // Resets every field first, so nothing from an earlier use of dev carries over.
    dev = DeviceOutput{};
    DeviceSpec ds;
    if (const Status c = DeviceSpecParse(spec, ds)) return dev.status = c;
    // An empty device name means "CON".
    dev.name = ds.name.empty() ? std::string("CON") : ds.name;
    dev.landscape = ds.landscape;
    {
        core::AreaGuard guard;
        dev.kind = DeviceClassify(View(dev.name));
    }
    dev.printer = static_cast<std::uint16_t>(PrinterNumber(dev.name));
    const PrinterGeometry geometry = PrinterDefaults(dev.printer);
    int lines = geometry.lines;
    if (Drawn(dev)) lines = dev.landscape ? kDrawnLinesLandscape : kDrawnLinesPortrait;
    // A negative spec value means not given. Example: lines -1 on a drawn device in landscape
    // gives kDrawnLinesLandscape.
    dev.lines = static_cast<std::uint16_t>(ds.lines >= 0 ? ds.lines : lines);
    dev.width = static_cast<std::uint16_t>(ds.width >= 0 ? ds.width : geometry.width);
    dev.step = static_cast<std::uint16_t>(ds.step >= 0 ? ds.step : 1);
    dev.view = ds.view;
    if (const Status c = OpenByKind(dev)) {
        // A file already opened before the failure is abandoned.
        if (dev.file.fd >= 0) OutFileAbandon(dev.file);
        dev.status = c;
        CopyPosition(dev);
        return c;
    }
    dev.open = true;
    // Printers with codes get their reset sequences as soon as they are open.
    if (dev.kind & kind::Codes)
        for (const int entry : pentry::kResets) SendSequence(dev, entry);
    CopyPosition(dev);
    return dev.status;
}

Status DevicePosition(DeviceOutput& dev, int line, int column) {
    if (dev.status) return dev.status;
    if (line < 1 || (dev.lines && line > dev.lines)) {
        // This error is returned but not recorded in dev.status, so the device stays usable.
        return DeviceFail(core::st::DATAOUTBOUND, "line " + std::to_string(line) + " of " + dev.name);
    }
    if (line < dev.line || (line == dev.line && column < dev.column)) {
        // The wanted place lies before us: it is on the next page.
        const std::uint16_t page = dev.page;
        while (dev.page == page && !dev.status && dev.lines) NewLine(dev);
        // With no paging, one line end stands in for a page turn.
        if (!dev.lines) NewLine(dev);
    }
    while (dev.line != line && !dev.status) NewLine(dev);
    if (column > dev.column && !dev.status) {
        // The blanks go through WriteRun, so they wrap at the width like any text. A column at or
        // before the current one adds nothing.
        const std::string blanks(static_cast<std::size_t>(column - dev.column), ' ');
        WriteRun(dev, blanks);
    }
    CopyPosition(dev);
    return dev.status;
}

Status DeviceWrite(DeviceOutput& dev, StrDesc text) {
    if (const Status c = core::StrCheck(text)) return Fail(dev, c);
    // Writing to an unopened device returns FILENOTINIT without recording it.
    if (!dev.open || dev.status) return dev.status ? dev.status : DeviceFail(core::st::FILENOTINIT, dev.name);
    std::string_view rest = text.view();
    while (!dev.status) {
        // Only "\r\n" ends a line. Example: "AB\r\nC" writes run "AB", a line end, then run "C". A
        // trailing "\r\n" leaves the position at column 1 of the next line.
        const std::size_t end = rest.find("\r\n");
        WriteRun(dev, rest.substr(0, end));
        if (end == std::string_view::npos) break;
        if (!dev.status) NewLine(dev);
        rest.remove_prefix(end + 2);
    }
    CopyPosition(dev);
    return dev.status;
}

Status DeviceClose(DeviceOutput& dev) {
    // Closing an unopened or already closed device just returns its status.
    if (!dev.open) return dev.status;
    dev.open = false;
    // The closing sequence is sent only if nothing has failed.
    if ((dev.kind & kind::Codes) && !dev.status) SendSequence(dev, pentry::kClose);
    Status c = core::st::OK;
    if (Drawn(dev)) {
        core::AreaGuard guard;
        // A drawn device renders to a temporary PDF and submits it to the target printer, and the
        // temporary file is deleted whatever happens.
        const std::string pdf(core::TempPath(core::Lit("pdf")).view());
        c = PdfClose(dev.handle, pdf);
        if (!c && !dev.status) c = SpoolerSubmitFile(dev.target, core::EnvValue(core::env::AppDescrip).view(), pdf, false);
        (void)std::remove(pdf.c_str());
    } else if (dev.kind & kind::Pdf) {
        c = PdfClose(dev.handle, dev.target);
        if (!c && !dev.status) View_(dev, kPdfViewer);
    } else if (dev.kind & kind::Serial) {
        SerialClose(dev.handle);
    } else if (dev.kind & kind::Spooler) {
        if (dev.status) SpoolerAbandon(dev.job);
        else c = SpoolerClose(dev.job);
    } else if (dev.kind & kind::Window) {
        // The report window is shown from the temporary file, which is then deleted.
        const std::string path = dev.file.path;
        c = OutFileClose(dev.file);
        if (!c && !dev.status) c = ReportWindowShow(path, dev.width, dev.lines);
        (void)std::remove(path.c_str());
    } else {
        if (dev.status) OutFileAbandon(dev.file);
        else c = OutFileClose(dev.file);
        if (!c && !dev.status && !(dev.kind & kind::Port)) View_(dev, kTextViewer);
    }
    dev.handle = core::kNone;
    (void)Fail(dev, c);
    CopyPosition(dev);
    return dev.status;
}

}  // namespace mq::output
