// Inline field lists: parts, sizes, positions, labels and names.
#include <gtest/gtest.h>

#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "lang/variables.h"
#include "tests/ui/ui_fixture.h"
#include "ui/fields.h"
#include "ui/geometry.h"

namespace mq::ui::test {
namespace {

using mq::test::D;
using mq::test::S;

// Read parses one list into a fresh ScreenSource and stores the status in status_. A test can
// check both from one call, and each Read overwrites status_.
class FieldsTest : public UiTest {
protected:
    ScreenSource Read(const std::string& list, std::uint16_t flags = 0) {
        ScreenSource src;
        status_ = ReadFieldList(D(list), flags, src);
        return src;
    }
    core::Status status_ = 0;
};

TEST_F(FieldsTest, HostDialogGivesTextAndLogicalFieldsOnConsecutiveRows) {
    const std::string host = "dbhost.example";
    // The parts are separated by colons: label, format, variable (empty here), then the default
    // value after "::".
    const ScreenSource src = Read("'Host:':'A30'::" + host + ",'Remember (Y/N):':'L1'");
    ASSERT_EQ(status_, 0);
    ASSERT_EQ(src.fields.size(), 2u);
    EXPECT_EQ(src.fields[0].type, 'A');
    EXPECT_EQ(src.fields[0].input, 30);
    EXPECT_EQ(src.fields[0].storage, 30);
    EXPECT_EQ(src.fields[1].type, 'L');
    EXPECT_EQ(src.fields[1].input, 1);
    EXPECT_EQ(src.fields[0].row, 1);
    EXPECT_EQ(src.fields[1].row, 2);
    // The widest label (15 characters) sets the field column.
    EXPECT_EQ(src.fields[0].column, 15);
    EXPECT_EQ(src.fields[1].column, 15);
    const std::string def = "'Host:':'A30'::" + host;
    // SplitFieldDef returns the default as written after "::", here the bare host name.
    EXPECT_EQ(S(SplitFieldDef(D(def)).default_value), host);
}

TEST_F(FieldsTest, SemicolonsReadAsColonsOnlyWithoutAnyColon) {
    struct Case {
        const char* list;
        const char* expected;
    };
    // A definition is normalised only if it has no colon outside quotes. The check is made per
    // definition, so in the last case 'P' is left alone and 'Q' is converted.
    const Case cases[] = {
        {"'Name';'A20'", "'Name':'A20'"},
        {"'a;b':'A2'", "'a;b':'A2'"},            // has a colon: unchanged
        {"'x;y';'N3'", "'x;y':'N3'"},            // quoted ";" stays
        {"'P':'A1','Q';'A2'", "'P':'A1','Q':'A2'"},  // per definition
    };
    for (const Case& c : cases) {
        core::AreaGuard guard;
        EXPECT_EQ(S(NormaliseFieldList(D(c.list))), c.expected) << c.list;
    }
    // Both spellings give the same field, and the label text comes back without its quotes.
    const ScreenSource a = Read("'Name';'A20'");
    ASSERT_EQ(status_, 0);
    const ScreenSource b = Read("'Name':'A20'");
    ASSERT_EQ(a.fields.size(), 1u);
    EXPECT_EQ(a.fields[0].type, b.fields[0].type);
    EXPECT_EQ(a.fields[0].input, b.fields[0].input);
    EXPECT_EQ(a.labels[0].text, "Name");
}

TEST_F(FieldsTest, ParameterSetIsSplitOffAndKeepsItsSemicolons) {
    // The text after " /" is kept verbatim as the parameter set, with its quoted semicolons. The
    // slash inside the quoted label "B / C" does not split it.
    const ScreenSource src = Read("'A':'N3','B / C':'N3' /UPDFIELDS$=\"_B#;_C#\":FD$=\"_A#,_B#\"");
    ASSERT_EQ(status_, 0);
    EXPECT_EQ(src.params, "UPDFIELDS$=\"_B#;_C#\":FD$=\"_A#,_B#\"");
    ASSERT_EQ(src.fields.size(), 2u);
    EXPECT_EQ(src.labels[1].text, "B / C");
}

TEST_F(FieldsTest, RowAndColumnSuffixOverrideThePosition) {
    const ScreenSource src = Read("'Qty:':'N3'::'5'/ROW=3;/COL=20");
    ASSERT_EQ(status_, 0);
    EXPECT_EQ(src.fields[0].row, 3);
    EXPECT_EQ(src.fields[0].column, 20);
    // The default "'5'" keeps its quotes, and the /ROW and /COL suffixes are not part of it.
    EXPECT_EQ(S(SplitFieldDef(D("'Qty:':'N3'::'5'/ROW=3;/COL=20")).default_value), "'5'");
    // The label follows the field it belongs to.
    EXPECT_EQ(src.labels[0].row, 3);
    // "Qty:" is 4 characters, so the label starts at 20 - 4 = 16 and ends where the field begins.
    EXPECT_EQ(src.labels[0].column, 16);
}

TEST_F(FieldsTest, LabelPositionPrefixPlacesLabelAndField) {
    // "{2,5}" is stripped from the label text and places the label at row 2, column 5. The field
    // follows the label directly: 5 + 6 ("Total:") = 11.
    const ScreenSource src = Read("'{2,5}Total:':'N8'");
    ASSERT_EQ(status_, 0);
    EXPECT_EQ(src.labels[0].text, "Total:");
    EXPECT_EQ(src.labels[0].row, 2);
    EXPECT_EQ(src.labels[0].column, 5);
    EXPECT_EQ(src.fields[0].row, 2);
    EXPECT_EQ(src.fields[0].column, 11);
}

TEST_F(FieldsTest, FieldsLineUpAfterTheWidestLabel) {
    // "Customer no:" is 12 characters, so every field starts at column 12. Each label is
    // right-aligned to it: "Code:" starts at 7, and 7 + 5 = 12.
    const ScreenSource src = Read("'Code:':'A5','Customer no:':'N6','City:':'A20'");
    ASSERT_EQ(status_, 0);
    ASSERT_EQ(src.fields.size(), 3u);
    for (std::uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(src.fields[i].row, i + 1);
        EXPECT_EQ(src.fields[i].column, 12);
        EXPECT_EQ(src.labels[i].row, i + 1);
        EXPECT_EQ(src.labels[i].column + src.labels[i].text.size(), 12u) << i;
    }
}

TEST_F(FieldsTest, RowLayoutPutsFieldsSideBySide) {
    // With kRowLayout all fields go on row 1. Each column steps by the previous field's width plus
    // one: 1 + 5 + 1 = 7, then 7 + 3 + 1 = 11.
    const ScreenSource src = Read("'A':'A5','B':'N3','C':'A2'", kRowLayout);
    ASSERT_EQ(status_, 0);
    ASSERT_EQ(src.fields.size(), 3u);
    EXPECT_EQ(src.fields[0].column, 1);
    EXPECT_EQ(src.fields[1].column, 7);
    EXPECT_EQ(src.fields[2].column, 11);
    for (const FieldDef& f : src.fields) EXPECT_EQ(f.row, 1);
}

TEST_F(FieldsTest, SizesFollowTypeWidthAndCompatBit64) {
    struct Case {
        const char* format;
        bool compat;
        std::uint16_t input, storage;
    };
    const Case cases[] = {
        {"'26'", false, 6, 6},   // type 2 (two decimals), width 6
        {"'26'", true, 9, 9},    // 6 integer digits, the point, 2 decimals
        {"'96'", true, 6, 6},    // type 9 is not adjusted
        {"'D10'", false, 10, 8}, // a date is stored in 8 bytes
        {"'D6'", false, 6, 6},
        {"'N8'", true, 8, 8},
        {"'P30'", false, 30, 30},
    };
    for (const Case& c : cases) {
        // The compat bit is set or cleared for every case, so no case inherits the setting of the
        // one before it.
        lang::SysSetBits(lang::sys::COMPAT, kCompatIntegerWidths, c.compat);
        const ScreenSource src = Read(std::string("'Kgs:':") + c.format);
        ASSERT_EQ(status_, 0) << c.format;
        EXPECT_EQ(src.fields[0].input, c.input) << c.format << " compat " << c.compat;
        EXPECT_EQ(src.fields[0].storage, c.storage) << c.format << " compat " << c.compat;
    }
}

TEST_F(FieldsTest, FormatIsEvaluatedAsAnExpression) {
    // The format part is evaluated, so a variable holding "A12" gives type A with width 12.
    ASSERT_EQ(lang::VarAssign(D("W$"), D("A12")), 0);
    const ScreenSource src = Read("'X':W$");
    ASSERT_EQ(status_, 0);
    EXPECT_EQ(src.fields[0].type, 'A');
    EXPECT_EQ(src.fields[0].input, 12);
}

TEST_F(FieldsTest, TypeVTakesTheVariablesKindUnlessCompat1024) {
    // A V field takes the kind of the variable in its third part: _T$ gives A and _N# gives N,
    // while the width comes from the format.
    const ScreenSource text = Read("'T':'V10':_T$,'N':'V7':_N#");
    ASSERT_EQ(status_, 0);
    EXPECT_EQ(text.fields[0].type, 'A');
    EXPECT_EQ(text.fields[1].type, 'N');
    EXPECT_EQ(text.fields[1].input, 7);
    // With kCompatKeepV set, the type stays V.
    lang::SysSetBits(lang::sys::COMPAT, kCompatKeepV, true);
    EXPECT_EQ(Read("'T':'V10':_T$").fields[0].type, 'V');
}

TEST_F(FieldsTest, MoreThanFivePartsGiveAFieldOfWidthZero) {
    // Six parts are still accepted with status 0, but the single field gets input and storage
    // widths of 0.
    const ScreenSource src = Read("'A':'A9':x$:1:y:z");
    ASSERT_EQ(status_, 0);
    ASSERT_EQ(src.fields.size(), 1u);
    EXPECT_EQ(src.fields[0].input, 0);
    EXPECT_EQ(src.fields[0].storage, 0);
}

TEST_F(FieldsTest, OnePartReferencesTakeTheirFieldAndAConditionLabel) {
    // This defines file CLIENTS with CODE (N6) and NAME (A30) and makes it current. "{}"
    // references then resolve against these fields by name, or by position as in "1{1}" and "2{}".
    ASSERT_EQ(data::DictDefineFile(0, D("CLIENTS"), D("")), 0);
    ASSERT_EQ(data::DictAddField(D("CODE"), 6, 'N'), 0);
    ASSERT_EQ(data::DictAddField(D("NAME"), 30, 'A'), 0);
    ASSERT_TRUE(data::DictSetCurrentFile(1));
    struct Case {
        const char* list;
        const char* label1;
        const char* label2;
    };
    // The same field twice gives From and To. "(To)  :" is padded so both labels are 12 characters
    // long. An operator after the braces names the condition instead.
    const Case cases[] = {
        {"CODE{},CODE{}", "CODE (From):", "CODE (To)  :"},
        {"CODE{}>=,NAME{}<>", "CODE (From):", "NAME (No Equal to):"},
        {"1{1}==,2{}>", "CODE (Equal to):", "NAME (Bigger than):"},
    };
    for (const Case& c : cases) {
        const ScreenSource src = Read(c.list);
        ASSERT_EQ(status_, 0) << c.list;
        ASSERT_EQ(src.labels.size(), 2u);
        EXPECT_EQ(src.labels[0].text, c.label1) << c.list;
        EXPECT_EQ(src.labels[1].text, c.label2) << c.list;
    }
    const ScreenSource src = Read("NAME{}");
    EXPECT_EQ(src.fields[0].type, 'A');
    EXPECT_EQ(src.fields[0].input, 30);
    EXPECT_EQ(src.fields[0].file, 1);
    EXPECT_EQ(src.fields[0].file_field, 2);
    // A reference binds the field to file 1 and its second field, taking type and width from the
    // dictionary.
    EXPECT_TRUE(src.fields[0].attributes & fattr::FileBound);
}

TEST_F(FieldsTest, BadDefinitionsStopWithTheirStatusAndName) {
    struct Case {
        const char* list;
        core::Status status;
        const char* named;
    };
    const Case cases[] = {
        {"'A':'A5','B':'X5'", core::st::BADINPUTDATA, "'B':'X5'"},    // unknown letter
        {"'A':'A5x'", core::st::BADINPUTDATA, "'A':'A5x'"},         // width with a letter
        {"'A':''", core::st::BADINPUTDATA, "'A':''"},               // no format
        {"'A':'A99999999'", core::st::BADINPUTDATA, "'A':'A99999999'"},
        {"'A':'A70000'", core::st::DATAOUTBOUND, "'A':'A70000'"},   // beyond 16 bits
        {"NOSUCH{}", core::st::FILEOUTBOUND, "NOSUCH{}"},          // no file
        {"plain", core::st::SINTAXERROR, "plain"},                 // one part, no reference
        {"'A':'A5',,'B':'A1'", core::st::BADINPUTDATA, "Field: "},  // an empty definition
    };
    for (const Case& c : cases) {
        // The last error is cleared per case, so ErrorDetail holds only this list's failure. That
        // detail must contain the failing definition, or "Field: " for the empty one.
        core::ClearLastError();
        const ScreenSource src = Read(c.list);
        EXPECT_EQ(status_, c.status) << c.list;
        EXPECT_NE(S(core::ErrorDetail()).find(c.named), std::string::npos) << c.list << ": " << S(core::ErrorDetail());
    }
}

TEST_F(FieldsTest, NameIsBuiltFromTheLabels) {
    struct Case {
        const char* list;
        const char* name;
    };
    // Colons are dropped from the name. Two labels give four characters each ("Host" + "Data"),
    // one gives eight ("Customer"), and three give two each ("Al", "Be", "Ga"), or the whole label
    // if it is shorter.
    const Case cases[] = {
        {"'Host:':'A30','Database:':'A30'", "HostData"},
        {"'Customers:':'A3'", "Customer"},
        {"'a':'A1','b':'A1','c':'A1'", "abc"},
        {"'Alpha':'A1','Beta':'A1','Gamma':'A1'", "AlBeGa"},
    };
    for (const Case& c : cases) {
        const ScreenSource src = Read(c.list);
        ASSERT_EQ(status_, 0) << c.list;
        EXPECT_EQ(src.name, c.name) << c.list;
    }
}

TEST_F(FieldsTest, DisplayWidthEndsInsideTheLayout) {
    // Under an 80-column layout with these margins, a width of 20 at column 70 is cut to 8. A
    // width of 5 fits unchanged, and a start at column 90, past the layout, gives 0.
    SetOverrideLayout(80, 24);
    SetLayoutMargins(2, kAll, kAll, kAll);
    EXPECT_EQ(DisplayLimit(20, 70), 8);
    EXPECT_EQ(DisplayLimit(5, 70), 5);
    EXPECT_EQ(DisplayLimit(20, 90), 0);
}

TEST_F(FieldsTest, DefaultVariablesByLetter) {
    // Names are _SCRF plus the number. A, D and F fields get "$", while N and L fields get "#".
    EXPECT_EQ(DefaultFieldVariable(1, 'A'), "_SCRF1$");
    EXPECT_EQ(DefaultFieldVariable(2, 'N'), "_SCRF2#");
    EXPECT_EQ(DefaultFieldVariable(3, 'D'), "_SCRF3$");
    EXPECT_EQ(DefaultFieldVariable(4, 'L'), "_SCRF4#");
    EXPECT_EQ(DefaultFieldVariable(12, 'F'), "_SCRF12$");
}

}  // namespace
}  // namespace mq::ui::test
