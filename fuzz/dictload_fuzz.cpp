// Fuzzes the dictionary loader: dictionary and relations files are edited
// by application authors. Whatever the text, loading ends with a status,
// never more than 30 files, and every file's record length is the sum of
// its field widths; a failed load leaves its detail set.
#include "core/status.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "data/dictload.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq;
    fuzz::EnsureCore();
    static const bool vars = lang::VarsInit() == 0;
    if (!vars || size > 65535) return 0;
    data::DictReset();
    core::ClearLastError();
    core::AreaGuard guard;
    const core::StrDesc text = core::StrMake(reinterpret_cast<const char*>(data), static_cast<std::uint16_t>(size));
    const core::Status status = data::DictLoadText(text, core::Lit("FUZZ"), core::Lit("/nonexistent"), core::Lit(""));
    if (status != 0 && status < 128) __builtin_trap();
    if (status != 0 && core::ErrorDetail().length == 0) __builtin_trap();
    if (data::DictFileCount() > data::kMaxFiles) __builtin_trap();
    for (std::uint16_t f = 1; f <= data::DictFileCount(); ++f) {
        std::uint32_t length = 0;
        for (std::uint16_t i = 1; i <= data::DictFieldCount(f); ++i) length += data::DictField(f, i).width;
        if (length != data::DictRecordLength(f)) __builtin_trap();
        (void)data::DictFieldRef(core::Lit("1{1}"));
        (void)data::DictRelationExpr(f, 1, 1);
    }
    data::DictReset();
    return 0;
}
