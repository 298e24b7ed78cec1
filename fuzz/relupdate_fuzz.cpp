// Fuzzes the relational-update file reader: the files are written by
// application authors. Whatever the text, loading ends with a status; after
// success file 1 has at least item 0 and at most 100 items, and a failure
// leaves it unloaded with its detail set.
#include "core/status.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "db/records.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"
#include "shell/wiring.h"
#include "transfer/relupdate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq;
    fuzz::EnsureCore();
    static const bool ready = [] {
        if (lang::VarsInit() != 0) return false;
        shell::WireRuntime();
        data::DictReset();
        return data::DictDefineFile(0, core::Lit("LINES"), core::Lit("")) == 0 &&
               data::DictAddField(core::Lit("QTY"), 6, 'N') == 0 && data::DictCompleteKeys(1) == 0;
    }();
    if (!ready || size > 65535) return 0;
    core::ClearLastError();
    core::AreaGuard guard;
    const core::StrDesc text = core::StrMake(reinterpret_cast<const char*>(data), static_cast<std::uint16_t>(size));
    const core::Status status = transfer::RelupLoadText(1, text, core::Lit("FUZZ"));
    const std::uint16_t items = transfer::RelupItemCount(1);
    if (status == 0 && (items < 1 || items > transfer::kMaxUpdateNumber + 1)) __builtin_trap();
    if (status != 0 && (status < 128 || items != 0 || core::ErrorDetail().length == 0)) __builtin_trap();
    for (int a = 0; a < items; ++a) (void)transfer::RelupItem(1, a);
    transfer::RelupUnload(1);
    if (transfer::RelupItemCount(1) != 0) __builtin_trap();
    return 0;
}
