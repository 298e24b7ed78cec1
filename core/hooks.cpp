// The hook table.
#include "core/hooks.h"

#include <array>

namespace mq::core {
namespace {
// Value-initialised, so each slot reads null until HookInstall fills it.
std::array<HookFn, kHookSlots> g_hooks{};
}  // namespace

Status HookInstall(std::uint16_t slot, HookFn fn) {
    // Slots 25 and above are refused with 255, never written.
    if (slot >= kHookSlots) return 255;
    g_hooks[slot] = fn;
    return 0;
}

HookFn HookGet(std::uint16_t slot) { return slot < kHookSlots ? g_hooks[slot] : nullptr; }

void HooksReset() { g_hooks.fill(nullptr); }

}  // namespace mq::core
