// Second instances: what a child is handed (environment and arguments),
// its report, and taking the hand-over on the child's side.
#include "shell/instances.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/status.h"
#include "tests/support/core_fixture.h"

namespace mq::test {
namespace {

using namespace mq::shell;
using V = std::vector<std::string>;

// Entries of a hand-over text, each ended by a NUL byte.
std::string Entries(const V& entries) {
    std::string text;
    for (const std::string& e : entries) text += e + '\0';
    return text;
}

TEST(InstancesTest, TheChildIsHandedTheVariablesItNeeds) {
    const struct {
        const char* name;
        bool handed;
    } cases[] = {
        {"PGHOST", true},      {"PGPORT", true},  {"PGPASSWORD", true},     {"LANG", true},
        {"LC_ALL", true},      {"LC_CTYPE", true}, {"MARLINQ_VIEWERS", true}, {"PATH", true},
        {"TZ", true},          {"EDITOR", true},  {"BROWSER", true},
        {"MARLINQ_HANDOVER", false},  // its own name is given to tmux apart
        {"TERM", false},       {"TMUX", false},   {"DISPLAY", false},       {"LANGX", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HandedOverVariable(c.name), c.handed) << c.name;
    const std::string text = HandOverText({"PGHOST=/tmp/pg dir", "TERM=screen", "LANG=C.UTF-8", "PGPORT=5433",
                                           "MARLINQ_HANDOVER=/x", "noequals", "PGOPTIONS=-c a=b"});
    EXPECT_EQ(text, Entries({"PGHOST=/tmp/pg dir", "LANG=C.UTF-8", "PGPORT=5433", "PGOPTIONS=-c a=b"}));
}

class InstancesCoreTest : public CoreTest {};

TEST_F(InstancesCoreTest, TheChildRepeatsTheStartArgumentsButItsOwnAction) {
    const char* argv[] = {"/opt/marlinq", "/APNAME:'XY:Stock'", "-RUN:'PrcExec A.PRX'", "--input=actions.txt",
                          "/OUTPUT:out.txt", "sqlhost='db'", "/TRACE:9", "--help", "/?", "/RUNNER:x"};
    InstanceSetStart(static_cast<int>(std::size(argv)), const_cast<char**>(argv));
    const ScopedEnv locale("LC_ALL", "C.UTF-8");
    const struct {
        const char* action;
        core::Status status;
        const char* run;  // the last word
    } cases[] = {
        {"PrcExec B.PRX", 0, "/RUN:'PrcExec B.PRX'"},
        {"ExpEval A$='x'", 0, "/RUN:\"ExpEval A$='x'\""},
        {"ExpEval A$='x'+\"y\"", core::st::BADINPUTDATA, ""},
        // The action crosses to the child in the locale's encoding.
        {"Help A\xF1o", 0, "/RUN:'Help A\xC3\xB1o'"},
    };
    for (const auto& c : cases) {
        V words;
        ASSERT_EQ(InstanceArguments("/bin/marlinq", core::StrFromZ(c.action), &words), c.status) << c.action;
        if (c.status) continue;
        EXPECT_EQ(words, (V{"/bin/marlinq", "/APNAME:'XY:Stock'", "sqlhost='db'", "/TRACE:9", "/RUNNER:x", c.run}))
            << c.action;
    }
}

TEST(InstancesTest, ReportsReadBackAsWritten) {
    const InstanceReportData reports[] = {
        {0, 0, ""},
        {163, 15, "Process not defined"},
        {162, 5, "connection refused\r\nhost h, port 1"},
    };
    for (const auto& r : reports) {
        InstanceReportData back;
        ASSERT_TRUE(InstanceReportParse(InstanceReportText(r), &back)) << r.detail;
        EXPECT_EQ(back.code, r.code);
        EXPECT_EQ(back.module, r.module);
        EXPECT_EQ(back.detail, r.detail);
    }
    for (const char* bad : {"", "163", "x\n1\n", "163\n-1\n", "1234567\n1\n", "99999\n1\nd"}) {
        InstanceReportData back;
        EXPECT_FALSE(InstanceReportParse(bad, &back)) << bad;
    }
}

// The child takes the parent's variables: the tmux server's own values of
// the same kinds go, unrelated ones stay, and the file is consumed.
TEST(InstancesTest, TheChildTakesTheHandOver) {
    TempDir dir;
    const std::string base = (dir.path() / "child-1").string();
    dir.Write("child-1.env", Entries({"PGHOST=/parent/socket", "PGPORT=5433", "TERM=ignored"}));
    const ScopedEnv named(kHandOverVariable, base.c_str());
    const ScopedEnv server_host("PGHOST", "/server/socket");
    const ScopedEnv server_user("PGUSER", "server-user");  // the parent had none
    const ScopedEnv term("TERM", "screen");
    InstanceTakeHandOver();
    EXPECT_TRUE(InstanceIsChild());
    EXPECT_STREQ(std::getenv("PGHOST"), "/parent/socket");
    EXPECT_STREQ(std::getenv("PGPORT"), "5433");
    EXPECT_EQ(std::getenv("PGUSER"), nullptr);
    EXPECT_STREQ(std::getenv("TERM"), "screen");
    EXPECT_EQ(std::getenv(kHandOverVariable), nullptr);
    EXPECT_FALSE(std::filesystem::exists(base + ".env"));
    // Its report goes beside the hand-over.
    InstanceFinish(0);
    EXPECT_TRUE(std::filesystem::exists(base + ".status"));
}

}  // namespace
}  // namespace mq::test
