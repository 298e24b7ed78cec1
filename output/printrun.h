// Printing a print document: one run of a document over the selected
// records onto one device.
//
// A run reads the report parameters it needs (COUNTER$, PROG_MODE$,
// AUXLOAD$) from the parameter set on top of list 31, chooses and opens
// the device, loads the document into list 8 and prints it once for each
// selected record group, COUNTER$ + 1 times, while the go-on condition
// holds. Printing once walks the document's lines: fixed text and field
// lines at their rows and columns, relative and row-0 lines below what was
// printed last, detail lines as loops over the records (or over whatever
// their ATEND$ advances), nested loops, and page overflow with page-end
// lines and the lines above the loop printed again on the next page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"
#include "core/strstore.h"
#include "lang/params.h"
#include "output/devices.h"

namespace mq::output {

using core::Status;
using core::StrDesc;

// The four comma items of the bounds text (DOCSETS$).
namespace bounds {
inline constexpr int Start = 1;   // evaluated once before anything prints; 0 ends with 127
inline constexpr int Group = 2;   // per selected record: 1 prints the document for it
inline constexpr int GoOn = 3;    // after each group: 1 goes on with the next
inline constexpr int Filter = 4;  // joined to the caller's filter
}  // namespace bounds

// A key of the report sets: its name and its number in the catalogue of
// parameter names.
struct ReportKey {
    std::string_view name;
    std::uint16_t number;
};
namespace rkey {
inline constexpr ReportKey Device{"DEVICE$", 91}, DocName{"DOCNAME$", 92}, LimitsDialog{"ACBOUND$", 93},
    Index{"INDEX%", 94}, Limits{"LIMITS$", 95}, AuxLoad{"AUXLOAD$", 96}, Open{"OPEN$", 13}, Bounds{"DOCSETS$", 18},
    Counter{"COUNTER$", 7}, Progress{"PROG_MODE$", 103}, Condition{"COND$", 74};
inline constexpr auto kAll = std::to_array<ReportKey>(
    {Device, DocName, LimitsDialog, Index, Limits, AuxLoad, Open, Bounds, Counter, Progress, Condition});
}  // namespace rkey
namespace detail {
// Item `number - base` of the catalogue band the number falls in.
consteval std::string_view CatalogueName(std::uint16_t number) {
    for (const lang::ParamBand& band : lang::kParamBands) {
        if (number < band.base) continue;
        std::string_view rest = band.names;
        for (int n = number - band.base; n > 1; --n) rest.remove_prefix(rest.find(',') + 1);
        return rest.substr(0, rest.find(','));
    }
    return {};
}
consteval bool ReportKeysMatchCatalogue() {
    for (const ReportKey& k : rkey::kAll)
        if (CatalogueName(k.number) != k.name) return false;
    return true;
}
}  // namespace detail
static_assert(detail::ReportKeysMatchCatalogue(), "rkey:: numbers and the parameter catalogue disagree");

// The value of a report parameter (unquoted): from the parameter set on
// top of list 31 when it holds the key (a report definition's section),
// else from the current screen's parameters, with their fallbacks (the
// screen that asks for the print), else empty.
[[nodiscard]] std::string ReportParam(const ReportKey& key);

// The accumulators' clearing before each print of a group.
inline constexpr std::string_view kClearAccumulators = "_#('CLS')";
// PROG_MODE$ words.
inline constexpr std::string_view kProgressBar = "PROGRESS";
inline constexpr std::string_view kProgressNone = "NONE";
// The list that receives the AUXLOAD$ files for the run.
inline constexpr std::uint16_t kAuxList = core::lists::ParamStack;
// Between two prints of a group at least this many string-area entries
// must be free: a print that does not release its temporaries is stopped.
inline constexpr std::uint16_t kEntriesPerPrint = 36;
// Bit value 1 of _AUXSTAT keeps the accumulators across prints.
inline constexpr std::uint16_t kKeepTotalsBit = 1;
// Bit value 4 of _UPSTAT: records are not selected (no filter, no
// positioning) and a detail loop advances with kUpdateAdvance.
inline constexpr std::uint16_t kNoSelectionBit = 4;
inline constexpr std::string_view kUpdateAdvance = "StatMove('NEXT')==0";
// The device "DEV" chosen in the device selection: a dialog titled
// "Device Selection" asks for a typed specification.
inline constexpr std::string_view kTypedDevice = "DEV";
inline constexpr int kDeviceTitle = 82;
inline constexpr std::string_view kTypedDeviceFields = "'':'A50'";
// Item 7 of list 9: the values of the last confirmed dialog.
inline constexpr std::uint16_t kLastValuesItem = 7;
// Detail loops nested deeper than this fail.
inline constexpr int kMaxDetailNesting = 16;

// Services of the layers above (services.h); any may be null.
// Device selection: the device text chosen for the one given (its
// switches as the starting values), on the area; empty when cancelled.
using SelectDeviceFn = StrDesc (*)(StrDesc spec);
// The progress window: a step (total 0: no known total) showing a text;
// 0, or 122 when the operator cancelled. Close removes the window.
using ProgressStepFn = Status (*)(std::uint32_t total, std::uint32_t step, StrDesc text);
using ProgressCloseFn = void (*)();

// What one print asks for.
struct PrintRequest {
    std::string device;    // specification; no name or "DEV": chosen by select_device, else CON
    std::string document;  // the print document
    std::string bounds;    // start, group, go-on conditions and extra filter
    std::string filter;    // the caller's record filter
    std::string key;       // the document key: the group and break conditions compare with it
    std::string end_key;   // the detail loops' records end at this key
    DeviceOutput* into = nullptr;  // print into this open device instead of opening one
};

// Prints the document. The current file (_CURFIL) is the main file when it
// is open. 0 when the run finished (a cancel by the operator included);
// 164 with message 0010 for an empty document name, 164 for a document or
// auxiliary file that cannot be read, 127 when the start condition is
// false or no record is selected, 145 when a print leaves fewer than 36
// string-area entries free, 168 for a detail line that can never fit a
// page, the device's code, or the code of a failing expression (122 and
// below count as finished). _AUX is 0 during the run.
[[nodiscard]] Status PrintRun(const PrintRequest& request);

// True while a print runs (one at a time: another is refused).
[[nodiscard]] bool PrintRunning();

}  // namespace mq::output
