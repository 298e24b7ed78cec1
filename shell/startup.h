// Program start-up and exit.
//
// RunProgram is the whole life of a run: it creates the runtime core, sets
// the environment values every later layer relies on, runs what the command
// line asks, and performs the exit sequence, returning the exit code (the
// run's status when it is 128 or more, else 0).
#pragma once

#include <string_view>

#include "core/strdesc.h"

namespace mq::shell {

// The registration string: application code, colon, product name.
inline constexpr std::string_view kDefaultAppName = "MRQ27K:Marlinq";
// The product title, stored as the application description.
inline constexpr std::string_view kProductTitle = "Marlinq Application Runtime";

int RunProgram(int argc, char** argv);

// The exit sequence of a run whose status is `run_status`: closes the
// screens, the connections and what scripts left open, reports a leak of
// the runtime's own blocks or files (message 0003 with the owner, in the
// log and on standard error), frees the core and returns the exit code:
// the run's status when it is 128 or more (178 for a leak found), else 0.
int ExitSequence(core::Status run_status);

}  // namespace mq::shell
