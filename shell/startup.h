// Program start-up and exit.
//
// RunProgram is the whole life of a run: it creates the runtime core, sets
// the environment values every later layer relies on, runs what the command
// line asks, and performs the exit sequence, returning the exit code (the
// run's status when it is 128 or more, else 0).
#pragma once

#include <string_view>

namespace mq::shell {

// The registration string: application code, colon, product name.
inline constexpr std::string_view kDefaultAppName = "MRQ27K:Marlinq";
// The product title, stored as the application description.
inline constexpr std::string_view kProductTitle = "Marlinq Application Runtime";

int RunProgram(int argc, char** argv);

}  // namespace mq::shell
