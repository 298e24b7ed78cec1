// The console streams: which encoding the runtime's 1252 text takes on
// standard output and error, and the capture of standard output while the
// terminal shows the full-screen display.
//
// While the display is up, anything written to standard output (by a
// script, the C library or a program the runtime started) would land in
// the middle of the screen. The terminal backend therefore draws on a
// duplicate of the terminal's descriptor and standard output goes to a
// capture file meanwhile; the shell shows what was captured after each
// command, and what is left is written out when the terminal is given back.
#pragma once

#include <string>

namespace mq::platform {

// True when text written to descriptor fd (1 or 2) must be UTF-8: it is a
// terminal, or the environment's locale is UTF-8. While standard output is
// captured, it answers for the terminal the capture stands in for.
[[nodiscard]] bool ConsoleWantsUtf8(int fd);

// Notes that the runtime wrote to the console (standard output or error),
// and whether it has.
void ConsoleNoteWrite();
[[nodiscard]] bool ConsoleWritten();

// Starts capturing standard output and returns a new descriptor of the
// terminal for the display (the caller closes it); -1 when no capture can
// be made (standard output is then left alone). Capturing twice gives -1.
[[nodiscard]] int ConsoleCaptureBegin();
// True while standard output is captured.
[[nodiscard]] bool ConsoleCaptured();
// What was written to standard output since the last take, as written
// (empty when nothing was, or when there is no capture).
[[nodiscard]] std::string ConsoleCaptureTake();
// Ends the capture: standard output is the terminal again and what was
// captured and not taken is written there.
void ConsoleCaptureEnd();

}  // namespace mq::platform
