// The real program in a terminal: tmux runs it, the test reads the screen
// and types, as an operator would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/core_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/process.h"
#include "tests/support/tmux.h"

namespace mq::test {
namespace {

constexpr const char* kParams = "sqlhost=\r\ndatabase=\r\nuser=\r\npassw=\r\n";

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The libpq variables of the test server as shell assignments, for a
// command that must get them from its own line and not from tmux.
std::string PgAssignments() {
    std::string out;
    for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSWORD"})
        if (const char* v = std::getenv(name)) out += std::string(name) + "='" + v + "' ";
    return out;
}

// A tmux session whose server has none of the libpq variables: the program
// started in it gets them from its command line only, as when an operator
// exports them in a shell and the tmux server was started elsewhere.
struct PgOnlyInCommand {
    ScopedEnv host{"PGHOST", nullptr}, port{"PGPORT", nullptr}, user{"PGUSER", nullptr},
        database{"PGDATABASE", nullptr}, password{"PGPASSWORD", nullptr};
};

// Starts the program in a tmux session of its own: `env` holds more
// assignments for it (TERM=screen unless given), or -u TMUX to run it as if
// outside tmux.
std::unique_ptr<TmuxSession> StartApp(const TempDir& dir, const std::string& args, const std::string& env = "",
                                      const std::string& program = MarlinqPath()) {
    const std::string assignments = PgAssignments();
    const PgOnlyInCommand no_pg;  // while the tmux server starts
    const std::string term = env.find("TERM=") == std::string::npos ? "TERM=screen " : "";
    return std::make_unique<TmuxSession>("env " + env + " " + assignments + term + "'" + program + "' " + args +
                                             " 2>err.txt; echo $? >rc.txt; sleep 30",
                                         dir.path().string(), 80, 24);
}

TEST(MainWindowE2E, OpensWithItsMenuAndClosesAfterTheExitConfirmation) {
    MQ_NEED_DATABASE();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("sqlparams.dat", "sqlhost=\r\n");
    dir.Write("XYMENU.PMT", "File\r\n\tHello,ExpEval A=1\r\nHelp\r\n\tAbout,Help About\r\n");
    const TmuxSession tmux("env TERM=screen '" + MarlinqPath() + "' /APNAME:XY:Test 2>err.txt; echo $? >rc.txt; sleep 5",
                           dir.path().string());
    ASSERT_TRUE(tmux.started());

    std::string s = tmux.Screen("Marlinq Application Runtime");
    EXPECT_NE(s.find("Marlinq Application Runtime"), std::string::npos) << s;
    EXPECT_NE(s.find("File  Help"), std::string::npos) << s;
    tmux.Keys("Escape");
    s = tmux.Screen("Close Program?");
    EXPECT_NE(s.find("Close Program? (0 Screens, 0 Windows)"), std::string::npos) << s;
    tmux.Keys("Enter");  // Yes
    const std::string rc = WaitForFileLine(dir.path() / "rc.txt");
    std::ifstream err(dir.path() / "err.txt");
    std::stringstream errors;
    errors << err.rdbuf();
    EXPECT_EQ(rc, "0") << errors.str();
}

TEST(MainWindowE2E, ATerminalThatCannotShowTheDisplaySaysWhy) {
    MQ_NEED_DATABASE();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("XYMENU.PMT", "File\r\n\tHello,ExpEval A=1\r\n");
    const auto tmux = StartApp(dir, "\"/APNAME:'XY:Test'\"", "TERM=dumb");
    ASSERT_TRUE(tmux->started());
    EXPECT_EQ(WaitForFileLine(dir.path() / "rc.txt"), "143");
    const std::string err = ReadAll(dir.path() / "err.txt");
    EXPECT_NE(err.find("\"dumb\""), std::string::npos) << err;
    EXPECT_NE(err.find("TERM="), std::string::npos) << err;
}

// The about box that /TRACE:257 asks for is a box over the main window, not
// text on standard error that the display then covers.
TEST(MainWindowE2E, TheTraceAboutBoxIsShownAsABox) {
    MQ_NEED_DATABASE();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("XYMENU.PMT", "File\r\n\tHello,ExpEval A=1\r\n");
    const auto tmux = StartApp(dir, "\"/APNAME:'XY:Test'\" /TRACE:257");
    ASSERT_TRUE(tmux->started());
    std::string s = tmux->Screen("About Box");
    EXPECT_NE(s.find("About Box"), std::string::npos) << s;
    EXPECT_NE(s.find("File"), std::string::npos) << "over the main window\n" << s;
    tmux->Keys("Enter");
    tmux->Keys("Escape");
    (void)tmux->Screen("Close Program?");
    tmux->Keys("Enter");
    EXPECT_EQ(WaitForFileLine(dir.path() / "rc.txt"), "0");
    EXPECT_EQ(ReadAll(dir.path() / "err.txt").find("About"), std::string::npos) << "nothing on standard error";
}

// A menu command runs as a second instance in a new tmux window; the
// connection comes only from the PG* variables, which the tmux server lacks.
TEST(SecondInstanceE2E, RunsWithTheConnectionOfTheProgramsEnvironment) {
    MQ_NEED_DATABASE();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("XYMENU.PMT", "File\r\n\tMark,PrcExec MARK.PRX\r\n");
    dir.Write("MARK.PRX", "WRITE('done.txt';-1;'ran '+ENVRON$('';2))\r\nEND\r\n");
    const auto tmux = StartApp(dir, "\"/APNAME:'XY:Test'\"");
    ASSERT_TRUE(tmux->started());
    ASSERT_NE(tmux->Screen("File").find("File"), std::string::npos) << ReadAll(dir.path() / "err.txt");
    tmux->Keys("M-f");
    (void)tmux->Screen("Mark");
    tmux->Keys("Enter");
    EXPECT_EQ(WaitForFileLine(dir.path() / "done.txt"), "ran XY:Test") << tmux->Windows() << tmux->ScreenOf(1, "");
}

// The program file replaced while it runs (an update, a new build): the
// next menu command runs what now stands at the program's path.
TEST(SecondInstanceE2E, RunsAfterTheProgramFileWasReplaced) {
    MQ_NEED_DATABASE();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("XYMENU.PMT", "File\r\n\tMark,PrcExec MARK.PRX\r\n");
    dir.Write("MARK.PRX", "WRITE('done.txt';-1;'ran')\r\nEND\r\n");
    const std::filesystem::path program = dir.path() / "bin" / "marlinq";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(MarlinqPath(), program);
    const auto tmux = StartApp(dir, "\"/APNAME:'XY:Test'\"", "", program.string());
    ASSERT_TRUE(tmux->started());
    ASSERT_NE(tmux->Screen("File").find("File"), std::string::npos) << ReadAll(dir.path() / "err.txt");
    // A running program's file cannot be written over: a new one takes its name.
    std::filesystem::remove(program);
    std::filesystem::copy_file(MarlinqPath(), program);
    tmux->Keys("M-f");
    (void)tmux->Screen("Mark");
    tmux->Keys("Enter");
    EXPECT_EQ(WaitForFileLine(dir.path() / "done.txt"), "ran") << tmux->Windows() << tmux->ScreenOf(0, "");
}

TEST(SecondInstanceE2E, AFailureStaysOnItsScreenAndTheParentShowsItToo) {
    MQ_NEED_DATABASE();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("XYMENU.PMT", "File\r\n\tBroken,Accept nothing\r\n");
    const auto tmux = StartApp(dir, "\"/APNAME:'XY:Test'\"");
    ASSERT_TRUE(tmux->started());
    (void)tmux->Screen("File");
    tmux->Keys("M-f");
    (void)tmux->Screen("Broken");
    tmux->Keys("Enter");
    // The child's window keeps its message until a key.
    const std::string child = tmux->ScreenOf(1, "Press a key");
    EXPECT_NE(child.find("Process not defined"), std::string::npos) << child;
    EXPECT_NE(child.find("Press a key to close this window."), std::string::npos) << child;
    tmux->KeysTo(1, "x");
    const std::string parent = tmux->ScreenOf(0, "Accept nothing");
    EXPECT_NE(parent.find("Process not defined"), std::string::npos) << parent;
    EXPECT_NE(parent.find("Accept nothing"), std::string::npos) << parent;
}

TEST(SecondInstanceE2E, TheExitConfirmationCountsAChildWhileItRuns) {
    MQ_NEED_DATABASE();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("XYMENU.PMT", "File\r\n\tAsk,PrcExec ASK.PRX\r\n");
    // The child waits for a line typed into its own window.
    dir.Write("ASK.PRX", "A$=READ$(0)\r\nWRITE('answer.txt';-1;A$)\r\nEND\r\n");
    const auto tmux = StartApp(dir, "\"/APNAME:'XY:Test'\"");
    ASSERT_TRUE(tmux->started());
    (void)tmux->Screen("File");
    tmux->Keys("M-f");
    (void)tmux->Screen("Ask");
    tmux->Keys("Enter");
    ASSERT_TRUE(tmux->WaitForWindow(1)) << tmux->Windows();
    tmux->KeysTo(0, "Escape");
    std::string parent = tmux->ScreenOf(0, "Screens");
    EXPECT_NE(parent.find("(1 Screens, 1 Windows)"), std::string::npos) << parent;
    EXPECT_EQ(parent.find("Close Program?"), std::string::npos) << parent;
    tmux->KeysTo(0, "Enter");
    tmux->KeysTo(1, "yes Enter");
    EXPECT_EQ(WaitForFileLine(dir.path() / "answer.txt"), "yes");
    // The child printed nothing and did not fail: its window closes at once.
    ASSERT_TRUE(tmux->WaitForWindow(1, false)) << tmux->ScreenOf(1, "");
    tmux->KeysTo(0, "Escape");
    parent = tmux->ScreenOf(0, "Close Program?");
    EXPECT_NE(parent.find("Close Program? (0 Screens, 0 Windows)"), std::string::npos) << parent;
}

// Without tmux the command runs in this program while the display is up:
// what it writes to standard output is shown afterwards in the viewer.
TEST(MainWindowE2E, OutputOfACommandIsShownAfterItNotOverTheScreen) {
    MQ_NEED_DATABASE();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("XYMENU.PMT", "File\r\n\tHello,PrcExec HELLO.PRX\r\n");
    dir.Write("HELLO.PRX", "WRITE(1;-1;'Caf\xE9 \x80 A\xF1o'+.lf$)\r\nEND\r\n");
    const auto tmux = StartApp(dir, "\"/APNAME:'XY:Test'\"", "-u TMUX");
    ASSERT_TRUE(tmux->started());
    (void)tmux->Screen("File");
    tmux->Keys("M-f");
    (void)tmux->Screen("Hello");
    tmux->Keys("Enter");
    const std::string s = tmux->Screen("Output of PrcExec HELLO.PRX");
    EXPECT_NE(s.find("Output of PrcExec HELLO.PRX"), std::string::npos) << s;
    EXPECT_NE(s.find("Caf\xC3\xA9 \xE2\x82\xAC A\xC3\xB1o"), std::string::npos) << s;
}

// Without connection parameters the program asks for them in the connection
// dialog. Blank answers take the test server from the libpq environment; a
// password is shown masked; the remember answer keeps the answers in a file
// only its owner can read.
TEST(MainWindowE2E, TheConnectionDialogAnsweredInATerminal) {
    MQ_NEED_DATABASE();
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    dir.Write("XYMENU.PMT", "File\r\n\tHello,ExpEval A=1\r\n");
    const std::unique_ptr<TmuxSession> app = StartApp(dir, "/APNAME:XY:Test");
    const TmuxSession& tmux = *app;
    ASSERT_TRUE(tmux.started());

    std::string s = tmux.Screen("Remember (Y/N):");
    for (const char* shown : {"Database access", "Host:", "Database:", "User:", "Password:", "localhost", "Ok"})
        EXPECT_NE(s.find(shown), std::string::npos) << shown << "\n" << s;
    // The host's text is selected when the dialog opens: a blank replaces it.
    tmux.Keys("Space Tab Tab Tab");
    tmux.Keys("-l 'secret'");
    s = tmux.Screen("******");
    EXPECT_EQ(s.find("secret"), std::string::npos) << s;
    tmux.Keys("Tab");
    tmux.Keys("-l 'Y'");
    tmux.Keys("Enter");
    s = tmux.Screen("Marlinq Application Runtime");
    EXPECT_NE(s.find("File"), std::string::npos) << s;

    const std::filesystem::path remembered = dir.path() / "sqlusrprm.dat";
    ASSERT_TRUE(std::filesystem::exists(remembered));
    EXPECT_EQ(std::filesystem::status(remembered).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(ReadAll(remembered).find("'secret'"), std::string::npos) << ReadAll(remembered);

    tmux.Keys("Escape");
    s = tmux.Screen("Close Program?");
    tmux.Keys("Enter");  // Yes
    EXPECT_EQ(WaitForFileLine(dir.path() / "rc.txt"), "0") << ReadAll(dir.path() / "err.txt");
}

}  // namespace
}  // namespace mq::test
