// The caption format of the main window and of screen titles: the title,
// the date, the database and the folder the program works in.
#pragma once

#include "core/strdesc.h"

namespace mq::ui {

using core::StrDesc;

// The address shown at the end of every caption.
inline constexpr const char* kCaptionAddress = "marlinq.example";

// " title  |  date  |  database folder |  address  " on the area: the title
// (the application description when empty), today's date in its long form,
// the database name (item 2 of the connection values) and the last
// component of the current folder.
[[nodiscard]] StrDesc CaptionText(StrDesc title);

}  // namespace mq::ui
