// Second instances: a menu command run by a program of its own in a new
// window of the terminal multiplexer (tmux), and that program's side.
//
// The new window is started by the tmux server, whose environment is not
// ours: the parent writes the variables the child needs (libpq's PG*, the
// locale, ours) to an owner-only hand-over file, names it in the one
// variable MARLINQ_HANDOVER, and the child takes them before anything
// else. The child's process is the window's first process, whose id tmux
// prints; the parent counts it while it runs. When the child ends it
// writes a report beside the hand-over file: a child that failed keeps its
// message on its screen until a key is pressed, and the parent shows the
// failure too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/strdesc.h"

namespace mq::shell {

using core::Status;
using core::StrDesc;

inline constexpr const char* kHandOverVariable = "MARLINQ_HANDOVER";

// --- The parent -----------------------------------------------------------

// Remembers the folder the program started in and its arguments: a child
// starts there, with the same arguments (except RUN, INPUT, OUTPUT and
// help), so it finds the same application and connection.
void InstanceSetStart(int argc, char** argv);

// True when the environment's variable `name` belongs to what a child
// needs: libpq's PG*, the locale (LANG, LANGUAGE, LC_*), ours (MARLINQ_*)
// and the search path, home, time zone, temporary folder and the viewer
// programs (EDITOR, VISUAL, PAGER, BROWSER).
[[nodiscard]] bool HandedOverVariable(std::string_view name);

// The hand-over text: each variable HandedOverVariable accepts from
// `environ_list` ("NAME=value" entries), each ended by a NUL byte.
[[nodiscard]] std::string HandOverText(const std::vector<std::string>& environ_list);

// The words of the child's command line: the program, the start
// arguments kept, and /RUN: with the action in single quotes (double ones
// when it holds a single quote). 163 for an action holding both kinds,
// which no quoting passes whole.
[[nodiscard]] Status InstanceArguments(const std::string& program, StrDesc action, std::vector<std::string>* words);

// Starts `action` as a second instance in a new tmux window and records it.
// 0; 167 recorded with the reason (no hand-over file, tmux failed) as
// detail.
[[nodiscard]] Status InstanceStart(StrDesc action);

// How many recorded second instances still run.
[[nodiscard]] int InstancesRunning();

// Looks at the recorded instances: each that has ended is forgotten, and
// one that failed (or ended without a report: stopped or crashed) is shown
// with ShowError, its command named. True while any is still recorded.
bool InstancesCheck();

// Removes the hand-over folder at exit.
void InstancesCleanup();

// Forgets the recorded instances and a hand-over taken (runtime reset).
void InstancesForget();

// --- The child ------------------------------------------------------------

// At the very start: when MARLINQ_HANDOVER names a hand-over, its
// variables replace ours (those of the handed-over kinds that it lacks are
// removed), the file is deleted and the report path remembered.
void InstanceTakeHandOver();

// True when this run is a second instance (a hand-over was taken).
[[nodiscard]] bool InstanceIsChild();

// Remembers the failure being shown (code, module and detail of the last
// error) for the report; called just before ShowError.
void InstanceNoteFailure(Status code);

// At the end of a second instance: writes the report (exit code, the
// failure noted) and then, when the run failed or wrote to standard output
// and a terminal is there, asks for a key, so the window does not vanish
// with its message.
void InstanceFinish(int exit_code);

// A report's text and its reading (the format both sides share): the exit
// code, the module and the detail, one line each (the detail's line ends
// kept after the second line).
struct InstanceReportData {
    int code = 0;
    int module = 0;
    std::string detail;
};
[[nodiscard]] std::string InstanceReportText(const InstanceReportData& report);
[[nodiscard]] bool InstanceReportParse(std::string_view text, InstanceReportData* report);

}  // namespace mq::shell
