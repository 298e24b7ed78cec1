// Field values: stored values, the text operations and their flags,
// propagation, alarms, FD$ names as variables and SCRBACK.
#include <gtest/gtest.h>

#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "db/records.h"
#include "lang/evaluator.h"
#include "lang/variables.h"
#include "platform/win/controls.h"
#include "platform/win/window.h"
#include "tests/ui/screen_fixture.h"
#include "ui/fieldvalues.h"
#include "ui/screens.h"

namespace mq::ui::test {
namespace {

using mq::test::D;
using mq::test::S;

class FieldValuesTest : public ScreenTest {
protected:
    std::string Value(std::uint16_t n, FieldBuffer b = FieldBuffer::Record) {
        core::AreaGuard guard;
        return S(FieldValue(n, b));
    }
    std::string Eval(const char* expression) {
        core::AreaGuard guard;
        return S(lang::EvaluateText(D(expression)));
    }
};

// Expected values show the definitions give field 1 as five-character text and field 2 as a
// six-character number. A fresh instance is all blanks across the full width, in the backup buffer
// as in the record.
TEST_F(FieldValuesTest, InstancesStartBlankAndStoreByType) {
    ASSERT_EQ(Open("'A':'A5','N':'N6'"), 0);
    EXPECT_EQ(Value(1), "     ");
    EXPECT_EQ(Value(2, FieldBuffer::Backup), "      ");
    ASSERT_EQ(StoreFieldValue(1, D("ab")), 0);
    ASSERT_EQ(StoreFieldValue(2, D("12")), 0);
    // Text is stored left-aligned with trailing blanks, while a number is right-aligned with
    // leading blanks.
    EXPECT_EQ(Value(1), "ab   ");
    EXPECT_EQ(Value(2), "    12");
    // Over-long text is cut to the field width and still succeeds; a seven-digit number into six
    // places is refused instead, leaving the old value.
    ASSERT_EQ(StoreFieldValue(1, D("abcdefgh")), 0);
    EXPECT_EQ(Value(1), "abcde");
    EXPECT_EQ(StoreFieldValue(2, D("1234567")), core::st::DATAOUTBOUND);
    EXPECT_EQ(Value(2), "    12");
    // Only two fields exist, so the descriptor for field 3 carries DATAOUTBOUND as its status
    // rather than text; field numbers start at 1, so 0 is out of range as well.
    EXPECT_EQ(core::StrCheck(FieldValue(3)), core::st::DATAOUTBOUND);
    EXPECT_EQ(StoreFieldValue(0, D("x")), core::st::DATAOUTBOUND);
}

TEST_F(FieldValuesTest, SetFieldTextConvertsAndRefusesWhatDoesNotFit) {
    // The third definition stores "3.5" as "  3.50", a six-character number with two decimals.
    ASSERT_EQ(Open("'A':'A5','N':'N4','2':'26'"), 0);
    struct Case {
        std::uint16_t field;
        const char* text;
        core::Status status;
        const char* stored;
    };
    // The cases run in order on one screen, so the refused "12345" is checked against the "  42"
    // left by the case before it; field 9 has no definition and nothing to read back.
    const Case cases[] = {
        {1, "abc", 0, "abc  "},
        {2, "42", 0, "  42"},
        {2, "12345", core::st::DATAOUTBOUND, "  42"},  // too large: unchanged
        {3, "3.5", 0, "  3.50"},
        {9, "x", core::st::DATAOUTBOUND, nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts with no recorded error, so one left by an earlier failing case cannot
        // carry into the next.
        core::ClearLastError();
        EXPECT_EQ(SetFieldText(ftext::Display, c.field, D(c.text)), c.status) << c.text;
        if (c.stored) {
            EXPECT_EQ(Value(c.field), c.stored) << c.text;
        }
    }
}

TEST_F(FieldValuesTest, GetFieldTextByFlags) {
    // ASSIGN$ holds one expression per field, separated by commas: none for field 1, _A#*2 for
    // field 2 and the faulty "1/" for field 3.
    ASSERT_EQ(Open("'A':'N4','B':'N4','C':'N4' /FD$=\"_A#,_B#,_C#\":ASSIGN$=\",_A#*2,1/\""), 0);
    ASSERT_EQ(StoreFieldValue(1, D("21")), 0);
    // The backup buffer is written directly, so it holds a value different from the record and the
    // Backup flag can be told apart from flags 0.
    std::memcpy(CurrentScreenRun()->backup, "  99", 4);
    core::AreaGuard guard;
    EXPECT_EQ(S(GetFieldText(0, 1)), "  21");
    EXPECT_EQ(S(GetFieldText(ftext::Backup, 1)), "  99");
    // Computed evaluates field 2's expression against the stored 21, giving 21*2 = 42 as bare text
    // without the field's padding.
    EXPECT_EQ(S(GetFieldText(ftext::Computed, 2)), "42");
    EXPECT_EQ(S(GetFieldText(ftext::Computed, 1)), "");  // nothing to compute: empty
    core::ClearLastError();
    // Field 3's expression fails: any status of 128 or more is accepted, and the error detail
    // names the field and its expression text.
    const core::StrDesc bad = GetFieldText(ftext::Computed, 3);
    EXPECT_GE(core::StrCheck(bad), 128);
    EXPECT_NE(S(core::ErrorDetail()).find("Bad params for screen field 3\r\n (1/)"), std::string::npos)
        << S(core::ErrorDetail());
    // The failed computation stores nothing, so field 3 stays blank.
    EXPECT_EQ(Value(3), "    ");
}

TEST_F(FieldValuesTest, ChangesPropagateThroughPerformAndTheUpdFieldsClosure) {
    // The expressions make B = A*2, C = B+1 and D = A+100; UPDFIELDS$ lists which fields follow
    // each one, and PERFORM$ counts its own runs in _P#.
    ASSERT_EQ(Open("'A':'N6','B':'N6','C':'N6','D':'N6' /FD$=\"_A#,_B#,_C#,_D#\":"
                   "ASSIGN$=\",_A#*2,_B#+1,_A#+100\":UPDFIELDS$=\"_B#,_C#\":PERFORM$=\"_P#=_P#+1\""),
              0);
    // Tracing 5 through: field 1 stores 5, field 2 recomputes to 10, then field 3 to 11. Field 4's
    // expression also reads _A#, but nothing names it, so it stays blank.
    ASSERT_EQ(SetFieldText(ftext::Recompute, 1, D("5")), 0);
    EXPECT_EQ(Value(1), "     5");
    EXPECT_EQ(Value(2), "    10");  // named by field 1's UPDFIELDS$
    EXPECT_EQ(Value(3), "    11");  // named by field 2's: the closure
    EXPECT_EQ(Value(4), "      ");  // named by none
    EXPECT_EQ(Eval("_P#"), "1");
    // The same value again: no change, no statement.
    ASSERT_EQ(SetFieldText(ftext::Recompute, 1, D("5")), 0);
    EXPECT_EQ(Eval("_P#"), "1");
    // Always stores and propagates even so.
    ASSERT_EQ(SetFieldText(ftext::Recompute | ftext::Always, 1, D("5")), 0);
    EXPECT_EQ(Eval("_P#"), "2");
    // Without the propagation bits nothing follows.
    ASSERT_EQ(SetFieldText(ftext::Display & ~(ftext::Perform | ftext::Update), 1, D("7")), 0);
    EXPECT_EQ(Value(2), "    10");
    EXPECT_EQ(Eval("_P#"), "2");
}

TEST_F(FieldValuesTest, FailingPerformStopsPropagation) {
    // Here the PERFORM$ statement "1/" fails.
    ASSERT_EQ(Open("'A':'N6','B':'N6' /FD$=\"_A#,_B#\":ASSIGN$=\",_A#*2\":UPDFIELDS$=_B#:PERFORM$=\"1/\""), 0);
    // The new value is stored before the statement runs. The statement's failure then stops the
    // update of field 2, so dependants are only recomputed after a successful statement.
    EXPECT_GE(SetFieldText(ftext::Recompute, 1, D("5")), 128);
    EXPECT_EQ(Value(1), "     5");
    EXPECT_EQ(Value(2), "      ");
}

TEST_F(FieldValuesTest, RefreshRangeAndFieldOperation) {
    ASSERT_EQ(Open("'A':'N6','B':'N6','C':'N6' /FD$=\"_A#,_B#,_C#\":ASSIGN$=\"1+1,2+2,3+3\""), 0);
    // 0xFFFF as the upper bound reaches the last field, so fields 2 and 3 are computed (2+2, 3+3)
    // and field 1 is left blank.
    ASSERT_EQ(RefreshRange(ftext::Computed, 2, 0xFFFF), 0);
    EXPECT_EQ(Value(1), "      ");
    EXPECT_EQ(Value(2), "     4");
    EXPECT_EQ(Value(3), "     6");
    // This call fills field 1 with 1+1, the field that the range above skipped.
    ASSERT_EQ(FieldOperation(ftext::Recompute), 0);
    EXPECT_EQ(Value(1), "     2");
    // A plain clear: the empty text is stored.
    ASSERT_EQ(RefreshRange(ftext::Clear, 1, 1), 0);
    EXPECT_EQ(Value(1), "      ");
}

TEST_F(FieldValuesTest, AlarmsPassFailOrReportTheirError) {
    // Field 1 has an alarm condition, field 2 has none, and field 3 has the faulty "1/".
    ASSERT_EQ(Open("'Q':'N4','R':'N4','S':'N4' /FD$=\"_Q#,_R#,_S#\":ALARM$=\"_Q#>0,,1/\""), 0);
    core::ClearLastError();
    // A blank field reads as 0, so _Q#>0 is false. The refusal is BAD_USER_DATA, and the error
    // detail holds the condition text.
    EXPECT_EQ(CheckAlarm(1), core::st::BAD_USER_DATA);
    EXPECT_EQ(S(core::ErrorDetail()), "_Q#");
    ASSERT_EQ(SetFieldText(ftext::Display, 1, D("3")), 0);
    EXPECT_EQ(CheckAlarm(1), 0);
    EXPECT_EQ(CheckAlarm(2), 0);  // no alarm
    // An alarm whose expression fails returns its own error, at 128 or above, not the refusal
    // status.
    EXPECT_GE(CheckAlarm(3), 128);
    EXPECT_EQ(CheckAlarm(7), core::st::DATAOUTBOUND);
}

TEST_F(FieldValuesTest, WholeScreenCheckStopsAtTheFirstRefusedField) {
    // All three fields start blank and every alarm requires a value above 0; NOEDIT$ makes field 1
    // read-only.
    ASSERT_EQ(Open("'Q':'N4','R':'N4','S':'N4' /FD$=\"_Q#,_R#,_S#\":ALARM$=\"_Q#>0,_R#>0,_S#>0\":NOEDIT$=_Q#"), 0);
    std::uint16_t failed = 0;
    // The first refused field is written through the pointer; field 1 would fail its alarm too,
    // but read-only fields are skipped.
    EXPECT_EQ(CheckScreenFields(&failed), core::st::BAD_USER_DATA);
    EXPECT_EQ(failed, 2);  // field 1 is read-only and not checked
    ASSERT_EQ(StoreFieldValue(2, D("1")), 0);
    ASSERT_EQ(StoreFieldValue(3, D("1")), 0);
    // The check now passes although field 1 is still blank, again because it is not checked.
    EXPECT_EQ(CheckScreenFields(&failed), 0);
}

TEST_F(FieldValuesTest, ControlTextIsReadIntoTheField) {
    // A window is opened before the screen so the edit control below has a parent.
    const platform::Hwnd window = OpenWindow();
    ASSERT_EQ(Open("'Q':'N4' /FD$=_Q#"), 0);
    const platform::Hwnd edit = platform::WindowCreate(0, platform::kEditClass, "42", platform::WS_CHILD, 0, 0, 48,
                                                       24, window, 2000);
    // Tying the control to the field record is what lets ReadFieldControl find the text to read.
    FieldRecord(1)->control = edit;
    // The control's "42" goes through the normal store, so it is right-aligned in the four-place
    // field.
    ASSERT_EQ(ReadFieldControl(1), 0);
    EXPECT_EQ(Value(1), "  42");
    ASSERT_EQ(SetFieldText(ftext::Display, 1, D("7")), 0);
    // The display form without its trailing blanks: a number keeps its leading ones.
    EXPECT_EQ(platform::WindowText(edit), "   7");
}

TEST_F(FieldValuesTest, FdNamesActAsVariablesWhileTheScreenIsCurrent) {
    // The FD$ names map to fields 1 to 3 in order: ten-character text, a five-place number and a
    // one-character logical.
    ASSERT_EQ(Open("'Name':'A10','Qty':'N5','Ok':'L1' /FD$=\"_NAME$,_Q#,_OK#\""), 0);
    ASSERT_EQ(StoreFieldValue(2, D("21")), 0);
    EXPECT_EQ(Eval("_Q#*2"), "42");
    // Assigning to an FD$ name writes the field; reading it takes the stored value.
    EXPECT_EQ(lang::Execute(D("_Q#=7")), 0);
    EXPECT_EQ(Value(2), "    7");
    EXPECT_EQ(lang::Execute(D("_NAME$='Bob'")), 0);
    EXPECT_EQ(Value(1), "Bob       ");
    // The name reads back in its padded stored form, not as the assigned 'Bob'.
    EXPECT_EQ(Eval("_NAME$"), "Bob       ");
    EXPECT_EQ(Eval("_OK#+1"), "1");  // a blank logical reads 0
    // Six digits do not fit five places, so the assignment is refused and the field keeps 7.
    EXPECT_EQ(lang::Execute(D("_Q#=123456")), core::st::DATAOUTBOUND);
    EXPECT_EQ(Value(2), "    7");
    // Names that are no fields stay ordinary variables.
    EXPECT_EQ(lang::Execute(D("_OTHER#=3")), 0);
    EXPECT_EQ(Eval("_OTHER#"), "3");
    {
        core::AreaGuard guard;
        // The hook takes a comma list of names: the unknown _NOPE# is passed over and _Q#'s value
        // is returned as text.
        EXPECT_EQ(S(ScreenFieldHook(D("_NOPE#,_Q#"), lang::fieldmode::Read)), "7");
        // The assignments above wrote only the record, so the blank backup of field 2 reads as 0.
        EXPECT_EQ(S(ScreenFieldHook(D("_Q#"), lang::fieldmode::ReadBackup)), "0");
        // When no name in the list is a field, the descriptor carries BADINPUTDATA.
        EXPECT_EQ(core::StrCheck(ScreenFieldHook(D("_NOPE#"), lang::fieldmode::Read)), core::st::BADINPUTDATA);
    }
    // Without a screen the names are variables again.
    ASSERT_EQ(ReleaseScreen(), 0);
    EXPECT_EQ(lang::Execute(D("_Q#=5")), 0);
    EXPECT_EQ(Eval("_Q#"), "5");
}

TEST_F(FieldValuesTest, FileFieldsReadAndWriteTheRecord) {
    DefineClients();
    // Records for files 1 and 2 are initialised, and "Smith" is put in field 2 of file 1's record.
    ASSERT_EQ(db::RecordInit(1), 0);
    ASSERT_EQ(db::RecordInit(2), 0);
    ASSERT_EQ(db::FieldSet(1, 2, D("Smith")), 0);
    // FILEDEF$ ties screen field 1 to the record field that holds "Smith"; the twenty-character
    // width gives the padding in the expected texts.
    ASSERT_EQ(Open("'N':'A20' /FD$=NAME:FILEDEF$=\"NAME{1},1\""), 0);
    const std::string smith = "Smith" + std::string(15, ' ');
    struct Case {
        int current_file;
        std::uint16_t flags;
        std::string expected;
    };
    const Case cases[] = {
        {1, ftext::FromFile, smith},  // the current file's record
        {1, ftext::Computed, ""},     // a file field of the current file is not read otherwise
        {2, ftext::FromFile, smith},  // another file is current: read from its record
        {2, ftext::Raw, ""},          // ... unless bit 1
    };
    for (const Case& c : cases) {
        // Each case switches the dictionary's current file first, since that decides whether a
        // file field is read from the record.
        ASSERT_TRUE(data::DictSetCurrentFile(c.current_file));
        core::AreaGuard guard;
        EXPECT_EQ(S(GetFieldText(c.flags, 1)), c.expected) << c.current_file << " " << c.flags;
    }
    // Without the ToFile bit the screen field changes but the record keeps "Smith".
    ASSERT_EQ(SetFieldText(ftext::Display & ~ftext::ToFile, 1, D("Jones")), 0);
    core::AreaGuard guard;
    EXPECT_EQ(S(db::FieldGet(1, 2)), smith);
    // Display includes ToFile, so "Brown" reaches the record padded to the twenty-character width.
    ASSERT_EQ(SetFieldText(ftext::Display, 1, D("Brown")), 0);
    EXPECT_EQ(S(db::FieldGet(1, 2)), "Brown" + std::string(15, ' '));
}

TEST_F(FieldValuesTest, ScrBackSavesAndLoadsTheRecordBuffer) {
    ASSERT_EQ(Open("'A':'A3','N':'N3'"), 0);
    ASSERT_EQ(StoreFieldValue(1, D("ab")), 0);
    ASSERT_EQ(StoreFieldValue(2, D("7")), 0);
    // The save copies the whole record buffer into the named string: "ab " from field 1 followed
    // by "  7" from field 2.
    ASSERT_EQ(ScrBackSave(D("SCRBACK=SAVED$")), 0);
    EXPECT_EQ(Eval("SAVED$"), "ab   7");
    // The keyword is accepted in any case and with surrounding blanks. The text is loaded into the
    // backup buffer and split by field widths.
    ASSERT_EQ(ScrBackLoad(D(" scrback=SAVED$ ")), 0);
    EXPECT_EQ(Value(1, FieldBuffer::Backup), "ab ");
    EXPECT_EQ(Value(2, FieldBuffer::Backup), "  7");
    // Longer than the record: the backup stays.
    ASSERT_EQ(lang::VarAssign(D("LONG$"), D("1234567")), 0);
    // The load still reports 0 but changes nothing when the text is longer than the six-character
    // record.
    ASSERT_EQ(ScrBackLoad(D("SCRBACK=LONG$")), 0);
    EXPECT_EQ(Value(1, FieldBuffer::Backup), "ab ");
    // Other texts are not this instruction.
    for (const char* other : {"X=1", "SCRBACK=", "SCRBACK=N#", "SCRBACKUP=X$"}) {
        EXPECT_EQ(ScrBackSave(D(other)), 0) << other;
        EXPECT_EQ(ScrBackLoad(D(other)), 0) << other;
    }
    // N# was never assigned, so "SCRBACK=N#" saved nothing into it.
    EXPECT_EQ(Eval("N#"), "");
}

}  // namespace
}  // namespace mq::ui::test
