// The date and mask code of this layer, offered to the expression language,
// whose built-in functions (FN$DATE, FN#VALN, FN$MASK) cannot call upwards.
#pragma once

#include "lang/builtins.h"

namespace mq::data {

// The services the shell installs as lang::Services::formats.
[[nodiscard]] const lang::FormatServices& LangFormats();

}  // namespace mq::data
