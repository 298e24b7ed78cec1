// The headless backend: no terminal. Input comes from a scripted queue of
// keys, characters and clicks; frames go to a cell surface that tests (and
// the --screen-dump option) read back as text. Time is virtual: waiting
// with nothing scripted moves the clock forward to the deadline at once,
// so timer tests run instantly and deterministically.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/win/backend.h"

namespace mq::platform {

class HeadlessBackend final : public Backend {
public:
    void Size(int& cols, int& rows) override;
    bool Wait(int timeout_ms, InputEvent& event, bool& exhausted) override;
    void Present(const CellSurface& surface) override;
    std::uint64_t NowMs() override { return now_ms_; }
    // Dumps compare as plain ASCII.
    bool AsciiLines() override { return true; }

    void SetSize(int cols, int rows);
    // A source of further input, asked whenever the script runs dry: it
    // pushes events (or does other work, such as writing a dump) and
    // returns false once nothing more will come. Reset removes it.
    using RefillFn = bool (*)();
    void SetRefill(RefillFn fn) { refill_ = fn; }
    // Asks the source until input is queued or the source has ended.
    void Refill();
    void Push(const InputEvent& event) { script_.push_back(event); }
    void Advance(std::uint64_t ms) { now_ms_ += ms; }
    void ClearScript() { script_.clear(); }
    [[nodiscard]] std::size_t Pending() const { return script_.size(); }
    [[nodiscard]] const CellSurface& LastFrame() const { return frame_; }
    [[nodiscard]] int Presents() const { return presents_; }
    [[nodiscard]] int Waits() const { return waits_; }
    void Reset();

private:
    std::deque<InputEvent> script_;
    RefillFn refill_ = nullptr;
    CellSurface frame_;
    int cols_ = 80;
    int rows_ = 24;
    std::uint64_t now_ms_ = 1000;
    int presents_ = 0;
    int waits_ = 0;
};

// The process's headless backend (the default backend).
[[nodiscard]] HeadlessBackend& Headless();

// Script helpers on the process's headless backend.
// A key with modifiers; Enter, Tab, Esc and Backspace type their control
// character as a keyboard does.
void ScriptKey(unsigned vk, unsigned mods = 0);
// A typed Windows-1252 character (Ctrl+letter characters 1-26 and 29 carry Ctrl).
void ScriptChar(unsigned char ch);
// Each byte of a Windows-1252 text as a typed character.
void ScriptText(std::string_view text);
// A click (button 1 left, 3 right) at a cell.
void ScriptClick(int col, int row, int button = 1, bool double_click = false);
// Button 1 held and moved to a cell, and let go at a cell (dragging a
// scroll-bar thumb that a ScriptClick on it took hold of).
void ScriptDrag(int col, int row);
void ScriptRelease(int col, int row);
// The display changes size.
void ScriptResize(int cols, int rows);

// The key event a typed character makes (its key is the letter's or digit's).
[[nodiscard]] InputEvent CharEvent(unsigned char ch);

// True when no input can ever come: the headless backend is in use, its
// script is empty and no message is queued. Modal loops (menus, message
// boxes) then end as if cancelled instead of waiting for ever.
[[nodiscard]] bool InputExhausted();

// The current display as text (drawn first when anything changed).
[[nodiscard]] std::string ScreenDump();

}  // namespace mq::platform
