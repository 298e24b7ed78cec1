// Configuration files: variable assignments run after the connection.
//
// A configuration file is a text of assignment expressions separated by
// semicolons or line breaks, chosen by application, database host, database
// and user through %NAME% placeholders in its name. The language variables
// file gives variables the texts of catalog messages in the user's language.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/strdesc.h"

namespace mq::shell {

using core::Status;
using core::StrDesc;

// The configuration files run at start-up, in order; a later file overrides
// an earlier one. An item may carry ";1" to make a missing file an error.
inline constexpr std::string_view kStartupConfigList =
    "%APNAME%PARINI.%DATABASE_HOST%.DAT,"
    "%APNAME%CLCUSR.%DATABASE_HOST%.%DATABASE_DBNAME%.DAT,"
    "%APNAME%CLCUSR.%DATABASE_HOST%.%DATABASE_DBNAME%.%DATABASE_USER%.DAT,"
    "%APNAME%CLCFIX.%DATABASE_HOST%.%DATABASE_DBNAME%.DAT";

// The language variables file: the application prefix followed by this
// name, in the default folder.
inline constexpr std::string_view kLangVarsName = "LANGVARS.DAT";

// Flags of ConfigRun.
namespace cfgflag {
inline constexpr std::uint16_t Required = 1;  // a missing file is 164
}  // namespace cfgflag

// Runs one configuration file: the pattern's placeholders are replaced, the
// file is looked up in the current folder and then in the default folder,
// and its assignments run in order. 0; 0 for a missing file unless
// cfgflag::Required is set (then 164 with the name as detail, recorded in
// Streams); the first error of 128 and above otherwise, with the file name
// and its line number appended to the error detail.
[[nodiscard]] Status ConfigRun(StrDesc pattern, std::uint16_t flags);

// Runs each comma item "pattern;flags" of the list in order, stopping at the
// first error, then loads the language variables file.
[[nodiscard]] Status ConfigRunList(StrDesc list);

// Loads the language variables file: each line NAME=NNNN gives variable
// NAME the text of message NNNN (empty when the catalog has none); a number
// variable takes the text as an expression (0 when empty). 0 when the file
// is missing; the first error otherwise, with the file and line in the
// detail (147 for a line without an equals sign).
[[nodiscard]] Status LangVarsLoad();

// Writes assignments into a configuration file and runs it: `assignments`
// is a comma list of NAME=expression items (a bare NAME saves the current
// value of NAME). New items replace the existing items of the same name;
// the other existing items are kept unchanged, after the new ones. A string
// variable's value is written quoted. The file is replaced only once the
// whole new text is built, so a failing expression leaves it as it was.
[[nodiscard]] Status ConfigMerge(StrDesc file, StrDesc assignments);

}  // namespace mq::shell
