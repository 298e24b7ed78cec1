// The last-error register, error names and texts, the error detail.
#include <gtest/gtest.h>

#include <string>

#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "platform/msgbox.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

using test::D;
using test::S;

class StatusTest : public test::CoreTest {};

// A true condition returns the fourth argument; condition 1 records module and code only while the
// register is empty, condition 2 overwrites it, so RaiseStatus(2, 0, 0, 0) empties the register.
TEST_F(StatusTest, RegisterKeepsFirstErrorUntilCleared) {
    EXPECT_EQ(RaiseStatus(1, mod::SQLCONNECT, 162, 162), 162u);
    EXPECT_EQ(RaiseStatus(1, mod::Streams, 164, 164), 164u);
    EXPECT_EQ(LastStatus(), (StatusWord{mod::SQLCONNECT} << 16) | 162);
    EXPECT_EQ(RaiseStatus(2, mod::Streams, 164, 7), 7u) << "condition 2 overwrites";
    EXPECT_EQ(LastStatus(), (StatusWord{mod::Streams} << 16) | 164);
    (void)RaiseStatus(2, 0, 0, 0);
    EXPECT_EQ(LastStatus(), 0u);
}

// Code 100 under condition 1 still returns 55 but leaves the register empty; a false condition
// returns 0 and records nothing.
TEST_F(StatusTest, WarningsAndFalseConditionsRecordNothing) {
    EXPECT_EQ(RaiseStatus(1, mod::STRCONCAT, 100, 55), 55u);
    EXPECT_EQ(LastStatus(), 0u);
    EXPECT_EQ(RaiseStatus(0, mod::STRCONCAT, 150, 55), 0u);
    EXPECT_EQ(LastStatus(), 0u);
}

// A non-empty detail replaces the name for codes 121 and 126, while 145 keeps its own name despite
// one; 186, 200 and, with nothing recorded, 65535 give Undefined.
TEST_F(StatusTest, ErrorNamesByClass) {
    struct N {
        Status code;
        const char* detail;
        const char* expected;
    };
    const N cases[] = {
        {0, "", "Process Completed Succesfully"},
        {50, "", "Warning "},
        {121, "", "Undefined"},
        {121, "abc", "abc"},
        {122, "", "User Canceled"},
        {126, "", "Bad user data"},
        {126, "no such customer", "no such customer"},
        {145, "ignored", "OUTOFMEMORY"},
        {164, "", "File Not Found"},
        {174, "", "Reserved Status"},
        {183, "", "Data Already exist"},
        {185, "", "Graphic Support Low"},
        {186, "", "Undefined"},
        {200, "", "Undefined"},
        {65535, "", "Undefined"},
    };
    // The detail is set before each lookup because ErrorName reads it for some codes.
    for (const N& n : cases) {
        (void)SetErrorDetail(0, Lit(n.detail));
        EXPECT_EQ(S(ErrorName(n.code)), n.expected) << n.code << " detail '" << n.detail << "'";
    }
}

// 65535 asks for the name of the code held in the register, here FILE_NOT_FOUND.
TEST_F(StatusTest, Code65535StandsForTheRecordedCode) {
    (void)Raise(mod::Streams, st::FILE_NOT_FOUND);
    EXPECT_EQ(S(ErrorName(65535)), "File Not Found");
}

// With a recorded code and a detail, ErrorText gives "Error", the name, the module in parentheses
// and the detail after a colon; once cleared only "Error" and the name remain, and 127 gives its
// text with no "Error" prefix.
TEST_F(StatusTest, ErrorTextComposition) {
    (void)Raise(mod::Streams, st::FILE_NOT_FOUND);
    (void)SetErrorDetail(st::FILE_NOT_FOUND, Lit("C:\\APP\\X.DAT"));
    EXPECT_EQ(S(ErrorText(164)), "Error File Not Found(Streams): C:\\APP\\X.DAT");
    ClearLastError();
    EXPECT_EQ(S(ErrorText(147)), "Error SINTAXERROR");
    EXPECT_EQ(S(ErrorText(127)), "Out of Data");
}

// Appending with the third argument true returns the code passed in, here 7, and an overlong
// detail loses lines from its end, not its start.
TEST_F(StatusTest, AppendingCutsOverlongDetailAtCarriageReturns) {
    std::string detail;
    for (int i = 0; i < 15; ++i) detail += std::string(99, 'a' + i) + "\r";  // 1,500 bytes
    (void)SetErrorDetail(0, D(detail));
    EXPECT_EQ(SetErrorDetail(7, Lit("tail"), true), 7);
    const std::string got = S(ErrorDetail());
    // Lines are cut from the end until at most 1,024 bytes remain: 10 lines of 100
    // minus the last CR (999 bytes), then CR LF and the new text.
    EXPECT_EQ(got.substr(got.size() - 6), "\r\ntail");
    EXPECT_EQ(got.size(), 999u + 2 + 4);
    EXPECT_EQ(got.substr(0, 99), std::string(99, 'a'));
}

// Appending to an empty detail stores the text with no leading CR LF; the next append is joined
// with CR LF.
TEST_F(StatusTest, AppendToEmptyDetailReplacesIt) {
    (void)SetErrorDetail(0, Lit("first"), true);
    EXPECT_EQ(S(ErrorDetail()), "first");
    (void)SetErrorDetail(0, Lit("second"), true);
    EXPECT_EQ(S(ErrorDetail()), "first\r\nsecond");
}

// ShowError shows one message box per call, read back through the platform's list of shown boxes;
// an error gets the "Error " caption and the stop icon, a user cancel gets "Warning " and the
// exclamation icon, and the detail is emptied afterwards.
TEST_F(StatusTest, ShowErrorShowsTextAndDeletesDetail) {
    (void)Raise(mod::SQLEXEC, st::SQLERROR);
    (void)SetErrorDetail(st::SQLERROR, Lit("relation does not exist"));
    ShowError(st::SQLERROR);
    // Held by reference, so the size checks after the second ShowError see the new entry.
    const auto& shown = platform::ShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Error ");
    EXPECT_EQ(shown[0].text, "Error SQLERROR(SQLEXEC): relation does not exist");
    EXPECT_EQ(shown[0].style, platform::MB_OK | platform::MB_ICONSTOP);
    EXPECT_EQ(S(ErrorDetail()), "");
    ShowError(st::USER_CANCELED);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].caption, "Warning ");
    EXPECT_EQ(shown[1].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

}  // namespace
}  // namespace mq::core
