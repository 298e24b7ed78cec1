// Decoding of terminal input: the bytes a terminal sends for keys and mouse
// clicks (xterm, tmux/screen, rxvt and the Linux console) become input
// events of the window system. Text arrives as UTF-8 and becomes
// Windows-1252 characters.
//
// The decoder is a pure function over a byte buffer so that it can be
// table-tested and fuzzed apart from the terminal.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win/backend.h"

namespace mq::platform {

enum class DecodeResult {
    Event,     // `event` holds one event; `consumed` bytes were used
    Skip,      // `consumed` bytes carry nothing we use (an unknown sequence)
    NeedMore,  // the bytes may be the start of a sequence: read more first
};

// Decodes the first event of `bytes` (not empty). With `final` set no more
// bytes are coming soon (the short Esc delay passed): a lone Esc is then the
// Esc key and an unfinished sequence is taken byte by byte. Never consumes
// more than it is given, and always at least one byte unless it answers
// NeedMore (which it only does when `final` is false).
[[nodiscard]] DecodeResult DecodeInput(std::string_view bytes, bool final, InputEvent& event,
                                       std::size_t& consumed);

// How long a lone Esc waits for the rest of a sequence, in milliseconds.
inline constexpr int kEscDelayMs = 50;

}  // namespace mq::platform
