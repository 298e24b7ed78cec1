// The PrcExec action: runs a procedure script with its libraries and
// configuration files.
//
// The action's argument names the main script (with library files after
// semicolons), the entry point and configuration files; a main script name
// with wildcards offers the matching scripts of the default folder.
#pragma once

#include "core/strdesc.h"

namespace mq::shell {

using core::Status;
using core::StrDesc;

// Runs "main;lib1;lib2,entry,conf1,conf2...": the configuration files are
// run in order, the libraries compiled from the last to the first, the main
// script run from the entry (or its first statement) with local variables,
// and the libraries freed again. 0, or the first error of 122 and above.
// A main name holding * or ? lists the matching files of the default folder
// for the chooser (title message 0088) and runs each chosen one in turn;
// with no match the result is 164 with message 0031 as detail.
[[nodiscard]] Status PrcExec(StrDesc argument);

// The selection list of the window layer: offered a title and the file names
// separated by NUL bytes, it returns the chosen names the same way on the
// string area (empty when none was chosen), or 122 when the user cancelled.
// Until one is installed (wiring.h), a wildcard argument fails with 148.
using ChooseFilesFn = StrDesc(StrDesc title, StrDesc names);

}  // namespace mq::shell
