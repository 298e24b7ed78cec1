// Fuzzes the print-document loader: a document text with its load
// directives, whose :INCLUDE names read the same text again (so includes
// nest until the depth limit), then every loaded line read. A failed load
// must leave list 8 as it was; a loaded document has at most one line per
// source line, dynamic lines aside, each read without losing its row.
#include <string>

#include "core/strstore.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"
#include "output/printdoc.h"

namespace {

std::string g_text;

mq::core::Status ReadSame(mq::core::StrDesc, std::string& text) {
    text = g_text;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq;
    fuzz::EnsureCore();
    fuzz::GateFiles();
    static const bool vars = lang::VarsInit() == 0;
    (void)vars;
    if (size > 4096) return 0;
    g_text.assign(reinterpret_cast<const char*>(data), size);
    core::AreaGuard guard;
    core::StoreClear(output::kDocumentList);
    (void)core::StorePush(output::kDocumentList, core::Lit("sentinel"));
    const core::Status c = output::DocLoadText(g_text, ReadSame);
    const std::uint16_t count = core::StoreCount(output::kDocumentList);
    if (c != 0 && (count != 1 || core::StoreGet(output::kDocumentList, 0).view() != "sentinel")) __builtin_trap();
    for (const output::DocLine& line : output::DocLines()) {
        if (line.column < 1 || line.row < 0 || line.row > 99) __builtin_trap();
        if (line.kind == output::LineKind::Fixed && (!line.sections.empty() || !line.expressions.empty()))
            __builtin_trap();
    }
    core::StoreClear(output::kDocumentList);
    core::ClearLastError();
    return 0;
}
