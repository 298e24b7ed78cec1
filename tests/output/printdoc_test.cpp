// Print documents: how a line reads (row, column, marker, page-end marker,
// sections, expressions, options, a row-0 condition), and how a document
// loads into list 8 with :INCLUDE and :DYNAMIC_LINE, a missing file and
// includes nested too deep.
#include "output/printdoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "tests/output/output_fixture.h"

namespace mq::output::test {
namespace {

using mq::test::D;
using mq::test::S;
namespace st = core::st;

class PrintDocTest : public OutputTest {
protected:
    // Each item is copied in store order. The uint16 index matches what StoreCount returns.
    static std::vector<std::string> List8() {
        std::vector<std::string> out;
        for (std::uint16_t i = 0; i < core::StoreCount(kDocumentList); ++i)
            out.push_back(S(core::StoreGet(kDocumentList, i)));
        return out;
    }
};

std::string Joined(const std::vector<std::string>& v) {
    std::string out;
    // The brackets keep empty entries visible, e.g. "[][][X#]".
    for (const std::string& s : v) out += "[" + s + "]";
    return out;
}

TEST_F(PrintDocTest, LinesReadIntoRowsColumnsKindsAndParts) {
    struct Case {
        std::string line;
        int row, column;
        LineKind kind;
        bool page_end;
        const char* condition;
        const char* text;
        const char* expressions;  // joined: [a][b]
        const char* options;
    };
    const Case cases[] = {
        {" 1  1Pg.\\  \\\x17 FN$TRIM(_DEVPAG)", 1, 1, LineKind::Field, false, "", "Pg.\\  \\", "[FN$TRIM(_DEVPAG)]", ""},
        {" 3 10Title text", 3, 10, LineKind::Fixed, false, "", "Title text", "", ""},
        // Fixed text keeps its bars and slashes.
        {"12  1| Code / Name |", 12, 1, LineKind::Fixed, false, "", "| Code / Name |", "", ""},
        {" 8  5\\    \\|#####.##\x19\x19" "A$,B# /MAXLINE%=-3:LINESTEP%=2", 8, 5, LineKind::Detail, true, "",
         "\\    \\|#####.##", "[A$][B#]", "MAXLINE%=-3:LINESTEP%=2"},
        // A division keeps its " / " inside the expression.
        {" 2  1####\x18 A# / 2 /TOTALBASE%=3", 2, 1, LineKind::Relative, false, "", "####", "[A# / 2]", "TOTALBASE%=3"},
        {" 2  1####\x17 '/WD=3' /WD=40", 2, 1, LineKind::Field, false, "", "####", "['/WD=3']", "WD=40"},
        // Commas inside quotes and parentheses do not split.
        {" 4  1\\ \\\x17X$,'a,b',FN$PARM(L$,2)", 4, 1, LineKind::Field, false, "", "\\ \\", "[X$]['a,b'][FN$PARM(L$,2)]", ""},
        {"    1I>2\tOnly when\x17 X$", 0, 1, LineKind::Field, false, "I>2", "Only when", "[X$]", ""},
        {"    1\tno condition", 0, 1, LineKind::Fixed, false, "", "no condition", "", ""},
        {" 0  0x", 0, 1, LineKind::Fixed, false, "", "x", "", ""},
        {" 5", 5, 1, LineKind::Fixed, false, "", "", "", ""},
        {"", 0, 1, LineKind::Fixed, false, "", "", "", ""},
        {" 6  1\x19", 6, 1, LineKind::Detail, false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        // Every field is checked with the source line in the failure message.
        const DocLine l = DocLineParse(c.line);
        EXPECT_EQ(l.row, c.row) << c.line;
        EXPECT_EQ(l.column, c.column) << c.line;
        EXPECT_EQ(l.kind, c.kind) << c.line;
        EXPECT_EQ(l.page_end, c.page_end) << c.line;
        EXPECT_EQ(l.condition, c.condition) << c.line;
        EXPECT_EQ(l.text, c.text) << c.line;
        EXPECT_EQ(Joined(l.expressions), c.expressions) << c.line;
        EXPECT_EQ(l.options, c.options) << c.line;
    }
}

TEST_F(PrintDocTest, TemplatesCutIntoSectionsAndOptionsReadByName) {
    const DocLine l = DocLineParse(" 8  1\\  \\|####||,.2\x19,,X# /COND$='A>1':CONTINUE%=10:2:WD=80");
    ASSERT_EQ(l.sections.size(), 4u);
    EXPECT_EQ(l.sections[0].kind, PictureKind::Text);
    EXPECT_EQ(l.sections[1].kind, PictureKind::Mask);
    EXPECT_EQ(l.sections[2].text, "");
    EXPECT_EQ(l.sections[3].kind, PictureKind::Numeric);
    EXPECT_EQ(Joined(l.expressions), "[][][X#]");
    EXPECT_EQ(DocOption(l, lineopt::Cond), "A>1");
    EXPECT_EQ(DocOption(l, lineopt::Width), "80");
    EXPECT_EQ(DocOption(l, lineopt::AtEnd), "");
    int below = 0, back = 0;
    ASSERT_TRUE(DocContinue(l, below, back));
    EXPECT_EQ(below, 10);
    EXPECT_EQ(back, 2);
    // DocContinue needs two integers: a missing second one, a non-number, or an empty first one
    // make it fail.
    for (const char* bad : {"CONTINUE%=10", "CONTINUE%=a:2", "CONTINUE%=:2"}) {
        DocLine b = l;
        b.options = bad;
        EXPECT_FALSE(DocContinue(b, below, back)) << bad;
    }
    DocLine quoted = l;
    quoted.options = "CONTINUE%='7:1'";
    ASSERT_TRUE(DocContinue(quoted, below, back));
    EXPECT_EQ(below, 7);
    EXPECT_EQ(back, 1);
}

TEST_F(PrintDocTest, DocumentsLoadWithIncludesAndDynamicLines) {
    // The include names are expressions ('PART'+'.PDC'). Lines may end in \r\n, \n, \r or nothing.
    // The dynamic line's text, split at .lf$, becomes three row-0 lines that keep the directive's
    // "    1" prefix.
    Write("MAIN.PDC", " 1  1Head\r\n    1:INCLUDE 'PART'+'.PDC'\r\n    1:DYNAMIC_LINE 'a'+.lf$+'b'+.lf$+'c'\n 9  1Foot");
    Write("PART.PDC", " 2  1Part one\r\n    1:INCLUDE 'INNER.PDC'\r\n");
    Write("INNER.PDC", " 3  1Inner\r");
    core::AreaGuard guard;
    ASSERT_EQ(DocLoad(D("MAIN")), 0);  // ".PDC" added
    EXPECT_EQ(Joined(List8()), "[ 1  1Head][ 2  1Part one][ 3  1Inner][    1a][    1b][    1c][ 9  1Foot]");
    // Three row-0 lines from the dynamic line.
    const std::vector<DocLine> lines = DocLines();
    // The dynamic lines are entries 3-5, between INNER's line and the footer.
    ASSERT_EQ(lines.size(), 7u);
    for (int i = 3; i <= 5; ++i) {
        EXPECT_EQ(lines[static_cast<std::size_t>(i)].row, 0);
        EXPECT_EQ(lines[static_cast<std::size_t>(i)].column, 1);
    }
    EXPECT_EQ(lines[4].text, "b");
}

TEST_F(PrintDocTest, FailedLoadsLeaveListEightAsItWas) {
    // A list 8 that is not empty beforehand shows that each failed load puts back exactly what was
    // there.
    ASSERT_EQ(core::StorePush(kDocumentList, D("kept")), 0);
    Write("SELF.PDC", " 1  1x\r\n    1:INCLUDE 'SELF.PDC'\r\n");
    Write("MISSING.PDC", " 1  1x\r\n    1:INCLUDE 'NOSUCH.PDC'\r\n");
    Write("BADEXPR.PDC", " 1  1x\r\n    1:DYNAMIC_LINE 1+\r\n");
    struct Case {
        const char* name;
        Status status;
        const char* detail;  // part of the error detail
    };
    const Case cases[] = {
        {"SELF.PDC", st::LOOP_FAILURE, "nested deeper than 8"},
        {"MISSING.PDC", st::FILE_NOT_FOUND, "NOSUCH.PDC"},
        {"NOSUCH", st::FILE_NOT_FOUND, "NOSUCH"},
        {"BADEXPR.PDC", st::SINTAXERROR, ""},
    };
    for (const Case& c : cases) {
        // Clearing stops the previous case's detail from satisfying this case's find.
        core::ClearLastError();
        core::AreaGuard guard;
        EXPECT_EQ(DocLoad(D(c.name)), c.status) << c.name;
        EXPECT_NE(S(core::ErrorDetail()).find(c.detail), std::string::npos) << c.name << ": " << S(core::ErrorDetail());
        EXPECT_EQ(Joined(List8()), "[kept]") << c.name;
    }
}

TEST_F(PrintDocTest, DocumentsAreFoundInTheDefaultFolder) {
    const mq::test::TempDir other;
    (void)other.Write("DEFDOC.PDC", " 1  1From the default folder");
    ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(other.path().string())), 0);
    std::string text;
    core::AreaGuard guard;
    // DEFDOC.PDC exists only in the default folder, not the current one. The lowercase name still
    // finds it, and the file's bytes come back unchanged.
    ASSERT_EQ(DocReadFile(D("defdoc"), text), 0);  // found without case, ".PDC" added
    EXPECT_EQ(text, " 1  1From the default folder");
}

}  // namespace
}  // namespace mq::output::test
