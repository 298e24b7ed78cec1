// The command line: normalisation and options by name or position.
//
// The normalised command line is environment value 1 and is read as a
// parameter string: /NAME:value, -NAME:value and --NAME:value are the same
// option; a quoted value keeps its case and may hold blanks and colons, a
// bare value is upper-cased.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::shell {

using core::StrDesc;

// The option names, addressed by 1-based position.
inline constexpr const char* kOptionNames =
    "?;HELP,APNAME,APSTART,DPATH,SCRWID,SCRHIG,INPUT,OUTPUT,FILE,INDEX,DEVICE,RUN,MODE,TRACE,CONFIG,"
    "HOST,DATABASE,USER,PASSW";

namespace opt {
inline constexpr int Help = 1;
inline constexpr int AppName = 2;
inline constexpr int AppStart = 3;
inline constexpr int DPath = 4;
inline constexpr int Input = 7;
inline constexpr int Output = 8;
inline constexpr int Run = 12;
inline constexpr int Mode = 13;
inline constexpr int Trace = 14;
}  // namespace opt

// The command line as stored: trimmed, runs of blanks outside quotes reduced
// to one, and a - or -- that starts an option (at the start or after a blank,
// outside quotes) replaced by a slash. A copy on the string area.
[[nodiscard]] StrDesc NormaliseCommandLine(StrDesc line);

// Environment value 1.
[[nodiscard]] StrDesc CommandLine();

// The normalised value of an option (empty when absent): the name as
// written, then entirely in lower case (upper case when the name starts with
// a lower-case letter).
[[nodiscard]] StrDesc OptionValue(StrDesc name);

// True when the option stands on the command line, with or without a value.
[[nodiscard]] bool OptionPresent(StrDesc name);

// OptionValue of the n-th option name; option 1 (?;HELP, also written /? or
// /HELP) present without a value reads "YES".
[[nodiscard]] StrDesc OptionByPosition(int n);

// 1-based position of option n's value in a comma list; 0 when absent.
[[nodiscard]] int OptionIndexIn(int n, StrDesc list);

// The application prefix: the first two characters of environment value 2
// before its first colon (shorter when the code is shorter).
[[nodiscard]] StrDesc AppPrefix();

// The text `marlinq --help` prints.
[[nodiscard]] const char* UsageText();

}  // namespace mq::shell
