// Hands the date and mask code of this layer to the expression language,
// whose built-in functions (FN$DATE, FN#VALN, FN$MASK) cannot call upwards.
#pragma once

namespace mq::data {

// Registers the date and mask services with the built-in functions. Called
// once at start-up (and by tests that use the date functions).
void RegisterLangServices();

}  // namespace mq::data
