// The headless backend and its script helpers.
#include "platform/headless/headless.h"

#include <algorithm>

#include "platform/win/consts.h"
#include "platform/win/queue.h"

namespace mq::platform {

void HeadlessBackend::Size(int& cols, int& rows) {
    cols = cols_;
    rows = rows_;
}

// Every call is counted, and the refill source is asked first. When there is nothing scripted, the
// virtual clock jumps by the whole timeout and the call returns at once: at 1000 with a timeout of
// 350 it reads 1350. A timeout of zero or less leaves the clock where it is.
bool HeadlessBackend::Wait(int timeout_ms, InputEvent& event, bool& exhausted) {
    ++waits_;
    exhausted = false;
    Refill();
    if (!script_.empty()) {
        event = script_.front();
        script_.pop_front();
        // A scripted resize changes the backend's size before the event is handed on, so Size
        // already reports the new dimensions.
        if (event.kind == InputKind::Resize) SetSize(event.col, event.row);
        return true;
    }
    exhausted = true;
    if (timeout_ms > 0) now_ms_ += static_cast<std::uint64_t>(timeout_ms);
    return false;
}

void HeadlessBackend::Refill() {
    // Stops as soon as an event is queued or the source returns false. Without a source it does
    // nothing.
    while (script_.empty() && refill_ && refill_()) {
    }
}

void HeadlessBackend::Present(const CellSurface& surface) {
    frame_ = surface;
    ++presents_;
}

void HeadlessBackend::SetSize(int cols, int rows) {
    // Each dimension is clamped to 1..1000, so a resize to 0×5000 becomes 1×1000.
    cols_ = std::clamp(cols, 1, 1000);
    rows_ = std::clamp(rows, 1, 1000);
}

// The virtual clock is not reset, so time keeps moving forward across resets.
void HeadlessBackend::Reset() {
    script_.clear();
    refill_ = nullptr;
    frame_ = CellSurface{};
    cols_ = 80;
    rows_ = 24;
    presents_ = 0;
    waits_ = 0;
}

HeadlessBackend& Headless() {
    static HeadlessBackend backend;
    return backend;
}

void ScriptKey(unsigned vk, unsigned mods) {
    InputEvent e;
    e.kind = InputKind::Key;
    e.vk = vk;
    e.mods = mods;
    // Only these five keys get a character. Every other key keeps the event's default character.
    switch (vk) {
        case VK_RETURN: e.ch = 13; break;
        case VK_TAB: e.ch = 9; break;
        case VK_ESCAPE: e.ch = 27; break;
        case VK_BACK: e.ch = 8; break;
        case VK_SPACE: e.ch = ' '; break;
        default: break;
    }
    Headless().Push(e);
}

InputEvent CharEvent(unsigned char ch) {
    InputEvent e;
    e.kind = InputKind::Key;
    e.ch = ch;
    // Lower-case letters take the upper-case key code: 'a' (97) becomes 65.
    if (ch >= 'a' && ch <= 'z') e.vk = ch - 32u;
    else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) e.vk = ch;
    else if (ch == ' ') e.vk = VK_SPACE;
    else if (ch == 13) e.vk = VK_RETURN;
    else if (ch == 9) e.vk = VK_TAB;
    else if (ch == 27) e.vk = VK_ESCAPE;
    else if (ch == 8) e.vk = VK_BACK;
    else if (ch >= 1 && ch <= 26) {
        e.vk = 'A' + ch - 1u;
        e.mods = kModCtrl;
    } else if (ch == 29) {
        // Byte 29 becomes Ctrl with VK_OEM_6. Any byte not matched above keeps the event's default
        // key.
        e.vk = VK_OEM_6;
        e.mods = kModCtrl;
    }
    return e;
}

void ScriptChar(unsigned char ch) { Headless().Push(CharEvent(ch)); }

void ScriptText(std::string_view text) {
    for (const char c : text) ScriptChar(static_cast<unsigned char>(c));
}

void ScriptClick(int col, int row, int button, bool double_click) {
    InputEvent e;
    e.kind = InputKind::Mouse;
    e.col = col;
    e.row = row;
    e.button = button;
    e.double_click = double_click;
    Headless().Push(e);
}

namespace {

// Drags and releases are always made on button 1.
void PushMouse(int col, int row, MouseAction action) {
    InputEvent e;
    e.kind = InputKind::Mouse;
    e.col = col;
    e.row = row;
    e.button = 1;
    e.action = action;
    Headless().Push(e);
}

}  // namespace

void ScriptDrag(int col, int row) { PushMouse(col, row, MouseAction::Drag); }
void ScriptRelease(int col, int row) { PushMouse(col, row, MouseAction::Release); }

void ScriptResize(int cols, int rows) {
    InputEvent e;
    e.kind = InputKind::Resize;
    e.col = cols;
    e.row = rows;
    Headless().Push(e);
}

bool InputExhausted() {
    // Only the headless backend can run dry. A queued window message still means there is work,
    // and the refill source is asked before the pending count is read, so a source that can still
    // produce keeps modal loops alive.
    if (&CurrentBackend() != &Headless()) return false;
    if (QueuedMessageCount() != 0) return false;
    Headless().Refill();
    return Headless().Pending() == 0;
}

std::string ScreenDump() { return DisplaySurface().Dump(); }

}  // namespace mq::platform
