// The real binary: start-up, the connection from the parameters file, the
// working folders, and the exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/connection.h"
#include "tests/support/core_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/demo.h"
#include "tests/support/process.h"

namespace mq::test {
namespace {

// A parameters file whose empty values take the test server from the
// libpq environment.
constexpr const char* kParams = "sqlhost=\r\ndatabase=\r\nuser=\r\npassw=\r\n";

TEST(StartupE2E, PlainRunConnectsAndExitsCleanly) {
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("MRMENU.PMT", "File\r\n\tHello,ExpEval A=1\r\n");
    const RunResult r = RunProgram(MarlinqPath(), {}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(StartupE2E, WithoutConnectionParametersTheRunSaysWhereAndWhatTheFileHolds) {
    TempDir dir;
    const RunResult r = RunProgram(MarlinqPath(), {}, dir.path().string());
    EXPECT_EQ(r.exit_code, 162) << r.err;
    for (const std::string& said : {std::string("SQLERROR(SQLCONNECT)"), std::string("sqlparams.dat was not found"),
                                    (dir.path() / "sqlparams.dat").string(), std::string("sqlhost="),
                                    std::string("database="), std::string("user="), std::string("passw=")})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
}

TEST(StartupE2E, ARefusedConnectionNamesTheHostAndPortTried) {
    TempDir dir;
    dir.Write("sqlparams.dat", "sqlhost='127.0.0.1'\r\ndatabase=\r\nuser=\r\npassw=\r\n");
    // Port 1 of the loopback address: nothing listens there.
    const ScopedEnv port("PGPORT", "1");
    const RunResult r = RunProgram(MarlinqPath(), {}, dir.path().string());
    EXPECT_EQ(r.exit_code, 162) << r.err;
    EXPECT_NE(r.err.find("host 127.0.0.1, port 1"), std::string::npos) << r.err;
}

TEST(StartupE2E, WithoutAStartMenuTheGeneratedMenuOpensAndTheLogSaysWhatWasLookedForWhere) {
    MQ_NEED_DATABASE();
    const struct {
        std::vector<std::string> args;
        const char* menu;  // the name looked for
    } cases[] = {
        {{"/APNAME:'XY:Test'"}, "XYMENU"},
        {{"/APNAME:'XY:Test'", "/APSTART:MAIN"}, "MAIN"},
        {{}, "MRMENU"},  // the default application
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.Write("sqlparams.dat", kParams);
        dir.Write("OTHERMENU.PMT", "File\r\n\tHello,ExpEval A=1\r\n");
        const RunResult r = RunProgram(MarlinqPath(), c.args, dir.path().string());
        EXPECT_EQ(r.exit_code, 0) << c.menu << r.err;
        std::string log;
        std::size_t pmt_files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.size() > 7 && name.substr(name.size() - 7) == "log.txt") log += ReadFile(e.path());
            if (e.path().extension() == ".PMT") ++pmt_files;
        }
        for (const std::string& said : {std::string(c.menu) + ".PMT", std::string(c.menu) + ".PPN", dir.path().string()})
            EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
        EXPECT_EQ(pmt_files, 1u) << "the generated menu leaves nothing in the application's folder";
    }
}

// A database of its own: naming a database builds the dictionary from its
// catalog, which must not see the tables other tests create and drop.
class StartupDbE2E : public DbTest {
protected:
    void TearDown() override {
        if (!db_.empty()) (void)db::Execute(D("DROP DATABASE IF EXISTS " + db_ + ";"));
        DbTest::TearDown();
    }
    std::string db_;
};

TEST_F(StartupDbE2E, ANamedDatabaseGetsItsWorkingFolders) {
    db_ = UniqueName("startup");
    ASSERT_EQ(db::Execute(D("CREATE DATABASE " + db_ + ";")), 0);
    TempDir dir;
    dir.Write("sqlparams.dat", "database='" + db_ + "'");
    const RunResult r = RunProgram(MarlinqPath(), {"/RUN:'ExpEval A=1'"}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / db_ / "datas"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / db_ / "data"));
}

// The text of every file named `name` below the folder, one after the other.
std::string FilesNamed(const std::filesystem::path& folder, const std::string& name) {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename() != name) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return text;
}

// An operator's start only logs the navigation indexes that are missing;
// /REORG makes them (and the tables that are missing), and afterwards the
// start finds nothing to log.
TEST_F(StartupDbE2E, MissingNavigationIndexesAreLoggedAndReorgMakesThem) {
    db_ = UniqueName("reorg");
    ASSERT_EQ(db::Execute(D("CREATE DATABASE " + db_ + ";")), 0);
    TempDir dir;
    dir.Write("sqlparams.dat", "database='" + db_ + "'");
    dir.Write("XYDICC.DAT",
              "01**01ITEMS\r\n01       006 ACODE\r\n01       020 ANAME\r\n"
              "01**01NEWT\r\n01       004 AK\r\n31<0001006>\r\n");
    // The connection moves the working folders to the database's own.
    dir.Write(db_ + "/data/XYMENU.PMT", "File\r\n\tHello,ExpEval A=1\r\n");
    {
        db::DisconnectAll();
        ASSERT_EQ(db::Connect(core::Lit(""), D(db_), D(User()), core::Lit(""), 0), 0);
        ASSERT_EQ(db::Execute(core::Lit("CREATE TABLE \"ITEMS\" (\"CODE\" varchar(6), \"NAME\" varchar(20));")), 0);
        db::DisconnectAll();
        ASSERT_EQ(db::Connect(core::Lit(""), D(Database()), D(User()), core::Lit(""), 0), 0);
    }
    const std::vector<std::string> app = {"/APNAME:'XY:Test'"};
    RunResult r = RunProgram(MarlinqPath(), app, dir.path().string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string log = FilesNamed(dir.path(), "XYlog.txt");
    EXPECT_NE(log.find("Key 1 of ITEMS has no navigation index (\"CODE\" NULLS FIRST, \"NAME\" NULLS FIRST) "
                       "(the reorganization /REORG makes it)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Table NEWT is missing"), std::string::npos) << log;

    r = RunProgram(MarlinqPath(), {"/APNAME:'XY:Test'", "/REORG"}, dir.path().string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Key 1 of ITEMS has no navigation index (\"CODE\" NULLS FIRST, \"NAME\" NULLS FIRST): "
                         "created ITEMS_nav1"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Table NEWT is missing: created"), std::string::npos) << r.out;

    r = RunProgram(MarlinqPath(), {"/APNAME:'XY:Test'", "/REORG"}, dir.path().string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Every table and navigation index is present\n");
}

TEST(StartupE2E, ABadDictionaryLineStopsTheStartNamingItsPlace) {
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("XYDICC.DAT", "01**01FIRST\r\nxx not a class\r\n");
    const RunResult r = RunProgram(MarlinqPath(), {"/APNAME:'XY:Test'"}, dir.path().string());
    EXPECT_EQ(r.exit_code, 163) << r.err;
    EXPECT_NE(r.err.find("xx not a class"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("XYDICC.DAT"), std::string::npos) << r.err;
}

TEST(StartupE2E, ADictionaryNotFoundIsLookedForInDpath) {
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    // Only DPATH holds the dictionary; its bad line proves it was read there.
    dir.Write("apps/XYDICC.DAT", "01**01FIRST\r\nbad line in dpath\r\n");
    const RunResult r =
        RunProgram(MarlinqPath(), {"/APNAME:XY:Test", "/DPATH:'" + (dir.path() / "apps").string() + "'"},
                   dir.path().string());
    EXPECT_EQ(r.exit_code, 163) << r.err;
    EXPECT_NE(r.err.find("bad line in dpath"), std::string::npos) << r.err;
}

TEST(StartupE2E, ConfigurationFilesRunAfterTheConnection) {
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    // The host and database are empty: the first start-up file is XYPARINI..DAT.
    dir.Write("XYPARINI..DAT", "A$='ok'\r\nB=NOPE(\r\n");
    const RunResult r = RunProgram(MarlinqPath(), {"/APNAME:XY:Test"}, dir.path().string());
    EXPECT_EQ(r.exit_code, 147) << r.err;
    EXPECT_NE(r.err.find("XYPARINI..DAT"), std::string::npos) << r.err;
}

TEST(StartupE2E, RunStartsAScriptThatWritesToStandardOutput) {
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("HELLO.PRX", "A=6*7\r\nWRITE(1;-1;'answer '+FN$MASK('##';A)+.lf$)\r\nEND\r\n");
    const RunResult r =
        RunProgram(MarlinqPath(), {"/APNAME:'XY:Test'", "/RUN:'PrcExec HELLO.PRX'"}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "answer 42\r\n");  // .lf$ is CR LF
}

// A file (FILESEL) and a sort area (SORT$ without KILL) a script leaves
// open end with the run: a clean exit, no message.
TEST(StartupE2E, AScriptLeavingAFileAndASortAreaOpenEndsCleanly) {
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("data.txt", "x");
    dir.Write("OPEN.PRX", "H=FILESEL('data.txt';8)\r\nS$=SORT$('NEW';10)\r\nWRITE(1;-1;'done'+.lf$)\r\n");
    const RunResult r =
        RunProgram(MarlinqPath(), {"/APNAME:'XY:Test'", "/RUN:'PrcExec OPEN.PRX'"}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "done\r\n");
}

// A warning inside a script ends the run; the message names the statement
// and its place in the file; a warning is no error, so the exit code is 0.
TEST(StartupE2E, AWarningEndsTheScriptAndTheMessageSaysWhere) {
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("W.PRX", "WRITE(1;-1;'one'+.lf$)\r\nMSG$=CHK$(0;'pos';0)\r\nWRITE(1;-1;'two'+.lf$)\r\n");
    const RunResult r = RunProgram(MarlinqPath(), {"/APNAME:'XY:Test'", "/RUN:'PrcExec W.PRX'"}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "one\r\n");
    EXPECT_NE(r.err.find("Type Warning"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("MSG$=CHK$(0;'pos';0)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("W.PRX, line 2"), std::string::npos) << r.err;
}

TEST(StartupE2E, PrcExecWithoutAScriptFileSaysWhatIsMissing) {
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    const RunResult r = RunProgram(MarlinqPath(), {"/APNAME:'XY:Test'", "/RUN:'PrcExec'"}, dir.path().string());
    EXPECT_EQ(r.exit_code, 147) << r.err;
    EXPECT_NE(r.err.find("PrcExec without a script file"), std::string::npos) << r.err;
}

TEST(StartupE2E, InputRunsEachLineUntilTheFirstFailure) {
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("ONE.PRX", "WRITE(1;-1;'one'+.lf$)\r\n");
    dir.Write("TWO.PRX", "WRITE(1;-1;'two'+.lf$)\r\n");
    dir.Write("actions.txt", "PrcExec ONE.PRX\r\n\r\nPrcExec TWO.PRX\r\nNoSuchVerb x\r\nPrcExec ONE.PRX\r\n");
    const RunResult r = RunProgram(MarlinqPath(), {"/APNAME:XY:Test", "/INPUT:actions.txt", "/RUN:'PrcExec TWO.PRX'"},
                                   dir.path().string());
    // The third action fails: the last is not run, nor is RUN; the failure is shown.
    EXPECT_EQ(r.out, "one\r\ntwo\r\n");
    EXPECT_EQ(r.exit_code, 163) << r.err;
    EXPECT_NE(r.err.find("NoSuchVerb"), std::string::npos) << r.err;
}

TEST(StartupE2E, AStartMenuOpensTheMainWindowUntilInputEnds) {
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("XYMENU.PMT", "File\r\n\tHello,ExpEval A=1\r\nHelp\r\n\tAbout,Help About\r\n");
    // Without a terminal the window runs headless; with no input to come it
    // closes and the program ends cleanly.
    const RunResult r = RunProgram(MarlinqPath(), {"/APNAME:XY:Test"}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(StartupE2E, HelpPrintsTheOptionsInEveryForm) {
    for (const char* form : {"--help", "-help", "/?", "/HELP", "-?"}) {
        const RunResult r = RunProgram(MarlinqPath(), {form});
        EXPECT_EQ(r.exit_code, 0) << form << r.err;
        EXPECT_NE(r.out.find("/APNAME:'code:name'"), std::string::npos) << form;
    }
}

TEST(StartupE2E, HelpShowsTheConnectionOptionsThatWorkAndTheQuotingRules) {
    const RunResult help = RunProgram(MarlinqPath(), {"--help"});
    // The accepted names that do nothing are not offered as the connection.
    for (const char* unused : {"/HOST:", "/DATABASE:", "/USER:", "/PASSW:"})
        EXPECT_EQ(help.out.find(unused), std::string::npos) << unused << "\n" << help.out;
    for (const char* shown : {"/sqlhost:'host'", "/database:'name'", "/user:'name'", "/passw:'password'",
                              "must be quoted", "upper-cased", "\"/APNAME:'DE:Marlinq Demo'\""})
        EXPECT_NE(help.out.find(shown), std::string::npos) << shown << "\n" << help.out;

    // The connection options as shown connect (no parameters file here);
    // the name the script prints shows the quoted APNAME kept whole. The
    // host names the working folders, so the script is named with its path.
    MQ_NEED_DATABASE();
    TempDir dir;
    dir.Write("NAME.PRX", "WRITE(1;-1;ENVRON$('';2)+.lf$)\r\nEND\r\n");
    const char* host = std::getenv("PGHOST");
    const RunResult r = RunProgram(MarlinqPath(),
                                   {"/sqlhost:'" + std::string(host ? host : "") + "'", "/database:''",
                                    "/user:'" + DbTest::User() + "'", "/APNAME:'DE:Marlinq Demo'",
                                    "/RUN:'PrcExec " + (dir.path() / "NAME.PRX").string() + "'"},
                                   dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "DE:Marlinq Demo\r\n");
}

// Text crosses each edge between the UTF-8 world and the runtime's 1252 once:
// the command line in, a UTF-8 script file in, standard output out.
TEST(StartupE2E, TextIsConvertedOnceAtEveryEdge) {
    MQ_NEED_DATABASE();
    const std::string utf8 = "A\xC3\xB1o Caf\xC3\xA9 \xE2\x82\xAC";  // Año Café €
    const std::string cp1252 = "A\xF1o Caf\xE9 \x80";
    const struct {
        const char* locale;
        std::string out;  // standard output is a file here, not a terminal
    } cases[] = {
        {"C.UTF-8", utf8},
        {"C", cp1252},  // no UTF-8 locale: files keep the runtime's bytes
    };
    for (const auto& c : cases) {
        const ScopedEnv locale("LC_ALL", c.locale);
        TempDir dir;
        dir.Write("sqlparams.dat", kParams);
        // The script file is written in UTF-8 too.
        dir.Write("SHOW.PRX", "WRITE(1;-1;ENVRON$('TEXT')+'|'+'" + utf8 + "'+.lf$)\r\nEND\r\n");
        const RunResult r = RunProgram(MarlinqPath(), {"/TEXT:'" + utf8 + "'", "/RUN:'PrcExec SHOW.PRX'"},
                                       dir.path().string());
        EXPECT_EQ(r.exit_code, 0) << c.locale << r.err;
        EXPECT_EQ(r.out, c.out + "|" + c.out + "\r\n") << c.locale;
    }
}

TEST(StartupE2E, ACharacterWindows1252LacksIsAnErrorNamingItsPlace) {
    const ScopedEnv locale("LC_ALL", "C.UTF-8");
    const std::string lacking = "\xC5\x82";  // U+0142, a Polish l with stroke
    {
        // On the command line: the start stops before anything else.
        TempDir dir;
        const RunResult r = RunProgram(MarlinqPath(), {"/TEXT:'" + lacking + "'"}, dir.path().string());
        EXPECT_EQ(r.exit_code, 158) << r.err;
        EXPECT_NE(r.err.find("argument 1"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("U+0142"), std::string::npos) << r.err;
    }
    MQ_NEED_DATABASE();
    // In a UTF-8 definition file: the error names the file and the line.
    TempDir dir;
    dir.Write("sqlparams.dat", kParams);
    dir.Write("BAD.PRX", "A=1\r\nWRITE(1;-1;'Caf\xC3\xA9 " + lacking + "'+.lf$)\r\nEND\r\n");
    const RunResult r = RunProgram(MarlinqPath(), {"/RUN:'PrcExec BAD.PRX'"}, dir.path().string());
    EXPECT_EQ(r.exit_code, 163) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("BAD.PRX, line 2"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("U+0142"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace mq::test
