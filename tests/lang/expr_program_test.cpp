// Compiled expressions: a program gives what evaluating its text gives (the
// status, the value, the error recorded with its detail, the area left
// behind and the variables changed) on its first run and on later runs,
// and its remembered variable numbers and table places follow every change
// of the variable set between runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/variables.h"
#include "tests/support/lang_fixture.h"

namespace mq::lang {
namespace {

using core::Lit;
using test::D;
using test::S;

class ExprProgramTest : public test::LangTest {};

// The variables the expressions read and write, made again before each run
// (VarRestore drops those a run created).
void Reset(const VarMark& mark, int precision, int auxstat) {
    VarRestore(mark);
    core::AreaGuard guard;
    ASSERT_EQ(VarAssign(Lit("_PRECIS"), VarConvert(vt::Integer, Lit("2"))), 0);
    ASSERT_EQ(Execute(Lit("QTY=12;PRICE#=3.75;DISC#=5;A=9;B=4;I=7;N#=0;NAME$='Smith';C$='';BIG=30000")), 0);
    ASSERT_EQ(VarAssign(Lit("_PRECIS"), VarConvert(vt::Integer, D(std::to_string(precision)))), 0);
    ASSERT_EQ(VarAssign(Lit("_AUXSTAT"), VarConvert(vt::Integer, D(std::to_string(auxstat)))), 0);
}

enum class Way { Evaluate, Execute, Condition };

// Everything one evaluation shows. `program` null: from the text.
std::string Outcome(const std::string& text, const ExprProgram* program, Way way) {
    core::ClearLastError();
    const std::uint16_t mark = core::AreaMark();
    std::string out;
    {
        core::AreaGuard guard;
        Status c = 0;
        switch (way) {
            case Way::Evaluate: c = program ? EvaluateCompiled(*program) : Evaluate(D(text)); break;
            case Way::Execute: c = program ? ExecuteCompiled(*program) : Execute(D(text)); break;
            case Way::Condition:
                c = program ? EvaluateConditionCompiled(*program) : EvaluateCondition(D(text));
                break;
        }
        out = "status " + std::to_string(c);
        if (way == Way::Evaluate && c == ev::String) {
            out += " value " + S(core::AreaTop());
        } else if (way == Way::Evaluate && c == ev::Number) {
            Num n = 0;
            (void)NumFromDesc(core::AreaTop(), &n);
            out += " value " + std::to_string(n);
        }
    }
    out += " area " + std::to_string(core::AreaMark() - mark);
    out += " error " + std::to_string(core::LastStatus()) + " detail " + S(core::ErrorDetail());
    return out + " vars " + test::ValuesText({"A", "B", "N#", "C$", "NEW", "NEW$", "_PRECIS"});
}

struct Case {
    const char* text;
    int precision = 2;
    int auxstat = 0;
};

const std::vector<Case> kCases = {
    // Numbers, operators and precedence.
    {"5*-3"}, {"10-4-3"}, {"12/2/3"}, {"2+3*4"}, {"2*4|1"}, {"5|1"}, {"5@@2"}, {"5@1"}, {"6&3"},
    {"1.005!2", 3}, {"7/3", 3}, {"7/0"}, {"-0.05*0.1"}, {"200\xF7" "10"}, {"150%10"},
    {"1+2>2"}, {"1>0&0"}, {"1&&0"}, {"0||2"}, {".5+.25"}, {"1D3"}, {".noprint+.iscgi"}, {".nosuch"},
    {"QTY*PRICE#-QTY*PRICE#%DISC#"}, {"(A+B)*(A-B)/7"}, {"((1+1))*((2))"}, {" 1 + 2 "},
    {"A<B"}, {"A>=9"}, {"A<>9"}, {"A==9"}, {"A<=8"}, {"QTY*0.5", 0}, {"QTY*0.5", 5}, {"I*0.5"},
    // Strings and their comparisons.
    {"'JOHNSON'=='jo*'"}, {"'JOHNSON'=='jo*'", 2, 128}, {"NAME$=='*mit*'"}, {"NAME$>'Adams'"},
    {"'abc'+'def'"}, {"\"it's\"+'x'"}, {"'a;b'+'c,d'"}, {"NAME$+' '+NAME$+' '+NAME$"},
    {"'abc'-'a'"}, {"NAME$+1"}, {".lf$+.tab$"},
    // Assignments: existing and new variables, chains, mismatches, ranges.
    {"A=1;B=2"}, {"A=B=5"}, {"N#=N#+1;N#<100"}, {"C$='x'+NAME$"}, {"C$=C$+C$"}, {"A$=5"}, {"N#='5'"},
    {"'lit'=1"}, {"(X)=1"}, {"3=1"}, {"I=70000"}, {"I=-32769"}, {"I=65535"}, {"A=B=C$"},
    {"NEW=A+1"}, {"NEW$=NAME$+'!'"}, {"NEW=NEW+1;NEW=NEW+1"}, {"A=(B=3)*2"}, {"A=2.5"}, {"A=-2.5"},
    {"A=BIG*BIG"}, {"N#=92233720368547758.07;N#+1"}, {"A=1,B=A+1"},
    {"_PRECIS=4;N#=1/3"}, {"_PRECIS=0;A=7/2;_PRECIS=2;A*1"}, {"A=QTY*1", 18},
    // Calls, fields, arrays and screen names go their own way.
    {"FN$MIDS(NAME$;2;3)+FN$TRIM('  x  ')"}, {"fn$trim(' a ')"}, {"FN#SLEN(NAME$)*2"},
    {"NOARRAY(1)"}, {"PRICE{ART}"}, {"_NOFIELD+1"},
    // Pieces, empty operands and syntax errors.
    {"", 2}, {"   "}, {"1;2;3"}, {"1,2"}, {"1;"}, {"-5"}, {"1+"}, {"1+;2"}, {"'a'+"}, {"(1;2)+3"},
    {"('a';'b')+'c'"}, {"1*"}, {"+"}, {"'abc"}, {"1+'abc"}, {"(1+2"}, {"1+2)"}, {"f(1)x"}, {"1:2"},
    {"1=<2"}, {"1&|2"}, {"()"}, {"1+'a'-2"}, {"2*(3+'x')"}, {"5+1+"}, {"A=1;1+'a';B=7"},
    {"99999999999999999*99999999999999999"}, {"92233720368547758.07+1"}, {"99999999999999999999999"},
    {"2+(3"}, {"=1"}, {"A="}, {"A==="}, {"A=B="}, {"C$=''+"}, {"'x'=''"},
    // Assignments whose right side starts with an empty operand or a call.
    {"A=-5"}, {"A=-B"}, {"N#=-N#*2"}, {"C$=-'x'"}, {"A=+"}, {"A=FN#SLEN(NAME$)"}, {"A=B=-1"},
    {"I=I+1;I<8"}, {"A=A*2+1"}, {"N#=N#+I*0.5;N#>1"}, {"N#=(B)/0"}, {"(A)*2"}, {"A=(B)+1"}, {"A=(B*2)"},
    // Single numeric expressions, which run on the variables' places: an
    // integer counted in whole numbers (to the edges of its range, at every
    // precision), rounded, multiplied exactly, overflowing.
    {"A=A+1"}, {"A=A-9"}, {"A=A-10"}, {"A=A+65526"}, {"A=A+65527"}, {"A=A-32777"}, {"A=A-32778"}, {"A=A+40000"},
    {"A=A+1", 0}, {"A=A+1", 14}, {"A=A+1", 15}, {"A=A+1", 18}, {"A=A+0.5"}, {"A=A-0.5"}, {"A=A+.tab"},
    {"A=A*3"}, {"A=B+1"}, {"A=B-A"}, {"B=A+1"}, {"N#=N#+A*0.5"}, {"N#=PRICE#*QTY"}, {"N#=N#*A"},
    {"QTY*PRICE#"}, {"PRICE#*QTY"}, {"BIG*3074457345618.25"}, {"BIG*3074457345618.26"},
    {"92233720368547758.07*B"}, {"A*0.125", 3}, {"A*0.125", 1}, {"BIG*BIG*BIG*BIG"}, {"BIG*BIG*BIG*BIG", 0},
    {"A<30000"}, {"N#>=0"}, {"N#=N#+B*B*0.5"}, {"B*B*0.5"}, {"B*B"}, {"A/B"}, {"B=A/B"}, {"NEW=NEW+1"},
    {"A=NEW+1"}, {"N#=N#+1"},
};

TEST_F(ExprProgramTest, SameOutcomeAsTheText) {
    const VarMark mark = VarSnapshot();
    for (const Way way : {Way::Evaluate, Way::Execute, Way::Condition}) {
        for (const Case& c : kCases) {
            const std::string text = c.text;
            Reset(mark, c.precision, c.auxstat);
            const std::string expected = Outcome(text, nullptr, way);
            const ExprProgramPtr program = CompileExpression(D(text));
            ASSERT_NE(program, nullptr) << text;
            // The first run reads the literals; the later ones run as far as
            // they can on the places of the variables.
            for (int run = 1; run <= 3; ++run) {
                Reset(mark, c.precision, c.auxstat);
                EXPECT_EQ(Outcome(text, program.get(), way), expected)
                    << "run " << run << " (way " << static_cast<int>(way) << ") of: " << text;
            }
        }
    }
}

// Signs after an operator run as in the text (they bind to the operand
// after them alone), compiled as numeric programs and as general ones.
TEST_F(ExprProgramTest, SignsRunAsTheTextRunsThem) {
    const VarMark mark = VarSnapshot();
    for (const char* sign_text : {"2*-1+1", "10/-2+3", "3--1+1", "2*-3*4", "2*-4|1", "2*--1+1", "A=QTY*-PRICE#+1",
                             "N#=-N#*2+I", "C$=NAME$;2*-1+1", "B=A*-B+(1-2*-3)", "A*-B-1>0"}) {
        const std::string text = sign_text;  // a program needs its text in place
        Reset(mark, 2, 0);
        const std::string expected = Outcome(text, nullptr, Way::Evaluate);
        const ExprProgramPtr program = CompileExpression(D(text));
        ASSERT_NE(program, nullptr) << text;
        for (int run = 1; run <= 3; ++run) {
            Reset(mark, 2, 0);
            EXPECT_EQ(Outcome(text, program.get(), Way::Evaluate), expected) << "run " << run << " of: " << text;
        }
    }
}

// Numbers kept by a program follow the variable set: a variable dropped and
// made again, tables grown (and moved) by new variables between runs, and
// a variable that appears after the program first read it as absent.
TEST_F(ExprProgramTest, KeptNumbersFollowTheVariableSet) {
    core::AreaGuard guard;
    const StrDesc text = Lit("Z=Z+1;Z#=Z#+0.5;Z$=Z$+'z';W");
    const ExprProgramPtr program = CompileExpression(text);
    ASSERT_NE(program, nullptr);
    const VarMark mark = VarSnapshot();
    // One numeric expression alone runs on the places of its variables.
    const ExprProgramPtr counter = CompileExpression(Lit("Y=Y+1"));
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(ExecuteCompiled(*program), 0);
    ASSERT_EQ(ExecuteCompiled(*program), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ExecuteCompiled(*counter), 0);
    EXPECT_EQ(S(EvaluateText(Lit("Y"))), "3");
    EXPECT_EQ(S(EvaluateText(Lit("Z;Z#;Z$"))), "zz");
    EXPECT_EQ(S(EvaluateText(Lit("Z#"))), "1");
    VarRestore(mark);
    EXPECT_EQ(VarFind(Lit("Z")).found(), false);
    ASSERT_EQ(ExecuteCompiled(*program), 0);
    EXPECT_EQ(S(EvaluateText(Lit("Z"))), "1");
    ASSERT_EQ(ExecuteCompiled(*counter), 0);
    EXPECT_EQ(S(EvaluateText(Lit("Y"))), "1");
    // Many new variables of each kind move the value tables.
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(Execute(D("V" + n + "=" + n + ";V" + n + "#=" + n + ";V" + n + "$='" + n + "'")), 0);
    }
    ASSERT_EQ(ExecuteCompiled(*program), 0);
    EXPECT_EQ(S(EvaluateText(Lit("Z"))), "2");
    ASSERT_EQ(ExecuteCompiled(*counter), 0);
    ASSERT_EQ(ExecuteCompiled(*counter), 0);
    EXPECT_EQ(S(EvaluateText(Lit("Y"))), "3");
    // And follows a change of precision.
    ASSERT_EQ(Execute(Lit("_PRECIS=0")), 0);
    ASSERT_EQ(ExecuteCompiled(*counter), 0);
    ASSERT_EQ(Execute(Lit("_PRECIS=16")), 0);
    ASSERT_EQ(ExecuteCompiled(*counter), 0);
    ASSERT_EQ(Execute(Lit("_PRECIS=2")), 0);
    EXPECT_EQ(S(EvaluateText(Lit("Y"))), "5");
    EXPECT_EQ(S(EvaluateText(Lit("Z#"))), "1");
    EXPECT_EQ(S(EvaluateText(Lit("Z$"))), "zz");
    // W was absent (0); once it exists the program reads it.
    ASSERT_EQ(Execute(Lit("W=41")), 0);
    const ExprProgramPtr reader = CompileExpression(Lit("W+1"));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(EvaluateCompiled(*reader), ev::Number);
    Num n = 0;
    ASSERT_EQ(NumFromDesc(core::AreaTop(), &n), 0);
    EXPECT_EQ(n, 4200);
}

// Texts nested beyond what a program holds are evaluated from their text.
TEST_F(ExprProgramTest, DeepTextsAreLeftToTheText) {
    const std::string deep = std::string(150, '(') + "1" + std::string(150, ')');
    EXPECT_EQ(CompileExpression(D(deep)), nullptr);
    const std::string fine = std::string(20, '(') + "1" + std::string(20, ')');
    EXPECT_NE(CompileExpression(D(fine)), nullptr);
}

}  // namespace
}  // namespace mq::lang
