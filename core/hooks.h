// The hook table: 25 callback slots through which lower layers call upper ones.
//
// Slot 0 screen-field variables, 1 the script interpreter, 2 the document
// window's underscore functions, 3 relational file operations; the others
// are free for later layers. Each slot in use has one signature, fixed
// here, and a typed accessor (hook::Interpreter.Get(), .Set(fn)), so no
// user casts a slot back by hand. The shell installs the slots in one
// place (shell/wiring.cpp).
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::core {

inline constexpr std::uint16_t kHookSlots = 25;

using HookFn = void (*)();

// Installs fn at slot; 255 for a slot above 24.
[[nodiscard]] Status HookInstall(std::uint16_t slot, HookFn fn);
// The pointer at slot, null when empty or out of range.
[[nodiscard]] HookFn HookGet(std::uint16_t slot);
// Empties every slot (exit, tests).
void HooksReset();

// The signatures of the slots in use.
//
// Screen-field variables: offered every variable name that begins with an
// underscore (see lang/variables.h for the modes and the answers).
using ScreenFieldFn = StrDesc(StrDesc names, std::uint16_t mode);
// The script interpreter: runs `entry` of `file` with run flags.
using InterpreterFn = Status(StrDesc entry, StrDesc file, std::uint16_t flags);
// The document window's underscore functions: pushes the value of function
// `name` called with the raw argument text (see lang/evaluator.h).
using DocFunctionsFn = Status(StrDesc name, StrDesc args);
// Relational file operations (FILEREL with update behaviour).
using RelFileFn = Status(int from, int to, int relation, int flags, StrDesc text);

// One slot of a known signature. The one cast between the table's untyped
// pointers and the signature lives here.
template <std::uint16_t Slot, typename Fn>
struct HookSlot {
    static_assert(Slot < kHookSlots);
    static constexpr std::uint16_t slot = Slot;
    // The installed function, null when the slot is empty.
    [[nodiscard]] Fn* Get() const { return reinterpret_cast<Fn*>(HookGet(Slot)); }
    // Installs fn (null empties the slot).
    void Set(Fn* fn) const { (void)HookInstall(Slot, reinterpret_cast<HookFn>(fn)); }
};

namespace hook {
inline constexpr HookSlot<0, ScreenFieldFn> ScreenField{};
inline constexpr HookSlot<1, InterpreterFn> Interpreter{};
inline constexpr HookSlot<2, DocFunctionsFn> DocFunctions{};
inline constexpr HookSlot<3, RelFileFn> RelFile{};
}  // namespace hook

}  // namespace mq::core
