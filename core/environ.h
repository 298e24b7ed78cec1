// Environment: process variables, the application folders and %NAME% placeholders.
//
// The seven application folders are derived from the command line and the
// application's environment values (string store list 0); file names in
// definitions name them, and the environment and connection values, with
// %NAME% placeholders that ExpandPlaceholders replaces.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::core {

// Application folder numbers (AppFolder).
namespace folder {
inline constexpr int RunPath = 1;
inline constexpr int Default = 2;
inline constexpr int Data = 3;
inline constexpr int Docs = 4;
inline constexpr int Help = 5;
inline constexpr int Backup = 6;
inline constexpr int BackRel = 7;
}  // namespace folder

// The process environment variable `name`, exactly as named; empty when it
// is not set. A view into the process environment.
[[nodiscard]] StrDesc EnvGet(StrDesc name);

// The two-character application prefix: the first two characters of the
// part of environment value 2 before its first colon.
[[nodiscard]] StrDesc AppPrefix();

// Application folder `number` (1..7); empty for any other number. On the
// area. Folders are built with `/`.
[[nodiscard]] StrDesc AppFolder(int number);

// The text with every %NAME% placeholder replaced: application folders,
// a fixed set of process variables (compared without case), environment
// values, connection values; any other name becomes empty. Replacement is
// repeated until no placeholder is left; a text whose placeholders keep
// producing placeholders stops after 64 rounds with 163 (recorded in Streams
// with the text as detail); a result beyond 65,535 bytes gives 153. On the
// area.
[[nodiscard]] StrDesc ExpandPlaceholders(StrDesc text);

}  // namespace mq::core
