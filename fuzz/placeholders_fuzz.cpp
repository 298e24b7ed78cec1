// Fuzzes %NAME% expansion and path parsing over texts from definition files
// and options. The input's first line becomes the application description
// (environment value 3), so values that hold placeholders are explored too;
// the rest is the text, also taken apart as a path.
#include <string_view>

#include "core/environ.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    mq::fuzz::EnsureCore();
    if (size > 65535) return 0;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = in.find('\n');
    const std::string_view value = nl == std::string_view::npos ? std::string_view() : in.substr(0, nl);
    const std::string_view rest = nl == std::string_view::npos ? in : in.substr(nl + 1);
    AreaGuard guard;
    (void)SetEnvValue(env::AppDescrip, Lit(value));
    (void)SetEnvValue(env::Connection, Lit(value));
    const StrDesc text = Lit(rest);
    const StrDesc out = ExpandPlaceholders(text);
    // Expansion stops only when no pair of percent signs is left.
    if (out.ok()) {
        const std::string_view o(out.data, out.length);
        if (o.find('%') != o.rfind('%')) __builtin_trap();
    }
    for (int parts = 1; parts <= 15; ++parts) (void)PathPart(text, parts);
    const StrDesc half = StrMake(text.data, static_cast<std::uint16_t>(text.length / 2));
    (void)PathResolve(half, StrMake(text.data + half.length, static_cast<std::uint16_t>(text.length - half.length)));
    (void)PathJoin(half, text);
    (void)PathWithType(half, text.length % 16);
    return 0;
}
