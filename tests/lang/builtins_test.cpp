// Built-in functions: names in any case, argument counts and defaults, the
// argument stack, text and list functions, conditional and accumulating
// evaluation, sort areas, nested database contexts, and the functions that
// wait for later layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "data/dates.h"
#include "data/lang_services.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/services.h"

namespace mq::lang {
namespace {

using core::Lit;
using test::D;
using test::S;

class BuiltinsTest : public test::LangTest {};

// Same encoding as the file tests: "S:" string, "N:" number at the current precision with empty
// printed as 0, "E:" status.
std::string Eval(const std::string& text) {
    core::AreaGuard guard;
    const Status c = Evaluate(D(text));
    if (c == ev::String) return "S:" + S(core::AreaTop());
    if (c != ev::Number) return "E:" + std::to_string(c);
    Num n = 0;
    if (NumFromDesc(core::AreaTop(), &n)) return "bad number";
    const std::string t = S(NumToText(n, Precision()));
    return "N:" + (t.empty() ? std::string("0") : t);
}

struct Case {
    const char* text;
    const char* expected;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        core::ClearLastError();
        EXPECT_EQ(Eval(c.text), c.expected) << "expression: " << c.text;
    }
}

TEST_F(BuiltinsTest, NamesAndNumbers) {
    // Lookup ignores case, and an unknown name gives 0. The environment value lists the names
    // separated by NUL bytes in number order, starting with "_#" as number 1.
    EXPECT_EQ(FunctionNumber(Lit("_#")), 1);
    EXPECT_EQ(FunctionNumber(Lit("SQLCHILD")), 33);
    EXPECT_EQ(FunctionNumber(Lit("fn$trim")), 19);
    EXPECT_EQ(FunctionNumber(Lit("FN$TRIMX")), 0);
    EXPECT_EQ(S(core::EnvValue(core::env::FunctionNames)).substr(0, 11), std::string("_#\0FN#FLEN\0", 11));
}

TEST_F(BuiltinsTest, TextAndListFunctions) {
    // FN#PARM with a third list returns the entry at the matched position (b is second, so 20),
    // and with numeric ranges returns the matching range's position. A negative FN$MIDS start
    // counts from the end. 59 is the character code of ';' used as separator. 'ab' repeated 40000
    // times is 80000 characters, over the limit, so 146. FN#VALN rounds to the current two-decimal
    // precision.
    RunCases({
        {"fn$trim(' a ';'LEFTTRIM')", "S:a "},
        {"FN$TRIM(' a ';'LEFTTRIM')", "S:a "},
        {"FN$TRIM(' a ';'RIGHTRIM')", "S: a"},
        {"FN$TRIM(' a ')", "S:a"},
        {"FN$TRIM('abc';'FIT')", "S:ABC"},
        {"FN$TRIM(' \'abc\' ';'FIT')", "S:abc"},
        {"FN$TRIM('a';'SIDEWAYS')", "E:147"},
        {"FN#PARM('a,b,c')", "N:3"},
        {"FN#PARM('a,b,c';'b')", "N:2"},
        {"FN#PARM('a,b,c';'z')", "N:0"},
        {"FN#PARM('a,b,c';'b';'10,20,30')", "N:20"},
        {"FN#PARM('1-5,10-20';15;0)", "N:2"},
        {"FN$MIDS('ABCDEF';2;3)", "S:BCD"},
        {"FN$MIDS('ABCDEF';-2)", "S:EF"},
        {"FN$MIDS('ABCDEF';9)", "S:"},
        {"FN$MIDS(5;1)", "E:128"},
        {"FN$CHRS(65;3)", "S:AAA"},
        {"FN$CHRS('ab';2)", "S:abab"},
        {"FN$CHRS('ab';40000)", "E:146"},
        {"FN$CHNG('a  b';'CLEAN')", "S:a b"},
        {"FN$CHNG('abcabc';'b';'X')", "S:aXcaXc"},
        {"FN$CHNG('abc';'UCASE')", "S:ABC"},
        {"FN$CHNG('a-b.c';'FILTER';'-.')", "S:abc"},
        {"FN#SLEN('abcd')", "N:4"},
        {"FN#SLEN('')", "N:0"},
        {"FN$PARM('a,b,c';2)", "S:b"},
        {"FN$PARM('a;b;c';3;59)", "S:c"},
        {"ENVELOP$('abc';'(')", "S:(abc)"},
        {"FN#VALN('12.345')", "N:12.35"},
        {"FN#VALN('1';'Q')", "E:147"},
        {"EXP$('$1_ and $2_';A+1;'x')", "S:A+1 and 'x'"},
        {"MACRO$('v=[2+2]')", "S:v=4"},
        {"MACRO$('2*[3]';8)", "S:6"},
        {"MACRO$('<[N$]>';4;'N$=q')", "S:<q>"},
    });
}

TEST_F(BuiltinsTest, ArgumentCountsAndStack) {
    // A wrong argument count gives 147, including more arguments than allowed.
    RunCases({
        {"FN$MIDS('a')", "E:147"},
        {"FN#SLEN('a';'b')", "E:147"},
        {"FN$TRIM()", "E:147"},
        {"FN$TRIM(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17)", "E:147"},
    });
    // The nested call pushes its arguments on the argument stack, and the count must return to its
    // earlier value afterwards.
    const std::uint16_t before = core::StoreCount(core::lists::ArgStack);
    EXPECT_EQ(Eval("FN$MIDS(FN$TRIM(' xy ');2)"), "S:y");
    EXPECT_EQ(core::StoreCount(core::lists::ArgStack), before);
}

TEST_F(BuiltinsTest, ConditionalAndAccumulatingForms) {
    // CHK# evaluates only the chosen branch, so the 1/0 in the skipped branch raises no error and
    // X=9 never runs. A missing false branch gives 0 or empty text. FN#ACUM sums its first
    // argument as the variable runs over the range: 1+2+3+4 = 10 and 2+4+6 = 12.
    RunCases({
        {"CHK#(0;1/0;5)", "N:5"},
        {"CHK#(1;2+3;X=9)", "N:5"},
        {"CHK#(0;1)", "N:0"},
        {"CHK#(1;'s')", "E:125"},
        {"CHK$(1;'a'+'b';'c')", "S:ab"},
        {"CHK$(0;'a';'c')", "S:c"},
        {"CHK$(0;'a')", "S:"},
        {"FN#ACUM(I;I;1;4)", "N:10"},
        {"FN#ACUM((I*2);I;1;3)", "N:12"},
        {"FN#ACUM(1;X$;1;3)", "E:147"},
    });
    EXPECT_EQ(Eval("X"), "N:0");  // the skipped branch did not run
    // With a condition as second argument, J is summed while it holds: J becomes 1, 2, 3, so 1+2+3
    // = 6.
    EXPECT_EQ(Eval("J=0;FN#ACUM(J;(J=J+1)<4;)"), "N:6");
    EXPECT_EQ(Eval("FN#ACUM(1;1;1)"), "E:129");  // a condition that never turns false
}

TEST_F(BuiltinsTest, StringStoreAndEnvironment) {
    // Slot 31 can be set with 0 and a value, and cleared with -1. Slot 39 is refused. The dotted
    // names address a slot by name, and the value set in one case is read back by the next.
    RunCases({
        {"_$(31;0;'x')", "S:x"},
        {"_$(31;-1)", "N:0"},
        {"_$(31)", "S:"},
        {"_$(39)", "E:159"},
        {"_$(.envvar;.dialog;'hi')", "S:hi"},
        {"_$(.envvar;.dialog)", "S:hi"},
        {"ENVRON$('NOOPTION')", "S:"},
    });
}

TEST_F(BuiltinsTest, Accumulators) {
    const std::int64_t dims[] = {5};
    ASSERT_EQ(ArrayDeclare(Lit("_#("), dims, Lit("")), 0);
    {
        core::AreaGuard guard;
        // The accumulator names let _#('TAX') reach a numbered element, the same one as index 1 in
        // these cases.
        ASSERT_EQ(VarAssign(Lit("_ACUMX$"), Lit("NET,TAX")), 0);
    }
    RunCases({
        {"_#(1;0)", "N:0"},
        {"_#(1)=0", "E:147"},  // a built-in is no assignment target
    });
    ASSERT_EQ(Execute(Lit("_#(1)")), 0);
    const std::int64_t idx[] = {1};
    // Adds 2.5 (250 in the scale of 100) to element 1. After _#('CLS') the same element reads 0.
    ASSERT_EQ(ArrayAdd(Lit("_#("), idx, 250), 0);
    RunCases({
        {"_#(1)", "N:2.5"},
        {"_#(0;1)", "N:2.5"},
        {"_#('TAX')", "N:2.5"},
        {"_#('CLS')", "N:0"},
        {"_#(1)", "N:0"},
    });
}

TEST_F(BuiltinsTest, SqlChildNestsUpToSeven) {
    RunCases({
        {"SQLCHILD(X=_SQLSTK)", "N:0"},
        {"X", "N:1"},
        {"_SQLSTK", "N:0"},
        {"SQLCHILD(SQLCHILD(SQLCHILD(SQLCHILD(SQLCHILD(SQLCHILD(SQLCHILD(1)))))))", "N:0"},
        {"SQLCHILD(SQLCHILD(SQLCHILD(SQLCHILD(SQLCHILD(SQLCHILD(SQLCHILD(SQLCHILD(1))))))))", "E:159"},
        {"_SQLSTK", "N:0"},
    });
}

TEST_F(BuiltinsTest, SortLists) {
    RunCases({
        {"SORT$('b,c,a')", "S:a,b,c"},
        {"SORT$('b,c,a';2)", "S:c,b,a"},
        {"SORT$('a,b,a';1)", "S:a,b"},
        {"SORT$('bb,a';128)", "S:a,bb"},
        {"SORT$('bb,a')", "S:a ,bb"},
        {"SORT$('')", "S:"},
        {"SORT$(5)", "E:128"},
    });
}

TEST_F(BuiltinsTest, SortAreaHandles) {
    // A NEW area with width 10, so items come back padded to 10 characters. A duplicate ADD is
    // refused and sets _IER to 5.
    ASSERT_EQ(Execute(Lit("H$=SORT$('NEW';10;10;1)")), 0);
    ASSERT_EQ(Execute(Lit("H$=SORT$('ADD';H$;'pear');H$=SORT$('ADD';H$;'apple')")), 0);
    ASSERT_EQ(Execute(Lit("H$=SORT$('ADD';H$;'pear')")), 0);
    EXPECT_EQ(Eval("_IER"), "N:5");  // refused duplicate
    EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'TOP');SORT$('GET';H$)"), "S:apple     ");
    EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'next');SORT$('GET';H$)"), "S:pear      ");
    // Moving past the last entry sets _IER 2. PRV from the first also sets 2 and wraps to the last
    // entry.
    EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'NXT');_IER"), "N:2");
    EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'TOP');H$=SORT$('MOVE';H$;'PRV');_IER"), "N:2");
    EXPECT_EQ(Eval("SORT$('GET';H$)"), "S:pear      ");  // PRV on the first went to the last
    EXPECT_EQ(Eval("SORT$('GET';'short')"), "E:147");
    // A handle of the right length that was never returned by NEW is refused, and a text longer
    // than the width of 10 gives 163.
    EXPECT_EQ(Eval("SORT$('GET';'" + std::string(24, 'x') + "')"), "E:147");  // forged handle
    EXPECT_EQ(Eval("SORT$('ADD';H$;'much too long text')"), "E:163");
    EXPECT_EQ(Eval("SORT$('KILL';H$)"), "N:0");
}

TEST_F(BuiltinsTest, SortAreaGrowsAndKeepsOrder) {
    // 300 adds make the area grow past its first allocation. With descending order on a 3-wide
    // item, the top is "9  " and the bottom is "0  ".
    ASSERT_EQ(Execute(Lit("H$=SORT$('NEW';1;3;2)")), 0);  // item 3, key 1, descending
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(Execute(D("H$=SORT$('ADD';H$;'" + std::to_string(i % 10) + "')")), 0) << i;
    EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'TOP');SORT$('GET';H$)"), "S:9  ");
    EXPECT_EQ(Eval("H$=SORT$('MOVE';H$;'BOTTOM');SORT$('GET';H$)"), "S:0  ");
    EXPECT_EQ(Eval("SORT$('KILL';H$)"), "N:0");
}

TEST_F(BuiltinsTest, DatesThroughTheFormatServices) {
    EXPECT_EQ(Eval("FN$DATE('20240131';0)"), "E:148");  // before the services are registered
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.formats = &data::LangFormats(); });
    // Fixes today's date for the cases, and 0 afterwards resets it so later tests see no fixed
    // date.
    data::DateSetToday(20240229);
    RunCases({
        {"FN$DATE()", "S:20240229"},
        {"FN$DATE('20240131';0)", "S:20240131"},
        {"FN#VALN('20240131';'M')", "N:1"},
        {"FN#VALN('20240131';'Y')", "N:2024"},
        {"FN#VALN('20240131';'M';1)", "N:20240229"},
        {"TIME$('123456';1)", "S:12:34:56"},
        {"TIME$('1234';2)", "S:12:34"},
    });
    data::DateSetToday(0);
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.formats = nullptr; });
}

// An invalid date converts to the empty text, shown as blanks in the
// display forms, whether it is written with separators or without; never
// as today.
TEST_F(BuiltinsTest, InvalidDatesAreEmptyNotToday) {
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.formats = &data::LangFormats(); });
    data::DateSetToday(20240229);
    // Format 1 is 8 characters wide and format 2 is 10, so an invalid date shows that many blanks
    // and format 0 shows empty text. Only the empty input gives today, as the last case shows.
    RunCases({
        {"FN$DATE('02-30-24';1)", "S:        "},
        {"FN$DATE('02-30-24';0)", "S:"},
        {"FN$DATE('02-30-24';2)", "S:          "},
        {"FN$DATE('02/30/2024';1)", "S:        "},
        {"FN$DATE('13.01.24';1)", "S:        "},
        {"FN$DATE('20240230';1)", "S:        "},
        {"FN$DATE('20240230';0)", "S:"},
        // Valid dates and the empty one keep their results.
        {"FN$DATE('02-28-24';1)", "S:02-28-24"},
        {"FN$DATE('02-28-24';0)", "S:20240228"},
        {"FN$DATE('';1)", "S:02-29-24"},
    });
    data::DateSetToday(0);
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.formats = nullptr; });
}

TEST_F(BuiltinsTest, LaterLayersAnswer148UntilRegistered) {
    RunCases({
        {"FILEFIND('K')", "E:148"},
        {"FILELOCATE('NXT')", "E:148"},
        {"KEY$()", "E:148"},
        {"IER()", "E:148"},
        {"FILEREL(1;2;3)", "E:148"},
        {"FILESEL('CLI;1')", "E:148"},
        {"EXEC$('script')", "E:148"},
        {"EXEC$('setup.cfg')", "E:148"},
        {"FN#FLEN('NO_SUCH_STRUCTURE')", "E:148"},
    });
    // A stub names the function in the error detail so the caller can tell which one is missing.
    EXPECT_EQ(S(core::ErrorDetail()).substr(0, 9), "FN#FLEN()");
    core::ClearLastError();
    EXPECT_EQ(Eval("EXEC$('script')"), "E:148");
    EXPECT_EQ(S(core::ErrorDetail()).substr(0, 7), "EXEC$()");
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) {
        // Filling a function slot replaces the 148 stub, and the result takes part in the
        // expression: 7 + 1 = 8.
        s.functions[fn::Ier] = [](std::uint16_t, const ArgValue*, std::uint16_t) -> Status {
            Num n = 0;
            (void)NumFromInteger(7, Precision(), &n);
            return core::StrCheck(NumPush(n)) ? core::st::OUTOFMEMORY : ev::Number;
        };
    });
    EXPECT_EQ(Eval("IER()+1"), "N:8");
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.functions[fn::Ier] = nullptr; });
}

}  // namespace
}  // namespace mq::lang
