// The hook table: 25 callback slots through which lower layers call upper ones.
//
// Slot 0 screen-field variables, 1 the script interpreter, 2 the document
// window's underscore functions, 3 relational file operations, 10-19 the
// procedures an AcceptRun definition names (ACCEPT_PRC%), 22 the help of a
// dialog's F1; the others are free for later layers. Each slot in use has one signature, fixed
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

// A procedure that receives an Accept dialog's result: the last key, the
// values and the conditions (on the caller's area).
using AcceptProcFn = Status(std::uint16_t key, StrDesc values, StrDesc conditions);
// The help of a dialog's F1: the open screen and the popup position
// function ((x << 16) | y of the point).
using HelpFn = Status(std::uint16_t runtime, std::uint32_t (*position)());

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
inline constexpr HookSlot<22, HelpFn> Help{};

// The slots that hold Accept procedures. A definition names one by number,
// so any other slot, whatever it holds, is never called as one.
inline constexpr std::uint16_t kFirstAcceptProc = 10;
inline constexpr std::uint16_t kLastAcceptProc = 19;
// The procedure at slot, null when the slot is empty or not an Accept slot.
[[nodiscard]] inline AcceptProcFn* AcceptProcAt(std::uint16_t slot) {
    if (slot < kFirstAcceptProc || slot > kLastAcceptProc) return nullptr;
    return reinterpret_cast<AcceptProcFn*>(HookGet(slot));
}
// Installs an Accept procedure; 255 for a slot outside 10-19.
[[nodiscard]] inline Status AcceptProcInstall(std::uint16_t slot, AcceptProcFn* fn) {
    if (slot < kFirstAcceptProc || slot > kLastAcceptProc) return 255;
    return HookInstall(slot, reinterpret_cast<HookFn>(fn));
}
}  // namespace hook

}  // namespace mq::core
