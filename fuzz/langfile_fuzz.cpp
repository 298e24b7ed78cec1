// Fuzzes the language-file loader and the lookups that follow it.
#include <string_view>

#include "core/messages.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "fuzz/fuzz_support.h"

// Loads the input as a language text, looks up message numbers 0, 7, … 294 and a message named by
// at most its first 64 bytes, then resets the language for the next input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    mq::fuzz::EnsureCore();
    AreaGuard guard;
    (void)LanguageLoadText(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int n = 0; n <= 300; n += 7) (void)Msg(n);
    (void)Msg(StrMake(reinterpret_cast<const char*>(data), static_cast<std::uint16_t>(size > 64 ? 64 : size)));
    LanguageReset();
    return 0;
}
