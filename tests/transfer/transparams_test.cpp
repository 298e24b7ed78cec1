// Transaction parameters without a database: the mode word from a
// parameter set, the keys of list 10 with their qualified lookups and the
// default bounds, STRUCT$ items, the command, and the code-page table.
#include "transfer/transparams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "tests/support/lang_fixture.h"

namespace mq::test {
namespace {

using namespace mq::transfer;
using core::Lit;
namespace st = core::st;

// These parameter functions need no connection, so the language fixture is enough.
class TransParamsTest : public LangTest {};

// ModeFromParameters adds bits to the mode it is given. A plain NAME=1 applies to every extension,
// and EXT.NAME=1 applies only when the extension matches. A qualified entry decides even when it
// says 0: with CSV, CSV.OVERWRITE=0 keeps 5, while DAT takes the plain OVERWRITE=1 and gets 5+512.
TEST_F(TransParamsTest, BitsComeFromTheParameterSetByExtension) {
    struct Case {
        const char* text;
        const char* extension;
        std::uint16_t mode, expected;
    };
    const Case cases[] = {
        {"BATCHMODE=1", "", 4, 4 + 256},
        {"CSV.DELIMITED=1:TXT.STREAM=1", "CSV", 4, 4 + 32},
        {"CSV.DELIMITED=1:TXT.STREAM=1", "TXT", 4, 4 + 16},
        {"CSV.DELIMITED=1:TXT.STREAM=1", "", 4, 4},
        {"CSV.OVERWRITE=1:OVERWRITE=0", "CSV", 5, 5 + 512},  // the qualified entry first
        {"CSV.OVERWRITE=0:OVERWRITE=1", "CSV", 5, 5},        // and it wins when it says 0
        {"CSV.OVERWRITE=0:OVERWRITE=1", "DAT", 5, 5 + 512},
        {"HUMAN_READ=1:IS_SQL=1:RELATIONAL_RESET=1", "", 0, 16384 + 4096 + 1024},
        {"IMPORT=yes:UPDATE=2", "", 0, 0},                   // only 1 sets a bit
        {"XIMPORT=1:A.IMPORT=1", "", 0, 0},                  // a name inside another is no entry
    };
    // The extension is passed without its dot, and an empty one matches no qualified entry.
    for (const Case& c : cases)
        EXPECT_EQ(ModeFromParameters(c.mode, core::StrFromZ(c.text), core::StrFromZ(c.extension)), c.expected)
            << c.text << " / " << c.extension;
}

// LoadParameters fills only keys that are still empty: COND$ set beforehand keeps QTY{}>1.
// FLDELIM$ takes the CSV-qualified ';' for CSV and the plain '|' for TXT. AcBound gets its default
// '1{},1{}' only when the batch flag is false.
TEST_F(TransParamsTest, EmptyKeysComeFromTheParameterSet) {
    TransParamsClear();
    ASSERT_EQ(TransParamSet(tkey::Cond, Lit("QTY{}>1")), 0);
    const StrDesc text = Lit("COND$='NAME{}>0':CSV.FLDELIM$=\"';'\":FLDELIM$=\"'|'\":STRUCT$='CODE{},NAME{}':FILE=CUST");
    ASSERT_EQ(LoadParameters(text, Lit("CSV"), false), 0);
    EXPECT_EQ(S(TransParam(tkey::Cond)), "QTY{}>1");         // a key already set stays
    EXPECT_EQ(S(TransParam(tkey::FlDelim)), "';'");          // the qualified entry
    EXPECT_EQ(S(TransParam(tkey::Struct)), "CODE{},NAME{}");
    EXPECT_EQ(S(TransParam(tkey::File)), "CUST");
    EXPECT_EQ(S(TransParam(tkey::AcBound)), "1{},1{}");      // the one default
    // TransParamsClear empties every key, so the second load starts fresh and Cond reads back
    // empty at the end.
    TransParamsClear();
    ASSERT_EQ(LoadParameters(text, Lit("TXT"), true), 0);
    EXPECT_EQ(S(TransParam(tkey::FlDelim)), "'|'");
    EXPECT_EQ(S(TransParam(tkey::AcBound)), "");             // no dialog in batch mode
    TransParamsClear();
    EXPECT_EQ(S(TransParam(tkey::Cond)), "");
}

// The extension is taken after the last dot of the last path part, with either slash as separator:
// '/a.b/c' has none, and 'a.tar.gz' gives only 'gz'.
TEST_F(TransParamsTest, ExtensionsOfTargets) {
    const std::pair<const char*, const char*> cases[] = {
        {"out.csv", "csv"}, {"/a.b/c", ""}, {"dir\\x.txt", "txt"}, {"stdout", ""}, {"a.tar.gz", "gz"}};
    for (const auto& [target, extension] : cases)
        EXPECT_EQ(S(TargetExtension(core::StrFromZ(target))), extension) << target;
}

// Items are split on commas outside quotes and trimmed. A digit prefix with ';' gives the width,
// though a four-digit prefix stays part of the text. An item is an assignment when it has '='
// outside quotes. A zero width, an empty item or a trailing separator is a syntax error.
TEST_F(TransParamsTest, StructItems) {
    struct Item {
        std::uint16_t width;
        const char* text;
        bool assignment;
    };
    struct Case {
        const char* text;
        Status status;
        std::vector<Item> items;
    };
    const Case cases[] = {
        {"", 0, {}},
        {"CODE{}", 0, {{0, "CODE{}", false}}},
        {"6;CODE{}, 20;NAME{1} ,3;X#=VAL(_$())", 0,
         {{6, "CODE{}", false}, {20, "NAME{1}", false}, {3, "X#=VAL(_$())", true}}},
        {"NAME{}=FN$CHNG(_$();'UCASE'),FN$MIDS('a,b';1)", 0,
         {{0, "NAME{}=FN$CHNG(_$();'UCASE')", true}, {0, "FN$MIDS('a,b';1)", false}}},
        {"A{}='x=y'", 0, {{0, "A{}='x=y'", true}}},
        {"'a=b'", 0, {{0, "'a=b'", false}}},           // "=" inside quotes
        {"1234;CODE{}", 0, {{0, "1234;CODE{}", false}}},  // four digits are no width
        {"0;CODE{}", st::SINTAXERROR, {}},
        {"CODE{},,NAME{}", st::SINTAXERROR, {}},
        {"CODE{},", st::SINTAXERROR, {}},
        {"5;", st::SINTAXERROR, {}},
    };
    for (const Case& c : cases) {
        std::vector<StructItem> items;
        // Cleared per case, so an error from an earlier case cannot be read as this one's.
        core::ClearLastError();
        EXPECT_EQ(ParseStruct(core::StrFromZ(c.text), &items), c.status) << c.text;
        // For failing cases only the status is checked.
        if (c.status) continue;
        ASSERT_EQ(items.size(), c.items.size()) << c.text;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].width, c.items[i].width) << c.text;
            EXPECT_EQ(S(items[i].text), c.items[i].text) << c.text;
            EXPECT_EQ(items[i].assignment, c.items[i].assignment) << c.text;
        }
    }
}

// The command is comma separated: mode, file, bounds, two positions not checked here, then an
// update that keeps every later comma. The mode is evaluated, so 52+256 gives 308; 70000 does not
// fit the 16-bit mode and a quoted text is no number, so both give BADINPUTDATA.
TEST_F(TransParamsTest, Commands) {
    struct Case {
        const char* command;
        Status status;
        std::uint16_t mode;
        const char* file;
        const char* bounds;
        const char* update;
    };
    const Case cases[] = {
        {"52", 0, 52, "", "", ""},
        {"52+256,CUST", 0, 308, "CUST", "", ""},
        {"1,CUST,CODE{},x,y,QTY{}=QTY{}+1", 0, 1, "CUST", "CODE{}", "QTY{}=QTY{}+1"},
        {"1,,,,,A{}=1;B{}=2,C{}=3", 0, 1, "", "", "A{}=1;B{}=2,C{}=3"},  // commas stay in the update
        {"", 0, 0, "", "", ""},
        {"70000", st::BADINPUTDATA, 0, "", "", ""},
        {"'x'", st::BADINPUTDATA, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        TransCommand cmd;
        core::AreaGuard guard;
        EXPECT_EQ(ParseCommand(core::StrFromZ(c.command), &cmd), c.status) << c.command;
        if (c.status) continue;
        EXPECT_EQ(cmd.mode, c.mode) << c.command;
        EXPECT_EQ(S(cmd.file), c.file) << c.command;
        EXPECT_EQ(S(cmd.bounds), c.bounds) << c.command;
        EXPECT_EQ(S(cmd.update), c.update) << c.command;
    }
}

// Every byte value goes through TranslateCodePage in one buffer; listed bytes must become their
// pair and all others must come back unchanged.
TEST(CodePageTest, TranslatesTheListedBytesOnly) {
    const std::pair<unsigned char, unsigned char> pairs[] = {
        {0xA7, 0xBA}, {0xA5, 0xD1}, {0xA4, 0xF1}, {0xCD, '='}, {0xF0, '='}, {0xDA, ' '}, {0xD9, ' '}, {0xC4, ' '},
        {0xC3, ' '},  {0xC1, ' '},  {0xC2, ' '},  {0xC0, ' '}, {0xC5, ' '}, {0xBF, ' '}, {0xB4, ' '}, {0xB3, ' '},
        {0xA0, 0xE1}, {0x82, 0xE9}, {0xA1, 0xED}, {0xA2, 0xF3}, {0xA3, 0xFA}, {0x80, 0xC7},
    };
    std::string all;
    // Byte b sits at index b before translation, so the index tells which input produced each
    // output.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    TranslateCodePage(all.data(), all.size());
    for (int b = 0; b < 256; ++b) {
        unsigned char expected = static_cast<unsigned char>(b);
        for (const auto& [from, to] : pairs)
            if (from == b) expected = to;
        EXPECT_EQ(static_cast<unsigned char>(all[static_cast<std::size_t>(b)]), expected) << b;
    }
}

}  // namespace
}  // namespace mq::test
