// Expression evaluator: operator priorities and associativity, fixed-point
// arithmetic, string comparisons and wildcards, operand kinds, assignment,
// several expressions in one text, the lexer's token record, malformed
// input and deep nesting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/status.h"
#include "core/strarea.h"
#include "lang/evaluator.h"
#include "lang/lexer.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/services.h"

namespace mq::lang {
namespace {

using core::Lit;
using test::D;
using test::S;
namespace st = core::st;

// Adds nothing to test::LangTest; gtest builds a new fixture object for each TEST_F below.
class EvaluatorTest : public test::LangTest {};

// "N:text" for a number (zero as "N:0"), "S:text" for a string, "E:code".
std::string Eval(const std::string& text) {
    // The result is copied off the area top into a std::string before return, while the guard is
    // still in scope.
    core::AreaGuard guard;
    const Status c = Evaluate(D(text));
    if (c == ev::String) return "S:" + S(core::AreaTop());
    // Any status other than the two result kinds comes back as its number, so "1+" reads as
    // "E:147" in the cases below.
    if (c != ev::Number) return "E:" + std::to_string(c);
    Num n = 0;
    // A nonzero return means the top could not be read as a number; no case expects this text, so
    // the comparison fails and shows it.
    if (NumFromDesc(core::AreaTop(), &n)) return "bad number";
    const std::string t = S(NumToText(n, Precision()));
    // Zero formats as empty text, so "N:0" is put in its place; "7/0" therefore reads as "N:0".
    return "N:" + (t.empty() ? std::string("0") : t);
}

void SetInt(const std::string& name, int v) {
    core::AreaGuard guard;
    // The decimal text of v is converted to an integer-typed value before the assignment.
    // ASSERT_EQ in a void helper returns only from the helper, so the calling test goes on.
    ASSERT_EQ(VarAssign(D(name), VarConvert(vt::Integer, D(std::to_string(v)))), 0);
}

void SetStr(const std::string& name, const std::string& v) {
    core::AreaGuard guard;
    ASSERT_EQ(VarAssign(D(name), D(v)), 0);
}

std::string Read(const std::string& name) {
    core::AreaGuard guard;
    const StrDesc v = VarRead(D(name));
    // A string variable is returned as stored. Any other value is parsed and formatted at the
    // current precision; a failed parse leaves n at 0, shown as "0".
    if (VarType(D(name)) == vt::String) return S(v);
    Num n = 0;
    (void)NumFromDesc(v, &n);
    const std::string t = S(NumToText(n, Precision()));
    return t.empty() ? "0" : t;
}

struct Case {
    const char* text;
    const char* expected;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Clearing the last error before each case keeps one case's recorded error out of the
        // next.
        core::ClearLastError();
        // The streamed text names the expression that failed, since all cases share one EXPECT
        // line.
        EXPECT_EQ(Eval(c.text), c.expected) << "expression: " << c.text;
    }
}

TEST_F(EvaluatorTest, ArithmeticAndPriorities) {
    // Notable results: "2*4|1" gives 10, because | is applied to 4|1 before the product. A zero
    // divisor gives 0 rather than a status. "12/2/3" gives 2, which shows left-to-right grouping.
    RunCases({
        {"7/2", "N:3.5"},
        {"2+3*4", "N:14"},
        {"2*3+4", "N:10"},
        {"10-4-3", "N:3"},
        {"12/2/3", "N:2"},
        {"7/0", "N:0"},
        {"5*-3", "N:-15"},
        {"-3*2", "N:-6"},
        {"2/3", "N:0.67"},
        {"-2/3", "N:-0.67"},
        {"0.05*0.1", "N:0.01"},     // 0.005 rounds away from zero
        {"-0.05*0.1", "N:-0.01"},
        {"150%10", "N:15"},
        {"200\xF7" "10", "N:180"},
        {"6&3", "N:2"},
        {"4|1", "N:5"},
        {"5|1", "N:0"},
        {"4@1", "N:5"},
        {"5@1", "N:0"},
        {"5@@2", "N:1"},
        {"5@@1", "N:0"},
        {"0@@0", "N:0"},
        {"1&&2", "N:1"},
        {"1&&0", "N:0"},
        {"0||0", "N:0"},
        {"0||3", "N:1"},
        {"2*4|1", "N:10"},          // | binds tighter than *
        {"(2+3)*4", "N:20"},
        {"((1+1))*((2))", "N:4"},
        {" 1 + 2 ", "N:3"},
        {"3>2", "N:1"},
        {"3<2", "N:0"},
        {"2==2", "N:1"},
        {"2>=3", "N:0"},
        {"2<=2", "N:1"},
        {"2<>3", "N:1"},
        {"1+2>2", "N:1"},           // comparison below arithmetic
        {"1>0&0", "N:0"},           // & below comparison
        {".5+.25", "N:0.75"},
        {"1D3", "N:1000"},
    });
}

// A sign after an operator binds to the operand after it, with only what
// binds tighter than the sign: 2*-1+1 is (2*(-1))+1, not 2*(-(1+1)).
TEST_F(EvaluatorTest, SignsBindToTheOperandAfterThem) {
    // Sets the variables for the last sign case: QTY*-PRICE#+FEE# is 3*(-2.5)+1 = -6.5.
    ASSERT_EQ(Execute(Lit("QTY=3;PRICE#=2.5;FEE#=1")), 0);
    RunCases({
        {"2*-1+1", "N:-1"},
        {"10/-2+3", "N:-2"},
        {"3--1+1", "N:5"},
        {"2+-3*4", "N:-10"},
        {"2*-3*4", "N:-24"},      // * binds tighter than the sign
        {"2*-4|1", "N:-10"},      // so does |: -(4|1)
        {"2*--1+1", "N:3"},       // a sign of a sign
        {"1<-2+5", "N:1"},
        {"2*-1>-3", "N:1"},
        {"QTY*-PRICE#+FEE#", "N:-6.5"},
        {"A=2*-1+1;A", "N:-1"},
        // Signs at the start and after lower operators keep their results.
        {"5*-3", "N:-15"},
        {"-3*2", "N:-6"},
        {"-2/3", "N:-0.67"},
        {"10-4-3", "N:3"},
        {"-1+2", "N:1"},
        {"A=-5+1;A", "N:-4"},
    });
}

TEST_F(EvaluatorTest, RoundingOperatorFollowsPrecision) {
    // At precision 2 the literal 2.345 is already 2.35; rounding to 1 decimal gives 2.4.
    EXPECT_EQ(Eval("2.345!1"), "N:2.4");
    // After precision goes to 3, 7/3 shows three decimals (2.333), where 2/3 showed 0.67 at 2. A
    // negative digit count rounds left of the point: 1234.5!-2 gives 1200.
    SetInt("_PRECIS", 3);
    EXPECT_EQ(Eval("1.005!2"), "N:1.01");
    EXPECT_EQ(Eval("-1.005!2"), "N:-1.01");
    EXPECT_EQ(Eval("1234.5!-2"), "N:1200");
    EXPECT_EQ(Eval("7/3"), "N:2.333");
}

TEST_F(EvaluatorTest, OverflowIsAStatusNotACrash) {
    // Each overflow, whether in a product, a sum, a quotient or an over-long literal, returns the
    // same status. A huge rounding digit count leaves 1 unchanged instead of failing.
    RunCases({
        {"99999999999999999*99999999999999999", "E:168"},
        {"92233720368547758.07+1", "E:168"},
        {"92233720368547758.07*92233720368547758.07", "E:168"},
        {"99999999999999999999999", "E:168"},
        {"-92233720368547758.08/-0.01", "E:168"},
        {"1!99999", "N:1"},
    });
}

// On two strings, + concatenates, and other arithmetic or bit operators give a status. Mixing a
// string with a number gives a different status. With ==, a '*' in the right operand matches any
// run and ignores case, so 'JOHNSON'=='jo*' is 1.
TEST_F(EvaluatorTest, StringsAndWildcards) {
    RunCases({
        {"'abc'+'def'", "S:abcdef"},
        {"\"it's\"+'x'", "S:it'sx"},
        {"'abc'-'a'", "E:147"},
        {"'abc'*'a'", "E:147"},
        {"'abc'&'a'", "E:147"},
        {"'abc'<'abd'", "N:1"},
        {"'ab'<'abc'", "N:1"},
        {"'abc'>'ab'", "N:1"},
        {"'abc'=='abc'", "N:1"},
        {"'abc'<>'abc'", "N:0"},
        {"'JOHNSON'=='jo*'", "N:1"},
        {"'JOHNSON'=='*hns*'", "N:1"},
        {"'JOHNSON'=='*hns'", "N:1"},
        {"'JOHNSON'=='*xyz*'", "N:0"},
        {"'JOHNSON'=='johnsonx*'", "N:0"},
        {"'J'=='jo*'", "N:0"},
        {"'jo*'=='JOHNSON'", "N:0"},  // only the right operand is a pattern
        {"'a'+1", "E:128"},
        {"1+'a'", "E:128"},
        {"'  a  '", "S:  a  "},      // quotes keep inner blanks
        {"'a;b'+'c,d'", "S:a;bc,d"}, // separators inside quotes
        {"'(x'+')'", "S:(x)"},
    });
}

TEST_F(EvaluatorTest, WildcardsOffWithAuxstatBit128) {
    // With this _AUXSTAT value, '*' is compared as a plain character, so only the literal equal
    // text 'jo*' still matches.
    SetInt("_AUXSTAT", 128);
    RunCases({
        {"'JOHNSON'=='jo*'", "N:0"},
        {"'JOHNSON'=='*hns*'", "N:0"},
        {"'jo*'=='jo*'", "N:1"},
    });
}

TEST_F(EvaluatorTest, OperandKinds) {
    SetStr("A$", "text");
    SetInt("I", 7);
    {
        core::AreaGuard guard;
        Num n = 0;
        ASSERT_EQ(NumFromText(Lit("2.5"), 2, &n), 0);
        // N# takes a number pushed on the area, so N#*2 below gives 5.
        ASSERT_EQ(VarAssign(Lit("N#"), NumPush(n)), 0);
    }
    // Unset names read as 0 or as empty text by their suffix, and unknown dot names read as 0.
    RunCases({
        {"A$", "S:text"},
        {"A$+'!'", "S:text!"},
        {"N#*2", "N:5"},
        {"I+1", "N:8"},
        {"UNSET+1", "N:1"},
        {"B$", "S:"},
        {".lf$", "S:\r\n"},
        {".datey", "N:10000"},
        {".noprint+.iscgi", "N:24576"},
        {".top", "N:36"},
        {".nosuch", "N:0"},
        {"_PRECIS", "N:2"},
        {"_DEVWID*2", "N:160"},
    });
}

TEST_F(EvaluatorTest, AssignmentChecksTypesAndRunsRightToLeft) {
    // The value must match the target's suffix, and the target must be a bare variable name. Each
    // case's resulting variables are read back after the run.
    RunCases({
        {"A$=5", "E:128"},
        {"N#='5'", "E:128"},
        {"N#=2+3", "N:5"},
        {"S$='x'+'y'", "S:xy"},
        {"A=1;B=2", "N:2"},
        {"C=D=E=4", "N:4"},
        {"'lit'=1", "E:147"},
        {"(X)=1", "E:147"},
        {"3=1", "E:147"},
        {"I=70000", "E:168"},
    });
    EXPECT_EQ(Read("N#"), "5");
    EXPECT_EQ(Read("S$"), "xy");
    EXPECT_EQ(Read("A"), "1");
    EXPECT_EQ(Read("B"), "2");
    EXPECT_EQ(Read("C"), "4");
    EXPECT_EQ(Read("D"), "4");
    EXPECT_EQ(Read("E"), "4");
    // A$ is still empty because the mismatched assignment stored nothing.
    EXPECT_EQ(Read("A$"), "");  // the failed assignment changed nothing
}

TEST_F(EvaluatorTest, ChainedAssignmentIsRightToLeft) {
    // B gets C's value first, then A gets B's new value.
    SetInt("B", 9);
    SetInt("C", 3);
    // With B=9 and C=3, B becomes 3 first and A then takes 3. Grouping from the left would have
    // left A at 9.
    EXPECT_EQ(Eval("A=B=C"), "N:3");
    EXPECT_EQ(Read("A"), "3");
    EXPECT_EQ(Read("B"), "3");
    EXPECT_EQ(Eval("X$=Y$='v'"), "S:v");
    EXPECT_EQ(Read("X$"), "v");
    // N#=1 yields a number, which then cannot go into X$.
    EXPECT_EQ(Eval("X$=N#=1"), "E:128");
}

TEST_F(EvaluatorTest, ArrayElements) {
    {
        // T# has dimensions 2 by 3 and an empty fill; W$ has 3 elements filled with four blanks.
        // The cases show that both 0 and the declared size are valid indices: T#(0,0) and T#(2,3)
        // read, while T#(3,0) fails.
        const std::int64_t dims[] = {2, 3};
        ASSERT_EQ(ArrayDeclare(Lit("T#("), dims, Lit("")), 0);
        const std::int64_t one[] = {3};
        ASSERT_EQ(ArrayDeclare(Lit("W$("), one, Lit("    ")), 0);
    }
    RunCases({
        {"T#(1,2)=1.5", "N:1.5"},
        {"T#(1;2)*2", "N:3"},
        {"T#(0,0)", "N:0"},
        {"T#(1+1,3)=7", "N:7"},
        {"T#(2,3)", "N:7"},
        {"T#(3,0)", "E:168"},
        {"T#(1)", "E:168"},
        {"T#(1,2,3,4,5)", "E:149"},
        {"T#('a',1)", "E:128"},
        {"W$(1)='ab'", "S:ab"},
        {"W$(1)+'|'", "S:ab  |"},
        {"W$(1)=5", "E:128"},
        {"NOARRAY(1)", "E:168"},
    });
}

// A call of a name that is no built-in function and no declared array is
// most often a misspelled function: the detail says so and names it.
TEST_F(EvaluatorTest, UnknownFunctionsAreNamed) {
    // Pairs each text with the error detail expected after it fails.
    struct Case {
        const char* text;
        const char* detail;
    };
    const Case cases[] = {
        {"X=FOO(1)", "Unknown function FOO, and no array of that name: FOO(1)"},
        {"X$=FN$MID('abc';1;2)", "Unknown function FN$MID, and no array of that name: FN$MID('abc';1;2)"},
        {"1+fn$nosuch(2)*3", "Unknown function fn$nosuch, and no array of that name: fn$nosuch(2)*3"},
    };
    for (const Case& c : cases) {
        core::ClearLastError();
        // The detail names the call, then gives the text from the call to the end, so "1+" is not
        // part of the third detail.
        EXPECT_EQ(Eval(c.text), "E:168") << c.text;
        EXPECT_EQ(S(core::ErrorDetail()), c.detail) << c.text;
    }
    // Built-ins in any case, and declared arrays, are no unknown functions.
    EXPECT_EQ(Eval("fn$mids('abc';2;1)"), "S:b");
    const std::int64_t one[] = {2};
    // Once FOO is declared as an array, FOO(1) reads an element of it instead of failing.
    ASSERT_EQ(ArrayDeclare(Lit("FOO("), one, Lit("")), 0);
    EXPECT_EQ(Eval("FOO(1)"), "N:0");
}

TEST_F(EvaluatorTest, SeveralExpressionsAndEmptyOperands) {
    // Empty or blank text gives 0. With several pieces the last one gives the result, and a
    // trailing separator keeps the piece before it.
    RunCases({
        {"", "N:0"},
        {"   ", "N:0"},
        {"1;2;3", "N:3"},
        {"1,2", "N:2"},
        {"1;", "N:1"},
        {"-5", "N:-5"},
        {"1+", "E:147"},
        {"1+;2", "E:147"},
        {"'a'+", "E:147"},
        {"1*", "E:147"},
        {"+", "E:147"},
    });
}

TEST_F(EvaluatorTest, MalformedTextEndsWithAStatus) {
    // Unbalanced parentheses, an unclosed quote or an unknown operator each give one status. Empty
    // parentheses behave like empty text.
    RunCases({
        {"'abc", "E:147"},
        {"1+'abc", "E:147"},
        {"(1+2", "E:147"},
        {"1+2)", "E:147"},
        {"f(1)x", "E:147"},
        {"1:2", "E:147"},
        {"1=<2", "E:147"},
        {"1&|2", "E:147"},
        {"()", "N:0"},
    });
}

TEST_F(EvaluatorTest, ErrorDetailHoldsOperandAndRest) {
    // At the top level the detail is the whole text; inside parentheses it is the parenthesised
    // content ("3+'x'").
    EXPECT_EQ(Eval("1+'a'-2"), "E:128");
    // The status word holds the module number in the upper 16 bits and the status code in the
    // lower.
    EXPECT_EQ(core::LastStatus(), (core::StatusWord{core::mod::ExpExec} << 16) | st::TYPE_MISMATCH);
    EXPECT_EQ(S(core::ErrorDetail()), "1+'a'-2");
    core::ClearLastError();
    EXPECT_EQ(Eval("2*(3+'x')"), "E:128");
    EXPECT_EQ(S(core::ErrorDetail()), "3+'x'");
    core::ClearLastError();
    EXPECT_EQ(Eval("5+1+"), "E:147");
    // The failure is the missing operand after the last '+', so the detail is empty.
    EXPECT_EQ(S(core::ErrorDetail()), "");  // the empty operand at the end
}

TEST_F(EvaluatorTest, DeepNestingFailsCleanly) {
    // Both 5000 nested parentheses and 3000 chained signs end in the same status, while 50 levels
    // still evaluate.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_EQ(Eval(deep), "E:180");
    std::string chain = "1";
    // Each "*-1" adds a sign bound to the operand after it, so the chain nests as deeply as it is
    // long.
    for (int i = 0; i < 3000; ++i) chain += "*-1";
    EXPECT_EQ(Eval(chain), "E:180");
    const std::string ok = std::string(50, '(') + "1" + std::string(50, ')');
    EXPECT_EQ(Eval(ok), "N:1");
    // A long flat chain does not nest.
    std::string flat = "0";
    // An operator chain without signs or parentheses is evaluated without nesting, so 5000
    // additions succeed.
    for (int i = 0; i < 5000; ++i) flat += "+1";
    EXPECT_EQ(Eval(flat), "N:5000");
}

TEST_F(EvaluatorTest, LongStringsDoNotOverflow) {
    // A 40000-byte value: the length call fails with it, and so does a concatenation that would
    // double it. Comparing it with itself still works.
    SetStr("L$", std::string(40000, 'x'));
    EXPECT_EQ(Eval("FN$SLEN(L$)").substr(0, 2), "E:");  // built-ins land with their table
    const std::string r = Eval("L$+L$");
    EXPECT_EQ(r.substr(0, 2), "E:") << "a 80,000-byte concatenation must fail";
    EXPECT_EQ(Eval("L$==L$"), "N:1");
}

TEST_F(EvaluatorTest, FieldReferencesWaitForRecordAccess) {
    // Without a registered field access, both reading and assigning a field reference give a
    // status.
    EXPECT_EQ(Eval("PRICE{ART}"), "E:148");
    EXPECT_EQ(Eval("PRICE{ART}=5"), "E:148");
}

TEST_F(EvaluatorTest, FieldReferencesThroughTheRegisteredAccess) {
    // The field_write lambda captures nothing, so it can reach this variable only because it is
    // static.
    static std::string stored;
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) {
        // NAME references report type 'A' and push "Ann"; all others report 'N' and push "12.5".
        s.field_read = [](StrDesc ref, char* type) -> Status {
                *type = ref.view().starts_with("NAME") ? 'A' : 'N';
                return core::AreaPush(ref.view().starts_with("NAME") ? Lit("Ann") : Lit("12.5"));
            };
        s.field_write = [](StrDesc, StrDesc text) -> Status {
                stored = std::string(text.view());
                return 0;
            };
    });
    // A numeric field on the left converts a string on the right: 12.5+1.5 = 14. The reverse order
    // is a mismatch. The assignment hands the text "6" to field_write.
    RunCases({
        {"NAME{CLI}+'!'", "S:Ann!"},
        {"PRICE{ART}*2", "N:25"},
        {"PRICE{ART}+'1.5'", "N:14"},  // a numeric field takes a string operand
        {"'1.5'+PRICE{ART}", "E:128"},
        {"PRICE{ART}=2*3", "N:6"},
    });
    EXPECT_EQ(stored, "6");
    // Clears both callbacks so they do not stay registered after this test.
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.field_read = nullptr; s.field_write = nullptr; });
}

TEST_F(EvaluatorTest, UnderscoreCallsGoThroughHookSlot2) {
    // The hook accepts only _LINE and pushes its raw argument text as a string result; other names
    // get a status from it.
    auto hook = [](StrDesc name, StrDesc args) -> Status {
        if (name.view() != "_LINE") return st::BADINPUTDATA;
        if (core::AreaPush(args)) return st::OUTOFMEMORY;
        return ev::String;
    };
    // Unary + turns the captureless lambda into a plain function pointer for Set.
    core::hook::DocFunctions.Set(+hook);
    RunCases({
        {"_LINE(a;b)+'!'", "S:a;b!"},
        {"_OTHER(1)", "E:168"},  // not the hook's: an array element
    });
}

TEST_F(EvaluatorTest, ConditionTextAndExecute) {
    struct C {
        const char* text;
        Status expected;
    };
    // Empty and blank text count as true, a string counts as false, any nonzero number counts as
    // true, and a failing expression returns its status.
    for (const C& c : std::vector<C>{{"", 1}, {"  ", 1}, {"1", 1}, {"0", 0}, {"2>3", 0},
                                     {"'x'", 0}, {"0.01", 1}, {"1+", 147}, {"'a'+1", 128}}) {
        core::ClearLastError();
        EXPECT_EQ(EvaluateCondition(D(c.text)), c.expected) << c.text;
    }
    core::AreaGuard guard;
    // EvaluateText drops trailing zeros (2.5), gives empty text for zero, and writes a failure as
    // "<error N>".
    EXPECT_EQ(S(EvaluateText(Lit("1.50+1"))), "2.5");
    EXPECT_EQ(S(EvaluateText(Lit("0"))), "");
    EXPECT_EQ(S(EvaluateText(Lit("'a'+'b'"))), "ab");
    EXPECT_EQ(S(EvaluateText(Lit("1+"))), "<error 147>");
    // Execute leaves area usage as it found it, which the byte count before and after checks.
    const std::uint32_t used = core::AreaUsedBytes();
    EXPECT_EQ(Execute(Lit("Z=5")), 0);
    EXPECT_EQ(core::AreaUsedBytes(), used);
    EXPECT_EQ(Read("Z"), "5");
    EXPECT_EQ(Execute(Lit("A$=1")), 128);
}

TEST_F(EvaluatorTest, TokenRecord) {
    struct C {
        const char* text;
        std::uint16_t position;
        const char* operand;
        std::uint8_t op;
        std::uint8_t kinds;
        std::uint16_t next;
        Status status;
    };
    // next is the position just past the operator and any blank before the next operand. In " N#
    // >= 2", N# sits at 1 and 2 and ">=" at 4 and 5, so next is 6. A ')' inside quotes does not
    // end a call's arguments. A separator gives op::None. For the failing cases, kinds are not
    // checked.
    const std::vector<C> cases = {
        {"A$+1", 0, "A$", op::Add, kind::String | kind::Variable, 3, 0},
        {"A$+1", 3, "1", op::None, kind::Number, 4, 0},
        {" N# >= 2", 0, "N#", op::Ge, kind::Number | kind::Variable, 6, 0},
        {"'a+b'", 0, "'a+b'", op::None, kind::String, 5, 0},
        {"FN$MIDS('x)';1)*2", 0, "FN$MIDS('x)';1)", op::Mul, kind::Builtin, 16, 0},
        {"ENVELOP$('abc';'(')", 0, "ENVELOP$('abc';'(')", op::None, kind::Builtin, 19, 0},
        {"T(1,2)<>3", 0, "T(1,2)", op::Ne, kind::ArrayOrHook, 8, 0},
        {"(1+2)|3", 0, "(1+2)", op::BitOr, kind::Paren, 6, 0},
        {"P{F}&&1", 0, "P{F}", op::And, kind::Field, 6, 0},
        {"X;Y", 0, "X", op::None, kind::Number | kind::Variable, 2, 0},
        {"1\xF7" "2", 0, "1", op::Discount, kind::Number, 2, 0},
        {"1@@2", 0, "1", op::Disjoint, kind::Number, 3, 0},
        {"1||2", 0, "1", op::Or, kind::Number, 3, 0},
        {"1=>2", 0, "1", op::None, kind::Number, 4, 147},
        {"'open", 0, "'open", op::None, 0, 5, 147},
    };
    for (const C& c : cases) {
        const std::string text = c.text;
        const Token t = NextToken(D(text), c.position);
        EXPECT_EQ(S(t.operand()), c.operand) << c.text;
        EXPECT_EQ(t.op, c.op) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(t.kinds, c.kinds) << c.text;
        }
        EXPECT_EQ(t.next, c.next) << c.text;
        EXPECT_EQ(t.status, c.status) << c.text;
    }
    const Token call = NextToken(Lit("fn$trim(' a ';'x')"), 0);
    EXPECT_EQ(call.function, 19);
    EXPECT_EQ(S(call.name()), "fn$trim");
    // The name keeps its case as written, and the arguments exclude the outer parentheses.
    EXPECT_EQ(S(call.arguments()), "' a ';'x'");
}

TEST(OperatorNumberTest, EveryOperatorTextAndNoOther) {
    struct Case {
        std::string text;
        std::uint8_t number;
    };
    const std::vector<Case> cases = {
        {"*", op::Mul},     {"/", op::Div},      {"!", op::Round},   {"%", op::Percent},
        {"\xF7", op::Discount}, {"+", op::Add}, {"-", op::Sub},     {"=", op::Assign},
        {">", op::Gt},      {"<", op::Lt},       {"==", op::Eq},     {">=", op::Ge},
        {"<=", op::Le},     {"<>", op::Ne},      {"&", op::BitAnd},  {"|", op::BitOr},
        {"@", op::At},      {"&&", op::And},     {"||", op::Or},     {"@@", op::Disjoint},
        // Texts the lexer may cut that are no operator.
        {"", op::None},     {":", op::None},     {")", op::None},    {"(", op::None},
        {";", op::None},    {"=<", op::None},    {"=>", op::None},   {"&|", op::None},
        {"|&", op::None},   {"><", op::None},    {"<<", op::None},   {">>", op::None},
        {"@=", op::None},   {"+=", op::None},    {"*=", op::None},   {"\xF7=", op::None},
        {"===", op::None},  {"&&&", op::None},   {"a", op::None},    {std::string(1, '\0'), op::None},
    };
    // Only exact operator texts map to a number; near misses, longer runs, empty text and a NUL
    // byte all give op::None.
    for (const Case& c : cases) EXPECT_EQ(OperatorNumber(c.text), c.number) << "'" << c.text << "'";
}

}  // namespace
}  // namespace mq::lang
