// Fuzzes the viewers file reader and the command-line splitter that starts
// external programs: any text must give an answer for every viewer, and
// the split words never hold more bytes than the line.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/sys/process.h"
#include "shell/programs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mq::fuzz::EnsureCore();
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    for (int viewer = 0; viewer <= mq::shell::kViewers + 1; ++viewer) {
        std::string value;
        const bool found = mq::shell::ViewerConfigLookup(in, viewer, &value);
        if (!found && !value.empty()) __builtin_trap();
        if (value.size() > in.size()) __builtin_trap();
    }
    std::size_t total = 0;
    for (const std::string& word : mq::platform::SplitCommandLine(in)) total += word.size();
    if (total > in.size()) __builtin_trap();
    return 0;
}
