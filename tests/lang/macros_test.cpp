// Text macros: innermost brackets, every mode bit, lookups in a parameter
// text, the environment and the options, errors, runaway re-expansion and
// the "[$]" replacement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "lang/macros.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/services.h"

namespace mq::lang {
namespace {

using core::Lit;
using test::D;
using test::S;

// The fixture assigns five variables before each test: R$ holds macro text, for checking whether
// inserted text is expanded again, and LOOP$ expands to its own macro, so a rescan never settles.
class MacrosTest : public test::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        core::AreaGuard guard;
        ASSERT_EQ(VarAssign(Lit("A$"), Lit("x")), 0);
        ASSERT_EQ(VarAssign(Lit("P$"), Lit("  padded  ")), 0);
        ASSERT_EQ(VarAssign(Lit("Q$"), Lit("it's")), 0);
        ASSERT_EQ(VarAssign(Lit("R$"), Lit("[A$]")), 0);
        ASSERT_EQ(VarAssign(Lit("LOOP$"), Lit("[LOOP$]")), 0);
    }
};

// ExpandMacros returns a descriptor. S turns it into a std::string before the guard goes out of
// scope.
std::string Expand(const std::string& text, std::uint16_t mode) {
    core::AreaGuard guard;
    return S(ExpandMacros(D(text), mode));
}

TEST_F(MacrosTest, Modes) {
    struct C {
        const char* text;
        std::uint16_t mode;
        const char* expected;
    };
    // The mode bits these cases exercise are: 1 expands inside quotes too, 2 keeps the padding of
    // a value, 16 turns a zero result into empty text, 32 quotes the result, 64 makes that quote a
    // double one, 128 rescans inserted text, and 256 reads "\{" and "\}" as brackets. Numeric
    // results show at two decimals with trailing zeros dropped, e.g. [1/3] gives 0.33 and [1.50]
    // gives 1.5.
    const std::vector<C> cases = {
        {"Total: [2*3] units", 1, "Total: 6 units"},
        {"[A$]", 0, "x"},
        {"no macro", 0, "no macro"},
        {"[1/3]", 0, "0.33"},
        {"[1.50]", 0, "1.5"},
        {"[0]", 0, "0"},
        {"[0]", 16, ""},
        {"[1-1]", 0, "0"},
        {"<[P$]>", 0, "<padded>"},
        {"<[P$]>", 2, "<  padded  >"},
        {"[A$]", 32, "'x'"},
        {"[A$]", 32 + 64, "\"x\""},
        {"[Q$]", 32, "\"it's\""},  // the other quote when the value holds one
        {"[[A$]$]", 0, ""},        // innermost first: [A$], then [x$], which is empty
        {"[R$]]", 0, "[A$]]"},     // a "[" that was inserted never opens a macro
        {"a[1][2]b", 0, "a12b"},
        {"[R$]", 0, "[A$]"},       // inserted text is not expanded again
        {"[R$]", 128, "x"},        // ... unless mode 128 is set
        {"'[A$]' [A$]", 0, "'[A$]' x"},  // quoted text is skipped
        {"'[A$]' [A$]", 1, "'x' x"},     // ... except in mode 1
        {"[NAME%]", 0, "NAME%"},
        {"\\{A$\\} [A$]", 256, "[A$] x"},
        {"\\{A$\\}", 0, "\\{A$\\}"},
        {"[unclosed", 0, "[unclosed"},
        {"closed]", 0, "closed]"},
        {"[1+]", 0, "<error 147>"},
        {"[A$=1]", 0, "<error 128>"},
    };
    for (const C& c : cases) {
        // The error state is cleared so that each case starts with no status left by an earlier
        // "<error ...>" case.
        core::ClearLastError();
        EXPECT_EQ(Expand(c.text, c.mode), c.expected) << c.text << " mode " << c.mode;
    }
}

TEST_F(MacrosTest, InnermostMacroSeesItsExpandedContents) {
    core::AreaGuard guard;
    ASSERT_EQ(VarAssign(Lit("xy$"), Lit("found")), 0);
    // Mode 1 expands the quoted inner [A$] first, so the outer macro evaluates 'x'+'y' and gives
    // "xy".
    EXPECT_EQ(Expand("['[A$]'+'y']", 1), "xy");
    EXPECT_EQ(Expand("[[A$]+'y']", 0), "<error 128>");  // the integer x plus a string
    // The inner [A$] turns the text into [xy$], which names the variable assigned above.
    EXPECT_EQ(Expand("[[A$]y$]", 0), "found");
}

TEST_F(MacrosTest, RunawayRescanStops) {
    core::ClearLastError();
    // LOOP$ expands to "[LOOP$]" again on every rescan, so expansion is cut off and gives error
    // text instead of hanging.
    EXPECT_EQ(Expand("[LOOP$]", 128), "<error 129>");
    // The low 16 bits hold the status code. The scripts tests read the high half as the module
    // number.
    EXPECT_EQ(core::LastStatus() & 0xFFFF, core::st::LOOP_FAILURE);
}

TEST_F(MacrosTest, LookupsInParametersOptionsAndEnvironment) {
    ASSERT_EQ(setenv("MQ_MACRO_TEST", "from-env", 1), 0);
    core::AreaGuard guard;
    // ExpandMacrosWith looks names up in the parameter text first. The cases below show the
    // options hook and the environment are also searched, and a name found nowhere is evaluated as
    // an expression.
    const auto with = [](const std::string& text, const std::string& params) {
        core::AreaGuard g;
        return S(ExpandMacrosWith(D(text), D(params)));
    };
    EXPECT_EQ(with("<[NAME$]>", "NAME$='John Doe':AGE%=3"), "<John Doe>");
    EXPECT_EQ(with("[AGE%]", "NAME$=x:AGE%=3"), "3");
    EXPECT_EQ(with("[MISSING%]", "NAME$=x"), "");
    EXPECT_EQ(with("[MQ_MACRO_TEST]", ""), "from-env");
    EXPECT_EQ(with("[A$]", "B$=y"), "x");  // not found: evaluated
    EXPECT_EQ(with("[1-1]", ""), "");      // mode 21 includes 16
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) {
        // The hook returns a nonzero status for any name but USER, which reads as not found. For
        // USER it pushes its text onto the area.
        s.option_lookup = [](StrDesc name) -> Status {
            if (name.view() != "USER") return 1;
            return core::AreaPush(Lit("opt-user"));
        };
    });
    EXPECT_EQ(with("[USER]", ""), "opt-user");
    // A parameter of the same name wins over the option lookup.
    EXPECT_EQ(with("[USER]", "USER=param"), "param");
    // The hook and the environment variable are reset so that later tests see neither.
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.option_lookup = nullptr; });
    unsetenv("MQ_MACRO_TEST");
}

TEST_F(MacrosTest, DollarReplacement) {
    core::AreaGuard guard;
    EXPECT_EQ(S(ReplaceDollarMacro(Lit("Open [$] and [$]"), Lit("file"))), "Open file and file");
    EXPECT_EQ(S(ReplaceDollarMacro(Lit("none"), Lit("file"))), "none");
}

TEST_F(MacrosTest, OversizedResultIsAnError) {
    core::AreaGuard guard;
    ASSERT_EQ(VarAssign(Lit("BIG$"), D(std::string(40000, 'b'))), 0);
    // Two 40000-byte values give an 80000-byte result, which ExpandMacros reports as a failed
    // descriptor rather than a truncated text.
    const StrDesc r = ExpandMacros(Lit("[BIG$][BIG$]"), 0);
    EXPECT_FALSE(r.ok());
}

}  // namespace
}  // namespace mq::lang
