// The report engine without a database: documents printed to text files
// and read back page by page. Page numbers on every page, detail loops
// with their last row (MAXLINE%, the next fixed line, the page end), page
// overflow with page-end lines and CONTINUE%, loops that can never fit,
// nested loops, BREAK$, relative and row-0 lines, dynamic lines, totals
// per copy, the start condition, failures that leave no output behind,
// the string-area check between copies, AUXLOAD$, the device parameter,
// the inline print request, the limits loop and the REPORT statement.
#include "output/report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/evaluator.h"
#include "lang/params.h"
#include "lang/scripts.h"
#include "lang/variables.h"
#include "output/printdoc.h"
#include "output/printrun.h"
#include "output/services.h"
#include "tests/output/output_fixture.h"
#include "tests/support/services.h"

namespace mq::output::test {
namespace {

using mq::test::D;
using mq::test::S;
namespace st = core::st;

constexpr char F = kFieldMarker;
constexpr char R = kRelativeMarker;
constexpr char L = kDetailMarker;

// What the fake services saw.
struct Seen {
    std::vector<std::string> accepts;      // titles of the dialogs shown
    std::vector<std::string> accept_runs;  // argument|flags
    std::vector<std::string> selections;   // specifications offered
    std::string answer;                    // the device chosen ("" cancels)
    int confirms = 0;                      // dialogs confirmed before a cancel
    std::string values = "'A','B'";        // the values a confirmed dialog leaves
};
Seen g_seen;

Status FakeAccept(StrDesc title, StrDesc fields) {
    g_seen.accepts.push_back(S(title) + "|" + S(fields));
    if (g_seen.confirms-- <= 0) return st::USER_CANCELED;
    (void)core::StoreSet(core::lists::Messages, kLastValuesItem, D(g_seen.values));
    return 0;
}
Status FakeAcceptRun(StrDesc argument, StrDesc flags) {
    g_seen.accept_runs.push_back(S(argument) + "|" + S(flags));
    return 0;
}
StrDesc FakeSelect(StrDesc spec) {
    g_seen.selections.push_back(S(spec));
    return core::AreaKeep(core::AreaMark(), D(g_seen.answer));
}

class ReportTest : public OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        g_seen = Seen{};
        params_ = core::StoreCount(core::lists::ParamStack);
    }
    void TearDown() override {
        core::StoreTruncate(core::lists::ParamStack, params_);
        OutputTest::TearDown();
    }
    // Prints a document (written as DOC.PDC) onto a device.
    Status Print(const std::string& doc, const std::string& device = "OUT.TXT /LP:10 /WD:40",
                 const std::string& bounds = "") {
        Write("DOC.PDC", doc);
        PrintRequest r;
        r.device = device;
        r.document = "DOC.PDC";
        r.bounds = bounds;
        return PrintRun(r);
    }
    // Page p (1-based) of a text file of `lines` lines per page: its lines
    // without trailing blanks, joined by "|".
    std::string Page(int p, int lines = 10, const std::string& file = "OUT.TXT") const {
        const std::string text = Read(file);
        std::vector<std::string> all;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            all.push_back(text.substr(start, end - start));
        if (start < text.size()) all.push_back(text.substr(start) + "<no line end>");
        std::string out;
        for (int i = 0; i < lines; ++i) {
            const std::size_t at = static_cast<std::size_t>((p - 1) * lines + i);
            std::string line = at < all.size() ? all[at] : "<missing>";
            line.erase(line.find_last_not_of(' ') + 1);
            out += (i ? "|" : "") + line;
        }
        return out;
    }
    int Pages(int lines = 10, const std::string& file = "OUT.TXT") const {
        const std::string text = Read(file);
        int n = 0;
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++n;
        return n % lines == 0 ? n / lines : -1;
    }
    void PushParams(const std::string& text) {
        core::AreaGuard guard;
        ASSERT_EQ(lang::ParamPushText(D(text)), 0);
    }

    std::uint16_t params_ = 0;
};

TEST_F(ReportTest, PageNumberLinePrintsOnEveryPage) {
    SetInteger("I", 1);
    ASSERT_EQ(Print(std::string(" 1  1Pg.\\  \\") + F + " FN$TRIM(_DEVPAG)\r\n" +  //
                    " 3  1\\   \\" + L + "FN$TRIM(I) /ATEND$='I=I+1;I<=12'\r\n"),
              0);
    // Detail rows 3..7: three rows above the end of a 10-line page.
    ASSERT_EQ(Pages(), 3);
    EXPECT_EQ(Page(1), "Pg.1||1|2|3|4|5|||");
    EXPECT_EQ(Page(2), "Pg.2||6|7|8|9|10|||");
    EXPECT_EQ(Page(3), "Pg.3||11|12||||||");
}

TEST_F(ReportTest, MaxLineMinusThreeOnSixtySixLinesStopsAtRowSixtyThree) {
    SetInteger("I", 1);
    ASSERT_EQ(Print(std::string(" 1  1H\r\n 2  1\\  \\") + L + "FN$TRIM(I) /ATEND$='I=I+1;I<=70':MAXLINE%=-3",
                    "OUT.TXT /LP:66"),
              0);
    ASSERT_EQ(Pages(66), 2);
    std::string first = "H";
    for (int i = 1; i <= 62; ++i) first += "|" + std::to_string(i);
    first += "|||";
    EXPECT_EQ(Page(1, 66), first);
    std::string second = "H";
    for (int i = 63; i <= 70; ++i) second += "|" + std::to_string(i);
    for (int i = 10; i <= 66; ++i) second += "|";
    EXPECT_EQ(Page(2, 66), second);
}

TEST_F(ReportTest, DetailLinesStopTwoRowsAboveTheNextFixedLine) {
    SetInteger("I", 1);
    ASSERT_EQ(Print(std::string(" 1  1\\ \\") + L + "FN$TRIM(I) /ATEND$='I=I+1;I<=6'\r\n 6  1Foot"), 0);
    ASSERT_EQ(Pages(), 2);
    // The foot is no page-end line: it prints once, after the loop.
    EXPECT_EQ(Page(1), "1|2|3|4||||||");
    EXPECT_EQ(Page(2), "5|6||||Foot||||");
}

TEST_F(ReportTest, OverflowPrintsPageEndLinesThenTheHeadingAndContinues) {
    SetInteger("I", 1);
    ASSERT_EQ(Print(std::string(" 1  1Head\r\n") +                                                      //
                    " 2  1\\ \\" + L + "FN$TRIM(I) /ATEND$='I=I+1;I<=9':MAXLINE%=8:CONTINUE%=5:1\r\n" +  //
                    "10  1-- end of page --" + F + F + "\r\n",
                    "OUT.TXT /LP:12"),
              0);
    ASSERT_EQ(Pages(12), 2);
    EXPECT_EQ(Page(1, 12), "Head|1|2|3|4|5|6|7||-- end of page --||");
    // CONTINUE%=5:1: the heading ends above row 5, so item 7 comes again.
    EXPECT_EQ(Page(2, 12), "Head|7|8|9||||||-- end of page --||");
}

TEST_F(ReportTest, LoopsThatCanNeverFitFailAndLeaveNoFile) {
    struct Case {
        const char* name;
        std::string doc;
        const char* detail;
    };
    const Case cases[] = {
        {"row below MAXLINE%", std::string(" 5  1x") + L + "'x' /ATEND$='1':MAXLINE%=3",
         "detail line 1 at row 5 never fits above row 3"},
        {"CONTINUE% without room",
         std::string(" 1  1H\r\n 2  1\\ \\") + L + "FN$TRIM(I) /ATEND$='I=I+1;I<=20':MAXLINE%=4:CONTINUE%=9:5",
         "detail line 2 at row 5 never fits above row 4"},
    };
    for (const Case& c : cases) {
        SetInteger("I", 1);
        core::ClearLastError();
        EXPECT_EQ(Print(c.doc), st::DATAOUTBOUND) << c.name;
        EXPECT_EQ(S(core::ErrorDetail()), c.detail) << c.name;
        EXPECT_FALSE(std::filesystem::exists(Path("OUT.TXT"))) << c.name;
    }
}

TEST_F(ReportTest, NestedLoopsPrintBelowTheirItem) {
    SetInteger("I", 1);
    ASSERT_EQ(Print(std::string(" 1  1\\ \\") + L + "FN$TRIM(I),J=1 /ATEND$='I=I+1;I<=2'\r\n" +  //
                    " 2  3\\ \\" + L + "FN$TRIM(J) /ATEND$='J=J+1;J<=3'",
                    "OUT.TXT /LP:12"),
              0);
    EXPECT_EQ(Page(1, 12), "1|  1|  2|  3|2|  1|  2|  3||||");
}

TEST_F(ReportTest, BreakStartsANewPageAfterSomethingPrinted) {
    SetInteger("I", 1);
    ASSERT_EQ(Print(std::string(" 1  1H\r\n 2  1\\ \\") + L + "FN$TRIM(I) /ATEND$='I=I+1;I<=4':BREAK$='I==3'"), 0);
    ASSERT_EQ(Pages(), 2);
    EXPECT_EQ(Page(1), "H|1|2|||||||");
    EXPECT_EQ(Page(2), "H|3|4|||||||");
}

TEST_F(ReportTest, RelativeAndRowZeroLinesFollowWhatPrinted) {
    SetInteger("I", 1);
    ASSERT_EQ(Print(std::string(" 1  1Head\r\n") +                        //
                    "    3I>0\tshown\r\n" +                                //
                    "    3I>5\tnot shown\r\n" +                            //
                    " 4  1\\ \\" + L + "FN$TRIM(I) /ATEND$='I=I+1;I<=3'\r\n" +  //
                    " 6  2Total:" + R + "\r\n" +                           //
                    "    1:DYNAMIC_LINE 'a'+.lf$+'b'+.lf$+'c'\r\n"),
              0);
    // The relative line is two rows below the loop's last row (rows 4 to 6
    // in the document); the dynamic lines follow it one a line.
    EXPECT_EQ(Page(1), "Head|  shown||1|2|3|| Total:|a|b");
    EXPECT_EQ(Page(2), "c|||||||||");
}

TEST_F(ReportTest, LineOptionsConditionStepsAndWidth) {
    struct Case {
        const char* name;
        std::string doc;
        const char* page;
    };
    const Case cases[] = {
        // Rows: 1 + EXTRASTEP% for the first item, then LINESTEP% + EXTRASTEP%
        // below the previous one; COND$ leaves I=3 out without a row.
        {"COND$, LINESTEP%, EXTRASTEP%",
         std::string(" 1  1\\ \\") + L + "FN$TRIM(I) /ATEND$='I=I+1;I<=6':COND$='I<>3':LINESTEP%=2:EXTRASTEP%=1",
         "|1|||2|||4|||5|||6||||||"},
        // WD: a text wider than the line goes on below it, and what follows
        // a row-0 line goes below that.
        {"WD wraps", std::string(" 1  1\\        \\") + F + "'abcdefghij' /WD=4\r\n    1after",
         "abcd|efgh|ij|after||||||||||||||||"},
        // A detail item that wraps takes its rows: the next one goes below.
        {"wrapped items", std::string(" 1  1\\      \\") + L + "'abcdefgh' /ATEND$='I=I+1;I<=2':WD=4",
         "abcd|efgh|abcd|efgh||||||||||||||||"},
    };
    for (const Case& c : cases) {
        SetInteger("I", 1);
        std::filesystem::remove(Path("OUT.TXT"));
        ASSERT_EQ(Print(c.doc, "OUT.TXT /LP:20 /WD:40"), 0) << c.name;
        EXPECT_EQ(Page(1, 20), c.page) << c.name;
    }
}

TEST_F(ReportTest, TotalsAccumulatePerCopyAndAreClearedBeforeEach) {
    PushParams("COUNTER$=2");
    const std::string doc = std::string(" 1  1") + F + "I=1\r\n" +                                        //
                            " 2  1\\ \\|###.##" + L + "FN$TRIM(I),I*1.5 /ATEND$='I=I+1;I<=3':TOTALBASE%=1\r\n" +  //
                            " 3  1Total ###.##" + R + "_#(2)\r\n";
    ASSERT_EQ(Print(doc), 0);
    ASSERT_EQ(Pages(), 3);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(Page(p), "|1     1.50|2     3.00|3     4.50|Total   9.00|||||") << p;
    // Bit value 1 of _AUXSTAT keeps the totals from copy to copy.
    std::filesystem::remove(Path("OUT.TXT"));
    {
        core::AreaGuard guard;
        ASSERT_EQ(lang::Execute(D("_#('CLS')")), 0);
    }
    ASSERT_TRUE(lang::SysSetBits(lang::sys::AUXSTAT, kKeepTotalsBit, true));
    ASSERT_EQ(Print(doc), 0);
    EXPECT_EQ(Page(2), "|1     1.50|2     3.00|3     4.50|Total  18.00|||||");
    EXPECT_EQ(Page(3), "|1     1.50|2     3.00|3     4.50|Total  27.00|||||");
}

TEST_F(ReportTest, FailuresEndTheRunWithTheirCode) {
    Write("OUT.TXT", "old report\r\n");
    struct Case {
        const char* name;
        std::string doc;
        std::string bounds;
        Status status;
    };
    const Case cases[] = {
        {"start condition false", " 1  1x", "1>2", st::OUT_OF_DATA},
        {"failing expression", std::string(" 1  1\\ \\") + F + "1+", "", st::SINTAXERROR},
        {"failing ATEND$", std::string(" 1  1\\ \\") + L + "'x' /ATEND$='1+'", "", st::SINTAXERROR},
        {"row beyond the page", "11  1x", "", st::DATAOUTBOUND},
        {"include missing", "    1:INCLUDE 'NONE.PDC'", "", st::FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Print(c.doc, "OUT.TXT /LP:10", c.bounds), c.status) << c.name;
        // The output file is left as it was.
        EXPECT_EQ(Read("OUT.TXT"), "old report\r\n") << c.name;
    }
    // No document: 164 with "Not defined"; a missing one: 164 with its name.
    PrintRequest r;
    r.device = "OUT.TXT";
    core::ClearLastError();
    EXPECT_EQ(PrintRun(r), st::FILE_NOT_FOUND);
    EXPECT_EQ(S(core::ErrorDetail()), S(core::Msg(10)));
    r.document = "NOSUCH";
    core::ClearLastError();
    EXPECT_EQ(PrintRun(r), st::FILE_NOT_FOUND);
    EXPECT_EQ(S(core::ErrorDetail()), "NOSUCH");
    EXPECT_EQ(Read("OUT.TXT"), "old report\r\n");
}

TEST_F(ReportTest, CopiesThatKeepAreaEntriesStopWithAStatus) {
    // Fill the string area's entries so that fewer than 36 are left.
    const std::uint16_t mark = core::AreaMark();
    while (core::AreaReserveEntries(30) == st::OK) ASSERT_EQ(core::AreaAlloc(1, 0), st::OK);
    EXPECT_EQ(Print(" 1  1x"), st::OUTOFMEMORY);
    core::AreaRelease(mark);
    EXPECT_EQ(Print(" 1  1x"), 0);
}

TEST_F(ReportTest, AuxiliaryFilesAreOnListThirtyOneForTheRun) {
    Write("AUX.TXT", "first aux line\r\nlast aux line\r\n");
    PushParams("AUXLOAD$=AUX.TXT;0;0");
    const std::uint16_t before = core::StoreCount(core::lists::ParamStack);
    ASSERT_EQ(Print(std::string(" 1  1\\              \\") + F + "_$(31)"), 0);
    EXPECT_EQ(Page(1), "last aux line|||||||||");
    EXPECT_EQ(core::StoreCount(core::lists::ParamStack), before);
    core::StoreTruncate(core::lists::ParamStack, params_);
    PushParams("AUXLOAD$=NOAUX.TXT;0;0");
    EXPECT_EQ(Print(" 1  1x"), st::FILE_NOT_FOUND);
}

TEST_F(ReportTest, DeviceParametersReadCommasAsSwitches) {
    struct Case {
        const char* param;
        const char* spec;
    };
    const Case cases[] = {
        {"LPT1,LP:66,WD:132", "LPT1 /LP:66 /WD:132"},
        {" ,WD=80", "  /WD=80"},
        {"OUT.PDF, vw:Y,LANDSCAPE", "OUT.PDF / vw:Y /LANDSCAPE"},
        {"COM1:9600,8,N,1,LP:20", "COM1:9600,8,N,1 /LP:20"},
        {"A,B.TXT", "A,B.TXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceFromParam(c.param), c.spec) << c.param;
}

TEST_F(ReportTest, InlinePrintRequests) {
    Write("DOC.PDC", " 1  1printed");
    mq::test::ChangeServices<Services>([](Services& s) {
        s.accept_run = FakeAcceptRun;
        s.select_device = FakeSelect;
    });
    SetString("DEST$", "VAR.TXT");
    struct Case {
        const char* argument;
        Status status;
        const char* output;  // the file printed, or ""
    };
    const Case cases[] = {
        {"OUT1.TXT,DOC", 0, "OUT1.TXT"},
        {"OUT2.TXT:DOC.PDC", 0, "OUT2.TXT"},  // ":" reads as ","
        {"OUT3.TXT /LP:5 /wd:20:DOC", 0, "OUT3.TXT"},  // but not in a switch
        {"DEST$,DOC", 0, "VAR.TXT"},          // a string variable's value
        {"CON,7", st::SINTAXERROR, ""},
        {"CON,0", st::FILE_NOT_FOUND, ""},    // 0 is a document name
        {"a,b,c,d,e", 0, ""},
    };
    for (const Case& c : cases) {
        core::ClearLastError();
        core::AreaGuard guard;
        EXPECT_EQ(InlinePrint(D(c.argument)), c.status) << c.argument;
        if (*c.output) EXPECT_EQ(Page(1, 72, c.output).substr(0, 7), "printed") << c.argument;
    }
    ASSERT_EQ(g_seen.accept_runs.size(), 1u);
    EXPECT_EQ(g_seen.accept_runs[0], "a,b,c,d,e|R");
    {
        core::ClearLastError();
        core::AreaGuard guard;
        EXPECT_EQ(InlinePrint(D("CON,7")), st::SINTAXERROR);
        EXPECT_EQ(S(core::ErrorDetail()), "CON,7");
    }
    // The document alone: the operator chooses the device; a cancel prints nothing.
    g_seen.answer = "CHOSEN.TXT /LP:5";
    {
        core::AreaGuard guard;
        EXPECT_EQ(InlinePrint(D("DOC")), 0);
    }
    EXPECT_EQ(Page(1, 5, "CHOSEN.TXT"), "printed||||");
    g_seen.answer = "";
    {
        core::AreaGuard guard;
        EXPECT_EQ(InlinePrint(D("DOC,")), 0);
    }
    ASSERT_EQ(g_seen.selections.size(), 2u);
    EXPECT_EQ(g_seen.selections[0], "");
    // Without the runner, five items are a feature this program lacks.
    mq::test::ChangeServices<Services>([](Services& s) { s.accept_run = nullptr; });
    core::AreaGuard guard;
    EXPECT_EQ(InlinePrint(D("a,b,c,d,e")), st::FEATUREREMOVED);
}

TEST_F(ReportTest, ChoosingDevAsksForATypedSpecification) {
    Write("DOC.PDC", " 1  1typed");
    mq::test::ChangeServices<Services>([](Services& s) {
        s.select_device = FakeSelect;
        s.accept = FakeAccept;
    });
    g_seen.answer = "DEV";
    g_seen.values = "'TYPED.TXT /LP:3'";
    g_seen.confirms = 1;
    core::AreaGuard guard;
    ASSERT_EQ(InlinePrint(D("DOC")), 0);
    EXPECT_EQ(Page(1, 3, "TYPED.TXT"), "typed||");
    ASSERT_EQ(g_seen.accepts.size(), 1u);
    EXPECT_EQ(g_seen.accepts[0], S(core::Msg(kDeviceTitle)) + "|" + std::string(kTypedDeviceFields));
    // Cancelling the typed specification prints nothing.
    g_seen.confirms = 0;
    EXPECT_EQ(InlinePrint(D("DOC")), 0);
    EXPECT_EQ(g_seen.accepts.size(), 2u);
}

TEST_F(ReportTest, TheLimitsDialogComesBackAfterEachPrint) {
    Write("DOC.PDC", std::string(" 1  1\\  \\") + F + "FN$PARM(_$(.envvar;.dialog);1)");
    mq::test::ChangeServices<Services>([](Services& s) { s.accept = FakeAccept; });
    PushParams("ACBOUND$=\"'From:':'A5','To:':'A5'\"");
    g_seen.confirms = 2;
    ReportRequest r;
    r.device = "OUT.LOG,LP:3";  // a log file is written after what it holds
    r.document = "DOC";
    ASSERT_EQ(ReportRun(r), 0);
    ASSERT_EQ(g_seen.accepts.size(), 3u);
    EXPECT_EQ(g_seen.accepts[0], S(core::Msg(kLimitsTitle)) + "|'From:':'A5','To:':'A5'");
    EXPECT_EQ(Page(1, 3, "OUT.LOG"), "'A'||");
    EXPECT_EQ(Page(2, 3, "OUT.LOG"), "'A'||");
    EXPECT_EQ(Pages(3, "OUT.LOG"), 2);
    // Without ACBOUND$ there is no dialog and one print.
    core::StoreTruncate(core::lists::ParamStack, params_);
    g_seen = Seen{};
    ASSERT_EQ(ReportRun(r), 0);
    EXPECT_TRUE(g_seen.accepts.empty());
    EXPECT_EQ(Pages(3, "OUT.LOG"), 3);
}

TEST_F(ReportTest, ScriptsPrintWithTheReportStatement) {
    Write("DOC.PDC", std::string(" 1  1\\     \\") + F + "'from '+WHO$");
    mq::test::ChangeServices<lang::Services>(
        [](lang::Services& s) { s.executors[kReportExecutorSlot] = &ReportStatement; });
    core::AreaGuard guard;
    ASSERT_EQ(lang::ScriptCompileText(D("WHO$='script'\r\nREPORT 'SCRIPT.TXT /LP:2','DOC'\r\nEND\r\n"), D("T.PRX")), 0);
    EXPECT_EQ(lang::ScriptRun(D(""), D(""), 0), 0) << S(core::ErrorDetail());
    EXPECT_EQ(Page(1, 2, "SCRIPT.TXT"), "from sc|");
    lang::ScriptsFreeAll();
}

}  // namespace
}  // namespace mq::output::test
