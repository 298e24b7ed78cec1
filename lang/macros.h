// Text macros: bracketed expressions inside texts replaced by their values.
//
// Script statements, menu actions, screen and report texts may contain
// [expression] anywhere; ExpandMacros replaces each innermost bracket pair
// by the value of its contents. The mode bits choose how the brackets are
// found, where values come from and how they are inserted.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::lang {

using core::Status;
using core::StrDesc;

// Mode bits of ExpandMacros, by value.
namespace macro {
inline constexpr std::uint16_t Plain = 1;        // brackets inside quotes count too
inline constexpr std::uint16_t KeepBlanks = 2;   // the value is not trimmed
inline constexpr std::uint16_t Lookup = 4;       // parameter text, option, environment first
inline constexpr std::uint16_t ZeroEmpty = 16;   // a zero gives the empty text, not 0
inline constexpr std::uint16_t Quote = 32;       // the value is quoted
inline constexpr std::uint16_t DoubleQuote = 64; // ... preferring double quotes
inline constexpr std::uint16_t Rescan = 128;     // inserted text is expanded again
inline constexpr std::uint16_t Braces = 256;     // \{ and \} become [ and ] at the end
// The mode of lookups in a caller's parameter text: 1 + 4 + 16.
inline constexpr std::uint16_t Parameters = 21;
}  // namespace macro

// Macros replaced in one text, at most; more fails with 129 (Loop Failure),
// which stops a value that keeps re-inserting itself under mode 128.
inline constexpr std::uint32_t kMaxMacroSteps = 10000;

// The text with every macro replaced, on the string area, or the error
// descriptor of the first failing evaluation. With `params` (the form a
// caller's parameter text uses) the mode is always 21.
[[nodiscard]] StrDesc ExpandMacros(StrDesc text, std::uint16_t mode);
[[nodiscard]] StrDesc ExpandMacrosWith(StrDesc text, StrDesc params);

// The text with every "[$]" replaced by value (menu texts).
[[nodiscard]] StrDesc ReplaceDollarMacro(StrDesc text, StrDesc value);

// The command-line option reader, installed by the start-up code: pushes
// the value of option `name` on the area and returns 0, or returns 1 when
// the option was not given. Until it is installed (services.h), lookups
// skip options.
using OptionLookupFn = Status(StrDesc name);

}  // namespace mq::lang
