// Fuzzes the texts that describe a transaction: STRUCT$ layouts, the
// transaction command of the menus, and the parameter sets (saved
// configurations, the application's parameter files) the mode bits and the
// keys of list 10 are read from. First byte: which of them; the rest is the
// text (for the parameter sets, up to the first byte 0 the extension).
// Every text ends with a status; the items of a layout lie inside the text
// with widths of 1 to 999; a command gives a mode or an error; loading keys
// fills only list 10 and leaves the string area where it was.
#include <cstring>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"
#include "transfer/transparams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq;
    using namespace mq::transfer;
    fuzz::EnsureCore();
    fuzz::GateFiles();
    static const bool vars = lang::VarsInit() == 0;
    if (!vars || size < 1 || size > 65535) return 0;
    const char* text_data = reinterpret_cast<const char*>(data) + 1;
    const auto length = static_cast<std::uint16_t>(size - 1);
    const core::StrDesc text = core::StrMake(text_data, length);
    const std::uint16_t mark = core::AreaMark();
    core::ClearLastError();
    switch (data[0] % 3) {
    case 0: {
        std::vector<StructItem> items;
        const core::Status s = ParseStruct(text, &items);
        if (s != 0 && s != core::st::SINTAXERROR) __builtin_trap();
        if (s != 0 && !items.empty() && items.size() > kMaxStructItems) __builtin_trap();
        for (const StructItem& item : items) {
            if (s != 0) break;
            if (item.text.empty() || item.text.data < text_data || item.text.data + item.text.length > text_data + length)
                __builtin_trap();
            if (item.width > 999) __builtin_trap();
        }
        break;
    }
    case 1: {
        TransCommand command;
        const core::Status s = ParseCommand(text, &command);
        if (s != 0 && s < core::kFirstFailure) __builtin_trap();
        break;
    }
    default: {
        const void* zero = std::memchr(text_data, 0, length);
        const auto split = static_cast<std::uint16_t>(zero ? static_cast<const char*>(zero) - text_data : 0);
        const core::StrDesc extension = core::StrMake(text_data, split);
        const core::StrDesc params = core::StrMake(text_data + split, static_cast<std::uint16_t>(length - split));
        {
            core::AreaGuard guard;
            (void)ModeFromParameters(static_cast<std::uint16_t>(size), params, extension);
        }
        TransParamsClear();
        const core::Status s = LoadParameters(params, extension, (data[0] & 8) != 0);
        if (s != 0 && s < core::kFirstFailure) __builtin_trap();
        if (s == 0 && !(data[0] & 8) && TransParam(tkey::AcBound).empty()) __builtin_trap();
        for (std::uint16_t k = 1; k <= tkey::kCount; ++k) (void)TransParam(k);
        TransParamsClear();
        break;
    }
    }
    if (core::AreaMark() != mark) __builtin_trap();
    core::ClearLastError();
    return 0;
}
