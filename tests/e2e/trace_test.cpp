// The start-up trace switch in the real binary: TRACE 273 restarts log.txt
// with the language code and ends the run with 121.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/core_fixture.h"
#include "tests/support/process.h"

namespace mq::test {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(TraceE2E, Trace273RewritesLogAndExits121) {
    TempDir dir;
    dir.Write("log.txt", "an earlier run\r\nmore\r\n");
    const struct {
        const char* option;
        bool stops;  // ends with 121 right after the switch
        const char* log;
    } cases[] = {
        {"/TRACE:273", true, "EN\r\n"},
        {"-TRACE:272", true, "EN\r\n"},  // start-up always adds bit value 1
        {"/TRACE:16", false, "EN\r\n"},  // no switch: the log is left as it was
    };
    for (const auto& c : cases) {
        const RunResult r = RunProgram(MarlinqPath(), {c.option}, dir.path().string());
        if (c.stops) {
            EXPECT_EQ(r.exit_code, 121) << c.option << r.err;
            EXPECT_EQ(r.err, "") << c.option;
        } else {
            EXPECT_NE(r.exit_code, 121) << c.option << r.err;
        }
        EXPECT_EQ(ReadFile(dir.path() / "log.txt"), c.log) << c.option;
    }
}

}  // namespace
}  // namespace mq::test
