// Fuzzes the printer configuration file KWPRNP00.DAT: its header labels,
// records cut anywhere, the table loaded from it and the dialog's byte
// edits. The input is the file, written to a folder of its own that is
// the default folder.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/strarea.h"
#include "core/strstore.h"
#include "fuzz/fuzz_support.h"
#include "output/printers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq;
    fuzz::EnsureCore();
    static const std::string folder = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("mq-printers-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    // The file is found in the default folder (the current one holds none).
    (void)core::SetEnvValue(core::env::DefaultFolder, core::Lit(folder));
    if (size > 65535) return 0;
    {
        std::ofstream out(folder + "/" + std::string(output::kPrinterFile), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    core::AreaGuard guard;
    output::PrinterTableForget();
    for (int p = 0; p <= output::kPrinterPorts + 1; ++p) {
        const output::PrinterGeometry g = output::PrinterDefaults(p);
        if (g.width > 255 || g.lines > 255) __builtin_trap();
        for (int e = 0; e < output::kControlEntries; ++e)
            if (output::PrinterSequence(p, e).length > output::kEntryBytes) __builtin_trap();
    }
    output::PrinterFile file;
    if (output::PrinterFileRead(file) == 0) {
        for (int i = 0; i < output::kPrinterEntries + 1; ++i) (void)output::PrinterLabel(file, i);
        const std::size_t before = file.bytes.size();
        for (int p = 0; p <= output::kPrinterPorts + 1; ++p) (void)output::PrinterByteSet(file, p, p % 12, p % 8, p * 50u);
        if (file.bytes.size() != before) __builtin_trap();
    }
    output::PrinterTableForget();
    core::ClearLastError();
    return 0;
}
