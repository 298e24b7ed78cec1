// Command-line normalisation and option lookup.
#include "shell/options.h"

#include <gtest/gtest.h>

#include "core/strstore.h"
#include "tests/support/lang_fixture.h"

namespace mq::test {
namespace {

using namespace mq::shell;
using core::env::CommandLine;

class OptionsTest : public LangTest {
protected:
    // The raw text is normalised and stored as the CommandLine value, which the option lookups in
    // these tests then read; a null result fails the test at once.
    void SetLine(const char* raw) {
        const core::StrDesc line = NormaliseCommandLine(core::StrFromZ(raw));
        ASSERT_TRUE(line.data);
        ASSERT_EQ(core::SetEnvValue(CommandLine, line), 0);
    }
};

// Blanks at both ends are trimmed, and each run of blanks outside quotes becomes one blank. A
// leading "-" or "--" on an option becomes "/". Anything inside quotes, and a dash inside a value,
// is kept as it is.
TEST_F(OptionsTest, NormalisesBlanksAndDashes) {
    const struct {
        const char* raw;
        const char* stored;
    } cases[] = {
        {"  /RUN:X  ", "/RUN:X"},
        {"/A:1    /B:2", "/A:1 /B:2"},
        {"/A:'x    y'   /B:2", "/A:'x    y' /B:2"},
        {"-APNAME:XX", "/APNAME:XX"},
        {"--APNAME:XX", "/APNAME:XX"},
        {"/A:1 -B:2 --C:3", "/A:1 /B:2 /C:3"},
        {"/A:'x -B:2'", "/A:'x -B:2'"},          // dashes inside quotes stay
        {"/TRACE:-5", "/TRACE:-5"},              // a dash inside a value stays
        {"/A:\"p  q\"  -B", "/A:\"p  q\" /B"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Normalising alone is tested here; nothing is stored.
        EXPECT_EQ(S(NormaliseCommandLine(core::StrFromZ(c.raw))), c.stored) << c.raw;
    }
}

// Unquoted values come back upper-cased, e.g. "/apname:xy" gives "XY". Quoted values keep their
// case and lose the quotes. "=" separates like ":". "/?" and "--help" read as "YES". A folder of
// the program's path does not count as HELP, and positions 0 and 99 give empty text.
TEST_F(OptionsTest, OptionsByNameAndPosition) {
    const struct {
        const char* line;
        int position;
        const char* value;
    } cases[] = {
        {"/APNAME:'xy:Stock Control'", opt::AppName, "xy:Stock Control"},
        {"/apname:xy", opt::AppName, "XY"},
        {"-APNAME:XX", opt::AppName, "XX"},
        {"--APNAME:XX /RUN:'MantMain CLI'", opt::Run, "MantMain CLI"},
        {"/RUN=abc", opt::Run, "ABC"},
        {"/XAPNAME:zz", opt::AppName, ""},   // a name preceded by a letter is another name
        {"/?;HELP", opt::Help, "YES"},
        {"/?", opt::Help, "YES"},
        {"--help", opt::Help, "YES"},
        {"/RUN:X", opt::Help, ""},
        {"/opt/HELP/marlinq /RUN:X", opt::Help, ""},   // a folder of the program's path
        {"/opt/app/marlinq /?", opt::Help, "YES"},
        {"/TRACE:5", opt::Trace, "5"},
        {"", opt::Trace, ""},
        {"/RUN:X", 0, ""},
        {"/RUN:X", 99, ""},
    };
    for (const auto& c : cases) {
        // Each case replaces the whole stored command line, so no option carries over from the
        // previous case.
        SetLine(c.line);
        EXPECT_EQ(S(OptionByPosition(c.position)), c.value) << c.line << " #" << c.position;
    }
}

// OptionValue accepts any name, including ones with no position. OptionIndexIn gives the 1-based
// place of the option's value in a comma list, or 0. For example, MODE reads "B", which is 2 in
// "A,B,C", 0 in "A,C", and 0 for RUN, which is not on the line.
TEST_F(OptionsTest, AnyNameIsReadableAndIndexedInLists) {
    SetLine("/MODE:b /custom:'Abc' /LANG:es");
    EXPECT_EQ(S(OptionValue(core::Lit("CUSTOM"))), "Abc");
    EXPECT_EQ(S(OptionValue(core::Lit("lang"))), "ES");   // lower-case name tried in upper case
    EXPECT_EQ(OptionIndexIn(opt::Mode, core::Lit("A,B,C")), 2);
    EXPECT_EQ(OptionIndexIn(opt::Mode, core::Lit("A,C")), 0);
    EXPECT_EQ(OptionIndexIn(opt::Run, core::Lit("A,B")), 0);
}

// The prefix is taken from before the colon and is at most two characters long, with case kept.
// "xy:Stock Control" gives "xy" and "X:One" gives "X"; with no colon, "ABC" gives "AB".
TEST_F(OptionsTest, PrefixIsTheFirstTwoLettersOfTheCode) {
    const struct {
        const char* app_name;
        const char* prefix;
    } cases[] = {{"xy:Stock Control", "xy"}, {"MRQ27K:Marlinq", "MR"}, {"X:One", "X"}, {"ABC", "AB"}, {"", ""}};
    for (const auto& c : cases) {
        ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::StrFromZ(c.app_name)), 0);
        EXPECT_EQ(S(AppPrefix()), c.prefix) << c.app_name;
    }
}

}  // namespace
}  // namespace mq::test
