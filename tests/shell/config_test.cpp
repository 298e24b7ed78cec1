// Configuration files: the start-up list with its placeholders, the file
// formats, missing and failing files, writing assignments back, the
// language variables file and the PrcExec action that runs scripts with
// configuration and library files.
#include "shell/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/scripts.h"
#include "lang/variables.h"
#include "shell/prcexec.h"
#include "shell/wiring.h"
#include "tests/support/lang_fixture.h"
#include "tests/support/services.h"

namespace mq::shell {
namespace {

using core::Lit;
using core::Status;
using test::D;
using test::S;

// Fixture: each test runs inside a fresh temporary folder whose "def" subfolder is the default
// folder, with application name "XX:Demo" and connection "H,D,U", so the placeholders in
// configuration file names expand to known values.
class ConfigTest : public test::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        // The previous working folder is kept so TearDown can return to it, because every relative
        // file name in these tests resolves against the temporary folder.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        std::filesystem::create_directories(dir_.path() / "def");
        core::AreaGuard guard;
        // Only the part before the colon is used as the prefix: the tests expect
        // "%APNAME%NONE.DAT" to become "XXNONE.DAT".
        ASSERT_EQ(core::SetEnvValue(core::env::AppName, Lit("XX:Demo")), 0);
        // The three connection fields appear in the start-up file names the first test writes,
        // such as XXCLCUSR.H.D.DAT and XXCLCUSR.H.D.U.DAT.
        ASSERT_EQ(core::SetEnvValue(core::env::Connection, Lit("H,D,U")), 0);
        ASSERT_EQ(core::SetEnvValue(core::env::DefaultFolder, D((dir_.path() / "def").string())), 0);
    }
    void TearDown() override {
        // Resetting the choose_files hook that one test installs keeps it from reaching later
        // tests, and freeing the scripts lets ScriptCount start from zero.
        mq::test::ChangeServices<shell::Services>([&](shell::Services& s) { s.choose_files = nullptr; });
        lang::ScriptsFreeAll();
        std::filesystem::current_path(old_);
        LangTest::TearDown();
    }
    // An unknown variable evaluates to the empty text, which the tests use to prove an assignment
    // never ran.
    static std::string Text(const std::string& expr) {
        core::AreaGuard guard;
        return S(lang::EvaluateText(D(expr)));
    }
    // The file is read in binary mode so CR LF pairs in the written contents reach the comparison
    // unchanged.
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_.path() / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string Detail() { return S(core::ErrorDetail()); }

    test::TempDir dir_;
    std::filesystem::path old_;
};

// A*100+B*10+C gives 1*100+2*10+3 = 123 only if all three written files ran. V=2 shows
// XXCLCUSR.H.D.DAT ran after XXPARINI.H.DAT, and the user file XXCLCUSR.H.D.U.DAT is missing at
// first without causing an error.
TEST_F(ConfigTest, StartupListRunsTheFourFilesInOrderSkippingMissingOnes) {
    dir_.Write("def/XXPARINI.H.DAT", "A=1;V=1");
    dir_.Write("def/XXCLCUSR.H.D.DAT", "B=2;V=2");
    dir_.Write("def/XXCLCFIX.H.D.DAT", "C=3");
    EXPECT_EQ(ConfigRunList(Lit(kStartupConfigList)), 0) << Detail();
    EXPECT_EQ(Text("A*100+B*10+C"), "123");
    EXPECT_EQ(Text("V"), "2");
    dir_.Write("def/XXCLCUSR.H.D.U.DAT", "V=4");
    EXPECT_EQ(ConfigRunList(Lit(kStartupConfigList)), 0) << Detail();
    EXPECT_EQ(Text("V"), "4") << "the user's file overrides the database's";
}

TEST_F(ConfigTest, LineBreaksAndSemicolonsSeparateAssignments) {
    // The four spellings cover line feeds, semicolons, CR LF with a trailing break, and leading or
    // blank lines.
    const char* contents[] = {"A=1\nB$='x'", "A=1;B$='x'", "A=1\r\nB$='x'\r\n", "\nA=1\n\nB$='x'\n"};
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        (void)lang::Execute(Lit("A=0;B$=''"));
        dir_.Write("C.DAT", content);
        EXPECT_EQ(ConfigRun(Lit("C.DAT"), 0), 0) << Detail();
        EXPECT_EQ(Text("A"), "1");
        EXPECT_EQ(Text("B$"), "x");
    }
}

// The name is looked up in the current folder first. It is taken from the default folder only
// while no file of that name is in the current folder.
TEST_F(ConfigTest, CurrentFolderComesBeforeTheDefaultFolder) {
    dir_.Write("def/P.DAT", "W=2");
    EXPECT_EQ(ConfigRun(Lit("P.DAT"), 0), 0);
    EXPECT_EQ(Text("W"), "2");
    dir_.Write("P.DAT", "W=1");
    EXPECT_EQ(ConfigRun(Lit("P.DAT"), 0), 0);
    EXPECT_EQ(Text("W"), "1");
}

// The break inside the open quote becomes a semicolon in the value ("a;b"). The following line
// still starts a new assignment, so N=5 runs.
TEST_F(ConfigTest, QuoteOpenAtALineBreakReadsTheBreakAsASemicolon) {
    dir_.Write("Q.DAT", "S$='a\nb'\nN=5");
    EXPECT_EQ(ConfigRun(Lit("Q.DAT"), 0), 0) << Detail();
    EXPECT_EQ(Text("S$"), "a;b");
    EXPECT_EQ(Text("N"), "5");
}

// With flag 0 a missing file returns 0 and leaves the last status at 0. With Required it returns
// FILE_NOT_FOUND and the file name becomes the detail.
TEST_F(ConfigTest, MissingFileIsAnErrorOnlyWhenMarked) {
    EXPECT_EQ(ConfigRun(Lit("NONE.DAT"), 0), 0);
    EXPECT_EQ(core::LastStatus(), 0u);
    EXPECT_EQ(ConfigRun(Lit("NONE.DAT"), cfgflag::Required), core::st::FILE_NOT_FOUND);
    EXPECT_EQ(Detail(), "NONE.DAT");
    core::ClearLastError();
    // In a list, ";1" after a name marks it as required. The plain NONE.DAT is skipped, and the
    // expanded XXNONE.DAT fails and names itself.
    EXPECT_EQ(ConfigRunList(Lit("NONE.DAT,%APNAME%NONE.DAT;1")), core::st::FILE_NOT_FOUND);
    EXPECT_EQ(Detail(), "XXNONE.DAT");
}

TEST_F(ConfigTest, FailingAssignmentStopsTheFileAndNamesItsLine) {
    dir_.Write("E.DAT", "A=1\nB=(\nC=3");
    dir_.Write("F.DAT", "D=4");
    // Only a lower bound on the returned status is checked here, not its exact code.
    EXPECT_GE(ConfigRunList(Lit("E.DAT,F.DAT")), core::st::TYPE_MISMATCH);
    EXPECT_NE(Detail().find("File: E.DAT line: 2"), std::string::npos) << Detail();
    EXPECT_EQ(Text("A"), "1");
    EXPECT_EQ(Text("C"), "") << "the rest of the file does not run";
    EXPECT_EQ(Text("D"), "") << "nor do the later files";
}

// Merging writes the given items in place of same-named ones, keeps the rest, and then runs the
// file, so A reads 2 both in the file and in memory.
TEST_F(ConfigTest, MergeReplacesNamedItemsKeepsTheOthersAndRunsTheFile) {
    dir_.Write("M.DAT", "A=1;B=3");
    EXPECT_EQ(ConfigMerge(Lit("M.DAT"), Lit("A=2")), 0) << Detail();
    EXPECT_EQ(Read("M.DAT"), "A=2;B=3");
    EXPECT_EQ(Text("A"), "2");

    (void)lang::Execute(Lit("K=7"));
    // A bare "K" is written with its current value 7, and "A=A+1" is written as A=3 because A was
    // 2. The given items come first in their own order, followed by the kept B=3.
    EXPECT_EQ(ConfigMerge(Lit("M.DAT"), Lit("S$='x y',K,A=A+1")), 0) << Detail();
    EXPECT_EQ(Read("M.DAT"), "S$='x y';K=7;A=3;B=3");
    EXPECT_EQ(Text("A"), "3");

    // A line break in the old file separates items too.
    dir_.Write("N.DAT", "A=1\r\nB=3\r\n");
    EXPECT_EQ(ConfigMerge(Lit("N.DAT"), Lit("B=4")), 0) << Detail();
    // The old items separated by CR LF are written back joined by ';' after the new item, and the
    // trailing break leaves no empty item.
    EXPECT_EQ(Read("N.DAT"), "B=4;A=1");

    // A new file is created.
    EXPECT_EQ(ConfigMerge(Lit("%APNAME%NEW.DAT"), Lit("Z=1")), 0) << Detail();
    EXPECT_EQ(Read("XXNEW.DAT"), "Z=1");
}

TEST_F(ConfigTest, FailedMergeLeavesTheFileAsItWas) {
    dir_.Write("M.DAT", "A=1;B=3");
    // After the failure the file must hold exactly its old contents.
    EXPECT_GE(ConfigMerge(Lit("M.DAT"), Lit("A=(")), core::st::TYPE_MISMATCH);
    EXPECT_EQ(Read("M.DAT"), "A=1;B=3");
}

TEST_F(ConfigTest, LanguageVariablesTakeCatalogTexts) {
    EXPECT_EQ(LangVarsLoad(), 0) << "a missing file is no error";
    dir_.Write("def/XXLANGVARS.DAT", "T$=0020\r\nU$=9999\r\n\r\nN#=9999\r\n");
    (void)lang::Execute(Lit("U$='old';N#=5"));
    EXPECT_EQ(LangVarsLoad(), 0) << Detail();
    EXPECT_EQ(Text("T$"), "Cancel");
    EXPECT_EQ(Text("U$"), "") << "a number without catalog entry gives the empty text";
    EXPECT_EQ(Text("N#"), "");
    dir_.Write("def/XXLANGVARS.DAT", "T$=0020\nno equals sign\n");
    EXPECT_EQ(LangVarsLoad(), core::st::SINTAXERROR);
    EXPECT_NE(Detail().find("XXLANGVARS.DAT line: 2"), std::string::npos) << Detail();
}

std::string g_title;
// A choose_files hook that records the title it is shown and returns every offered name as chosen.
core::StrDesc ChooseAll(core::StrDesc title, core::StrDesc names) {
    g_title = S(title);
    return names;
}

TEST_F(ConfigTest, BuiltinsReachConfigurationFilesAndScripts) {
    // WireRuntime connects the builtins to these configuration and script actions. The matching
    // lang config service is removed again at the end of the test.
    WireRuntime();
    dir_.Write("E.DAT", "EA=4\nEB$='b'");
    // The main part of S.PRX stops at END. Label GO builds "done " followed by EB$, which the
    // configuration file set in an earlier case.
    dir_.Write("S.PRX", "END\nDEF_FN GO\nX$=_$(30;0;'done '+EB$)\nRETURN");
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"EXEC$('E.DAT')", ""},  // a name with an extension: a configuration file
        {"EA", "4"},
        {"EB$", "b"},
        {"WRITE('%APNAME%W.DAT';-2;'EA=EA+1')+1", "1"},  // status 0
        {"EA", "5"},  // the merged file ran at once
        {"EXEC$('S.PRX';'GO')", "done b"},  // with a label: a script
        {"EXEC$('NONE.DAT')", "<error 164>"},
    };
    // Each case clears the last error so a failure recorded by one expression cannot change the
    // text of the next.
    for (const auto& c : cases) {
        core::ClearLastError();
        EXPECT_EQ(Text(c.expr), c.expected) << c.expr;
    }
    // The file holds EA=5, not the expression: EA was 4 when "EA=EA+1" was evaluated for writing.
    EXPECT_EQ(Read("XXW.DAT"), "EA=5");
    mq::test::ChangeServices<lang::Services>([&](lang::Services& s) { s.config = nullptr; });
}

// The argument reads FILE;LIBRARY;LIBRARY,ENTRY,CONFIG. Starting from R=0, F1 adds 1, F2 adds 10
// and K*100 adds 500 from C1.DAT, giving 511. The main part's R=-1 does not run when an entry is
// named.
TEST_F(ConfigTest, PrcExecRunsConfigurationLibrariesAndTheEntry) {
    (void)lang::Execute(Lit("R=0"));
    dir_.Write("C1.DAT", "K=5");
    dir_.Write("L1.PRX", "DEF_FN F1\nR=R+1\nRETURN");
    dir_.Write("L2.PRX", "DEF_FN F2\nR=R+10\nRETURN");
    dir_.Write("MAIN.PRX", "R=-1\nEND\nDEF_FN GO\nCALL F1\nCALL F2\nR=R+K*100\nTMP=1");
    EXPECT_EQ(PrcExec(Lit("MAIN.PRX;L1.PRX;L2.PRX,GO,C1.DAT")), 0) << Detail();
    EXPECT_EQ(Text("R"), "511");
    EXPECT_EQ(lang::ScriptCount(), 0) << "libraries are freed after the run";
    EXPECT_FALSE(lang::VarFind(Lit("TMP")).found()) << "the script runs with local variables";

    // Without an entry only the main part runs, up to END, leaving R=-1.
    EXPECT_EQ(PrcExec(Lit("MAIN.PRX")), 0);
    EXPECT_EQ(Text("R"), "-1");
    // A missing library gives FILE_NOT_FOUND, and no compiled script is left behind afterwards.
    EXPECT_EQ(PrcExec(Lit("MAIN.PRX;NOLIB.PRX,GO")), core::st::FILE_NOT_FOUND);
    EXPECT_EQ(lang::ScriptCount(), 0);
}

// PrcExec without a script file (and without an entry to look for) says
// what the action needs; an entry alone is looked for in what is compiled.
TEST_F(ConfigTest, PrcExecWithoutAScriptFileNamesWhatIsMissing) {
    // An empty argument, blanks only, an empty file name before an entry and configuration, and a
    // bare ';' all return SINTAXERROR with the usage text as detail.
    for (const char* argument : {"", "  ", ",,C1.DAT", ";"}) {
        core::ClearLastError();
        EXPECT_EQ(PrcExec(core::StrFromZ(argument)), core::st::SINTAXERROR) << argument;
        EXPECT_EQ(Detail(), "PrcExec without a script file: PrcExec FILE[;LIBRARY...][,ENTRY[,CONFIG...]]")
            << argument;
    }
    core::ClearLastError();
    // An entry without a file is looked up among the compiled scripts. Here NOSUCH is not found,
    // so the entry's name becomes the detail.
    EXPECT_EQ(PrcExec(Lit(",NOSUCH")), core::st::SINTAXERROR);
    EXPECT_EQ(Detail(), "NOSUCH");
}

TEST_F(ConfigTest, PrcExecWildcardRunsEveryChosenScript) {
    (void)lang::Execute(Lit("R=0"));
    dir_.Write("def/A1.PRX", "R=R+1");
    dir_.Write("def/A2.PRX", "R=R+10");
    dir_.Write("def/B1.PRX", "R=R+100");
    // Without a choose_files hook, a wildcard name returns FEATUREREMOVED.
    EXPECT_EQ(PrcExec(Lit("A*.PRX")), core::st::FEATUREREMOVED) << "no selection list yet";
    mq::test::ChangeServices<shell::Services>([&](shell::Services& s) { s.choose_files = &ChooseAll; });
    // The hook chooses A1.PRX and A2.PRX from the default folder but not B1.PRX, so R becomes 1+10
    // = 11.
    EXPECT_EQ(PrcExec(Lit("A*.PRX")), 0) << Detail();
    EXPECT_EQ(Text("R"), "11");
    EXPECT_EQ(g_title, "Target File");
    core::ClearLastError();
    // When no file matches the pattern, the result is FILE_NOT_FOUND with the detail "Process not
    // defined".
    EXPECT_EQ(PrcExec(Lit("Z*.PRX")), core::st::FILE_NOT_FOUND);
    EXPECT_EQ(Detail(), "Process not defined");
}

}  // namespace
}  // namespace mq::shell
