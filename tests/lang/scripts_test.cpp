// Procedure scripts: control flow, labels and blocks, compile errors with
// their statement numbers, CALL with LOCALVARS, statement keywords and their
// executors, tracing, cancelling, local variables and the interpreter hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/environ.h"
#include "core/hooks.h"
#include "core/paths.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/scripts.h"
#include "lang/variables.h"
#include "shell/wiring.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/services.h"

namespace mq::lang {
namespace {

using core::Lit;
using core::Status;
using test::D;
using test::S;

class ScriptsTest : public test::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override {
        ScriptsFreeAll();
        std::filesystem::current_path(old_);
        LangTest::TearDown();
    }
    // Writes the script as T.PRX and runs it from its first statement.
    Status Run(const std::string& source, std::uint16_t flags = 0) {
        dir_.Write("T.PRX", source);
        return ScriptRun(Lit(""), Lit("T.PRX"), flags);
    }
    // The value of an expression as an integer (numbers are scaled).
    static std::int64_t Int(const std::string& expr) {
        core::AreaGuard guard;
        if (Evaluate(D(expr)) != ev::Number) return -999999;
        Num n = 0;
        if (NumFromDesc(core::AreaTop(), &n) != 0) return -999999;
        for (int i = 0; i < Precision(); ++i) n /= 10;
        return n;
    }
    static std::string Detail() { return S(core::ErrorDetail()); }
    static std::uint16_t Module() { return static_cast<std::uint16_t>(core::LastStatus() >> 16); }

    test::TempDir dir_;
    std::filesystem::path old_;
};

struct FlowCase {
    const char* source;
    const char* expr;
    std::int64_t expected;
};

TEST_F(ScriptsTest, ControlFlowGivesTheValuesOfTheRules) {
    const FlowCase cases[] = {
        {"C=1\nIF C\nA=1\nELSE\nA=2\nENDIF", "A", 1},
        {"C=0\nIF C\nA=1\nELSE\nA=2\nENDIF", "A", 2},
        {"IF_TRUE 1\nA=3\nENDIF", "A", 3},
        {"A=4\nIF_FALSE 1\nA=5\nENDIF", "A", 4},
        {"IF_FALSE 0\nA=5\nELSE\nA=6\nENDIF", "A", 5},
        {"I=0\nN=0\nDO_WHILE I<3\nI=I+1\nN=N+1\nLOOP", "N", 3},
        {"I=0\nDO\nI=I+1\nLOOP_UNTIL I>=5", "I", 5},
        {"I=0\nDO\nI=I+1\nLOOP_WHILE I<7", "I", 7},
        {"I=0\nDO_UNTIL I>=4\nI=I+1\nLOOP", "I", 4},
        // A body whose condition is false at once never runs.
        {"I=9\nN=0\nDO_WHILE I<3\nN=N+1\nLOOP", "N", 0},
        {"A=1\nGOTO L\nA=2\n:L\nB=3", "A*10+B", 13},
        {"A=0\nGOSUB S\nA=A+1\nEND\n:S\nA=10\nRETURN", "A", 11},
        {"A=1\nRETURN\nA=2", "A", 1},
        {"A=1\nEND\nA=2", "A", 1},
        {"A=1\n:LAST", "A", 1},
        {"I=0\nS=0\nDO_WHILE I<5\nI=I+1\nIF I==3\nS=S+100\nELSE\nS=S+1\nENDIF\nLOOP", "S", 104},
        {"I=0\nS=0\nDO_WHILE I<3\nI=I+1\nJ=0\nDO_WHILE J<2\nJ=J+1\nS=S+1\nLOOP\nLOOP", "S", 6},
        // Comments, blank lines, indentation and keywords in lower case.
        {";x\n# y\n// z\n\n   A=1\n  if A\n\tB=2\n  endif", "B", 2},
        // Statements are macro-expanded before they run.
        {"N$='A'\n[N$]=7", "A", 7},
        // ... on every run: a text that changes each time through a loop, and
        // one that alternates between two texts.
        {"I=0\nS=0\nDO_WHILE I<4\nI=I+1\nS=S+[I]*[I]\nLOOP", "S", 30},
        {"I=0\nA=0\nB=0\nDO_WHILE I<4\nI=I+1\nIF I==2||I==4\nV$='B'\nELSE\nV$='A'\nENDIF\n"
         "[V$]=[V$]+I\nLOOP",
         "A*100+B", 406},
        // New variables made while a loop runs (each V1..V5 moves the name
        // lists and the value tables under the statements run as programs).
        {"I=0\nS=0\nDO_WHILE I<5\nI=I+1\nV[I]=I\nS=S+I\nLOOP", "S*10+V5", 155},
        {"I=0\nN#=0\nDO_WHILE I<3\nI=I+1\nX[I]#=I\nN#=N#+I*0.5\nLOOP", "N#*10", 30},
        // Integers counted and multiplied in a loop, at whole-number precision
        // and at the usual one.
        {"_PRECIS=0\nI=0\nN#=0\nDO_WHILE I<10\nI=I+1\nN#=N#+I*3\nLOOP\nA=N#\n_PRECIS=2", "A", 165},
        {"I=0\nN#=0\nDO_WHILE I<10\nI=I+2\nN#=N#+I*I*0.5\nLOOP", "N#", 110},
        // A precision set inside the loop is the one the next statements use.
        {"I=0\nDO_WHILE I<2\nI=I+1\n_PRECIS=0\nA=7/2\n_PRECIS=2\nLOOP", "A", 4},
        // An entry declaration is no statement.
        {"DEF_FN F\nA=8", "A", 8},
        // GOTO back to a label makes a loop.
        {"I=0\n:TOP\nI=I+1\nIF I<4\nGOTO TOP\nENDIF", "I", 4},
        // Labels and keywords are found without case too.
        {"A=0\ngoto down\nA=1\n:DOWN\nA=A+2", "A", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Run(c.source), 0) << Detail();
        EXPECT_EQ(Int(c.expr), c.expected);
        EXPECT_EQ(ScriptCount(), 0) << "the run frees the script it compiled";
    }
}

struct CompileErrorCase {
    std::string source;
    Status code;
    std::string detail;  // expected inside the error detail
};

std::string Repeat(const std::string& line, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += line;
    return out;
}

std::string Numbered(const std::string& prefix, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += prefix + std::to_string(i) + "\n";
    return out;
}

TEST_F(ScriptsTest, CompileErrorsNameTheFileAndTheStatement) {
    const CompileErrorCase cases[] = {
        {"A=1\nGOTO NOWHERE", 147, "T.PRX\r\nLabel 'NOWHERE' in line 2 (+ remmarks) not found"},
        {"GOSUB X", 147, "\r\nLabel 'X' in line 1 (+ remmarks) not found"},
        // The statement number counts neither comments nor labels nor entries.
        {"; note\nA=1\n\n:L\nDEF_FN F\nLOOP", 147,
         "T.PRX\r\nFinal of Conditional or loop without \r\nBegin (Loop, Endif...) in line 2 (+ remmarks)"},
        {"ENDIF", 147, "in line 1 (+ remmarks)"},
        {"ELSE\nENDIF", 147, "in line 1 (+ remmarks)"},
        {"A=1\nIF A\nB=1", 147, "Final (Loop, Endif...) in line 2 (+ remmarks)"},
        {Repeat("IF 1\n", 17) + Repeat("ENDIF\n", 17), 145, "in line 17 (+ remmarks)"},
        {Numbered(":L", 129), 145, "labels"},
        {Numbered("DEF_FN F", 129), 145, "entry points"},
        {"DEF_FN", 147, "Entry name ''"},
        {"DEF_FN A,B", 147, "Entry name 'A,B'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 60));
        core::ClearLastError();
        EXPECT_EQ(Run(c.source), c.code);
        EXPECT_EQ(Module(), core::mod::EXEC_COMPILER);
        EXPECT_NE(Detail().find(c.detail), std::string::npos) << Detail();
        EXPECT_EQ(ScriptCount(), 0);
    }
}

// A closer of another block's kind (the loop would run once, the
// conditional loop forever) does not compile; the detail names both lines
// of the file, comments and labels counted.
TEST_F(ScriptsTest, MismatchedCloserIsACompileErrorNamingBothLines) {
    const CompileErrorCase cases[] = {
        {"I=0\nDO_WHILE I<3\nI=I+1\nENDIF", 147, "T.PRX\r\nENDIF in line 4 of the file does not close DO_WHILE in line 2"},
        {"; note\nIF 1\n\n:L\nA=1\nLOOP", 147, "LOOP in line 6 of the file does not close IF in line 2"},
        {"DO\nA=1\nELSE\nLOOP", 147, "ELSE in line 3 of the file does not close DO in line 1"},
        {"IF 1\nELSE\nLOOP_UNTIL 1", 147, "LOOP_UNTIL in line 3 of the file does not close ELSE in line 2"},
        {"IF 1\nDO_UNTIL 1\nENDIF\nLOOP", 147, "ENDIF in line 3 of the file does not close DO_UNTIL in line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        core::ClearLastError();
        EXPECT_EQ(Run(c.source), c.code);
        EXPECT_EQ(Module(), core::mod::EXEC_COMPILER);
        EXPECT_NE(Detail().find(c.detail), std::string::npos) << Detail();
        EXPECT_EQ(ScriptCount(), 0);
    }
    // Every closer with its own kind of opener.
    EXPECT_EQ(Run("IF_FALSE 0\nA=1\nELSE\nA=2\nENDIF\nI=0\nDO_UNTIL I>1\nI=I+1\nLOOP\n"
                  "DO\nI=I+1\nLOOP_WHILE I<5\nIF_TRUE 1\nB=1\nENDIF"),
              0)
        << Detail();
    EXPECT_EQ(Int("A*100+I*10+B"), 151);
}

// A byte-order mark an editor wrote before the first line neither hides
// the first keyword nor makes a variable of its own bytes.
TEST_F(ScriptsTest, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
    EXPECT_EQ(Run("\xEF\xBB\xBF" "IF 1\nA=1\nENDIF"), 0) << Detail();
    EXPECT_EQ(Int("A"), 1);
    EXPECT_EQ(Run("\xEF\xBB\xBF" "B=5\r\nC=B+1"), 0) << Detail();
    EXPECT_EQ(Int("C"), 6);
}

// A NUL byte would cut the statement short wherever its text is read as
// plain text: the script does not compile, naming the file and the line.
TEST_F(ScriptsTest, ANulByteInALineIsACompileError) {
    EXPECT_EQ(Run(std::string("A=1\r\n; c\r\nB=2") + '\0' + "3\r\nC=4"), core::st::BADINPUTDATA);
    EXPECT_EQ(Module(), core::mod::EXEC_COMPILER);
    EXPECT_EQ(Detail(), "T.PRX, line 3: the line holds a NUL byte");
    EXPECT_FALSE(VarFind(Lit("A")).found()) << "nothing of the script ran";
}

// The lines of a script file pass through the string store: a script too
// large for it says which file, how large it is and what room there was.
TEST_F(ScriptsTest, AScriptTooLargeForTheStoreSaysWhichFileAndWhichLimit) {
    std::string big;
    for (int i = 0; i < 3000; ++i) big += "A" + std::to_string(i) + "=1\r\n";
    dir_.Write("BIG.PRX", big);
    EXPECT_EQ(ScriptRun(Lit(""), Lit("BIG.PRX"), 0), core::st::STROUTBOUND);
    const std::string detail = Detail();
    EXPECT_NE(detail.find("BIG.PRX: 3000 lines, " + std::to_string(big.size()) + " bytes."), std::string::npos)
        << detail;
    EXPECT_NE(detail.find("string store"), std::string::npos) << detail;
    EXPECT_NE(detail.find("(2048 lines and 61361 bytes in all)"), std::string::npos) << detail;
    EXPECT_EQ(ScriptCount(), 0);
    EXPECT_EQ(core::StoreCount(core::lists::LineQueue), 0) << "the lines read are taken back";
}

TEST_F(ScriptsTest, LimitsHoldExactlyAtTheirBound) {
    const std::string cases[] = {
        Repeat("IF 1\n", 16) + "A=1\n" + Repeat("ENDIF\n", 16),
        Numbered(":L", 128) + "A=1",
        Numbered("DEF_FN F", 128) + "A=1",
    };
    for (const auto& source : cases) {
        SCOPED_TRACE(source.substr(0, 40));
        EXPECT_EQ(Run(source), 0) << Detail();
        EXPECT_EQ(Int("A"), 1);
    }
}

TEST_F(ScriptsTest, MissingFileIs164WithItsName) {
    EXPECT_EQ(ScriptRun(Lit(""), Lit("NOSUCH.PRX"), 0), core::st::FILE_NOT_FOUND);
    EXPECT_EQ(Detail(), "NOSUCH.PRX");
    EXPECT_EQ(Module(), core::mod::EXEC_COMPILER);
}

TEST_F(ScriptsTest, FileIsFoundInTheDefaultFolderAndWithoutCase) {
    dir_.Write("lib/Other.prx", "A=12");
    {
        core::AreaGuard guard;
        ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D((dir_.path() / "lib").string())), 0);
    }
    EXPECT_EQ(ScriptRun(Lit(""), Lit("OTHER.PRX"), 0), 0) << Detail();
    EXPECT_EQ(Int("A"), 12);
}

TEST_F(ScriptsTest, FailingStatementKeepsItsDetailAndAddsTheLine) {
    EXPECT_GE(Run("A=1\n; comment\nB=(1+"), core::st::TYPE_MISMATCH);
    const std::string detail = Detail();
    const std::size_t line = detail.find("Line: 2 (+ remmarks):\r\n B=(1+");
    ASSERT_NE(line, std::string::npos) << detail;
    EXPECT_GT(line, 0u) << "the evaluator's own detail comes first";
    EXPECT_EQ(Int("A"), 1);
}

// A statement that fails on a later pass through a loop (after its first
// passes ran it from its compiled form) reports its line and leaves the
// variable as the last good pass left it.
TEST_F(ScriptsTest, LoopStatementFailingLaterKeepsItsLine) {
    EXPECT_EQ(Run("I=0\nDO_WHILE 1\nI=I-20000\nLOOP"), core::st::DATAOUTBOUND);
    const std::string detail = Detail();
    EXPECT_NE(detail.find("Line: 3 (+ remmarks):\r\n I=I-20000"), std::string::npos) << detail;
    EXPECT_EQ(Int("I"), -20000);
}

// A failing statement names its file and its line in the file (comments
// and labels counted) besides its statement number; through a CALL each
// level names its own file.
TEST_F(ScriptsTest, RuntimeErrorsNameTheFileAndTheLineInIt) {
    EXPECT_EQ(Run("A=1\n; comment\n\n:L\nB=1/'x'"), core::st::TYPE_MISMATCH);
    EXPECT_NE(Detail().find("Line: 2 (+ remmarks):\r\n B=1/'x'\r\nin T.PRX, line 5"), std::string::npos) << Detail();
    // A numeric statement of a loop, run in a chain.
    core::ClearLastError();
    EXPECT_EQ(Run("I=0\n; count down\nDO_WHILE 1\nI=I-20000\nLOOP"), core::st::DATAOUTBOUND);
    EXPECT_NE(Detail().find("Line: 3 (+ remmarks):\r\n I=I-20000\r\nin T.PRX, line 4"), std::string::npos)
        << Detail();
    core::ClearLastError();
    dir_.Write("LIB.PRX", "; the library\nDEF_FN G\nLOCALVARS V\nW=V/'0'\nRETURN");
    EXPECT_EQ(Run("W=0\n\nCALL G,LIB.PRX,1 10"), core::st::TYPE_MISMATCH);
    const std::string detail = Detail();
    const std::size_t inner = detail.find("Line: 2 (+ remmarks):\r\n W=V/'0'\r\nin LIB.PRX, line 4");
    const std::size_t outer = detail.find("Line: 2 (+ remmarks):\r\nCALL G,LIB.PRX,1 10\r\nin T.PRX, line 3");
    ASSERT_NE(inner, std::string::npos) << detail;
    ASSERT_NE(outer, std::string::npos) << detail;
    EXPECT_LT(inner, outer) << "the callee's place comes first";
}

// A warning (122-127) inside a script ends the run like an error, with the
// statement's place in the detail, which the message shown includes; the
// statements after it do not run.
TEST_F(ScriptsTest, WarningsEndTheRunAndSayWhere) {
    struct Case {
        const char* source;
        const char* where;
    };
    const Case cases[] = {
        {"A=1\nMSG$=CHK$(0;'pos';0)\nA=2", "Line: 2 (+ remmarks):\r\n MSG$=CHK$(0;'pos';0)\r\nin T.PRX, line 2"},
        {"A=1\nIF CHK#(1;'x')\nA=3\nENDIF\nA=2", "Line: 2 (+ remmarks):\r\nIF CHK#(1;'x')\r\nin T.PRX, line 2"},
        {"A=1\nI=0\nDO_WHILE CHK#(I;'x';1)\nI=I+1\nLOOP\nA=2",
         "Line: 3 (+ remmarks):\r\nDO_WHILE CHK#(I;'x';1)\r\nin T.PRX, line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        core::ClearLastError();
        EXPECT_EQ(Run(c.source), core::st::TYPE_WARNING);
        EXPECT_EQ(Int("A"), 1) << "the statements after the warning did not run";
        EXPECT_NE(Detail().find(c.where), std::string::npos) << Detail();
        core::AreaGuard guard;
        const std::string shown = S(core::ErrorText(core::st::TYPE_WARNING));
        EXPECT_EQ(shown.rfind("Type Warning: ", 0), 0u) << shown;
        EXPECT_NE(shown.find(c.where), std::string::npos) << shown;
    }
}

// DIM declares arrays, whose elements then read and write as the
// variables' rules say, and the array _#( of the accumulators.
TEST_F(ScriptsTest, DimDeclaresArraysAndTheAccumulators) {
    struct Case {
        const char* source;
        const char* expr;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"DIM T#(10)\nT#(3)=2.5\nT#(10)=T#(3)*2\nX#=T#(3)+T#(10)+T#(0)", "X#*10", 75},
        {"N=4\nDIM M(N,2)\nM(4,2)=7\nM(0,0)=M(4,2)+1", "M(0,0)*10+M(4,2)", 87},
        {"DIM Q(1,1,1,1)\nQ(1,1,1,1)=9", "Q(1,1,1,1)", 9},
        {"DIM A$(3,4)\nA$(2,1)='ab'\nL=FN#SLEN(A$(2,1))", "L", kDimTextWidth},
        {"DIM W$(2)='    '\nW$(1)='abcdef'\nL=FN#SLEN(W$(1))\nOK=W$(1)=='abcd'", "L*10+OK", 41},
        {"DIM T#(2), U(3)\nU(3)=5\nT#(2)=U(3)", "T#(2)+U(3)", 10},
        // Declaring again replaces the array.
        {"DIM R(5)\nR(5)=1\nDIM R(5)", "R(5)", 0},
        // DIM in a loop body runs each time.
        {"I=0\nDO_WHILE I<3\nI=I+1\nDIM B(I)\nB(I)=I\nLOOP", "B(3)", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Run(c.source), 0) << Detail();
        EXPECT_EQ(Int(c.expr), c.expected);
    }
    struct Bad {
        const char* source;
        Status code;
        const char* detail;
    };
    const Bad bad[] = {
        {"DIM M(1,1,1,1,1)", core::st::DIMSTRUCERROR, "M("},
        {"DIM T#(2)\nT#(3)=1", core::st::DATAOUTBOUND, "T#(3)"},
        {"DIM", core::st::SINTAXERROR, "DIM"},
        {"DIM X", core::st::SINTAXERROR, "X"},
        {"DIM N(2)=5", core::st::SINTAXERROR, "N(2)=5"},
        {"DIM N('a')", core::st::TYPE_MISMATCH, "N('a')"},
        {"DIM N(0)", core::st::SINTAXERROR, "N("},  // one element in all
        {"DIM N(2) 3", core::st::SINTAXERROR, "N(2) 3"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.source);
        core::ClearLastError();
        EXPECT_EQ(Run(b.source), b.code);
        EXPECT_NE(Detail().find(b.detail), std::string::npos) << Detail();
        EXPECT_NE(Detail().find("in T.PRX, line"), std::string::npos) << Detail();
    }
    // The accumulators that _#(n) reads are the array _#(, which DIM makes.
    EXPECT_EQ(Run("DIM _#(20)\nX=_#(20)"), 0) << Detail();
    const ArrayRecord* acc = ArrayFind(Lit("_#("));
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(acc->count, 21u);
    const std::int64_t two[] = {2};
    ASSERT_EQ(ArrayAdd(Lit("_#("), two, 550), 0);  // as a report adds to it
    EXPECT_EQ(Int("_#(2)*10"), 55);
    // A local run drops the arrays it declared.
    EXPECT_EQ(Run("DIM LOC(3)", runflag::Local), 0) << Detail();
    EXPECT_FALSE(VarFind(Lit("LOC(")).found());
}

TEST_F(ScriptsTest, StatementKeywordWithoutExecutorEndsWith148) {
    EXPECT_EQ(Run("A=1\nACCEPT 'x'\nA=2"), core::st::FEATUREREMOVED);
    EXPECT_EQ(Int("A"), 1);
    EXPECT_EQ(Module(), 8);
    EXPECT_NE(Detail().find("Line: 2 (+ remmarks):\r\nACCEPT 'x'"), std::string::npos) << Detail();
}

struct Seen {
    std::uint16_t code = 0;
    std::vector<std::string> params;
    int calls = 0;
};
Seen g_seen;

Status DeclineAll(std::uint16_t, std::uint16_t, std::uint16_t) { return kDeclined; }
Status TakePrint(std::uint16_t code, std::uint16_t first, std::uint16_t count) {
    if (code != 34) return kDeclined;  // PRINT
    ++g_seen.calls;
    g_seen.code = code;
    g_seen.params.clear();
    for (std::uint16_t i = 0; i < count; ++i)
        g_seen.params.push_back(S(core::StoreGet(core::lists::ArgStack, static_cast<std::uint16_t>(first + i))));
    return 0;
}

TEST_F(ScriptsTest, ExecutorsReceiveEvaluatedParametersInSlotOrder) {
    g_seen = {};
    mq::test::ChangeServices<lang::Services>([](lang::Services& s) {
        s.executors[0] = &DeclineAll;
        s.executors[3] = &TakePrint;
    });
    const std::uint16_t stack = core::StoreCount(core::lists::ArgStack);
    EXPECT_EQ(Run("X$='q'\nPRINT 1+1,'a,b',X$\nA=1"), 0) << Detail();
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.code, 34);
    const std::vector<std::string> expected = {"2", "a,b", "q"};
    EXPECT_EQ(g_seen.params, expected);
    EXPECT_EQ(Int("A"), 1);
    EXPECT_EQ(core::StoreCount(core::lists::ArgStack), stack) << "parameters are taken off list 35";
    // A keyword every executor declines still ends with 148.
    EXPECT_EQ(Run("WAIT 1"), core::st::FEATUREREMOVED);
}

TEST_F(ScriptsTest, ExecutorParametersAreSplitOutsideQuotesAndBrackets) {
    g_seen = {};
    mq::test::ChangeServices<lang::Services>([](lang::Services& s) { s.executors[0] = &TakePrint; });
    EXPECT_EQ(Run("X$='q'\nPRINT 1+1,'a,b',(2,3),X$"), 0) << Detail();
    const std::vector<std::string> expected = {"2", "a,b", "3", "q"};
    EXPECT_EQ(g_seen.params, expected);
}

TEST_F(ScriptsTest, CallPassesArgumentsThroughLocalvars) {
    const std::string lib = "DEF_FN ADD\nLOCALVARS X,Y#,T$\nR=X*100+Y#*10\nR$=T$\nRETURN\n";
    EXPECT_EQ(Run("R=0\nR$=''\nCALL ADD,,1 2,3,'s'\nEND\n" + lib), 0) << Detail();
    EXPECT_EQ(Int("R"), 230);
    {
        core::AreaGuard guard;
        EXPECT_EQ(S(EvaluateText(Lit("R$"))), "s");
    }
    EXPECT_FALSE(VarFind(Lit("X")).found()) << "variables created by a local call are dropped";
    EXPECT_FALSE(VarFind(Lit("T$")).found());

    EXPECT_EQ(Run("CALL ADD,,0 4,5,'t'\nEND\n" + lib), 0) << Detail();
    EXPECT_EQ(Int("X"), 4) << "local flag 0 keeps the callee's variables";
}

TEST_F(ScriptsTest, CallArgumentsMustMatchLocalvars) {
    struct Case {
        const char* source;
        Status code;
        const char* detail;
    };
    const Case cases[] = {
        {"CALL F,,1 1,2\nEND\nDEF_FN F\nLOCALVARS X\nRETURN", 147, "LOCALVARS"},
        {"CALL F,,1 1\nEND\nDEF_FN F\nLOCALVARS X,Y\nRETURN", 147, "LOCALVARS"},
        {"CALL F,,1\nEND\nDEF_FN F\nLOCALVARS X\nRETURN", 147, "LOCALVARS"},
        {"CALL F,,1 1\nEND\nDEF_FN F\nLOCALVARS A(\nRETURN", 128, "A("},
        {"CALL MISSING,,1\nEND", 147, "MISSING"},
    };
    const std::uint16_t stack = core::StoreCount(core::lists::ArgStack);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        core::ClearLastError();
        EXPECT_EQ(Run(c.source), c.code);
        EXPECT_NE(Detail().find(c.detail), std::string::npos) << Detail();
        EXPECT_NE(Detail().find("Line: 1 (+ remmarks):\r\nCALL"), std::string::npos) << Detail();
        EXPECT_EQ(core::StoreCount(core::lists::ArgStack), stack);
    }
}

TEST_F(ScriptsTest, CallCompilesAnotherFileAndTheNewestEntryWins) {
    dir_.Write("LIB.PRX", "DEF_FN G\nLOCALVARS V\nW=V+1\nRETURN");
    dir_.Write("LIB2.PRX", "DEF_FN G\nLOCALVARS V\nW=V+2\nRETURN");
    EXPECT_EQ(Run("W=0\nCALL G,LIB.PRX,1 10"), 0) << Detail();
    EXPECT_EQ(Int("W"), 11);
    EXPECT_EQ(ScriptCount(), 0);
    ASSERT_EQ(ScriptCompile(Lit("LIB.PRX")), 0);
    ASSERT_EQ(ScriptCompile(Lit("LIB2.PRX")), 0);
    EXPECT_EQ(Run("W=0\nCALL G,,1 10"), 0) << Detail();
    EXPECT_EQ(Int("W"), 12);
    EXPECT_EQ(ScriptCount(), 2) << "libraries stay compiled";
    EXPECT_EQ(ScriptFree(2), core::st::STRUCTMEMERROR);
    EXPECT_EQ(ScriptFree(1), 0);
    EXPECT_EQ(Run("W=0\nCALL G,,1 10"), 0) << Detail();
    EXPECT_EQ(Int("W"), 11);
}

TEST_F(ScriptsTest, RunawayNestingEndsWithAStatus) {
    EXPECT_EQ(Run(":S\nGOSUB S"), core::st::OUTOFMEMORY);
    EXPECT_NE(Detail().find("GOSUB"), std::string::npos) << Detail();
    core::ClearLastError();
    EXPECT_EQ(Run("CALL F,,0\nEND\nDEF_FN F\nCALL F,,0"), core::st::MEMORY_OVERFLOW);
    EXPECT_EQ(ScriptCount(), 0);
}

TEST_F(ScriptsTest, GosubUpToSixtyFourLevelsReturns) {
    EXPECT_EQ(Run("D=0\nGOSUB S\nEND\n:S\nD=D+1\nIF D<64\nGOSUB S\nENDIF\nRETURN"), 0) << Detail();
    EXPECT_EQ(Int("D"), 64);
}

TEST_F(ScriptsTest, LocalRunDropsItsNewVariables) {
    {
        core::AreaGuard guard;
        ASSERT_EQ(VarAssign(Lit("OLD$"), Lit("a")), 0);
    }
    EXPECT_EQ(Run("OLD$='b'\nNEW1=5", runflag::Local), 0);
    EXPECT_FALSE(VarFind(Lit("NEW1")).found());
    core::AreaGuard guard;
    EXPECT_EQ(S(EvaluateText(Lit("OLD$"))), "b");
    EXPECT_EQ(Run("NEW2=5", 0), 0);
    EXPECT_TRUE(VarFind(Lit("NEW2")).found());
}

TEST_F(ScriptsTest, ResultFlagPushesTheValueOfEnd) {
    const std::uint16_t before = core::StoreCount(kResultList);
    EXPECT_EQ(Run("A$='ab'\nEND A$+'c'", runflag::Result), 0);
    ASSERT_EQ(core::StoreCount(kResultList), before + 1);
    EXPECT_EQ(S(core::StoreTop(kResultList)), "abc");
    (void)core::StorePop(kResultList);
}

TEST_F(ScriptsTest, EntryRunsFromTheEntryAndHookReachesScriptRun) {
    dir_.Write("E.PRX", "A=1\nEND\nDEF_FN HERE\nA=2");
    ASSERT_EQ(ScriptCompile(Lit("E.PRX")), 0);
    EXPECT_EQ(core::hook::Interpreter.Get(), nullptr) << "compiling installs nothing";
    shell::WireRuntime();
    core::InterpreterFn* hook = core::hook::Interpreter.Get();
    ASSERT_NE(hook, nullptr) << "the wiring installs the interpreter hook";
    EXPECT_EQ(hook(Lit("here"), Lit(""), 0), 0);
    EXPECT_EQ(Int("A"), 2);
    EXPECT_EQ(hook(Lit(""), Lit(""), 0), 0);
    EXPECT_EQ(Int("A"), 1);
    EXPECT_EQ(hook(Lit("NONE"), Lit(""), 0), core::st::SINTAXERROR);
    EXPECT_EQ(Detail(), "NONE");
}

TEST_F(ScriptsTest, TraceWritesOneLinePerExecutedStatement) {
    (void)SysSet(sys::TRACE, 8);
    EXPECT_EQ(Run("A=0\n; c\nIF A\nB=2\nENDIF\nEND"), 0);
    std::ifstream in(dir_.path() / "PrcLog.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The false IF jumps past its ENDIF, which is therefore not traced.
    EXPECT_EQ(text.str(), "1\t A=0\r\n2\tIF A\r\n5\tEND \r\n");
    (void)SysSet(sys::TRACE, 1);
    EXPECT_EQ(Run("A=1"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "PrcLog.txt") &&
                 std::filesystem::file_size(dir_.path() / "PrcLog.txt") != text.str().size())
        << "without bit value 8 nothing more is traced";
}

int g_pumps = 0;
bool CancelOnThird() { return ++g_pumps >= 3; }

TEST_F(ScriptsTest, CancelBetweenStatementsEndsWith122) {
    g_pumps = 0;
    mq::test::ChangeServices<lang::Services>([](lang::Services& s) { s.script_pump = &CancelOnThird; });
    EXPECT_EQ(Run("I=0\nDO\nI=I+1\nLOOP"), core::st::USER_CANCELED);
    EXPECT_EQ(g_pumps, 3);
    EXPECT_EQ(Int("I"), 0);
    EXPECT_EQ(ScriptCount(), 0);
}

int g_cancel_at = 0;
bool CancelAtNth() { return ++g_pumps >= g_cancel_at; }

// Once a loop's statements are known they run as a chain; the pump still
// runs before every statement and a cancel stops before the statement it
// came before, as when each statement runs on its own (with tracing on,
// which keeps every statement out of the chain).
TEST_F(ScriptsTest, CancelInsideALoopStopsAtTheSameStatementInAChain) {
    for (const int n : {5, 20, 21, 40}) {
        SCOPED_TRACE(n);
        std::int64_t values[2] = {};
        for (const int trace : {1, 9}) {
            (void)SysSet(sys::TRACE, trace);
            g_pumps = 0;
            g_cancel_at = n;
            mq::test::ChangeServices<lang::Services>([](lang::Services& s) { s.script_pump = &CancelAtNth; });
            EXPECT_EQ(Run("I=0\nJ#=0\nDO\nI=I+1\nJ#=J#+I*0.5\nIF I>3\nJ#=J#-1\nENDIF\nLOOP"),
                      core::st::USER_CANCELED);
            EXPECT_EQ(g_pumps, n);
            values[trace == 9] = Int("I*1000+J#*10");
        }
        EXPECT_EQ(values[0], values[1]);
    }
    (void)SysSet(sys::TRACE, 1);
}

// A loop that turns tracing on while it runs traces every statement from
// then on, chain or not.
TEST_F(ScriptsTest, TracingTurnedOnInsideALoopTracesTheRest) {
    EXPECT_EQ(Run("I=0\nDO_WHILE I<3\nI=I+1\nIF I==2\n_TRACE=9\nENDIF\nLOOP"), 0);
    (void)SysSet(sys::TRACE, 1);
    std::ifstream in(dir_.path() / "PrcLog.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "6\tENDIF \r\n7\tLOOP \r\n2\tDO_WHILE I<3\r\n3\t I=I+1\r\n4\tIF I==2\r\n7\tLOOP \r\n"
              "2\tDO_WHILE I<3\r\n");
}

TEST_F(ScriptsTest, CompileTextSplitsEveryLineEnd) {
    ASSERT_EQ(ScriptCompileText(Lit("A=1\r\nB=2\rC=3\nD=4"), Lit("MEM")), 0);
    EXPECT_EQ(ScriptRun(Lit(""), Lit(""), 0), 0);
    EXPECT_EQ(Int("A+B+C+D"), 10);
    EXPECT_EQ(ScriptRun(Lit("X"), Lit(""), 0), core::st::SINTAXERROR);
}

}  // namespace
}  // namespace mq::lang
