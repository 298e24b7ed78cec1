// Starting transactions: saved configurations in the predefined-transactions
// file, refused names asked again, the command's set-up dialogs and the
// selector that runs a configuration.
#include "transfer/transsetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/variables.h"
#include "platform/msgbox.h"
#include "tests/support/services.h"
#include "tests/transfer/transfer_fixture.h"
#include "transfer/transparams.h"

namespace mq::test {
namespace {

using namespace mq::transfer;
namespace st = core::st;

class TransSetupTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("TT:Transfer tests")), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(dir_.path().string())), 0);
        Insert({"'A1', 'Ana', NULL, NULL, 1, NULL, NULL", "'B2', 'Bob', NULL, NULL, 2, NULL, NULL"});
    }
    std::string File() { return Path("TTtrans.ppn"); }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        EXPECT_EQ(PredefinedNames(&names), 0);
        return names;
    }
};

TEST_F(TransSetupTest, ConfigurationsAreSavedAsSections) {
    Keys({{"STRUCT$", "CODE{},NAME{}"}, {"COND$", "NAME{}>'A'"}});
    ASSERT_EQ(SaveConfiguration(core::Lit("Customers to CSV"), tkind::ExportDelimited | tmode::BatchMode,
                                D(Path("cust.csv"))),
              0)
        << S(core::ErrorDetail());
    Keys({});
    ASSERT_EQ(SaveConfiguration(core::Lit("Count"), tkind::Counter | tmode::BatchMode, core::Lit("")), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Customers to CSV", "Count"}));
    EXPECT_EQ(Read(File()),
              " 0 FD$=\"'Customers to CSV','Count'\"\r\n"
              " 1 TRANSPARMSMODE%=308\r\n"
              " 1 TARGET$=\"" + Path("cust.csv") + "\"\r\n"
              " 1 OPEN$=\"" + table_ + "\"\r\n"
              " 1 FILE=\"" + table_ + "\"\r\n"
              " 1 COND$=\"NAME{}>'A'\"\r\n"
              " 1 STRUCT$=\"CODE{},NAME{}\"\r\n"
              " 2 TRANSPARMSMODE%=384\r\n"
              " 2 OPEN$=\"" + table_ + "\"\r\n"
              " 2 FILE=\"" + table_ + "\"\r\n");
    // Names already used (in any case), empty or holding a comma are refused
    // and change nothing.
    const std::string before = Read(File());
    for (const char* name : {"count", "", "a,b", "it's"}) {
        core::ClearLastError();
        EXPECT_EQ(SaveConfiguration(core::StrFromZ(name), 4, core::Lit("")), st::FILE_EXIST) << name;
    }
    EXPECT_EQ(Read(File()), before);
    // A value holding both quote characters cannot be written.
    Keys({{"COND$", "NAME{}='a\"b' || NAME{}=\"c'd\""}});
    EXPECT_EQ(SaveConfiguration(core::Lit("Quotes"), 4, core::Lit("")), st::BADINPUTDATA);
    EXPECT_EQ(Read(File()), before);
}

TEST_F(TransSetupTest, SavedConfigurationsRunByNameOrFromTheSelector) {
    Keys({{"STRUCT$", "CODE{},NAME{}"}, {"COND$", "NAME{}>'B'"}});
    ASSERT_EQ(SaveConfiguration(core::Lit("Export"), tkind::ExportDelimited | tmode::BatchMode, D(Path("out.csv"))), 0);
    Keys({});
    ASSERT_EQ(SaveConfiguration(core::Lit("Count"), tkind::Counter | tmode::BatchMode, core::Lit("")), 0);
    core::StoreClear(transfer::kParamList);
    ASSERT_EQ(PredefinedRun(core::Lit("export")), 0) << S(core::ErrorDetail());
    EXPECT_EQ(Read(Path("out.csv")), "\"B2\",\"Bob\"\r\n");
    EXPECT_EQ(core::StoreCount(transfer::kParamList), 0u);  // list 10 is left empty
    // The selector offers the names; its choice runs.
    static std::vector<std::string> offered;
    static int choice = 2;
    ChangeServices<transfer::Services>([](transfer::Services& s) {
        s.choose = [](core::StrDesc title, core::StrDesc items) {
            offered = {S(title), S(items)};
            return choice;
        };
    });
    ASSERT_EQ(TransCommandRun(core::Lit("0")), 0) << S(core::ErrorDetail());
    EXPECT_EQ(offered, (std::vector<std::string>{"Transaction selector", "Export,Count"}));
    EXPECT_EQ(lang::CounterGet(), 2u);
    choice = 0;
    EXPECT_EQ(TransCommandRun(core::Lit("0")), st::USER_CANCELED);
    // A name that is not there, and no file at all.
    platform::ResetMessageBoxes();
    EXPECT_EQ(PredefinedRun(core::Lit("nothing")), st::OUT_OF_DATA);
    std::filesystem::remove(File());
    EXPECT_EQ(PredefinedRun(core::Lit("")), st::OUT_OF_DATA);
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 2u);
    EXPECT_EQ(platform::ShownMessageBoxes()[1].text, "No data Found");
    // A section without its mode word would run the selector again: refused.
    Write("TTtrans.ppn", " 0 FD$=\"'Broken'\"\r\n 1 FILE=\"X\"\r\n");
    EXPECT_EQ(PredefinedRun(core::Lit("Broken")), st::BADINPUTDATA);
}

TEST_F(TransSetupTest, TheCommandAsksWhatItDoesNotGiveAndANameAgain) {
    Keys({});
    ASSERT_EQ(SaveConfiguration(core::Lit("taken"), tkind::Counter, core::Lit("")), 0);
    AcceptScript script;
    script.answers = {
        {"'1','0','1','1','1','1','1'"},  // fields: all but NAME
        {"'0'"},                          // no relational update
        {"'taken'"},                      // a name already used: asked again
        {"'fresh'"},
        {"'" + Path("asked.csv") + "','0'"},  // the target, not appended
        {"'',''"},                        // no bounds
    };
    InstallAcceptScript(&script);
    platform::ResetMessageBoxes();
    platform::ScriptMessageBoxAnswer(platform::IDYES);  // save this configuration
    ASSERT_EQ(TransCommandRun(D("52," + table_)), 0) << S(core::ErrorDetail());
    EXPECT_EQ(script.titles, (std::vector<std::string>{"Fields Selection", "Relational Update", "Save this Configuration?",
                                                       "Save this Configuration?", "Target File", "Transaction Bounds"}));
    EXPECT_EQ(script.fields[0], "'CODE:':'L1'::1,'NAME:':'L1'::1,'CITY:':'L1'::1,'AMOUNT:':'L1'::1,'QTY:':'L1'::1,"
                                "'BORN:':'L1'::1,'ACTIVE:':'L1'::1");
    EXPECT_EQ(script.fields[5], "CODE{1},CODE{1}");
    EXPECT_EQ(Names(), (std::vector<std::string>{"taken", "fresh"}));
    // The refusal was shown, then the report.
    const auto& boxes = platform::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[1].text.find("File Exist"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(boxes[2].text, "Counted 2 rows in " + table_);
    EXPECT_EQ(Read(Path("asked.csv")), "\"A1\",\"\",,1,\"\",\r\n\"B2\",\"\",,2,\"\",\r\n");
    // Cancelling the fields selector stops before anything runs.
    script = AcceptScript{};
    script.answers = {{"", st::USER_CANCELED}};
    EXPECT_EQ(TransCommandRun(D("52," + table_)), st::USER_CANCELED);
    EXPECT_EQ(script.titles.size(), 1u);
}

}  // namespace
}  // namespace mq::test
