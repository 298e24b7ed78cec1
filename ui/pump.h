// The message loop of the window layer and its links to the layers above.
//
// Keys and clicks become screen events that go to the screen runtime's
// entry point, which that layer registers here (the window layer cannot
// call upwards). The loop waits for input when the queue is empty and ends
// when its window leaves the top of the window stack, when WM_QUIT arrives
// or when no window is left.
#pragma once

#include <cstdint>

#include "core/strdesc.h"
#include "platform/win/window.h"
#include "ui/keymap.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;
using platform::Hwnd;

// --- Links to the screen runtime -----------------------------------------------

// The screen runtime's entry point for every event: (control or window,
// event) -> status. Until one is registered, events are not handled and
// answer 1, so closes go on and focus is taken. Installed as ui::Services
// (services.h), like the screen selector and the assertion log below.
using FieldEventFn = Status (*)(Hwnd target, ScreenEvent event);
// Raises an event: the registered entry's result.
Status RaiseEvent(Hwnd target, ScreenEvent event);

// Screen selection: (runtime number, 0xFFFF only asks) -> the current
// runtime number, 0xFFFF when there is no current screen. Until one is
// registered there is never a current screen.
using SelectScreenFn = std::uint16_t (*)(std::uint16_t runtime);
[[nodiscard]] std::uint16_t SelectScreen(std::uint16_t runtime);
inline constexpr std::uint16_t kNoScreen = 0xFFFF;
// The window a screen runtime was opened for (0 for none). With it, a
// window's first focus binds the window only to its own screen; without
// it, to whichever screen is current.
using ScreenWindowFn = Hwnd (*)(std::uint16_t runtime);

// --- Message loop ----------------------------------------------------------------

// Retrieves, translates and dispatches every queued message, stopping at the
// first WM_QUIT or when the queue is empty. True when WM_QUIT was retrieved
// or no window is left on the stack. (The queue has no per-window filter:
// `window` is accepted for the callers' sake and all messages are served.)
bool PumpMessages(Hwnd window);

// Shows the top window as its show mode says, then serves the queue until
// WM_QUIT, an empty stack or (with a window) that window no longer being the
// top window; between batches it sleeps until input or a timer arrives. It
// also ends when no input can ever come (a headless run whose script ran
// out). Then dispatches what is left in the queue, up to a WM_QUIT, which
// stays for the loop outside.
void RunWindowLoop(Hwnd window);
// RunWindowLoop(window), then ActivateWindow(owner).
void RunModal(Hwnd owner, Hwnd window);
// Posts WM_QUIT to a window's queue, so that the innermost loop ends.
void PostQuit(Hwnd window);

// --- Assertions ----------------------------------------------------------------

// Writes a log entry for a failed assertion (text, file). Start-up installs
// the application log's error-block writer; until then a block with date
// and time is written directly.
using AssertLogFn = Status (*)(StrDesc text, StrDesc path);
inline constexpr const char* kAssertLogFile = "assertions.log";

// A false condition shows a message box ("Assertion Fail", the name), adds
// the name to "assertions.log" and aborts the process. Never returns then.
void Assert(bool condition, const char* name);

// Clears the window layer's state: window stack, layouts and fonts, stored
// sizes, modifier byte, scanner buffer, saved control procedures and the
// services (tests).
void UiReset();

}  // namespace mq::ui
