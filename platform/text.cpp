// Windows-1252 <-> UTF-8 conversion.
#include "platform/text.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <array>

namespace mq::platform {
namespace {

// Code points of the bytes 0x80-0x9F; the five unassigned bytes keep their
// C1 code points so that a round trip is lossless.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// Cp1252ToUnicode indexes this table with b - 0x80, so it must hold exactly one entry for each
// byte from 0x80 to 0x9F.
static_assert(kHigh.size() == 0xA0 - 0x80);

// Writes a code point as one to three bytes, which covers every value Cp1252ToUnicode returns,
// since all lie below U+10000; for example U+20AC becomes E2 82 AC.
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

// Decodes one strict UTF-8 sequence at in[i]: true with the code point and
// its length; false for ASCII and for bytes that start no valid sequence.
bool decode_utf8(std::string_view in, std::size_t i, char32_t& c, std::size_t& length) {
    const auto b = static_cast<unsigned char>(in[i]);
    std::size_t extra = 0;
    char32_t min = 0;
    // C0 and C1 are left out because they could only start overlong two-byte forms, and F5 to FF
    // because they would lead past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3;
        min = 0x10000;
    } else {
        return false;
    }
    if (i + extra >= in.size()) return false;
    // The lead byte keeps 5, 4 or 3 payload bits: 0x3F >> 1 is 0x1F, 0x3F >> 2 is 0x0F, 0x3F >> 3
    // is 0x07.
    c = b & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto cb = static_cast<unsigned char>(in[i + k]);
        if ((cb & 0xC0) != 0x80) return false;
        c = (c << 6) | (cb & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800. Surrogates
    // are rejected as well, and `length` is written only on success.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    length = extra + 1;
    return true;
}

// The codeset of the environment's locale, without changing ours.
std::string locale_codeset() {
    // Builds a separate locale object from the environment's variables, so setlocale's state stays
    // untouched; a failure yields an empty codeset, which LocaleIsPlain counts as plain.
    locale_t l = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) return std::string();
    const char* codeset = ::nl_langinfo_l(CODESET, l);
    std::string out = codeset ? codeset : "";
    ::freelocale(l);
    return out;
}

}  // namespace

// One byte that starts no valid sequence makes the whole text Other; an empty text is Ascii.
TextForm ClassifyText(std::string_view in) {
    bool multibyte = false;
    for (std::size_t i = 0; i < in.size();) {
        if (static_cast<unsigned char>(in[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        std::size_t n = 0;
        if (!decode_utf8(in, i, c, n)) return TextForm::Other;
        multibyte = true;
        i += n;
    }
    return multibyte ? TextForm::Utf8 : TextForm::Ascii;
}

bool Utf8ToCp1252Exact(std::string_view in, std::string& out, std::size_t& bad_offset, char32_t& bad_char) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        char32_t c = static_cast<unsigned char>(in[i]);
        std::size_t n = 1;
        // An invalid sequence becomes U+FFFD, which has no 1252 byte, so it is reported below with
        // its offset instead of passing through.
        if (c >= 0x80 && !decode_utf8(in, i, c, n)) c = 0xFFFD;
        // The extra test on c below 0xA0 is needed because kHigh keeps the five C1 code points:
        // without it U+0081 would map back to byte 0x81.
        const unsigned char m = c < 0x80 ? static_cast<unsigned char>(c) : UnicodeToCp1252(c);
        // The C1 controls are no characters of 1252 text.
        if (c >= 0x80 && (m == 0 || c < 0xA0)) {
            bad_offset = i;
            bad_char = c;
            return false;
        }
        out += static_cast<char>(m);
        i += n;
    }
    return true;
}

bool LocaleIsUtf8() {
    const std::string codeset = locale_codeset();
    return ::strcasecmp(codeset.c_str(), "UTF-8") == 0 || ::strcasecmp(codeset.c_str(), "utf8") == 0;
}

bool LocaleIsPlain() {
    const std::string codeset = locale_codeset();
    // ANSI_X3.4-1968 is the standard name of ASCII, reported for the C and POSIX locales; an empty
    // codeset counts as plain too.
    return codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

bool ArgumentToCp1252(std::string_view word, std::string& out, char32_t& bad_char) {
    const TextForm form = ClassifyText(word);
    // ASCII and Other words, and UTF-8 words under any other locale (a Latin-1 one, say), are
    // copied byte for byte and always succeed.
    if (form != TextForm::Utf8 || !(LocaleIsUtf8() || LocaleIsPlain())) {
        out.assign(word);
        return true;
    }
    std::size_t at = 0;
    return Utf8ToCp1252Exact(word, out, at, bad_char);
}

char32_t Cp1252ToUnicode(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char32_t{b};
}

unsigned char UnicodeToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    // A linear scan of the 32 entries; the five kept C1 code points map back to their own bytes,
    // while others such as U+0080 give 0.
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
        // Looser than decode_utf8: lead bytes F0 to F7 expect three continuation bytes, any other
        // from E0 up two, from C2 up one, lower bytes none; no overlong or surrogate check
        // follows.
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
        // Only the lead byte is consumed; the continuation bytes after it are then copied one by
        // one, each taking this same path.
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

// Line breaks are CR LF, LF or CR.
std::vector<std::string> WrapText(std::string_view text, int width, int max_lines) {
    std::vector<std::string> lines;
    width = std::max(1, width);
    std::size_t i = 0;
    // The <= lets an empty text, or one ending in a line break, give a last empty line: "a\n"
    // gives "a" and "", "" gives one empty line, and a max_lines of 0 or less gives none.
    while (i <= text.size() && static_cast<int>(lines.size()) < max_lines) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(i, end - i);
        while (static_cast<int>(line.size()) > width && static_cast<int>(lines.size()) < max_lines) {
            // rfind searches positions up to width, so a blank just past a full-width word still
            // allows the cut: with width 5, "hello world" gives "hello" and then "world".
            std::size_t cut = line.rfind(' ', static_cast<std::size_t>(width));
            // No blank at all, or only one at position 0, forces a hard cut at width.
            if (cut == std::string_view::npos || cut == 0) cut = static_cast<std::size_t>(width);
            lines.emplace_back(line.substr(0, cut));
            line.remove_prefix(cut);
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        }
        if (static_cast<int>(lines.size()) == max_lines) break;  // the rest does not fit
        lines.emplace_back(line);
        if (end >= text.size()) break;
        // CR LF is consumed as one break; a lone CR or LF counts as one break too.
        i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

}  // namespace mq::platform
