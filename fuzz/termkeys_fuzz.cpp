// Fuzzes the terminal input decoder: any byte sequence a terminal (or a
// line noise) sends must decode without crashing, always move forward and
// never read past what it was given. The first byte picks "final" mode.
#include <string_view>

#include "platform/term/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::platform;
    if (size == 0) return 0;
    const bool final_mode = data[0] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!rest.empty()) {
        InputEvent ev;
        std::size_t used = 0;
        const DecodeResult r = DecodeInput(rest, final_mode, ev, used);
        if (r == DecodeResult::NeedMore) {
            if (final_mode) __builtin_trap();
            // More bytes would come: decide as if the Esc delay passed.
            if (DecodeInput(rest, true, ev, used) == DecodeResult::NeedMore) __builtin_trap();
        }
        if (used == 0 || used > rest.size()) __builtin_trap();
        if (r == DecodeResult::Event && ev.kind == InputKind::Mouse && (ev.col < 0 || ev.row < 0)) __builtin_trap();
        rest.remove_prefix(used);
    }
    return 0;
}
