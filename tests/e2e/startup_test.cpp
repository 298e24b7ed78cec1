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

}  // namespace
}  // namespace mq::test
