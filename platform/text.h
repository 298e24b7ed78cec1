// Text encodings at the edges of the runtime.
//
// Inside, text is Windows-1252. Terminals and standard error speak UTF-8, so
// the platform converts at the border.
#pragma once

#include <string>
#include <string_view>

namespace mq::platform {

// Windows-1252 bytes to UTF-8 (the five unassigned bytes map to U+FFFD's
// neighbours in the C1 range, as their code points).
[[nodiscard]] std::string Cp1252ToUtf8(std::string_view in);
// UTF-8 to Windows-1252; characters with no 1252 byte become '?'. Invalid
// sequences take their bytes one by one as 1252.
[[nodiscard]] std::string Utf8ToCp1252(std::string_view in);
// The Unicode code point of a 1252 byte.
[[nodiscard]] char32_t Cp1252ToUnicode(unsigned char b);
// The 1252 byte of a code point, or 0 when there is none.
[[nodiscard]] unsigned char UnicodeToCp1252(char32_t c);

}  // namespace mq::platform
