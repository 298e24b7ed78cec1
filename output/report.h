// Running reports: a report set's parameters, the limits dialog that comes
// back after every print, selecting the records of the range, the inline
// print request of the Report verb, printing a document from a record
// window, and the REPORT statement of the scripts.
//
// A report set is the parameter set on top of list 31 (a report
// definition's section, or the parameters of the screen that asks for the
// print): DEVICE$, DOCNAME$, ACBOUND$, INDEX%, LIMITS$, AUXLOAD$, OPEN$,
// DOCSETS$, COUNTER$, PROG_MODE$ and COND$ (rkey:: in printrun.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"
#include "output/printrun.h"

namespace mq::output {

using core::Status;
using core::StrDesc;

// The range when LIMITS$ is absent and a limits dialog was answered: its
// first and second answers.
inline constexpr std::string_view kDefaultLimits =
    "FN$TRIM(FN$PARM(_$(.envvar;.dialog);1);'FIT'),FN$TRIM(FN$PARM(_$(.envvar;.dialog);2);'FIT')";
// Items of list 9: the conditions of the last confirmed dialog.
inline constexpr std::uint16_t kConditionsItem = 1;
// The limits dialog's title: "Report Limits Capture".
inline constexpr int kLimitsTitle = 81;
// Inline print requests of five or more items go to the Accept-dialog
// runner with these window flags.
inline constexpr int kAcceptRunItems = 5;
inline constexpr std::string_view kAcceptRunFlags = "R";
inline constexpr std::string_view kOpenItem = "FILE";

// Services of the layers above (services.h) besides those of the print.
// Accept: shows a dialog (title, field list); 0 when confirmed, with the
// values in list 9 item 7 and the conditions in item 1; 122 when cancelled.
using AcceptFn = Status (*)(StrDesc title, StrDesc fields);
// The AcceptRun verb with its argument and window flags.
using AcceptRunFn = Status (*)(StrDesc argument, StrDesc flags);

// How a report was asked for.
namespace reportflag {
// From a screen: without LIMITS$ the range is screen fields 1 and 2.
inline constexpr std::uint16_t FromScreen = 1;
}  // namespace reportflag

struct ReportRequest {
    std::string device;    // DEVICE$: commas stand for " /"
    std::string document;  // DOCNAME$, optionally ";" and a script loaded for the run
    std::string bounds;    // DOCSETS$
    std::string open;      // OPEN$: an open-mode list applied for the run
    std::uint16_t flags = 0;
};

// Runs a report: loads the document's script, applies OPEN$ (status 2
// becomes 127; any status above 1 ends the report), then, while the
// operator answers the limits dialog of ACBOUND$, selects the records and
// prints; the open-mode list is restored afterwards. A cancel (122) counts
// as 0.
[[nodiscard]] Status ReportRun(const ReportRequest& request);

// The hand-over of a report definition: DEVICE$, DOCNAME$, DOCSETS$ and
// OPEN$ of the set on top of list 31, run with ReportRun.
[[nodiscard]] Status ReportRunDefinition();

// The inline print request (the Report verb's argument "device,document"
// and its forms). Five or more items run the Accept-dialog runner with
// "R" (148 without one); a number other than 0 as item 2 gives 147 with
// the argument as detail; otherwise ":" reads as "," (but for the colons
// of device switches and serial port names), item 1 is the device
// and item 2 the document (item 1 alone: the document, the device chosen),
// an item naming a string variable stands for its value, and FILE=list
// stands for OPEN$.
[[nodiscard]] Status InlinePrint(StrDesc argument);

// Prints a document for a record window (after a save): the device, the
// document, the bounds (DOCSETS$), the record filter and the document key,
// without a limits dialog or record selection.
[[nodiscard]] Status PrintDocument(StrDesc device, StrDesc document, StrDesc bounds, StrDesc filter, StrDesc key);

// A device parameter as a specification: each comma followed by a switch
// (LP, WD, ST or VW with ":" or "=", or LANDSCAPE) reads as " /"; other
// commas (a serial line's settings) stay.
[[nodiscard]] std::string DeviceFromParam(std::string_view device);

// The REPORT statement of the scripts (a statement executor, installed in
// slot kReportExecutorSlot): its parameters joined by commas are an inline
// print request.
inline constexpr std::uint16_t kReportStatement = 38;
inline constexpr std::uint16_t kReportExecutorSlot = 9;
[[nodiscard]] Status ReportStatement(std::uint16_t code, std::uint16_t first, std::uint16_t count);

}  // namespace mq::output
