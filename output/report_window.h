// The report window: a report printed to the screen (device CON) is
// collected in a temporary file and shown at the close of the device in a
// modal window of class "Report" with a row of buttons above a scrollable
// read-only text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::output {

using core::Status;

inline constexpr std::string_view kReportClass = "Report";
inline constexpr std::string_view kReportTitle = "ReportWin";
// Buttons have the ids kReportButtonBase + their position (1, 2, ...).
inline constexpr int kReportButtonBase = 3000;
inline constexpr int kReportTextId = 100;

// Shows the file (at most 67,108,863 bytes, read in 1,024-byte pieces) in
// the report window sized for `width` columns and `lines` lines (at most
// the screen) and waits until it is closed: a button stores its position in
// _CUREDFLD and closes it; Esc closes it too. The window below is disabled
// meanwhile. 130 with the path when the file cannot be read; 179 when the
// window cannot be made.
[[nodiscard]] Status ReportWindowShow(const std::string& path, int width, int lines);

// The buttons' captions: item 9 of list 0, else message 0020.
[[nodiscard]] std::string ReportButtons();

}  // namespace mq::output
