// Connecting from parameter texts, files and the prompt loop.
#include "db/connect_params.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "db/connection.h"
#include "lang/variables.h"
#include "tests/support/db_fixture.h"
#include "tests/support/services.h"

namespace mq::test {
namespace {

using namespace mq::db;
using core::Lit;

// Tests connecting to the database from a typed parameter text, from a parameters file or start-up
// options, and through a prompt loop that retries until a connection works. SetUp moves the
// working directory into a temporary directory, so parameter files named without a path are
// written and read there, and TearDown moves it back. TearDown also clears the connection prompt
// service, so a prompt installed by one test does not reach the next. The dialog tests install
// Prompt, which records each request and answers at most once from g_answer.
class ConnectParamsTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Returning early leaves old_ empty, which tells TearDown not to restore a directory.
        if (IsSkipped() || HasFatalFailure()) return;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        DisconnectAll();   // each case opens its own connection
    }
    void TearDown() override {
        if (!old_.empty()) std::filesystem::current_path(old_);
        mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.connection_prompt = nullptr; });
        DbTest::TearDown();
    }
    static std::string Read(const std::string& name) {
        std::ifstream in(name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    TempDir dir_;
    std::filesystem::path old_;
};

TEST_F(ConnectParamsTest, TypedParametersConnectAndAreRememberedWhenAsked) {
    // Each case pairs the connection flags with the file expected to receive the typed text: 0
    // gives sqlusrprm.dat, 4 gives sqladmprm.dat and 8 gives slqusrpr2.dat. A remember value of
    // "0" expects no file at all.
    const struct {
        int flags;
        const char* remember;
        const char* file;
    } cases[] = {{0, "1", "sqlusrprm.dat"}, {4, "1", "sqladmprm.dat"}, {8, "1", "slqusrpr2.dat"}, {0, "0", nullptr}};
    // An older file readable by everyone loses that when it is rewritten.
    dir_.Write("sqlusrprm.dat", "old,values,here,pw,1");
    // The first case rewrites this world-readable file and then expects its mode to be 0600.
    ASSERT_EQ(::chmod("sqlusrprm.dat", 0644), 0);
    for (const auto& c : cases) {
        // The text is an empty host, the quoted database and user, a password and the remember
        // flag.
        const std::string text = ",'" + Database() + "','" + User() + "',secret," + c.remember;
        ASSERT_EQ(ConnectWithParams(D(text), c.flags), 0) << text << " " << S(core::ErrorDetail());
        EXPECT_TRUE(Connected());
        if (c.file) {
            EXPECT_EQ(Read(c.file), text) << c.file;
            struct stat st {};
            ASSERT_EQ(::stat(c.file, &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds a password";
            // Removing the file here lets the last case check that sqlusrprm.dat was not written
            // again.
            std::filesystem::remove(c.file);
        } else {
            EXPECT_FALSE(std::filesystem::exists("sqlusrprm.dat"));
        }
        DisconnectAll();
    }
}

TEST_F(ConnectParamsTest, ParametersFileAndOptions) {
    // Lines are key=value pairs ended by CRLF, with sqlhost and passw left empty.
    dir_.Write("sqlparams.dat", "sqlhost=\r\ndatabase='" + Database() + "'\r\nuser='" + User() + "'\r\npassw=\r\n");
    ASSERT_EQ(ConnectWithParams(Lit(""), 0), 0) << S(core::ErrorDetail());
    DisconnectAll();
    // A named file may hold its entries on one line, separated by colons.
    dir_.Write("other.dat", "database='" + Database() + "':user='" + User() + "'");
    ASSERT_EQ(ConnectWithParams(Lit("other.dat"), 0), 0) << S(core::ErrorDetail());
    DisconnectAll();

    core::ClearLastError();
    EXPECT_EQ(ConnectWithParams(Lit("missing.dat"), 0), core::st::SQLERROR);
    // Named with where it was looked for and what it should hold, as a
    // failure of the connection (not of a file read).
    const std::string detail = S(core::ErrorDetail());
    // rfind with position 0 only matches at the start, so the detail must begin with this
    // sentence.
    EXPECT_EQ(detail.rfind("the connection parameters file missing.dat was not found", 0), 0u) << detail;
    EXPECT_NE(detail.find((dir_.path() / "missing.dat").string()), std::string::npos) << detail;
    EXPECT_NE(detail.find("sqlhost=, database=, user= and passw="), std::string::npos) << detail;
    // The upper 16 bits of the status word name the module that failed.
    EXPECT_EQ(core::LastStatus() >> 16, core::mod::SQLCONNECT);

    // Start-up options naming sqlhost take precedence over the file.
    const std::string line = "/sqlhost:'' /database:'" + Database() + "' /user:'nobody_here'";
    // sqlparams.dat is still present and valid, so the failure naming nobody_here shows that the
    // options were used instead.
    ASSERT_EQ(core::SetEnvValue(core::env::CommandLine, D(line)), 0);
    core::ClearLastError();
    EXPECT_EQ(ConnectWithParams(Lit(""), 0), core::st::SQLERROR);
    EXPECT_NE(S(core::ErrorDetail()).find("nobody_here"), std::string::npos) << S(core::ErrorDetail());
}

std::vector<std::string> g_fields;
std::string g_answer;
// The title and field list of every round are recorded; an empty g_answer cancels.
core::Status Prompt(core::StrDesc title, core::StrDesc fields, core::StrDesc& answers) {
    g_fields.push_back(S(title) + "|" + S(fields));
    if (g_answer.empty()) return core::st::USER_CANCELED;
    answers = core::StrCopy(D(g_answer));
    g_answer = "";   // the next round cancels
    return 0;
}

TEST_F(ConnectParamsTest, TheDialogAsksUntilTheConnectionWorks) {
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.connection_prompt = Prompt; });
    g_fields.clear();
    // These remembered values come back as the prompt's defaults.
    dir_.Write("sqlusrprm.dat", "dbhost,db1,someone,pw,1\r\n");
    const std::string answer = ",'" + Database() + "','" + User() + "',,0";
    g_answer = answer;
    // The file's values fail (no such role); the prompt's answers work.
    dir_.Write("sqlparams.dat", "database='" + Database() + "':user='no_such_role'");
    // The file's values fail, the prompt is shown once and its answer connects, so only one round
    // is recorded.
    ASSERT_EQ(ConnectionDialog(Lit("sqlparams.dat"), 0, Lit("Database access")), 0) << S(core::ErrorDetail());
    ASSERT_EQ(g_fields.size(), 1u);
    // The remembered values become quoted defaults: the dialog reads a
    // default as an expression.
    EXPECT_EQ(g_fields[0],
              "Database access|'Host:':'A30'::'dbhost','Database:':'A30'::'db1','User:':'A30'::'someone',"
              "'Password:':'P30'::'pw','Remember (Y/N):':'L1'");
    EXPECT_EQ(S(core::EnvValue(core::env::Connection)), answer);

    // A second connection's values go to item 12; cancelling ends the loop.
    DisconnectAll();
    // g_answer was emptied by the previous round, so the first prompt cancels.
    EXPECT_EQ(ConnectionDialog(Lit(""), 0, Lit("t")), core::st::USER_CANCELED);
    g_answer = answer;
    ASSERT_EQ(ConnectionDialog(Lit(""), 0, Lit("t")), 0);
    EXPECT_EQ(S(core::EnvValue(core::env::Connection2)), answer);
}

TEST_F(ConnectParamsTest, RememberedValuesComeBackAsWritten) {
    mq::test::ChangeServices<db::Services>([&](db::Services& s) { s.connection_prompt = Prompt; });
    struct Case {
        const char* remembered;
        const char* fields;
    };
    const Case cases[] = {
        // Operators, a comma and a colon inside quotes, an apostrophe.
        {"db-server,'a,b','x:y',\"it's\",1",
         "'Host:':'A30'::'db-server','Database:':'A30'::'a,b','User:':'A30'::'x:y',"
         "'Password:':'P30'::\"it's\",'Remember (Y/N):':'L1'"},
        // No file: localhost.
        {nullptr, "'Host:':'A30'::'localhost','Database:':'A30'::,'User:':'A30'::,'Password:':'P30'::,"
                  "'Remember (Y/N):':'L1'"},
    };
    for (const Case& c : cases) {
        // Removing the file first keeps the no-file case from seeing the previous case's file.
        std::filesystem::remove("sqlusrprm.dat");
        if (c.remembered) dir_.Write("sqlusrprm.dat", c.remembered);
        g_fields.clear();
        g_answer = "";
        // With no answer, Prompt cancels at once and only the offered fields are captured.
        EXPECT_EQ(ConnectionDialog(Lit(""), 0, Lit("t")), core::st::USER_CANCELED);
        ASSERT_EQ(g_fields.size(), 1u);
        EXPECT_EQ(g_fields[0], std::string("t|") + c.fields) << (c.remembered ? c.remembered : "no file");
    }
}

TEST_F(ConnectParamsTest, WithoutAPromptTheFailureIsTheResult) {
    dir_.Write("sqlparams.dat", "database='" + Database() + "':user='no_such_role'");
    // TearDown of the earlier tests cleared the prompt, so nothing retries and the connection
    // error is returned.
    EXPECT_EQ(ConnectionDialog(Lit("sqlparams.dat"), 0, Lit("t")), core::st::SQLERROR);
    EXPECT_FALSE(Connected());
}

}  // namespace
}  // namespace mq::test
