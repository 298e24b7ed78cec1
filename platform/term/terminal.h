// The terminal backend: the window system on a real terminal through
// ncurses. One logical cell is one terminal cell; only cells that changed
// since the last frame are written; keys and clicks are read as raw bytes
// and decoded by DecodeInput; a resize (SIGWINCH) becomes a Resize event.
//
// The choice between this backend and the headless one is made once at
// start-up by ChooseBackend.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win/backend.h"

namespace mq::platform {

class TerminalBackend final : public Backend {
public:
    TerminalBackend() = default;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;
    ~TerminalBackend() override { Close(); }

    // Takes over the terminal on standard input and output: ncurses screen,
    // raw input, mouse reports, the resize signal. False (nothing changed)
    // when standard input or output is no terminal or ncurses cannot start.
    [[nodiscard]] bool Open();
    // Gives the terminal back as it was (also done by the destructor).
    void Close();
    [[nodiscard]] bool IsOpen() const { return open_; }
    // Why the last Open failed on a terminal (empty when it did not, or
    // when standard input or output is no terminal).
    [[nodiscard]] const std::string& Problem() const { return problem_; }

    void Size(int& cols, int& rows) override;
    bool Wait(int timeout_ms, InputEvent& event, bool& exhausted) override;
    void Present(const CellSurface& surface) override;
    std::uint64_t NowMs() override;
    bool AsciiLines() override { return !utf8_; }

private:
    bool TakeDecoded(bool final, InputEvent& event);
    bool ReadInput();
    bool TakeResize(InputEvent& event);
    void MarkDouble(InputEvent& event);
    void ReleaseOutput();

    bool open_ = false;
    std::string problem_;
    void* screen_ = nullptr;   // the ncurses screen
    std::FILE* out_ = nullptr;  // the display's stream of the terminal
    int out_fd_ = 1;
    bool utf8_ = true;
    bool colour_ = false;
    bool mouse_ = false;
    bool eof_ = false;
    int cols_ = 80;
    int rows_ = 24;
    std::string pending_;          // bytes read and not yet decoded
    std::uint64_t pending_since_ = 0;  // when the oldest undecoded byte came
    CellSurface shown_;            // what the terminal shows now
    // The last press, to recognise a double click.
    int last_col_ = -1;
    int last_row_ = -1;
    int last_button_ = 0;
    std::uint64_t last_press_ = 0;
};

// How soon a second press at the same cell counts as a double click.
inline constexpr int kDoubleClickMs = 400;

// True when the command line asks for the headless backend ("--headless").
[[nodiscard]] bool HeadlessOptionGiven(int argc, char** argv);

// Why the terminal could not be used by the last ChooseBackend although
// standard input and output are terminals (TERM unset, "dumb" or unknown);
// empty otherwise.
[[nodiscard]] std::string TerminalProblem();

// Chooses the display at start-up: the headless backend when asked or when
// standard input or output is not a terminal, else the terminal (headless
// again if it cannot be opened). With the terminal, message boxes become
// modal windows. The terminal is given back at exit. Returns true when the
// terminal is in use.
bool ChooseBackend(bool want_headless);

}  // namespace mq::platform
