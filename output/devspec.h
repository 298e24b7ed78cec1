// Device names and device specifications: how a name is classified into
// kind bits, how a specification's switches are read, and which file,
// printer or port a device name finally stands for (redirection through
// NAME$ variables, the Linux printer names written to unixprn.txt, the
// printer ports' device nodes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::output {

using core::Status;
using core::StrDesc;

// Kind bits of a device.
namespace kind {
inline constexpr std::uint16_t File = 0x01;
inline constexpr std::uint16_t Window = 0x02;   // the report window
inline constexpr std::uint16_t Port = 0x04;     // a printer port
inline constexpr std::uint16_t Serial = 0x08;
inline constexpr std::uint16_t Spooler = 0x10;  // raw printing to a named printer
inline constexpr std::uint16_t Pdf = 0x20;
inline constexpr std::uint16_t Codes = 0x40;    // printer control sequences apply
inline constexpr std::uint16_t Classified = 0x80;
// The whole kind of the drawn printer (WINPRN).
inline constexpr std::uint16_t Drawn = 0x80;
}  // namespace kind

// The names the device selection offers.
inline constexpr std::string_view kDeviceNames = "CON,LPT1,LPT2,LPT3,LPT4,LPT5,LPT6,PDF,TXT,COM1:,COM2:,DEV,WINPRN";
// Printer numbers: the position of a name in this list.
inline constexpr std::string_view kPortNames = "LPT1,LPT2,LPT3,LPT4,LPT5,LPT6";
// Linux printer names whose output goes to kUnixPrinterFile.
inline constexpr std::string_view kUnixPrinters = "lp0,lp1,lp2,usb0,usb1,usb2,usb3,usb4";
inline constexpr std::string_view kUnixPrinterFile = "unixprn.txt";
// The drawn printer's name and the switch that turns its pages.
inline constexpr std::string_view kDrawnPrinter = "WINPRN";
inline constexpr std::string_view kLandscape = "/LANDSCAPE";
// _SYSCOMPAT bit: the device selection was used; WINPRN and the spooler's
// printers are recognised.
inline constexpr std::uint16_t kCompatPrinters = 128;
// The configuration value (an integer variable that the configuration
// files set) that sends all port printers to kUnixPrinterFile when it is 2.
inline constexpr std::string_view kPrintToFileVar = "PRNTOFILE";

// A parsed specification. Numbers not given are -1.
struct DeviceSpec {
    std::string name;
    int lines = -1;
    int width = -1;
    int step = -1;
    bool view = false;
    bool landscape = false;
};

// Reads a specification: the name is the text before the first switch
// ("/LP", "/WD", "/ST", "/VW" followed by ":" or "=", or "/LANDSCAPE"),
// trimmed; each switch value ends at a blank or the next slash, and may be
// quoted. Numbers are 0..9999; "/VW" is yes when its first character is in
// item 1 of message 0011. 0, or 163 with the switch as detail for a number
// that is not one, or a specification of kPathLimit characters or more.
[[nodiscard]] Status DeviceSpecParse(StrDesc spec, DeviceSpec& out);

// The kind bits of a device name (0x80 always set): the report window for
// an empty name or the first word CON; a printer port for a name whose
// letters without trailing digits are LPT, lp or usb; serial for COM, a
// digit and a colon (a file when PRNTOFILE is 2); PDF for the extension
// PDF; otherwise a text file. With _SYSCOMPAT bit 128: WINPRN is the drawn
// printer, and a file name that is a printer of the spooler is printed raw.
[[nodiscard]] std::uint16_t DeviceClassify(StrDesc name);

// The printer number of a name: its position in kPortNames (compared
// without case), 0 for any other name.
[[nodiscard]] int PrinterNumber(std::string_view name);

// True for "COM", a digit and a colon at the start of the name.
[[nodiscard]] bool IsSerialName(std::string_view name);

// The port a serial name stands for: "COMn" (without the colon).
[[nodiscard]] std::string SerialPortName(std::string_view name);

// The value of the string variable NAME$ for a device name (the port name
// without colon and settings), empty when it is unset or empty.
[[nodiscard]] std::string DeviceRedirect(std::string_view name);

// Where a port-kind device (kind bit 0x04, or a serial name sent to a file)
// writes: its redirection, else kUnixPrinterFile for the Linux printer
// names and, when PRNTOFILE is 2, for every port; else the printer device
// node /dev/usb/lp(n-1) when it exists; else a file of the device's name.
[[nodiscard]] std::string PortTarget(std::string_view name);

// True when PRNTOFILE is 2.
[[nodiscard]] bool PrintToFile();

// True for a file name whose extension is one of the application's
// definition-file kinds (screens, menus, dictionary, documents, scripts ...):
// a device never writes over such a file.
[[nodiscard]] bool IsDefinitionFile(std::string_view name);

}  // namespace mq::output
