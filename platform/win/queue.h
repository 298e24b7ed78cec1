// The message queue of the window system: post, send, peek with remove,
// translate, dispatch, quit, timers, and the wait that lets a loop sleep
// until input arrives or the next timer is due.
//
// Input from the backend becomes messages here: a key becomes
// WM_KEYDOWN / WM_KEYUP for the focus window, wrapped in synthesised
// Shift and Ctrl presses so that modifier tracking by key messages works;
// a click becomes button messages for the window under it.
#pragma once

#include <cstdint>

#include "platform/win/surface.h"
#include "platform/win/window.h"

namespace mq::platform {

struct Msg {
    Hwnd hwnd = 0;
    unsigned message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    std::uint64_t time = 0;
};

// Posts a message to a window's queue (hwnd 0: a message for the loop
// itself, as WM_QUIT). False for a stale handle or a full queue.
bool PostMsg(Hwnd h, unsigned msg, WParam w, LParam l);
// Posts WM_QUIT with the exit code (no window).
void PostQuit(int code);
// Calls the window's procedure at once and returns its result; 0 with
// ERROR_INVALID_WINDOW_HANDLE for a stale handle, 0 with
// ERROR_STACK_OVERFLOW when sends nest deeper than kMaxSendDepth.
LResult SendMsg(Hwnd h, unsigned msg, WParam w, LParam l);
inline constexpr int kMaxSendDepth = 256;

// Takes the next message without waiting: posted messages first, then new
// input from the backend, then a due timer. With remove false the message
// stays queued. False when there is none; the display is then brought up to
// date, as an idle queue is the moment to paint.
[[nodiscard]] bool PeekMsg(Msg& msg, bool remove = true);
// A key-down that types a character posts WM_CHAR after it. True when it did.
bool TranslateMsg(const Msg& msg);
// Gives a message to its window's procedure (WM_TIMER with a callback runs
// the callback). Messages for windows that died meanwhile are dropped.
LResult DispatchMsg(const Msg& msg);

// Sleeps until a message can be peeked: input arrives or a timer falls due.
// Returns at once when messages are queued; waits at most timeout_ms
// (-1: no limit). False when nothing can ever arrive (no timers and a
// backend whose input ran out), so a loop can stop instead of hanging.
bool WaitMsg(int timeout_ms = -1);

// Timers: WM_TIMER (wParam = id) to the window every `ms` milliseconds
// while the queue is idle; a timer never queues more than one message.
// Setting an existing (window, id) restarts it. Returns the id, or 0 for a
// stale window. A window's timers end with it.
// With a procedure, the timer's WM_TIMER is not given to the window: the
// procedure is called with the window and the id when it is dispatched.
using TimerProc = void (*)(Hwnd h, unsigned id);
unsigned TimerSet(Hwnd h, unsigned id, unsigned ms, TimerProc proc = nullptr);
bool TimerKill(Hwnd h, unsigned id);

// Key state as the retrieved key messages left it (Shift and Ctrl are
// synthesised around keys by the input translation).
[[nodiscard]] bool KeyIsDown(unsigned vk);

// Queue length (tests).
[[nodiscard]] std::size_t QueuedMessageCount();
inline constexpr std::size_t kMaxQueuedMessages = 10000;

// Marks the display as needing a redraw; it is drawn when the queue idles.
void InvalidateDisplay();
// Draws every visible window onto the surface (the work-area size).
void RenderDisplay(CellSurface& surface);
// The smallest display the windows are drawn on. Below it the display
// shows one line saying the terminal is too small, and keys and clicks are
// ignored (their effect could not be seen) until it grows again.
inline constexpr int kMinDisplayCols = 40;
inline constexpr int kMinDisplayRows = 10;
[[nodiscard]] bool DisplayTooSmall();
// Draws now and presents the frame to the backend when something changed.
void UpdateDisplay();
// The surface of the last frame drawn.
[[nodiscard]] const CellSurface& DisplaySurface();

// Nesting of modal loops (message boxes, menus, dialogs): callers enter
// before running a nested loop and leave after; entering fails beyond
// kMaxModalDepth so runaway nesting ends with an error instead of a crash.
[[nodiscard]] bool ModalEnter();
void ModalLeave();
inline constexpr int kMaxModalDepth = 64;

}  // namespace mq::platform
