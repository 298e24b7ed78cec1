// Processes: starting programs from a command line without waiting, and
// asking whether a started program is still running.
//
// Command lines are split into words the way a Windows command line reads:
// blanks separate words, double quotes group blanks into a word and are
// removed, a backslash before a double quote makes it literal. The program
// is looked up in PATH when its name has no slash.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mq::platform {

// The words of a command line. Unbalanced quotes run to the end of the line.
[[nodiscard]] std::vector<std::string> SplitCommandLine(std::string_view line);

// How a started process is kept.
enum class SpawnMode {
    Detached,  // nobody waits for it: it never becomes a zombie of ours
    Child,     // our child: ProcessRunning asks about it and reaps it
};

// Starts the command line's program with its words as arguments, without
// waiting for it. Returns the process id (a Child) or 1 (Detached) when the
// program was started; -1 when the line is empty or holds a NUL byte, or the
// program could not be executed (not found, not executable): that failure is
// known before the call returns, and errno says why.
[[nodiscard]] int ProcessSpawn(std::string_view command_line, SpawnMode mode);

// Runs a program with the given words as its arguments (looked up in PATH
// when the first word has no slash), with standard input from /dev/null,
// and waits for it. Its standard output and error are collected into
// `output` when given (else they are discarded). Returns its exit code, or
// -1 when it could not be started (errno says why) or was ended by a
// signal.
[[nodiscard]] int ProcessRunWait(const std::vector<std::string>& words, std::string* output);

// True while the child `pid` runs; a child that has ended is reaped here.
// False for an id that is not a running child of ours.
[[nodiscard]] bool ProcessRunning(int pid);

// True while a process `pid` exists, whoever started it (a program that
// runs in a window of the terminal multiplexer is not our child).
[[nodiscard]] bool ProcessAlive(int pid);

}  // namespace mq::platform
