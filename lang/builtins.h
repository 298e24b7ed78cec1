// Built-in functions of the expression language.
//
// Expressions call 33 functions by name (upper or lower case). Each function
// states how its argument text is evaluated, how many arguments it takes and
// what it returns; arguments travel on string list 35, a stack that is cut
// back after every call. Functions that belong to later layers (records,
// files of the data dictionary, the script interpreter) are reached through
// registration points and answer 148 until their layer is present.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/strdesc.h"

namespace mq::lang {

using core::Status;
using core::StrDesc;

// The function list as stored; a function's number is its 1-based position.
inline constexpr std::string_view kFunctionList =
    "_#,FN#FLEN,FN#SLEN,FN#PARM,FN#VALN,FN#ACUM,CHK#,FILEFIND,FILEREL,FILELOCATE,FILESEL,"
    "FN$CHNG,FN$CHRS,FN$DATE,FN$FLDS,FN$MASK,FN$MIDS,FN$PARM,FN$TRIM,ENVELOP$,CHK$,SORT$,"
    "EXEC$,READ$,WRITE,MACRO$,ENVRON$,_$,KEY$,TIME$,IER,EXP$,SQLCHILD";
inline constexpr std::uint16_t kFunctionCount = 33;

// The number of a function name, found exactly or else after upper-casing;
// 0 for a name that is no function. At the first call the list is stored,
// NUL-separated, as environment value 8.
[[nodiscard]] std::uint16_t FunctionNumber(StrDesc name);

// Calls function `number` (1..33) with the text between its parentheses.
// The value is left as the newest string-area allocation; the result is 0
// for a number, 1 for a string, 5 for a refused sort-area insertion, or an
// error code of 122 and above.
[[nodiscard]] Status CallFunction(std::uint16_t number, StrDesc args);

}  // namespace mq::lang
