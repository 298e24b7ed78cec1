// String descriptors: a pointer and a 16-bit length, passed by value.
//
// Every text in the runtime travels as a StrDesc. A descriptor never owns its
// bytes. A null data pointer makes an error value whose length carries a
// status code, so errors flow unchanged through chains of string operations.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace mq::core {

// A status code: 0 success, 1-127 outcomes and warnings, 128-185 errors.
using Status = std::uint16_t;
// A status code in the low half and the module number in the high half.
using StatusWord = std::uint32_t;

// Positions and lengths are 16-bit; 65535 doubles as "none" and "to the end".
inline constexpr std::uint16_t kNone = 65535;

struct StrDesc {
    const char* data = nullptr;
    std::uint16_t length = 0;

    [[nodiscard]] constexpr bool ok() const { return data != nullptr; }
    [[nodiscard]] constexpr bool empty() const { return length == 0; }
    [[nodiscard]] std::string_view view() const {
        return data ? std::string_view(data, length) : std::string_view();
    }
    [[nodiscard]] unsigned char at(std::uint16_t i) const {
        return static_cast<unsigned char>(data[i]);
    }
};

// Packs a pointer and length without checks.
[[nodiscard]] constexpr StrDesc StrMake(const char* p, std::uint16_t n) { return StrDesc{p, n}; }

// The error descriptor that carries `code`.
[[nodiscard]] constexpr StrDesc StrError(Status code) { return StrDesc{nullptr, code}; }

// 0 for a valid descriptor, else its code (65535 for a null descriptor of length 0).
[[nodiscard]] constexpr Status StrCheck(StrDesc d) {
    if (d.data != nullptr) return 0;
    return d.length == 0 ? kNone : d.length;
}

// A descriptor over a NUL-terminated string; a null pointer gives the error 163.
// The length is the string length truncated to 16 bits.
[[nodiscard]] StrDesc StrFromZ(const char* p);

// A descriptor over a string literal or other static text.
[[nodiscard]] inline StrDesc Lit(std::string_view s) {
    return StrDesc{s.data(), static_cast<std::uint16_t>(s.size() > kNone ? kNone : s.size())};
}

// ASCII upper-casing of one byte; other bytes (the letters of the upper half
// of the code page included) are left as they are.
[[nodiscard]] constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Equality of two texts with ASCII letters compared without case.
[[nodiscard]] constexpr bool AsciiEqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// Byte-for-byte equality of two valid descriptors.
[[nodiscard]] inline bool StrEquals(StrDesc a, StrDesc b) {
    return a.ok() && b.ok() && a.length == b.length &&
           (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
}

}  // namespace mq::core
