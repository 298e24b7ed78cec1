// The hook table.
#include <gtest/gtest.h>

#include "core/hooks.h"

namespace mq::core {
namespace {

int answer(int x) { return x * 2; }

TEST(HooksTest, InstallFetchAndBounds) {
    HooksReset();
    EXPECT_EQ(HookSet(hook::Interpreter, &answer), 0);
    auto* fn = HookAs<int(int)>(hook::Interpreter);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(21), 42);
    EXPECT_EQ(HookSet(24, &answer), 0);
    EXPECT_EQ(HookSet(25, &answer), 255);
    EXPECT_EQ(HookGet(25), nullptr);
    HooksReset();
    EXPECT_EQ(HookGet(hook::Interpreter), nullptr);
}

}  // namespace
}  // namespace mq::core
