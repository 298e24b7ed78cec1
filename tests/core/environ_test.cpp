// Environment: process variables, application folders, %NAME% placeholders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/environ.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "tests/support/core_fixture.h"

namespace mq::core {
namespace {

using test::D;
using test::S;
namespace fs = std::filesystem;

// Fixes the process variables the cases read, so placeholder and folder results do not depend on
// the machine running the tests.
class EnvironTest : public test::CoreTest {
protected:
    void SetUp() override {
        test::CoreTest::SetUp();
        // The process variables that the cases read are fixed here.
        setenv("TEMP", "/tmp/mq-temp", 1);
        // SystemRoot and USERPROFILE are removed so the cases see an unset variable come out empty
        // and the profile fall back to HOME.
        unsetenv("SystemRoot");
        unsetenv("USERPROFILE");
        setenv("HOME", "/home/op", 1);
    }
    // Stores an application environment item, which is not a process variable; if the store is
    // refused, the test fails and names the item.
    void SetEnv(std::uint16_t item, const std::string& value) {
        ASSERT_EQ(SetEnvValue(item, D(value)), 0) << item;
    }
};

struct Case {
    std::string what;
    std::function<StrDesc()> op;
    std::string expected;
};

// Each case runs inside its own AreaGuard, and S turns the result into text, so an error
// descriptor compares as "<error N>".
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        AreaGuard g;
        EXPECT_EQ(S(c.op()), c.expected) << c.what;
    }
}

// The backup and data folders are derived from the process's current directory, so their expected
// values are built at run time.
std::string Cwd() { return fs::current_path().string(); }

TEST_F(EnvironTest, PlaceholdersByGroup) {
    SetEnv(env::CommandLine, "/opt/mq/marlinq /APNAME:XY");
    SetEnv(env::AppName, "XY:Stock");
    SetEnv(env::AppDescrip, "Stock control");
    SetEnv(env::Language, "ES");
    // %DOCPATH% returns this value unchanged, while %APPPATH_DEFAULT% returns it as "C:/APPS":
    // only the folder placeholder turns backslashes into slashes.
    SetEnv(env::DefaultFolder, "C:\\APPS");
    SetEnv(env::DocsFolder, "/srv/docs");
    SetEnv(env::HelpFolder, "/srv/help");
    // The connection value is a comma list whose first four items give host, database, user and
    // password. Blanks and quotes around items are dropped, and bare items are upper-cased, as
    // Normalise does: srv becomes SRV and user becomes USER, while quoted Db1 and Secret keep
    // their case.
    SetEnv(env::Connection, "srv, 'Db1' ,user,'Secret',1");
    // x turns a template into an operation that expands it, so each case below needs only its text
    // and its expected result.
    auto x = [](const char* t) { return [t] { return ExpandPlaceholders(Lit(t)); }; };
    RunCases({
        {"prefix and host", x("%APNAME%PARINI.%DATABASE_HOST%.DAT"), "XYPARINI.SRV.DAT"},
        {"unknown name removed", x("a%NOSUCH%b"), "ab"},
        {"every connection item", x("%DATABASE_HOST%|%DATABASE_DBNAME%|%DATABASE_USER%|%DATABASE_PASSW%"),
         "SRV|Db1|USER|Secret"},
        {"environment values 1-7", x("%COMMANDLINE%|%APDESCRIP%|%LANGMODULE%"),
         "/opt/mq/marlinq /APNAME:XY|Stock control|ES"},
        {"DOCPATH is the default folder", x("%DOCPATH%"), "C:\\APPS"},
        {"DATAPATH is the documents folder", x("%DATAPATH%"), "/srv/docs"},
        {"HELPPATH", x("%HELPPATH%"), "/srv/help"},
        {"folder placeholder", x("%APPPATH_DEFAULT%\\f.txt"), "C:/APPS\\f.txt"},
        {"every occurrence", x("%APNAME%-%APNAME%"), "XY-XY"},
        {"process variable without case", x("%temp%/x"), "/tmp/mq-temp/x"},
        {"unset Windows variable is empty", x("[%SystemRoot%]"), "[]"},
        {"profile falls back to home", x("%USERPROFILE%"), "/home/op"},
        {"group names keep their case", x("[%apname%]"), "[]"},
        {"a lone percent stays", x("100% sure"), "100% sure"},
        {"empty name removed", x("a%%b"), "ab"},
        {"run path", x("%APPPATH_RUNPATH%"), "/opt/mq"},
        {"error travels", [] { return ExpandPlaceholders(StrError(140)); }, "<error 140>"},
    });
}

TEST_F(EnvironTest, PlaceholdersThatNeverEnd) {
    // Both values refer to themselves: APDESCRIP expands to itself on every pass and HELPPATH
    // doubles on each pass. Expansion has to stop with an error instead of looping or growing
    // without end.
    SetEnv(env::AppDescrip, "%APDESCRIP%");
    SetEnv(env::HelpFolder, "%HELPPATH%%HELPPATH%");
    RunCases({
        {"self reference", [] { return ExpandPlaceholders(Lit("%APDESCRIP%")); }, "<error 163>"},
        {"doubling", [] { return ExpandPlaceholders(Lit("%HELPPATH%")); }, "<error 153>"},
    });
    // The last status holds the module in its high 16 bits and the code in its low 16 bits.
    EXPECT_EQ(LastStatus(), (StatusWord{mod::Streams} << 16) | st::BADINPUTDATA);
    // Two copies of 40,000 bytes pass the 65,535-byte limit on a result, so the expansion fails
    // rather than returning a cut text.
    SetEnv(env::AppDescrip, std::string(40000, 'd'));
    RunCases({{"too long", [] { return ExpandPlaceholders(Lit("%APDESCRIP%%APDESCRIP%")); }, "<error 153>"}});
}

TEST_F(EnvironTest, ApplicationFolders) {
    // The run path is the folder part of the first command-line word, taken after the leading
    // blanks with its quotes removed; the quotes keep the blank in "my app" inside that word.
    SetEnv(env::CommandLine, "  \"/opt/my app/marlinq\" /APNAME:XY");
    SetEnv(env::DefaultFolder, "/srv/app/defs");
    // Data is a sibling of the documents folder, its parent plus /data. Backup is a subfolder of
    // docs, and Help is a subfolder of the default folder unless a help value is set.
    SetEnv(env::DocsFolder, "/srv/app/docs");
    // The backup-by-host folder appends the first two connection items, host and database, without
    // their quotes, to the current directory's Backups folder.
    SetEnv(env::Connection, "'db-host',sales,u,p");
    // Folder numbers 0 and 8 lie outside the known ones and give an empty result, not an error.
    RunCases({
        {"run path, quoted", [] { return AppFolder(folder::RunPath); }, "/opt/my app"},
        {"default", [] { return AppFolder(folder::Default); }, "/srv/app/defs"},
        {"data beside the documents", [] { return AppFolder(folder::Data); }, "/srv/app/data"},
        {"docs", [] { return AppFolder(folder::Docs); }, "/srv/app/docs"},
        {"help under the default folder", [] { return AppFolder(folder::Help); }, "/srv/app/defs/Help"},
        {"backup", [] { return AppFolder(folder::Backup); }, "/srv/app/docs/Backups"},
        {"backup by host and database", [] { return AppFolder(folder::BackRel); },
         Cwd() + "/Backups/db-host/sales"},
        {"number 0", [] { return AppFolder(0); }, ""},
        {"number 8", [] { return AppFolder(8); }, ""},
    });

    // A program on drive F: or above takes the data folder beside the
    // default folder; an empty documents value means the current folder.
    SetEnv(env::CommandLine, "G:\\prog\\m.exe");
    // A help value replaces the default-folder Help path, and its backslash comes out as a slash.
    SetEnv(env::HelpFolder, "D:\\HELP");
    RunCases({
        {"run path with a drive", [] { return AppFolder(folder::RunPath); }, "G:/prog"},
        {"far drive data", [] { return AppFolder(folder::Data); }, "/srv/app/data"},
        {"help value", [] { return AppFolder(folder::Help); }, "D:/HELP"},
    });
    SetEnv(env::DefaultFolder, "/x/defs");
    SetEnv(env::CommandLine, "C:\\prog\\m.exe");
    // With documents empty, Docs is the current directory, and with the program on drive C, Data
    // becomes that directory's parent plus /data.
    SetEnv(env::DocsFolder, "");
    RunCases({
        {"near drive data", [] { return AppFolder(folder::Data); },
         fs::current_path().parent_path().string() + "/data"},
        {"docs default", [] { return AppFolder(folder::Docs); }, Cwd()},
        {"run path on drive C", [] { return AppFolder(folder::RunPath); }, "C:/prog"},
    });
}

TEST_F(EnvironTest, ProcessVariablesAndPrefix) {
    // Process variables are matched with case here, unlike %temp% in placeholders, and an empty
    // name gives empty text.
    setenv("MQ_TEST_VALUE", "v1", 1);
    unsetenv("MQ_TEST_NONE");
    // AppPrefix gives at most the first two characters of the application name: "ab:Accounts"
    // gives "ab", "ABCD" gives "AB" and "X" gives "X".
    SetEnv(env::AppName, "ab:Accounts");
    RunCases({
        {"set", [] { return EnvGet(Lit("MQ_TEST_VALUE")); }, "v1"},
        {"unset", [] { return EnvGet(Lit("MQ_TEST_NONE")); }, ""},
        {"case matters", [] { return EnvGet(Lit("mq_test_value")); }, ""},
        {"empty name", [] { return EnvGet(Lit("")); }, ""},
        {"prefix", [] { return AppPrefix(); }, "ab"},
    });
    SetEnv(env::AppName, "X");
    RunCases({{"short prefix", [] { return AppPrefix(); }, "X"}});
    SetEnv(env::AppName, "ABCD");
    RunCases({{"no colon", [] { return AppPrefix(); }, "AB"}});
}

}  // namespace
}  // namespace mq::core
