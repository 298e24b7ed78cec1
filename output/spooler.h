// Raw printing to named printers through the system's print spooler.
//
// The spooler is reached through two commands: the printing command, run
// as `CMD -d PRINTER -o raw -t TITLE FILE` for each finished job, and the
// status command, run as `CMD -d` (the default printer, from a line
// "system default destination: NAME") and `CMD -e` (the printer names, one
// a line). They are "lp" and "lpstat" unless the environment variables
// MARLINQ_LP and MARLINQ_LPSTAT name other programs (tests name small
// scripts, so no print system is needed). A job is collected in a
// temporary file and handed over at its end.
#pragma once

#include <string>
#include <string_view>

#include "core/strdesc.h"
#include "output/outfile.h"

namespace mq::output {

inline constexpr const char* kPrintCommandVar = "MARLINQ_LP";
inline constexpr const char* kPrinterStatusVar = "MARLINQ_LPSTAT";

// True when the spooler knows a printer of that name (compared exactly).
[[nodiscard]] bool SpoolerIsPrinter(std::string_view name);

// The default printer's name. 0, or 141 (recorded) when there is none or
// the status command cannot be run.
[[nodiscard]] Status SpoolerDefault(std::string& name);

// One raw job.
struct SpoolJob {
    std::string printer;
    std::string title;
    OutFile data;
};

// Starts a job on a printer (the default printer for an empty name; 141
// when there is none). 163 (recorded with the name) for a printer the
// spooler does not know; the temporary file's failure otherwise.
[[nodiscard]] Status SpoolerOpen(SpoolJob& job, std::string_view printer, std::string_view title);
void SpoolerWrite(SpoolJob& job, std::string_view bytes);
// Ends the job and hands it to the printing command. 172 (recorded with
// the printer) when the data could not be written completely or the
// command failed; the temporary file is removed in every case.
[[nodiscard]] Status SpoolerClose(SpoolJob& job);
// Drops a job without printing it.
void SpoolerAbandon(SpoolJob& job);

// Hands a finished file to a printer: as a raw job, or (raw false) for the
// spooler to convert, as the PDF of the drawn printer is. 172 (recorded
// with the printer) when the command fails.
[[nodiscard]] Status SpoolerSubmitFile(std::string_view printer, std::string_view title, const std::string& path,
                                       bool raw = true);

}  // namespace mq::output
