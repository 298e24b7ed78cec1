// Fuzzes the reading of definition files as UTF-8 or 1252: whatever the
// bytes, the decoding never fails on them unless a character has no 1252
// form, and a converted text turns back into exactly the bytes read.
#include <cstdlib>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    mq::fuzz::EnsureCore();
    AreaGuard guard;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string text = input;
    const Status s = DecodeDefinitionText(Lit("FUZZ.PRX"), text);
    // A UTF-8 byte-order mark at the start is skipped: the rest is the text.
    const std::string body = input.starts_with("\xEF\xBB\xBF") ? input.substr(3) : input;
    const bool utf8 = mq::platform::ClassifyText(body) == mq::platform::TextForm::Utf8;
    if (s != st::OK) {
        // Only UTF-8 text can fail, and then it is left as it was.
        if (!utf8 || s != st::BADINPUTDATA || (text != input && text != body)) std::abort();
    } else if (utf8) {
        if (mq::platform::Cp1252ToUtf8(text) != body) std::abort();
    } else if (text != body) {
        std::abort();
    }
    ClearLastError();
    return 0;
}
