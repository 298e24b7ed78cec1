// Fuzzes the reading of one print-document line: row, column, marker,
// template sections, expressions and options. The sections joined again by
// "|" give the template back; expressions are trimmed; a line's options
// are read by every option name and by CONTINUE%'s two numbers.
#include <string>

#include "fuzz/fuzz_support.h"
#include "output/printdoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq;
    fuzz::EnsureCore();
    if (size > 2048) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    core::AreaGuard guard;
    const output::DocLine line = output::DocLineParse(text);
    if (line.text.size() > text.size() || line.column < 1) __builtin_trap();
    if (line.kind != output::LineKind::Fixed) {
        std::string joined;
        for (std::size_t i = 0; i < line.sections.size(); ++i) joined += (i ? "|" : "") + line.sections[i].text;
        if (joined != line.text) __builtin_trap();
    }
    for (const std::string& e : line.expressions)
        if (!e.empty() && (e.front() == ' ' || e.back() == ' ')) __builtin_trap();
    for (const std::string_view name : output::kLineOptions) (void)output::DocOption(line, name);
    int below = 0, back = 0;
    if (output::DocContinue(line, below, back) && (below < 0 || back < 0 || below > 9999 || back > 9999))
        __builtin_trap();
    core::ClearLastError();
    return 0;
}
