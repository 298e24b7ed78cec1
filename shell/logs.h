// The application log: log lines filtered by level, error blocks, and the
// start-up trace switch.
//
// The log file is the prefix followed by log.txt in the current folder
// unless a restart named another; lower layers (the database and transfer
// layers) write to it through the trace writer the wiring installs.
#pragma once

#include "core/strdesc.h"

namespace mq::shell {

using core::Status;
using core::StrDesc;

// The log file path: item 10 of list 9 when set, else the application
// prefix followed by "log.txt". On the area.
[[nodiscard]] StrDesc LogPath();

// Makes `path` the log file (list 9 item 10) and deletes the file, so the
// next line starts it afresh. 0, or the store's status.
Status LogRestart(StrDesc path);

// Appends `text` and CR LF to the log file when `level_mask` shares a bit
// with the low byte of _TRACE. An error descriptor writes "Error #" and its
// code instead. A file that cannot be opened records 164 with the path as
// detail; nothing else happens, so logging never stops the caller.
void LogLine(StrDesc text, int level_mask);

// Appends an error block to `path` (the log file when empty): a line of 29
// asterisks, " Date:<date> - Time:<time> - User:<user>", the text, a line
// of 22 asterisks and an empty line. The date is today's in display type 2,
// the time HH:MM:SS, the user the database user name. 0, or 164 (recorded
// with the path as detail) when the file cannot be opened.
[[nodiscard]] Status LogErrorBlock(StrDesc text, StrDesc path = {"", 0});

// The trace switch of start-up, read from _TRACE: without bit value 256
// nothing happens (0); with 256 and 1 but not 16 the about box is shown (0);
// with 256, 16 and 1 log.txt is restarted, a line holding the language code
// is written and 121 is returned: start-up stops there with that code.
// With `about_later`, a due about box is kept for ShowPendingAbout: the run
// shows it once its full-screen display is up, where a box on standard
// error just before would vanish under it.
[[nodiscard]] Status TraceSwitch(bool about_later = false);
// Shows the about box TraceSwitch kept, once (nothing when none is kept).
void ShowPendingAbout();

}  // namespace mq::shell
