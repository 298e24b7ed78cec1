// The text viewer: a modal window that shows a text of any length, one
// screen of lines at a time. It shows what programs and scripts wrote to
// standard output while the full-screen display was up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mq::platform {

// A text as the viewer's lines: split at LF (a CR before it dropped), tabs
// expanded to the next multiple of eight columns, other control characters
// and terminal escape sequences (ESC [ ... letter) removed. A last empty
// line (the text ended with a line end) is not a line of its own.
[[nodiscard]] std::vector<std::string> ViewerLines(std::string_view text);

// Shows the lines in a window centred on the screen and as large as the
// text needs (at most the screen less a margin), titled `caption`, with a
// last line saying which lines are shown and how to move. Up and Down move
// a line, PgUp and PgDn a page, Home and End to the ends; Enter or Esc
// closes. The owner (the active window) is disabled meanwhile. Returns
// when it is closed, or at once when no input can come any more. False
// when the window cannot be shown.
bool ShowTextViewer(std::string_view caption, const std::vector<std::string>& lines);

}  // namespace mq::platform
