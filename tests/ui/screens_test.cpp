// Screen definitions and instances: registration, screen files, release,
// selection and the lookups of the current screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/blocks.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "db/records.h"
#include "lang/variables.h"
#include "platform/win/window.h"
#include "tests/ui/screen_fixture.h"
#include "ui/geometry.h"
#include "ui/pump.h"
#include "ui/screens.h"
#include "ui/windows.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::ui::test {
namespace {

using mq::test::D;
using mq::test::S;

using ScreensTest = ScreenTest;

// Each field that FD$ leaves empty gets _SCRFn with $ for type A or # for type N. The completed
// FD$ goes in front of the given parameters, so "/X$=1" becomes FD$="_SCRF1$,_SCRF2#":X$=1, while
// a complete FD$ is kept as written.
TEST_F(ScreensTest, MissingFdItemsGetDefaultVariablesWrittenInFront) {
    struct Case {
        const char* list;
        const char* params;
    };
    const Case cases[] = {
        {"'Name:':'A10','Qty:':'N5'", "FD$=\"_SCRF1$,_SCRF2#\":"},
        {"'Name:':'A10','Qty:':'N5' /X$=1", "FD$=\"_SCRF1$,_SCRF2#\":X$=1"},
        {"'Name:':'A10','Qty:':'N5' /FD$=\"_N$\"", "FD$=\"_N$,_SCRF2#\":FD$=\"_N$\""},
        {"'Name:':'A10','Qty:':'N5' /FD$=\",_Q#\"", "FD$=\"_SCRF1$,_Q#\":FD$=\",_Q#\""},
        {"'Name:':'A10','Qty:':'N5' /FD$=\"_N$,_Q#\"", "FD$=\"_N$,_Q#\""},  // complete: unchanged
    };
    for (const Case& c : cases) {
        // Every case releases its screen, and so frees its only definition, before the next case
        // opens one.
        ASSERT_EQ(Open(c.list), 0) << c.list;
        EXPECT_EQ(S(ScreenDefParams(*CurrentScreenDef())), c.params) << c.list;
        ASSERT_EQ(ReleaseScreen(), 0);
    }
    ASSERT_EQ(Open("'Name:':'A10','Qty:':'N5'"), 0);
    EXPECT_EQ(S(FieldVariable(1)), "_SCRF1$");
    EXPECT_EQ(S(FieldVariable(2)), "_SCRF2#");
}

// In the EDIT$ cases the named fields take their position in the list (D 1, C 2, A 3), and NOEDIT$
// sets A to 0. With BEGINFLD%=2, field 1 keeps its 3 against NOEDIT$, but with BEGINFLD%=1 it does
// not. HIDDEN$ wins over NOEDIT$ on the same field.
TEST_F(ScreensTest, EditOrderFromHiddenNoEditEditAndBeginField) {
    const std::string fields = "'A':'A1','B':'A1','C':'A1','D':'A1' /FD$=\"_A$,_B$,_C$,_D$\"";
    struct Case {
        const char* params;
        std::uint16_t order[4];
    };
    const Case cases[] = {
        {"", {1, 2, 3, 4}},
        {":HIDDEN$=_B$", {1, kHidden, 3, 4}},
        {":EDIT$=\"_D$,_C$,_A$\"", {3, 2, 2, 1}},
        {":EDIT$=\"_D$,_C$,_A$\":NOEDIT$=_A$", {0, 2, 2, 1}},              // NOEDIT$ wins
        {":EDIT$=\"_D$,_C$,_A$\":NOEDIT$=_A$:BEGINFLD%=2", {3, 2, 2, 1}},  // field BEGINFLD%-1 keeps it
        {":NOEDIT$=_A$:BEGINFLD%=1", {0, 2, 3, 4}},                        // BEGINFLD% itself does not
        {":HIDDEN$=_C$:NOEDIT$=_C$", {1, 2, kHidden, 4}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(fields + c.params), 0) << c.params;
        for (std::uint16_t i = 0; i < 4; ++i) {
            const FieldDef f = FieldAt(static_cast<std::uint16_t>(i + 1));
            EXPECT_EQ(f.edit_order, c.order[i]) << c.params << " field " << i + 1;
            // In every case the Editable bit must agree with whether the expected order is
            // nonzero.
            EXPECT_EQ((f.attributes & fattr::Editable) != 0, c.order[i] != 0) << c.params << " field " << i + 1;
        }
        ASSERT_EQ(ReleaseScreen(), 0);
    }
}

TEST_F(ScreensTest, DisplayWidthIsCutAtTheLayoutsRightEdge) {
    // An 80-column override with 2 given as the first margin. The field follows its 4-character
    // label at column 66, which puts it at 70. The display keeps 80 - 70 - 2 = 8 of its 20
    // columns, and the input width stays 20.
    SetOverrideLayout(80, 24);
    SetLayoutMargins(2, kAll, kAll, kAll);
    ASSERT_EQ(Open("'{1,66}Amt:':'A20','Ok:':'A20'"), 0);
    EXPECT_EQ(FieldAt(1).column, 70);
    EXPECT_EQ(FieldAt(1).display, 8);
    EXPECT_EQ(FieldAt(1).input, 20);
    EXPECT_EQ(FieldAt(2).display, 20);
}

TEST_F(ScreensTest, WidthsAndTypesOverride) {
    // A 0 in WIDTHS$ or TYPES$ keeps the list's own value. 78 is the character code of 'N', so
    // field 1 becomes numeric while field 2 shows 4 of its 10 columns.
    ASSERT_EQ(Open("'A':'A10','B':'A10' /WIDTHS$=\"0,4\":TYPES$=\"78,0\""), 0);
    EXPECT_EQ(FieldAt(1).display, 10);
    EXPECT_EQ(FieldAt(1).type, 'N');
    EXPECT_EQ(FieldAt(2).display, 4);
    EXPECT_EQ(FieldAt(2).type, 'A');
}

TEST_F(ScreensTest, ValueOffsetsAndRecordSize) {
    // Offsets add up the storage of the earlier fields: A3 takes 3 bytes and D10 takes 8, so C
    // starts at 11. C's 5 bytes end the record at 16, and the instance's block is 32 bytes.
    ASSERT_EQ(Open("'A':'A3','B':'D10','C':'N5'"), 0);
    EXPECT_EQ(FieldAt(1).value_offset, 0);
    EXPECT_EQ(FieldAt(2).value_offset, 3);
    EXPECT_EQ(FieldAt(3).value_offset, 11);
    EXPECT_EQ(CurrentScreenDef()->record_size, 16);
    EXPECT_EQ(core::BlockSize(CurrentScreenRun()->block), 32u);
}

// Two fields of 40000 make a record of 80000 bytes, more than 16 bits can hold. Registration is
// refused before anything is kept: there is no definition and the block count is unchanged.
TEST_F(ScreensTest, RecordSizeBeyond16BitsIsRefused) {
    const std::uint16_t blocks = core::BlocksInUse();
    ScreenSource src;
    ASSERT_EQ(ReadFieldList(D("'A':'A40000','B':'A40000'"), 0, src), 0);
    EXPECT_EQ(RegisterScreen(src), core::st::DATAOUTBOUND);
    EXPECT_EQ(ScreenDefCount(), 0);
    EXPECT_EQ(core::BlocksInUse(), blocks);
}

TEST_F(ScreensTest, ReleasingTheOnlyInstanceFreesTheDefinition) {
    const std::uint16_t blocks = core::BlocksInUse();
    ASSERT_EQ(Open("'Name:':'A10'"), 0);
    // The definition is named after the first label.
    const std::string name = S(ScreenDefName(*CurrentScreenDef()));
    EXPECT_EQ(name, "Name:");
    EXPECT_EQ(FindScreen(D(name)), 0);
    ASSERT_EQ(ReleaseScreen(), 0);
    EXPECT_EQ(FindScreen(D(name)), kNoScreenDef);
    EXPECT_EQ(ScreenDefCount(), 0);
    EXPECT_EQ(ScreenRunCount(), 0);
    EXPECT_EQ(CurrentScreenDef(), nullptr);
    EXPECT_EQ(core::BlocksInUse(), blocks);
    // With nothing open, releasing the current instance or instance 3 gives SCREENSTRUCTERR.
    EXPECT_EQ(ReleaseScreen(), core::st::SCREENSTRUCTERR);
    EXPECT_EQ(ReleaseScreen(3), core::st::SCREENSTRUCTERR);
}

TEST_F(ScreensTest, ReleaseSwitchesTheOverrideLayoutOff) {
    // SCREENSIZE$ sets an override of 40 columns with a left offset of 3. Releasing the screen
    // clears the override and puts the offsets back to 0.
    ASSERT_EQ(Open("'A':'A1' /SCREENSIZE$=\"40,10,3,1,2,0\""), 0);
    ApplyScreenSize(ScreenDefParams(*CurrentScreenDef()), 0, 0);
    EXPECT_EQ(LayoutInForce().columns, 40);
    EXPECT_EQ(LayoutInForce().left, 3);
    ASSERT_EQ(ReleaseScreen(), 0);
    EXPECT_EQ(OverrideLayout().columns, 0);
    EXPECT_EQ(LayoutInForce().left, 0);
    EXPECT_EQ(LayoutInForce().top, 0);
}

TEST_F(ScreensTest, ReleasingAnEarlierDefinitionKeepsLaterInstancesOnTheirs) {
    ASSERT_EQ(Open("'First:':'A1'"), 0);
    ASSERT_EQ(Open("'Second:':'A2'"), 0);
    // The first definition has no other use and goes with its instance. The second definition
    // moves to index 0, and the remaining instance follows it, so field 1 still has the second
    // screen's input width of 2.
    ASSERT_EQ(ReleaseScreen(0), 0);  // the first instance and its definition
    ASSERT_EQ(ScreenDefCount(), 1);
    ASSERT_NE(CurrentScreenDef(), nullptr);
    EXPECT_EQ(S(ScreenDefName(*CurrentScreenDef())), "Second:");
    EXPECT_EQ(CurrentScreenRun()->definition, 0);
    EXPECT_EQ(FieldAt(1).input, 2);
    ASSERT_EQ(ReleaseScreen(), 0);
}

TEST_F(ScreensTest, FieldAtOutsideTheScreen) {
    ASSERT_EQ(Open("'A':'A1','B':'A1'"), 0);
    // Field 0 and any number past the field count give DATAOUTBOUND.
    EXPECT_EQ(FieldAt(0).status, core::st::DATAOUTBOUND);
    EXPECT_EQ(FieldAt(3).status, core::st::DATAOUTBOUND);
    EXPECT_EQ(FieldAt(2).status, 0);
    // With the MainWindow load bit, asking past the field count gives UNDEF_WARNING instead.
    lang::SysSetBits(lang::sys::SCRSTAT, loadbit::MainWindow, true);
    ASSERT_EQ(Open("'M':'A1'"), 0);
    EXPECT_EQ(FieldAt(2).status, core::st::UNDEF_WARNING);
}

TEST_F(ScreensTest, FieldsByNamesComparesExactly) {
    ASSERT_EQ(Open("'A':'A1','B':'A1','C':'A1' /FD$=\"_A$,_B$,_C$\""), 0);
    // Names are matched case by case, so "_a$" and "nothing" are dropped, and the result follows
    // the order of the names asked for.
    EXPECT_EQ(FieldsByNames(D("_C$,nothing,_A$,_a$")), (std::vector<std::uint16_t>{3, 1}));
    EXPECT_TRUE(FieldsByNames(D("")).empty());
}

TEST_F(ScreensTest, DefinitionValuesFromTheParameterSet) {
    ASSERT_EQ(Open("'A':'A1','B':'A1','C':'A1','D':'A1' /FD$=\"_A$,_B$,_C$,_D$\":BOUNDS$=\"_B$,_C$\":"
                   "BEGINFLD%=3:UNICNDX%=1:KEYMAP%=1:MAX_IDS_ATTR%=5:INDEX%=2:SET$=\"x=1\":RELOPT%=NONE"),
              0);
    const ScreenDef& d = *CurrentScreenDef();
    EXPECT_EQ(d.lines_first, 2);
    EXPECT_EQ(d.lines_last, 3);
    EXPECT_EQ(d.initial_field, 2);
    EXPECT_EQ(d.flags, sflag::UniqueIndex);
    EXPECT_EQ(d.keymap, 1);
    EXPECT_EQ(lang::SysGet(lang::sys::KEYMAP), 1);
    EXPECT_EQ(d.attr_count, 5);
    ASSERT_NE(d.attrs[1], nullptr);
    d.attrs[1][4] = 0xBEEF;  // the arrays lie inside the block
    EXPECT_EQ(S(ScreenDefItem(d, d.set)), "x=1");
    EXPECT_EQ(S(ScreenDefItem(d, d.relopt)), "NONE");
    EXPECT_EQ(CurrentScreenRun()->index, 2);
    EXPECT_EQ(CurrentScreenRun()->reserved, 0xFFFF);
}

// Without a PERFORM$ key, the item named after the variable (_S# plus $) is split. Leading items
// that do not start with "_" form the perform text and the rest form the update list, so
// "X#=1,_T#,_U#" gives X#=1 and _T#,_U#. UpdFields is set only when the list is not empty.
TEST_F(ScreensTest, PerformFallbackNamedAfterTheVariable) {
    struct Case {
        const char* params;
        const char* perform;
        const char* updfields;
    };
    const Case cases[] = {
        {"_S#$=\"_T#\"", "", "_T#"},
        {"_S#$=\"X#=1,_T#,_U#\"", "X#=1", "_T#,_U#"},
        {"_S#$=\"X#=1\"", "X#=1", ""},
        {"_S#$=\"_X#=1,_T#\"", "", "_X#=1,_T#"},  // a leading "_" makes it the list
        {"PERFORM$=\"\":_S#$=\"_T#\"", "", ""},  // a PERFORM$ key turns the fallback off
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(std::string("'S':'N3' /FD$=_S#:") + c.params), 0) << c.params;
        const ScreenDef& d = *CurrentScreenDef();
        const FieldDef f = FieldAt(1);
        EXPECT_EQ(S(ScreenDefItem(d, f.perform)), c.perform) << c.params;
        EXPECT_EQ(S(ScreenDefItem(d, f.updfields)), c.updfields) << c.params;
        EXPECT_EQ((f.attributes & fattr::UpdFields) != 0, *c.updfields != 0) << c.params;
        ASSERT_EQ(ReleaseScreen(), 0);
    }
}

TEST_F(ScreensTest, AttributesFromTheLists) {
    ASSERT_EQ(Open("'A':'A1','B':'A1','C':'A1' /FD$=\"_A$,_B$,_C$\":ASSIGN$=\",x\":ALARM$=\"1,,\":"
                   "WINDOWS$=\",,MantMain X;1\":CLEAR$=\"0,1,0\""),
              0);
    // Field 1 is the only one with an ALARM$ item, which brings Alarm and CheckBeforeVerb. Field
    // 2, the only one with CLEAR$ 1, is the only field without Raw. Field 3's WINDOWS$ item brings
    // Windows and LookupOnEnter.
    EXPECT_EQ(FieldAt(1).attributes, fattr::Raw | fattr::Alarm | fattr::CheckBeforeVerb | fattr::Editable);
    EXPECT_EQ(FieldAt(2).attributes, fattr::Assign | fattr::Editable);
    EXPECT_EQ(FieldAt(3).attributes, fattr::Raw | fattr::Windows | fattr::LookupOnEnter | fattr::Editable);
}

// A FILEDEF$ item is either a dictionary name with its file, where NAME{1} gives file 1 field 2,
// or a field and file pair, where 2;1 gives file 2 field 1 (X). A last item of 1 makes file 1 the
// screen's own, so the field bound to file 2 gets order 0. Parentheses work like braces, and items
// that match nothing leave the fields unbound and editable.
TEST_F(ScreensTest, FileBindingByFiledefAndByName) {
    DefineClients();
    struct Case {
        const char* params;
        std::uint8_t file[2];
        std::uint16_t field[2];
        std::uint16_t order[2];
    };
    const Case cases[] = {
        {"FILEDEF$=\"NAME{1},2;1\"", {1, 2}, {2, 1}, {1, 2}},          // no own file: all editable
        {"FILEDEF$=\"NAME{1},2;1,1\"", {1, 2}, {2, 1}, {1, 0}},        // own file 1: file 2 is read-only
        {"FILEDEF$=\"NAME(1),CODE(1),1\"", {1, 1}, {2, 1}, {1, 2}},    // written with parentheses
        {"FILEDEF$=\"junk,9;9\"", {0, 0}, {0, 0}, {1, 2}},             // nothing to bind
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(std::string("'A':'A5','B':'A5' /FD$=\"NAME,CITY\":") + c.params), 0) << c.params;
        for (std::uint16_t i = 0; i < 2; ++i) {
            const FieldDef f = FieldAt(static_cast<std::uint16_t>(i + 1));
            EXPECT_EQ(f.file, c.file[i]) << c.params << " " << i;
            EXPECT_EQ(f.file_field, c.field[i]) << c.params << " " << i;
            EXPECT_EQ(f.edit_order, c.order[i]) << c.params << " " << i;
        }
        ASSERT_EQ(ReleaseScreen(), 0);
    }
    // Load bit 4 binds by the variable's name, as text of the field's size.
    lang::SysSetBits(lang::sys::SCRSTAT, loadbit::BindByName, true);
    // NAME is found in current file 1 as field 2 and takes its A20 in place of the N3. FILEDEF$'s
    // third item marks the field OwnFile. OTHER is a file, not a field, so field 2 stays unbound.
    ASSERT_EQ(Open("'A':'N3','B':'N3' /FD$=\"NAME,OTHER\":FILEDEF$=\",,1\""), 0);
    EXPECT_EQ(FieldAt(1).file, 1);
    EXPECT_EQ(FieldAt(1).file_field, 2);
    EXPECT_EQ(FieldAt(1).type, 'A');
    EXPECT_EQ(FieldAt(1).storage, 20);
    EXPECT_TRUE(FieldAt(1).attributes & fattr::OwnFile);
    EXPECT_EQ(FieldAt(2).file, 0);
}

TEST_F(ScreensTest, AFieldOfTypeByte255CannotBeEdited) {
    ASSERT_EQ(data::DictDefineFile(0, D("F"), D("")), 0);
    ASSERT_EQ(data::DictAddField(D("KEPT"), 4, '\xFF'), 0);
    ASSERT_EQ(data::DictAddField(D("FREE"), 4, 'A'), 0);
    ASSERT_TRUE(data::DictSetCurrentFile(1));
    // Fields named by dictionary names with empty braces come from the current file. Type byte
    // 0xFF makes KEPT read-only, while FREE keeps order 2.
    ASSERT_EQ(Open("KEPT{},FREE{}"), 0);
    EXPECT_EQ(FieldAt(1).edit_order, kReadOnly);
    EXPECT_FALSE(FieldAt(1).attributes & fattr::Editable);
    EXPECT_EQ(FieldAt(2).edit_order, 2);
}

TEST_F(ScreensTest, ScreenSizeWithTheCallersDefaults) {
    SetDefaultLayout(80, 24);
    struct Case {
        const char* params;
        std::uint16_t columns, rows;  // the caller's defaults
        ScreenLayout expected;
    };
    const Case cases[] = {
        {"", 0, 0, {80, 24, 0, 0, 0, 0}},                           // nothing: the layout in force
        {"", 60, 20, {60, 20, 0, 0, 0, 0}},                         // the caller's defaults
        {"SCREENSIZE$=\"40,10\"", 60, 20, {40, 10, 0, 0, 0, 0}},   // the screen's own size wins
        {"SCREENSIZE$=\"0,12\"", 60, 0, {60, 12, 0, 0, 0, 0}},     // 0 takes the default, per count
        {"SCREENSIZE$=\"40,10,2,1,3,50\"", 0, 0, {40, 10, 2, 1, 3, 50}},
        {"SCREENSIZE$=\"40,10,2,,0\"", 0, 0, {40, 10, 2, 0, 0, 0}},  // absent or 0: unchanged
    };
    for (const Case& c : cases) {
        // The override and the margins are cleared before each case, so no case inherits the
        // layout of the one before. The last four values follow SCREENSIZE$ items 3 to 6.
        SetOverrideLayout(0, 0);
        SetLayoutMargins(0, 0, 0, 0);
        ApplyScreenSize(D(c.params), c.columns, c.rows);
        EXPECT_EQ(LayoutInForce(), c.expected) << c.params << " " << c.columns << "," << c.rows;
    }
}

TEST_F(ScreensTest, ScreenParamReadsTheCurrentScreen) {
    ASSERT_EQ(Open("'A':'A1' /HELP$=\"page,other\":OPEN$=\"\""), 0);
    // Index 0 gives the whole value, and 2 gives the second comma-separated item.
    EXPECT_EQ(S(ScreenParam(sp::Help, 0)), "page,other");
    EXPECT_EQ(S(ScreenParam(sp::Help, 2)), "other");
    ASSERT_EQ(lang::VarAssign(D("N$"), D("x")), 0);
    ASSERT_EQ(ReleaseScreen(), 0);
    ASSERT_EQ(Open("'A':'A1' /HELP$=\"p[N$]\""), 0);
    // N$ was assigned before the release and keeps its value. With true, [N$] is replaced by that
    // value, so p[N$] reads px.
    EXPECT_EQ(S(ScreenParam(sp::Help, 0, true)), "px");
}

// --- Selection --------------------------------------------------------------------

TEST_F(ScreensTest, SelectingKeepsTheLeavingScreensFileRecord) {
    DefineClients();
    ASSERT_EQ(db::RecordInit(1), 0);
    ASSERT_EQ(Open("'A':'A5' /FD$=NAME:FILEDEF$=\"NAME{1},1\":KEYMAP%=1"), 0);
    const std::uint16_t first = CurrentScreenRunNumber();
    ASSERT_EQ(Open("'B':'A5' /KEYMAP%=0"), 0);
    const std::uint16_t second = CurrentScreenRunNumber();
    // kNoScreen selects nothing and only answers with the current instance.
    EXPECT_EQ(SelectScreen(kNoScreen), second);
    EXPECT_EQ(SelectScreen(first), first);
    // Selecting an instance puts its KEYMAP% back into the system value.
    EXPECT_EQ(lang::SysGet(lang::sys::KEYMAP), 1);
    ASSERT_EQ(db::FieldSet(1, 2, D("Smith")), 0);
    EXPECT_EQ(SelectScreen(second), second);
    EXPECT_EQ(lang::SysGet(lang::sys::KEYMAP), 0);
    const ScreenRun& r = *ScreenRunAt(first);
    // Leaving the first screen copies the record of its own file 1 into file_copy. NAME starts at
    // byte 6 because CODE is 6 wide.
    EXPECT_EQ(std::string(r.file_copy + 6, 5), "Smith");
    // Locked handlers keep the copy as it was.
    EXPECT_EQ(SelectScreen(first), first);
    ScreenRunAt(first)->handler_flags = kHandlersLocked;
    ASSERT_EQ(db::FieldSet(1, 2, D("Jones")), 0);
    EXPECT_EQ(SelectScreen(second), second);
    EXPECT_EQ(std::string(ScreenRunAt(first)->file_copy + 6, 5), "Smith");
}

// --- Screen files ------------------------------------------------------------------

TEST_F(ScreensTest, LoadScreenDrawsLabelsTitleAndFields) {
    // In the PAN lines, after the space, come the screen number, 0 for a label or 1 for a field,
    // then row and column. A field line adds two digits each for file, file field and width, then
    // the type letter. PPN lines of screen 1 are joined by ":", and screen 2's lines are left out.
    const std::string base = WriteScreen("DMX",
                                         "01 FD$=\"_CODE$,_QTY#\"\n"
                                         "01 WIDTHS$=\"0,4\"\n"
                                         "02 FD$=_OTHER$\n",
                                         " 0100101<?>Stock items|\n"
                                         " 0100302Code:|\n"
                                         " 0110308000005A|\n"
                                         " 0200302Other:|\n"
                                         " 0100402Qty:|\n"
                                         " 0110408000006N|\n"
                                         " 0129999ignored line|\n");
    const platform::Hwnd window = OpenWindow();
    // The last argument is pushed onto the focus list as it stands.
    ASSERT_EQ(LoadScreen(D(base), D(""), 1, 0, 0, D("5:_QTY#")), 0) << S(core::ErrorDetail());
    const ScreenDef& d = *CurrentScreenDef();
    EXPECT_EQ(S(ScreenDefName(d)), base);
    EXPECT_EQ(S(ScreenDefParams(d)), "FD$=\"_CODE$,_QTY#\":WIDTHS$=\"0,4\"");
    ASSERT_EQ(d.field_count, 2);
    EXPECT_EQ(d.use_count, 1);
    EXPECT_EQ(FieldAt(1).row, 3);
    EXPECT_EQ(FieldAt(1).column, 8);
    EXPECT_EQ(FieldAt(1).type, 'A');
    EXPECT_EQ(FieldAt(1).input, 5);
    EXPECT_EQ(FieldAt(2).type, 'N');
    EXPECT_EQ(FieldAt(2).display, 4);
    EXPECT_EQ(platform::WindowText(window), "Stock items");
    const std::uint16_t columns = LayoutInForce().columns;
    // Labels are child windows with the identifier LabelBase + column + row × columns: here column
    // 2 on rows 3 and 4.
    EXPECT_EQ(platform::WindowText(platform::ChildById(window, ctl::LabelBase + 2 + 3 * columns)), "Code:");
    EXPECT_EQ(platform::WindowText(platform::ChildById(window, ctl::LabelBase + 2 + 4 * columns)), "Qty:");
    EXPECT_EQ(S(core::StoreTop(kFocusList)), "5:_QTY#");
    // Loaded again under the same name: reused, one more use.
    ASSERT_EQ(LoadScreen(D(base), D(""), 1, 0, 0, D("")), 0);
    EXPECT_EQ(ScreenDefCount(), 1);
    EXPECT_EQ(CurrentScreenDef()->use_count, 2);
    EXPECT_EQ(ScreenRunCount(), 2);
}

TEST_F(ScreensTest, LoadingAgainAfterReleaseRereadsTheFiles) {
    std::string base = WriteScreen("DMY", "", " 0110308000005A|\n");
    ASSERT_EQ(LoadScreen(D(base), D("Y"), 1, 0, 0, D("")), 0);
    EXPECT_EQ(CurrentScreenDef()->field_count, 1);
    base = WriteScreen("DMY", "", " 0110308000005A|\n 0110408000005A|\n");
    // Rewriting the files changes nothing while the definition is alive. Only the release of its
    // only use makes the next load read them again.
    ASSERT_EQ(ReleaseScreen(), 0);
    ASSERT_EQ(LoadScreen(D(base), D("Y"), 1, 0, 0, D("")), 0);
    EXPECT_EQ(CurrentScreenDef()->field_count, 2);
}

TEST_F(ScreensTest, BadScreenLinesNameFileScreenAndLine) {
    DefineClients();
    struct Case {
        const char* pan;
        core::Status status;
        const char* detail;
    };
    const Case cases[] = {
        {" 0100302Code:|\n 0110308|\n", core::st::BADINPUTDATA, "DMZ.PAN, screen 1, line 2"},  // short field line
        {" 010x302Code:|\n", core::st::BADINPUTDATA, "DMZ.PAN, screen 1, line 1"},             // row not a number
        {" 01030|\n", core::st::BADINPUTDATA, "line 1"},                                      // short text line
        {" 0110308000005Q|\n", core::st::BADINPUTDATA, "line 1"},                           // unknown letter
        {"\n 0110308010905A|\n", core::st::DATAOUTBOUND, "line 2"},                         // no field 9 in file 1
        {" 0110308050105A|\n", core::st::DATAOUTBOUND, "no field 1 in file 5"},
    };
    for (const Case& c : cases) {
        core::ClearLastError();
        const std::string base = WriteScreen("DMZ", "", c.pan);
        EXPECT_EQ(LoadScreen(D(base), D(""), 1, 0, 0, D("")), c.status) << c.pan;
        EXPECT_NE(S(core::ErrorDetail()).find(c.detail), std::string::npos) << c.pan << ": " << S(core::ErrorDetail());
        EXPECT_EQ(ScreenDefCount(), 0);
        EXPECT_EQ(ScreenRunCount(), 0);
    }
}

TEST_F(ScreensTest, MissingScreenFileIsReportedUnlessSilent) {
    const std::string base = (dir_.path() / "NOPE").string();
    core::ClearLastError();
    EXPECT_EQ(LoadScreen(D(base), D(""), 1, 0, 0, D("")), core::st::FILE_NOT_FOUND);
    EXPECT_NE(S(core::ErrorDetail()).find("NOPE.PAN"), std::string::npos);
    core::ClearLastError();
    // Silent keeps the FILE_NOT_FOUND status but records no last status.
    EXPECT_EQ(LoadScreen(D(base), D(""), 1, 0, 0, D(""), loadflag::Silent), core::st::FILE_NOT_FOUND);
    EXPECT_EQ(core::LastStatus(), 0u);
}

}  // namespace
}  // namespace mq::ui::test
