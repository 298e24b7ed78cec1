// External programs: the five viewers, detached processes and the child
// instances the exit confirmation counts.
//
// The viewers (1 text editor, 2 web browser, 3 PDF viewer, 4 word processor,
// 5 office suite) are configured in a small text file, viewers.cfg, read
// from the first of: the file named by MARLINQ_VIEWERS, the default folder,
// $HOME/.config/marlinq, /etc/marlinq. Its lines are
//
//     # comment
//     1=vim                 (by number)
//     BROWSER=firefox       (or by name: EDITOR, BROWSER, PDF, WORDPROC, OFFICE)
//
// A value is the start of a command line (a program path holding blanks is
// written in double quotes) and may hold %NAME% placeholders. A viewer that
// no file names takes $EDITOR, $VISUAL or $PAGER (1), $BROWSER (2), and
// otherwise xdg-open. A viewer named with an empty value cannot be started.
//
// The same file holds the online help address of the Help verb:
//
//     HELPURL=https://help.example.org/apps/
//
// There is no built-in address: without the line the Help verb opens the
// local help index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::shell {

using core::Status;
using core::StrDesc;

inline constexpr int kViewers = 5;
// At most this many child instances are recorded.
inline constexpr int kChildSlots = 32;
inline constexpr std::string_view kViewersFile = "viewers.cfg";

// The entry for `viewer` (1..5) in the text of a viewers file: true and the
// trimmed value when a line names it (the last such line wins), false when
// none does. Lines without "=" or with an unknown name are ignored.
[[nodiscard]] bool ViewerConfigLookup(std::string_view config, int viewer, std::string* value);

// The value of a named setting (HELPURL) in the text of a viewers file:
// true and the trimmed value when a line names it (the last one wins).
[[nodiscard]] bool ConfigSettingLookup(std::string_view config, std::string_view name, std::string* value);

// The online help address (HELPURL) of the viewers file; empty when none.
[[nodiscard]] std::string HelpAddress();

// The program of `viewer` as configured (see above), before placeholder
// substitution; empty when it is configured empty or the number is outside
// 1..5.
[[nodiscard]] std::string ViewerProgram(int viewer);

// Starts viewer 1..5 with the arguments: its program with placeholders
// substituted, a blank, the arguments. 163 (recorded) for another viewer
// number; otherwise what ProcessStart returns. A viewer that cannot be
// started records 167 with a detail naming the viewer, the program tried
// and where to configure it, so 65535 shows as that text.
[[nodiscard]] Status ViewerRun(int viewer, StrDesc arguments);

// Starts a program from a command line without waiting; nobody waits for
// it later. 0, or 65535 when the line is empty or the program cannot be
// started (167 recorded with the program and the reason as detail).
[[nodiscard]] Status ProcessStart(StrDesc command_line);

// Starts a child instance and records it (at most kChildSlots at a time;
// finished ones free their slots first). 0, or 65535 as for ProcessStart; a
// child started while every slot holds a running child runs unrecorded.
// With a connection open, its parameters are first written to the
// owner-only hand-over file in the working folder (the child does not read
// it: it connects through its own start-up).
[[nodiscard]] Status ChildStart(StrDesc command_line);

// How many recorded children are still running (finished ones are reaped
// and forgotten), second instances in tmux windows included: what the exit
// confirmation asks about.
[[nodiscard]] int ChildrenRunning();

// Forgets the recorded children (runtime reset).
void ChildrenForget();

}  // namespace mq::shell
