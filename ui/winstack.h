// The window stack: the runtime's own record of its open top-level windows.
//
// 32 slots (window, screen tag, show mode) and the order in which they were
// put on top. The newest window is modal over the others; destroying it
// re-enables and focuses the one below, so modality unwinds with the stack.
#pragma once

#include <cstdint>

#include "platform/win/window.h"

namespace mq::ui {

using platform::Hwnd;

inline constexpr std::uint16_t kStackSlots = 32;
// The slot number of a window that is not on the stack.
inline constexpr std::uint16_t kNoSlot = kStackSlots;
// The tag of a window not bound to a screen.
inline constexpr std::uint16_t kNoTag = 0xFFFF;
// The show mode of a window shown maximised.
inline constexpr std::uint16_t kShowMaximised = 4;
// ShowTopWindow arguments.
inline constexpr std::uint16_t kShowStoreNormal = 1;
inline constexpr std::uint16_t kShowNormalNow = 2;
inline constexpr std::uint16_t kShowAsStored = 0xFFFF;

// Puts a window on top of the stack with a tag. A window not yet on the
// stack takes the first free slot; with all 32 in use nothing changes and
// the result is 0. A window already on the stack gets the new tag and moves
// to the top (the others keep their order). Returns the window.
Hwnd PushWindow(Hwnd h, std::uint16_t tag);

// Takes a window off the stack (called from WM_DESTROY). Its slot is freed
// and its entry leaves the order list; when a window remains, the new top
// window is enabled and focused. Returns true when the stack is now empty.
// A window that is not on the stack changes nothing.
bool PopWindow(Hwnd h);

// The top window, 0 with an empty stack.
[[nodiscard]] Hwnd TopWindow();
// The screen tag of a window, kNoTag when it is not on the stack.
[[nodiscard]] std::uint16_t WindowTag(Hwnd h);
// The slot of a window, kNoSlot when it is not on the stack.
[[nodiscard]] std::uint16_t WindowSlot(Hwnd h);
// The show mode stored for a window (0 when it is not on the stack).
[[nodiscard]] std::uint16_t WindowShowMode(Hwnd h);
// Windows on the stack.
[[nodiscard]] std::uint16_t StackCount();
// The window at a position of the order list (0 = the bottom), or 0.
[[nodiscard]] Hwnd StackWindowAt(std::uint16_t position);

// Mode 1 stores show mode 0 for the top window, 2 shows it normally now,
// 0xFFFF shows it as its stored mode says (maximised for 4) and redraws;
// any other value is stored as its show mode. Nothing without a top window.
void ShowTopWindow(std::uint16_t mode);

// Enables a window and gives it the focus (nothing for 0).
void ActivateWindow(Hwnd h);

// Destroys the top window, if there is one.
void DestroyTopWindow();

// Back to the uninitialised stack (tests; the window system is reset apart).
void StackReset();

}  // namespace mq::ui
