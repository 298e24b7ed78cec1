// External programs: the viewers file, viewer runs with placeholders and
// arguments, the recorded children, the help index and the Help verb.
#include "shell/programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/status.h"
#include "core/strstore.h"
#include "platform/msgbox.h"
#include "shell/help.h"
#include "tests/support/lang_fixture.h"

namespace mq::test {
namespace {

using namespace mq::shell;
namespace fs = std::filesystem;

// Polls every 20 ms until done() holds or ms has passed, then checks once more. With the default
// 3000 ms that is 150 polls before the final check.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Keys may be numbers or names; the cases here map browser to 2, PDF to 3, WORDPROC to 4 and
// OFFICE to 5. Lines starting with "#" or ";", lines without "=", and the key 7 are skipped.
// Blanks around key and value are trimmed, CR LF endings are accepted, and quotes are kept.
TEST(ViewerConfigTest, Lookup) {
    const std::string config =
        "# viewers\r\n"
        "1 = vim -n\r\n"
        "browser=firefox\n"
        "; old entry\n"
        "PDF=\n"
        "no equals sign\n"
        "7=ignored\n"
        "WORDPROC=first\n"
        "4=second\n"
        "  OFFICE  =  \"/opt/office suite/bin\"  \n";
    const struct {
        int viewer;
        bool found;
        const char* value;
    } cases[] = {
        {1, true, "vim -n"},
        {2, true, "firefox"},
        {3, true, ""},  // named empty: cannot be started
        {4, true, "second"},  // the last line wins
        {5, true, "\"/opt/office suite/bin\""},
        {0, false, ""},
        {6, false, ""},
        {7, false, ""},
    };
    for (const auto& c : cases) {
        std::string value;
        // value is checked only when found, since a missed lookup says nothing about what it
        // holds.
        EXPECT_EQ(ViewerConfigLookup(config, c.viewer, &value), c.found) << c.viewer;
        if (c.found) EXPECT_EQ(value, c.value) << c.viewer;
    }
    std::string value;
    EXPECT_FALSE(ViewerConfigLookup("", 1, &value));
    // Empty keys and a trailing line with no "=" find nothing.
    EXPECT_FALSE(ViewerConfigLookup("=x\n==\n1", 1, &value));
}

// Programs run from a fresh default folder that holds the viewers file, with
// HOME pointing there too so no file of the machine's user is read. The
// viewer program `opener.sh` writes its arguments to the file "opened".
class ProgramsTest : public LangTest {
protected:
    // Setting HOME to the test folder and unsetting the viewer variables leaves only this test's
    // files and settings to choose a viewer from.
    void SetUp() override {
        LangTest::SetUp();
        ASSERT_EQ(::setenv("HOME", dir_.path().c_str(), 1), 0);
        ASSERT_EQ(::unsetenv("MARLINQ_VIEWERS"), 0);
        for (const char* v : {"EDITOR", "VISUAL", "PAGER", "BROWSER"}) ASSERT_EQ(::unsetenv(v), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D(dir_.path().string())), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::HelpFolder, D((dir_.path() / "Help").string())), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("XX")), 0);
        // The script writes a temporary file and renames it to "opened". Opened waits only for the
        // name to exist, so the rename keeps it from reading a half-written file.
        opener_ = dir_.Write("opener.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"" +
                                              (dir_.path() / "opened").string() + "\"\n");
        ASSERT_EQ(::chmod(opener_.c_str(), 0755), 0);
    }
    void Config(const std::string& text) { dir_.Write("viewers.cfg", text); }
    // Waits up to 3 s for the script's output; "<nothing opened>" marks a program that never ran.
    std::string Opened() {
        const fs::path p = dir_.path() / "opened";
        if (!WaitFor([&] { return fs::exists(p); })) return "<nothing opened>";
        return Read(p);
    }
    TempDir dir_;
    fs::path opener_;
};

// %APPPATH_DEFAULT% expands to the default folder. The configured argument "--new" comes before
// the run's arguments, which split at blanks except inside quotes, so "\"a page.html\" x" gives
// two arguments.
TEST_F(ProgramsTest, ViewerRunsItsProgramWithPlaceholdersAndArguments) {
    Config("2=%APPPATH_DEFAULT%/opener.sh --new\n");
    ASSERT_EQ(ViewerRun(2, core::Lit("\"a page.html\" x")), 0);
    EXPECT_EQ(Opened(), "--new|a page.html|x|");
}

// An empty or unrunnable program gives GENERIC, while viewer numbers 0 and 6 give BADINPUTDATA.
TEST_F(ProgramsTest, ViewerStatuses) {
    Config("3=\n4=/no/such/viewer\n");
    const struct {
        int viewer;
        core::Status status;
    } cases[] = {
        {3, core::st::GENERIC},  // configured empty
        {4, core::st::GENERIC},  // cannot be executed
        {0, core::st::BADINPUTDATA},
        {6, core::st::BADINPUTDATA},
    };
    for (const auto& c : cases) {
        core::ClearLastError();
        EXPECT_EQ(ViewerRun(c.viewer, core::Lit("x")), c.status) << c.viewer;
    }
}

// Viewer 1 with no configured entry takes EDITOR, then PAGER, then xdg-open. Unconfigured viewer 3
// also gets xdg-open, and configured viewer 2 keeps its entry.
TEST_F(ProgramsTest, UnconfiguredEditorComesFromTheEnvironment) {
    Config("2=firefox\n");
    ASSERT_EQ(::setenv("PAGER", "/bin/false", 1), 0);
    ASSERT_EQ(::setenv("EDITOR", opener_.c_str(), 1), 0);
    EXPECT_EQ(ViewerProgram(1), opener_.string()) << "EDITOR before PAGER";
    ASSERT_EQ(ViewerRun(1, core::Lit("notes.txt")), 0);
    EXPECT_EQ(Opened(), "notes.txt|");
    ASSERT_EQ(::unsetenv("EDITOR"), 0);
    EXPECT_EQ(ViewerProgram(1), "/bin/false");
    ASSERT_EQ(::unsetenv("PAGER"), 0);
    EXPECT_EQ(ViewerProgram(1), "xdg-open");
    EXPECT_EQ(ViewerProgram(3), "xdg-open");
    EXPECT_EQ(ViewerProgram(2), "firefox");
}

// The file named by MARLINQ_VIEWERS is read first, then viewers.cfg in the default folder, then
// .config/marlinq/viewers.cfg under HOME. There, EDITOR serves as the key for viewer 1.
TEST_F(ProgramsTest, ViewersFileNamedByTheEnvironmentComesFirst) {
    Config("1=from-default-folder\n");
    const fs::path named = dir_.Write("elsewhere/v.cfg", "EDITOR=from-named-file\n");
    ASSERT_EQ(::setenv("MARLINQ_VIEWERS", named.c_str(), 1), 0);
    EXPECT_EQ(ViewerProgram(1), "from-named-file");
    ASSERT_EQ(::unsetenv("MARLINQ_VIEWERS"), 0);
    EXPECT_EQ(ViewerProgram(1), "from-default-folder");
    fs::remove(dir_.path() / "viewers.cfg");
    dir_.Write(".config/marlinq/viewers.cfg", "1=from-home\n");
    EXPECT_EQ(ViewerProgram(1), "from-home");
}

// An empty command, a missing program and an error descriptor all give GENERIC. A command with an
// argument starts the program with that argument.
TEST_F(ProgramsTest, ProcessStartStatuses) {
    EXPECT_EQ(ProcessStart(core::Lit("")), core::st::GENERIC);
    EXPECT_EQ(ProcessStart(core::Lit("/no/such/program")), core::st::GENERIC);
    EXPECT_EQ(ProcessStart(core::StrError(core::st::FILE_NOT_FOUND)), core::st::GENERIC);
    EXPECT_EQ(ProcessStart(D(opener_.string() + " one")), 0);
    EXPECT_EQ(Opened(), "one|");
}

// Each child loops until the stop file exists, so the counts are read while all of them still run.
// A failed start adds nothing to the count. After the first batch ends, the stop file is removed
// so the second batch waits again. The second batch starts kChildSlots + 2 children, and every
// start returns 0, but the count stays at kChildSlots.
TEST_F(ProgramsTest, ChildrenAreCountedWhileTheyRunAtMost32) {
    // The children run until the test lets them go, however slowly they start.
    const fs::path stop = dir_.path() / "stop";
    const fs::path wait = dir_.Write("wait.sh", "until [ -e '" + stop.string() + "' ]; do sleep 0.05; done\n");
    const std::string child = "sh " + wait.string();
    EXPECT_EQ(ChildrenRunning(), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ChildStart(D(child)), 0);
    EXPECT_EQ(ChildrenRunning(), 3);
    EXPECT_EQ(ChildStart(core::Lit("/no/such/program")), core::st::GENERIC);
    EXPECT_EQ(ChildrenRunning(), 3);
    dir_.Write("stop", "");
    EXPECT_TRUE(WaitFor([] { return ChildrenRunning() == 0; }, 5000));
    fs::remove(stop);
    for (int i = 0; i < kChildSlots + 2; ++i) ASSERT_EQ(ChildStart(D(child)), 0) << i;
    EXPECT_EQ(ChildrenRunning(), kChildSlots);
    dir_.Write("stop", "");
    EXPECT_TRUE(WaitFor([] { return ChildrenRunning() == 0; }, 5000));
}

// Help/XXindex.html is tried and then index.html in the default folder; the page found is opened
// with viewer 2 and passed as its full path.
TEST_F(ProgramsTest, HelpIndexOpensTheFirstPageFound) {
    Config("2=" + opener_.string() + "\n");
    const struct {
        const char* file;    // relative to the default folder
        const char* opened;  // relative to the default folder
    } cases[] = {
        {"Help/XXindex.html", "Help/XXindex.html"},
        {"index.html", "index.html"},
    };
    for (const auto& c : cases) {
        // Removing the last output makes Opened wait for this case's run.
        fs::remove(dir_.path() / "opened");
        const fs::path page = dir_.Write(c.file, "<html></html>");
        ASSERT_EQ(HelpIndex(core::Lit("XX")), 0) << c.file;
        EXPECT_EQ(Opened(), (dir_.path() / c.opened).string() + "|") << c.file;
        // The page is removed so the next case finds only its own.
        fs::remove(page);
    }
}

// With no page found, HelpIndex still returns 0 and shows one box naming the page it looked for.
TEST_F(ProgramsTest, HelpIndexWithoutPageShowsMessage72) {
    ASSERT_EQ(HelpIndex(core::Lit("XX")), 0);
    const auto& boxes = platform::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Help Pages");
    EXPECT_EQ(boxes[0].text, "Help Page not defined\r\nXXindex.html");
}

// An argument such as "About" shows the about box. An empty argument with a name after the colon
// opens HELPURL plus the name as one percent-escaped segment, with blanks as %20, "/" as %2F and
// byte F1 as %C3%B1. A blank argument with no name falls back to the help index, and without a
// page that shows a box.
TEST_F(ProgramsTest, HelpVerb) {
    Config("2=" + opener_.string() + "\nHELPURL = https://help.test/apps/\n");
    // An argument: the about box.
    ASSERT_EQ(HelpVerb(core::Lit("About")), 0);
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].caption, "About Box");
    // A name after the colon: the configured address with that name as one
    // escaped path segment (1252 letters as their UTF-8 bytes).
    ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("XX:Stock Control A\xF1o/1")), 0);
    ASSERT_EQ(HelpVerb(core::Lit("")), 0);
    EXPECT_EQ(Opened(), "https://help.test/apps/Stock%20Control%20A%C3%B1o%2F1|");
    // No name: the help index, here absent.
    platform::ResetMessageBoxes();
    ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("XX:")), 0);
    ASSERT_EQ(HelpVerb(core::Lit(" ")), 0);
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].caption, "Help Pages");
}

// Without HELPURL, the name "Shop" does not lead to an address; the index XXindex.html in the
// default folder is opened.
TEST_F(ProgramsTest, HelpVerbWithoutAnAddressOpensTheIndex) {
    // No address is built in: a named application gets its local index.
    Config("2=" + opener_.string() + "\n");
    ASSERT_EQ(core::SetEnvValue(core::env::AppName, core::Lit("XX:Shop")), 0);
    dir_.Write("XXindex.html", "<html></html>");
    ASSERT_EQ(HelpVerb(core::Lit("")), 0);
    EXPECT_EQ(Opened(), (dir_.path() / "XXindex.html").string() + "|");
}

// The error text must mention the web browser, the program or "no program configured", and a
// BROWSER= hint. The first call has no page, so nothing is started and it returns 0.
TEST_F(ProgramsTest, AViewerThatCannotStartIsNamedInTheError) {
    const struct {
        const char* config;
        const char* named;  // what the error text must name
    } cases[] = {
        {"2=/no/such/browser\n", "/no/such/browser"},
        {"2=\n", "no program configured"},
    };
    for (const auto& c : cases) {
        Config(c.config);
        core::ClearLastError();
        EXPECT_EQ(HelpIndex(core::Lit("XX")), 0) << "no page: nothing to open";
        dir_.Write("index.html", "<html></html>");
        const core::Status s = HelpIndex(core::Lit("XX"));
        fs::remove(dir_.path() / "index.html");
        ASSERT_EQ(s, core::st::GENERIC) << c.config;
        const std::string text = S(core::ErrorText(s));
        EXPECT_NE(text.find("web browser"), std::string::npos) << text;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_NE(text.find("BROWSER="), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace mq::test
