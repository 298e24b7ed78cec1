// Fuzzes the key files of the headless driver: any text gives items or a
// status with a message naming its line.
#include <string>
#include <string_view>
#include <vector>

#include "shell/keyfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<mq::shell::KeyItem> items;
    std::string error;
    const mq::core::Status s = mq::shell::ParseKeyFile(text, items, error);
    if (s != 0 && error.rfind("line ", 0) != 0) __builtin_trap();
    for (const auto& item : items)
        if (item.kind == mq::shell::KeyItem::Kind::Click && (item.row < 0 || item.col < 0)) __builtin_trap();
    return 0;
}
