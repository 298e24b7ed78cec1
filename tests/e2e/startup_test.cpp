// The real binary starts, initialises its core, frees everything and exits.
#include <gtest/gtest.h>

#include "tests/support/core_fixture.h"
#include "tests/support/process.h"

namespace mq::test {
namespace {

TEST(StartupE2E, PlainRunExitsCleanly) {
    TempDir dir;
    const RunResult r = RunProgram(MarlinqPath(), {}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(StartupE2E, HelpPrintsTheOptionsInEveryForm) {
    for (const char* form : {"--help", "-help", "/?", "/HELP", "-?"}) {
        const RunResult r = RunProgram(MarlinqPath(), {form});
        EXPECT_EQ(r.exit_code, 0) << form << r.err;
        EXPECT_NE(r.out.find("/APNAME:code:name"), std::string::npos) << form;
    }
}

}  // namespace
}  // namespace mq::test
