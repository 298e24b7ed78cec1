// Text at the edges: 1252 and UTF-8 each way, and wrapping to a width.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mq::platform {
namespace {

// "Año", "Café" and "€" in both encodings; each converts once each way.
TEST(PlatformText, AccentsAndTheEuroSurviveBothWays) {
    const struct {
        const char* cp1252;
        const char* utf8;
    } cases[] = {
        {"A\xF1o", "A\xC3\xB1o"},
        {"Caf\xE9", "Caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8) << c.utf8;
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
        std::string out;
        std::size_t at = 0;
        char32_t bad = 0;
        EXPECT_TRUE(Utf8ToCp1252Exact(c.utf8, out, at, bad)) << c.utf8;
        EXPECT_EQ(out, c.cp1252) << c.utf8;
    }
}

// A character 1252 lacks (Greek alpha) is found, with its offset, by the
// exact conversion; the lossy one writes '?'.
TEST(PlatformText, ACharacterWithoutA1252FormIsNamed) {
    const std::string text = "Caf\xC3\xA9 \xCE\xB1";
    std::string out;
    std::size_t at = 0;
    char32_t bad = 0;
    EXPECT_FALSE(Utf8ToCp1252Exact(text, out, at, bad));
    EXPECT_EQ(at, 6u);
    EXPECT_EQ(bad, U'\u03B1');
    EXPECT_EQ(Utf8ToCp1252(text), "Caf\xE9 ?");
}

TEST(PlatformText, WrapKeepsEveryLineWithinTheWidth) {
    const struct {
        const char* text;
        int width;
        int max_lines;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", 10, 5, {"short"}},
        {"one two three", 7, 5, {"one two", "three"}},
        {"a\r\nb\nc", 10, 5, {"a", "b", "c"}},
        {"abcdefghij", 4, 5, {"abcd", "efgh", "ij"}},  // no blank: cut hard
        {"one two three four", 3, 2, {"one", "two"}},  // the rest does not fit
        {"a\nb\nc", 10, 2, {"a", "b"}},
        {"", 10, 3, {""}},
        {"anything", 10, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.width, c.max_lines), c.lines) << c.text;
}

}  // namespace
}  // namespace mq::platform
