// Key files of the headless driver: items, named keys, clicks and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/backend.h"
#include "platform/win/consts.h"
#include "shell/keyfile.h"

namespace mq::shell {
namespace {

namespace pf = mq::platform;
using Kind = KeyItem::Kind;

// Each line parsed alone gives exactly one item. A quoted word is text even when it names a key,
// and key names map to virtual keys with modifiers from their prefixes. A letter after Alt becomes
// upper case, F13 is not a key and stays text, and only lower-case "dump" is a dump item.
TEST(KeyFileTest, ItemsOfEveryKind) {
    struct Case {
        const char* line;
        Kind kind;
        unsigned vk, mods;
        std::string text;
    };
    const Case cases[] = {
        {"ACME", Kind::Text, 0, 0, "ACME"},
        {"two words", Kind::Text, 0, 0, "two words"},
        {"\"Enter\"", Kind::Text, 0, 0, "Enter"},  // quoted: the word itself
        {"\"\"", Kind::Text, 0, 0, ""},
        {"Enter", Kind::Key, pf::VK_RETURN, 0, ""},
        {"Tab", Kind::Key, pf::VK_TAB, 0, ""},
        {"Shift+Tab", Kind::Key, pf::VK_TAB, pf::kModShift, ""},
        {"Esc", Kind::Key, pf::VK_ESCAPE, 0, ""},
        {"F1", Kind::Key, pf::VK_F1, 0, ""},
        {"F12", Kind::Key, pf::VK_F12, 0, ""},
        {"F13", Kind::Text, 0, 0, "F13"},  // no such key: text
        {"PgUp", Kind::Key, pf::VK_PRIOR, 0, ""},
        {"PgDn", Kind::Key, pf::VK_NEXT, 0, ""},
        {"Up", Kind::Key, pf::VK_UP, 0, ""},
        {"Down", Kind::Key, pf::VK_DOWN, 0, ""},
        {"Alt+F", Kind::Key, 'F', pf::kModAlt, ""},
        {"Alt+f", Kind::Key, 'F', pf::kModAlt, ""},
        {"Ctrl+End", Kind::Key, pf::VK_END, pf::kModCtrl, ""},
        {"Ctrl+Shift+Home", Kind::Key, pf::VK_HOME, pf::kModCtrl | pf::kModShift, ""},
        {"dump", Kind::Dump, 0, 0, ""},
        {"Dump", Kind::Text, 0, 0, "Dump"},
        {"\xc3\xa9t\xc3\xa9", Kind::Text, 0, 0, "\xe9t\xe9"},  // UTF-8 typed as 1252
    };
    // Each case starts from an empty item list and error text.
    for (const Case& c : cases) {
        std::vector<KeyItem> items;
        std::string error;
        ASSERT_EQ(ParseKeyFile(c.line, items, error), 0) << c.line << error;
        ASSERT_EQ(items.size(), 1u) << c.line;
        EXPECT_EQ(items[0].kind, c.kind) << c.line;
        EXPECT_EQ(items[0].vk, c.vk) << c.line;
        EXPECT_EQ(items[0].mods, c.mods) << c.line;
        EXPECT_EQ(items[0].text, c.text) << c.line;
    }
}

// The file counts rows and columns from one and the items count from zero: 3,14 becomes row 2 and
// column 13. A space after the comma is accepted (24, 80 gives column 79), click uses button 1,
// rclick button 3, and dclick sets double_click.
TEST(KeyFileTest, ClicksCountFromOne) {
    std::vector<KeyItem> items;
    std::string error;
    ASSERT_EQ(ParseKeyFile("click 3,14\nrclick 1,1\ndclick 24, 80\n", items, error), 0) << error;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].row, 2);
    EXPECT_EQ(items[0].col, 13);
    EXPECT_EQ(items[0].button, 1);
    EXPECT_EQ(items[1].button, 3);
    EXPECT_EQ(items[1].row, 0);
    EXPECT_TRUE(items[2].double_click);
    EXPECT_EQ(items[2].col, 79);
}

TEST(KeyFileTest, CommentsAndEmptyLinesAreSkippedAndLinesCounted) {
    std::vector<KeyItem> items;
    std::string error;
    ASSERT_EQ(ParseKeyFile("# start\r\n\r\nABC\r\n\r\ndump", items, error), 0);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].line, 3);
    EXPECT_EQ(items[1].kind, Kind::Dump);
    EXPECT_EQ(items[1].line, 5);
    // Parsing the empty text succeeds and leaves the list empty even though it held two items from
    // the previous parse.
    ASSERT_EQ(ParseKeyFile("", items, error), 0);
    EXPECT_TRUE(items.empty());
}

// Errors return 163 with a message "line N: ..." counting from one. Row 0 is rejected because rows
// count from one.
TEST(KeyFileTest, BadKeysAndClicksNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"Enter\nCtrl+Nothing\n", "line 2: no such key: Ctrl+Nothing"},
        {"Alt+", "line 1: no such key: Alt+"},
        {"click 3", "line 1: a click needs ROW,COL: click 3"},
        {"x\n\nclick 0,4", "line 3: a click needs ROW,COL: click 0,4"},
        {"click a,b", "line 1: a click needs ROW,COL"},
    };
    for (const Case& c : cases) {
        std::vector<KeyItem> items;
        std::string error;
        EXPECT_EQ(ParseKeyFile(c.text, items, error), 163) << c.text;
        // rfind at position 0 checks only the start of the message, so text may follow the
        // expected part.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
    }
}

}  // namespace
}  // namespace mq::shell
