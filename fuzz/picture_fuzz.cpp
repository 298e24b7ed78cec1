// Fuzzes section pictures: any picture text filled with a number or a
// text. Whatever the picture and value, the result is exactly the
// picture's width. The first byte chooses the value's kind and _DX; the
// rest splits at the first NUL into picture and value.
#include <string>

#include "fuzz/fuzz_support.h"
#include "lang/variables.h"
#include "output/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq;
    fuzz::EnsureCore();
    static const bool vars = lang::VarsInit() == 0;
    (void)vars;
    if (size == 0 || size > 1024) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string_view picture_text = rest.substr(0, nul);
    const std::string_view value_text = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    (void)lang::SysSet(lang::sys::DX, data[0] >> 4);
    core::AreaGuard guard;
    const output::Picture picture = output::PictureRead(picture_text);
    output::SectionValue value;
    switch (data[0] & 3) {
        case 0: break;
        case 1:
            value.kind = output::SectionValue::Kind::Text;
            value.text = value_text;
            break;
        default: {
            value.kind = output::SectionValue::Kind::Number;
            std::int64_t n = 0;
            for (const char c : value_text.substr(0, 8)) n = (n << 8) | static_cast<unsigned char>(c);
            // Negated through unsigned: the lowest value stays itself instead
            // of overflowing, and reaches the picture as it is.
            value.number = (data[0] & 3) == 3 ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(n)) : n;
        }
    }
    std::string out = "x";
    output::PictureFill(picture, value, out);
    if (out.size() != picture_text.size() + 1) __builtin_trap();
    (void)lang::SysSet(lang::sys::DX, 0);
    core::ClearLastError();
    return 0;
}
