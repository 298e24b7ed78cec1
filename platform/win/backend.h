// The small interface between the window system and a display: the size of
// the work area, waiting for input with a timeout, presenting a frame, and
// the clock that timers run on.
//
// Two implementations: the terminal (platform/term) and the headless one
// (platform/headless) that tests script.
#pragma once

#include <cstdint>

#include "platform/win/surface.h"

namespace mq::platform {

// Modifier bits of a key or click.
inline constexpr unsigned kModShift = 1;
inline constexpr unsigned kModCtrl = 2;
inline constexpr unsigned kModAlt = 4;

enum class InputKind : std::uint8_t { None, Key, Mouse, Resize };
// What a mouse event reports: a press (a whole click: the window system
// makes the button-up itself), the pointer moved with button 1 held, or
// button 1 let go. Moves and releases only matter while a scroll-bar thumb
// is being dragged.
enum class MouseAction : std::uint8_t { Press, Drag, Release };

// One input event. Key: a virtual key and the Windows-1252 character it
// types (0 for none) with its modifiers; a printable character has the
// character and the key of its letter or digit (0 for other characters).
// Mouse: a press of button 1 (left) or 3 (right) at a cell, double when it
// repeats a press at the same cell quickly; or a move with button 1 held or
// its release (action).
struct InputEvent {
    InputKind kind = InputKind::None;
    unsigned vk = 0;
    unsigned char ch = 0;
    unsigned mods = 0;
    int col = 0;
    int row = 0;
    int button = 0;
    bool double_click = false;
    MouseAction action = MouseAction::Press;
};

class Backend {
public:
    virtual ~Backend() = default;
    // The display in cells.
    virtual void Size(int& cols, int& rows) = 0;
    // Waits at most timeout_ms (-1: no limit) for one input event. Returns
    // true with the event, false on timeout. `exhausted` is set when no
    // input can ever come (a headless script that ran out): callers stop
    // waiting instead of hanging.
    virtual bool Wait(int timeout_ms, InputEvent& event, bool& exhausted) = 0;
    // Shows a frame. Only cells that differ from the last frame need output.
    virtual void Present(const CellSurface& surface) = 0;
    // Milliseconds on a monotonic clock.
    virtual std::uint64_t NowMs() = 0;
    // True when lines and frames must be drawn with + - | (no box characters).
    virtual bool AsciiLines() { return false; }
};

// The backend in use (the headless one until another is installed). The
// window system does not own it.
[[nodiscard]] Backend& CurrentBackend();
// Installs a backend; null goes back to the built-in headless one.
void SetBackend(Backend* backend);

}  // namespace mq::platform
