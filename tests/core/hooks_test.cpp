// The hook table.
#include <gtest/gtest.h>

#include "core/hooks.h"

namespace mq::core {
namespace {

// Returns twice the flags, so a call through the installed slot can be recognised: 21 gives 42.
Status run_twice(StrDesc, StrDesc, std::uint16_t flags) { return static_cast<Status>(flags * 2); }
void free_slot() {}

TEST(HooksTest, InstallFetchAndBounds) {
    HooksReset();
    hook::Interpreter.Set(&run_twice);
    InterpreterFn* fn = hook::Interpreter.Get();
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(Lit(""), Lit(""), 21), 42);
    EXPECT_EQ(HookGet(hook::Interpreter.slot), reinterpret_cast<HookFn>(&run_twice)) << "the typed slot is slot 1";
    // Slot 24 is the highest that HookInstall accepts; 25 is refused with 255 and stays empty.
    EXPECT_EQ(HookInstall(24, &free_slot), 0);
    EXPECT_EQ(HookInstall(25, &free_slot), 255);
    EXPECT_EQ(HookGet(25), nullptr);
    // HooksReset empties typed slots such as Interpreter and numbered slots alike.
    HooksReset();
    EXPECT_EQ(hook::Interpreter.Get(), nullptr);
    EXPECT_EQ(HookGet(24), nullptr);
}

}  // namespace
}  // namespace mq::core
