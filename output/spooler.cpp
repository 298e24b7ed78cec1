// Raw printing through the spooler's commands: printer names, the default
// printer, and jobs collected in a temporary file.
#include "output/spooler.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "platform/sys/process.h"

namespace mq::output {
namespace {

// The environment variable's value when it is set and not empty, else the fallback program; with
// MARLINQ_LPSTAT unset this gives "lpstat". The value is later split into words, so it may carry
// its own arguments.
std::string Command(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    return v && *v ? std::string(v) : std::string(fallback);
}

// Runs the status command with one option; false when it cannot be run or fails.
bool RunStatus(const char* option, std::string& out) {
    // The option goes after whatever words the variable supplied, so "mylpstat --verbose" runs as
    // "mylpstat --verbose -e". Only exit status 0 counts as success; the command's output is
    // captured into out.
    std::vector<std::string> words = platform::SplitCommandLine(Command(kPrinterStatusVar, "lpstat"));
    if (words.empty()) return false;
    words.emplace_back(option);
    return platform::ProcessRunWait(words, &out) == 0;
}

// Strips trailing CR, spaces and tabs and leading spaces and tabs, so CRLF output and indented
// lines still compare equal to a bare printer name.
std::string_view TrimLine(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

}  // namespace

bool SpoolerIsPrinter(std::string_view name) {
    if (name.empty()) return false;
    std::string out;
    if (!RunStatus("-e", out)) return false;
    std::string_view rest = out;
    // Each line is trimmed and compared exactly. For the last line without a newline, substr(0,
    // npos) takes the rest and the loop then breaks.
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        if (TrimLine(rest.substr(0, nl)) == name) return true;
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return false;
}

Status SpoolerDefault(std::string& name) {
    name.clear();
    std::string out;
    // The tag may stand anywhere in the output. The name is the rest of its line, trimmed, so
    // "system default destination: office\n" gives "office".
    constexpr std::string_view kTag = "system default destination:";
    if (RunStatus("-d", out)) {
        const std::size_t at = out.find(kTag);
        if (at != std::string::npos) {
            std::string_view rest = std::string_view(out).substr(at + kTag.size());
            name = std::string(TrimLine(rest.substr(0, rest.find('\n'))));
        }
    }
    // An empty name covers three cases: the command failed, the tag is missing, or nothing follows
    // the tag.
    if (name.empty()) return DeviceFail(core::st::INTERNALERROR, "lpstat -d");
    return core::st::OK;
}

Status SpoolerOpen(SpoolJob& job, std::string_view printer, std::string_view title) {
    // The job is reset first, so a failed open never leaves a printer or data file from an earlier
    // job.
    job = SpoolJob{};
    job.title = std::string(title);
    if (printer.empty()) {
        if (const Status c = SpoolerDefault(job.printer)) return c;
    } else {
        if (!SpoolerIsPrinter(printer)) return DeviceFail(core::st::BADINPUTDATA, printer);
        job.printer = std::string(printer);
    }
    core::AreaGuard guard;
    const StrDesc temp = core::TempPath(core::Lit("prn"));
    if (!temp.ok()) return core::StrCheck(temp);
    // The data file is opened truncated. SpoolerClose and SpoolerAbandon read its path back from
    // job.data to remove the file.
    return OutFileOpen(job.data, temp.view(), OutMode::Truncate);
}

void SpoolerWrite(SpoolJob& job, std::string_view bytes) { OutFileWrite(job.data, bytes); }

Status SpoolerSubmitFile(std::string_view printer, std::string_view title, const std::string& path, bool raw) {
    std::vector<std::string> words = platform::SplitCommandLine(Command(kPrintCommandVar, "lp"));
    if (words.empty()) return DeviceFail(core::st::DEVICEIOERROR, printer);
    // The arguments follow in this order: -d printer, -o raw only when raw, -t title only when the
    // title is not empty, and the path last, e.g. "lp -d office -o raw -t Report /tmp/prn1".
    words.insert(words.end(), {"-d", std::string(printer)});
    if (raw) words.insert(words.end(), {"-o", "raw"});
    if (!title.empty()) words.insert(words.end(), {"-t", std::string(title)});
    words.push_back(path);
    std::string out;
    if (platform::ProcessRunWait(words, &out) != 0) return DeviceFail(core::st::DEVICEIOERROR, printer);
    return core::st::OK;
}

Status SpoolerClose(SpoolJob& job) {
    // The path is copied before the close, so the removal below uses it whatever OutFileClose does
    // to job.data.
    const std::string path = job.data.path;
    Status c = OutFileClose(job.data);
    // The job is submitted only when every byte reached the file. The file is removed afterwards
    // in both cases, and the result of remove is ignored.
    if (c == core::st::OK) c = SpoolerSubmitFile(job.printer, job.title, path);
    else c = DeviceFail(core::st::DEVICEIOERROR, job.printer);
    (void)std::remove(path.c_str());
    return c;
}

void SpoolerAbandon(SpoolJob& job) {
    const std::string path = job.data.path;
    OutFileAbandon(job.data);
    // A job that was never opened has no path, so nothing is removed.
    if (!path.empty()) (void)std::remove(path.c_str());
}

}  // namespace mq::output
