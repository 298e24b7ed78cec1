// Windows-1252 <-> UTF-8 conversion.
#include "platform/text.h"

#include <array>

namespace mq::platform {
namespace {

// Code points of the bytes 0x80-0x9F; the five unassigned bytes keep their
// C1 code points so that a round trip is lossless.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
static_assert(kHigh.size() == 0xA0 - 0x80);

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

char32_t Cp1252ToUnicode(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char32_t{b};
}

unsigned char UnicodeToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

std::string Cp1252ToUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (const char ch : in) put_utf8(out, Cp1252ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

std::string Utf8ToCp1252(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        const std::size_t extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
        char32_t c = b;
        bool valid = extra > 0 && i + extra < in.size();
        if (valid) {
            c = b & (0x3Fu >> extra);
            for (std::size_t k = 1; k <= extra; ++k) {
                const auto cb = static_cast<unsigned char>(in[i + k]);
                if ((cb & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                c = (c << 6) | (cb & 0x3F);
            }
        }
        if (!valid) {
            // ASCII, or a byte that starts no valid sequence: take it as 1252.
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const unsigned char m = UnicodeToCp1252(c);
        out += m ? static_cast<char>(m) : '?';
        i += extra + 1;
    }
    return out;
}

}  // namespace mq::platform
