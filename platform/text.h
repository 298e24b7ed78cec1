// Text encodings at the edges of the runtime.
//
// Inside, text is Windows-1252. Terminals and standard error speak UTF-8, so
// the platform converts at the border.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mq::platform {

// Windows-1252 bytes to UTF-8 (the five unassigned bytes map to U+FFFD's
// neighbours in the C1 range, as their code points).
[[nodiscard]] std::string Cp1252ToUtf8(std::string_view in);
// UTF-8 to Windows-1252; characters with no 1252 byte become '?'. Invalid
// sequences take their bytes one by one as 1252.
[[nodiscard]] std::string Utf8ToCp1252(std::string_view in);
// How a text reads: plain ASCII, valid UTF-8 holding at least one
// multi-byte sequence, or anything else (taken as 1252). Overlong forms,
// surrogates and code points above U+10FFFF are not valid UTF-8.
enum class TextForm { Ascii, Utf8, Other };
[[nodiscard]] TextForm ClassifyText(std::string_view in);

// Valid UTF-8 to Windows-1252 without loss: false when a character has no
// 1252 byte, with its byte offset in `in` and its code point; `out` then
// holds the text converted before it.
[[nodiscard]] bool Utf8ToCp1252Exact(std::string_view in, std::string& out, std::size_t& bad_offset,
                                     char32_t& bad_char);

// True when the locale the environment names (LC_ALL, LC_CTYPE, LANG) uses
// UTF-8. The process's own locale is not changed.
[[nodiscard]] bool LocaleIsUtf8();
// True when that locale is C or POSIX (no character set beyond ASCII).
[[nodiscard]] bool LocaleIsPlain();

// A command-line word as the runtime's 1252 text: under a UTF-8 locale,
// or under the C locale when the word is valid UTF-8, its UTF-8 is
// converted once; otherwise its bytes are taken as they are. False (with
// the character) when a UTF-8 character has no 1252 byte.
[[nodiscard]] bool ArgumentToCp1252(std::string_view word, std::string& out, char32_t& bad_char);

// The Unicode code point of a 1252 byte.
[[nodiscard]] char32_t Cp1252ToUnicode(unsigned char b);
// The 1252 byte of a code point, or 0 when there is none.
[[nodiscard]] unsigned char UnicodeToCp1252(char32_t c);

// The text as lines no wider than `width` (at least 1): split at line
// breaks, long lines broken at the last blank that fits, or hard; at most
// `max_lines` lines.
[[nodiscard]] std::vector<std::string> WrapText(std::string_view text, int width, int max_lines);

}  // namespace mq::platform
