// The demo application's menus in the real program: the PMT start menu in
// a terminal (a submenu opened with the keyboard, a command run, the exit
// confirmation), the same menus from the PPN file, the generated menu of an
// application without one, and a PPN file that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/connection.h"
#include "tests/support/db_fixture.h"
#include "tests/support/demo.h"
#include "tests/support/process.h"
#include "tests/support/tmux.h"

namespace mq::test {
namespace {

class DemoMenuTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        MQ_NEED_DATABASE();
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        table_ = UniqueName("menucust");
        std::string error;
        ASSERT_TRUE(DemoCopy(dir_, table_, {"DEMENU.PMT", "DEPARAM.PPN", "DECLI.PPN", "DECLI.PAN", "DEDICC.DAT"}, error))
            << error;
    }
    void TearDown() override {
        if (!table_.empty() && db::Connected()) (void)db::Execute(D("DROP TABLE IF EXISTS \"" + table_ + "\";"));
        DbTest::TearDown();
    }
    // The demo in a tmux session of 80 x 24, as if outside tmux (menu
    // commands run in this program then).
    std::unique_ptr<TmuxSession> Start(const std::string& args) {
        return std::make_unique<TmuxSession>("env -u TMUX TERM=screen '" + MarlinqPath() +
                                                 "' \"/APNAME:'DE:Marlinq Demo'\" " + args +
                                                 " 2>err.txt; echo $? >rc.txt; sleep 30",
                                             dir_.path().string(), 80, 24);
    }
    // Escape until the exit confirmation shows, then Yes; the exit code.
    std::string Close(const TmuxSession& tmux) {
        tmux.Keys("Escape");
        const std::string s = tmux.Screen("Close Program?");
        EXPECT_NE(s.find("Close Program?"), std::string::npos) << s;
        tmux.Keys("Enter");
        return WaitForFileLine(dir_.path() / "rc.txt");
    }
    TempDir dir_;
    std::string table_;
};

TEST_F(DemoMenuTest, StartMenuOpensWithTheKeyboardAndRunsACommand) {
    const auto tmux = Start("");
    ASSERT_TRUE(tmux->started());
    std::string s = tmux->Screen("Customers");
    EXPECT_NE(s.find("Customers  Tools  Help"), std::string::npos) << s << ReadFile(dir_.path() / "err.txt");
    EXPECT_NE(s.find("Marlinq Demo"), std::string::npos) << "the caption names the application\n" << s;
    // Alt+C opens Customers; the label in quotes shows its comma, without quotes.
    tmux->Keys("M-c");
    s = tmux->Screen("as PDF");
    EXPECT_NE(s.find("List, as PDF"), std::string::npos) << s;
    EXPECT_EQ(s.find("'List"), std::string::npos) << s;
    tmux->Keys("Escape");
    // Help, About runs in this program: the about box.
    tmux->Keys("M-h");
    (void)tmux->Screen("About");
    tmux->Keys("Down Enter");
    s = tmux->Screen("2.20");
    EXPECT_NE(s.find("2.20"), std::string::npos) << "the about box with the version\n" << s;
    tmux->Keys("Enter");
    EXPECT_EQ(Close(*tmux), "0") << ReadFile(dir_.path() / "err.txt");
}

TEST_F(DemoMenuTest, PpnMenuAndGeneratedMenu) {
    {
        const auto tmux = Start("/APSTART:DEPARAM");
        ASSERT_TRUE(tmux->started());
        std::string s = tmux->Screen("Customers");
        EXPECT_NE(s.find("Customers  Help"), std::string::npos) << s << ReadFile(dir_.path() / "err.txt");
        tmux->Keys("M-c");
        s = tmux->Screen("as PDF");
        EXPECT_NE(s.find("Customer screen"), std::string::npos) << s;
        EXPECT_NE(s.find("List, as PDF"), std::string::npos) << s;
        tmux->Keys("Escape");
        EXPECT_EQ(Close(*tmux), "0");
    }
    std::filesystem::remove(dir_.path() / "rc.txt");
    {
        // No such menu: the generated one, with the demo's file under its table name.
        const auto tmux = Start("/APSTART:NOMENU");
        ASSERT_TRUE(tmux->started());
        std::string s = tmux->Screen("Transactions");
        EXPECT_NE(s.find("File Maintenance"), std::string::npos) << s << ReadFile(dir_.path() / "err.txt");
        EXPECT_NE(s.find("Reports"), std::string::npos) << s;
        tmux->Keys("M-f");
        std::string upper = table_;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        s = tmux->Screen(upper);
        EXPECT_NE(s.find(upper), std::string::npos) << s;
        tmux->Keys("Escape");
        EXPECT_EQ(Close(*tmux), "0");
    }
}

TEST_F(DemoMenuTest, APpnMenuThatCannotBeReadSaysWhy) {
    dir_.Write("BROKEN.PPN", "01CALLER$=2,3\r\n02MENU$=File,Hello,Bye\r\n");
    const RunResult r = RunProgram(MarlinqPath(), {"/APNAME:'DE:Marlinq Demo'", "/APSTART:BROKEN", "--headless"},
                                   dir_.path().string());
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("BROKEN.PPN"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("has no separator after its section number"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace mq::test
