// Fuzzes the reading of a second instance's report: any bytes are either
// refused or read into values that write back to a report reading the same.
#include <cstdlib>
#include <string>

#include "shell/instances.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::shell;
    const std::string text(reinterpret_cast<const char*>(data), size);
    InstanceReportData report;
    if (!InstanceReportParse(text, &report)) return 0;
    InstanceReportData again;
    if (!InstanceReportParse(InstanceReportText(report), &again)) std::abort();
    if (again.code != report.code || again.module != report.module || again.detail != report.detail) std::abort();
    return 0;
}
