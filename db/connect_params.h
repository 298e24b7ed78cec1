// Connecting from parameters: a comma list typed by the operator, the
// start-up options, a parameters file, or the remembered-parameters files;
// and the connection loop that start-up runs.
#pragma once

#include "core/status.h"
#include "core/strdesc.h"

namespace mq::db {

using core::Status;
using core::StrDesc;

// Connect flags that choose the remembered-parameters file: bit values 4
// and 8 read together as 0 (normal use), 1 (administration), 2 (second set).
inline constexpr const char* kRememberedFiles[] = {"sqlusrprm.dat", "sqladmprm.dat", "slqusrpr2.dat"};
inline constexpr const char* kDefaultParamsFile = "sqlparams.dat";

// The remembered-parameters file the flags select.
[[nodiscard]] StrDesc RememberedFile(int flags);

// Connects from a parameter text. Four or more comma items are
// host,database,user,password[,remember]; a non-zero remember number writes
// the text to the remembered file first (readable by its owner only).
// Otherwise the start-up options sqlhost/database/user/passw are used when
// sqlhost is given, else the keys of the parameters file the text names
// (empty: "sqlparams.dat"); a file that cannot be read gives 162.
[[nodiscard]] Status ConnectWithParams(StrDesc text, int flags);

// Asks the operator for connection values: given the title and the filled
// dialog text (message 0091), stores the five answers as a comma list on
// the area in `answers` and returns 0, or returns the dialog's status
// (cancelled). The dialog layer offers it (services.h).
using ConnectionPrompt = Status (*)(StrDesc title, StrDesc fields, StrDesc& answers);

// The connection loop of start-up: tries the parameter text, then, while
// the result is 162, asks through the prompt with the remembered values.
// Without a prompt the first failure is the result. On success the
// connection values are stored as environment value 11 (12 when 11 is
// taken).
[[nodiscard]] Status ConnectionDialog(StrDesc text, int flags, StrDesc title);

}  // namespace mq::db
