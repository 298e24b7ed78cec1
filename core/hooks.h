// The hook table: 25 callback slots through which lower layers call upper ones.
//
// Slot 0 screen-field variables, 1 the script interpreter, 2 the document
// window's underscore functions, 3 relational file operations; the others
// are free for later layers. A slot holds an untyped function pointer; each
// user casts it back to the signature its owner documents.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::core {

inline constexpr std::uint16_t kHookSlots = 25;

namespace hook {
inline constexpr std::uint16_t ScreenField = 0;
inline constexpr std::uint16_t Interpreter = 1;
inline constexpr std::uint16_t DocFunctions = 2;
inline constexpr std::uint16_t RelFile = 3;
}  // namespace hook

using HookFn = void (*)();

// Installs fn at slot; 255 for a slot above 24.
[[nodiscard]] Status HookInstall(std::uint16_t slot, HookFn fn);
// The pointer at slot, null when empty or out of range.
[[nodiscard]] HookFn HookGet(std::uint16_t slot);
// Empties every slot (exit, tests).
void HooksReset();

// Typed helpers: install and fetch a hook of a known signature.
template <typename Fn>
[[nodiscard]] Status HookSet(std::uint16_t slot, Fn* fn) {
    return HookInstall(slot, reinterpret_cast<HookFn>(fn));
}
template <typename Fn>
[[nodiscard]] Fn* HookAs(std::uint16_t slot) {
    return reinterpret_cast<Fn*>(HookGet(slot));
}

}  // namespace mq::core
