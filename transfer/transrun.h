// Running a transaction: the target, the parameters, the bounds, the
// dispatch to the counter, the SQL self update or the engine, and the
// report at the end.
#pragma once

#include <cstdint>
#include <string>

#include "core/strdesc.h"
#include "transfer/engine.h"

namespace mq::transfer {

using core::Status;
using core::StrDesc;

// Runs the transaction of `mode` on `target` (an external file, a standard
// stream, or empty: asked for when the mode needs one). The keys come from
// list 10, completed from the parameter set on top of the stack; list 10 is
// empty afterwards. Unless cancelled or in batch mode the outcome is shown:
// message 0101 with the count and the file's name (and the refused records
// with the reject file), or the error. Returns the engine's status (127
// when nothing was processed), 122 when a dialog was cancelled, 163 with
// the detail "FILE" when no file is given, 148 when a dialog is needed
// and none is installed. `outcome` (may be null) receives the counts.
[[nodiscard]] Status TransRun(StrDesc target, std::uint16_t mode, TransOutcome* outcome = nullptr);

// The text of the report shown after a transaction that ended with a
// status below 122: message 0101 with `count` and the file's name, and,
// when records were refused, a line naming how many and the reject file.
[[nodiscard]] std::string ReportText(std::uint32_t count, StrDesc file_name, const TransOutcome& outcome);

}  // namespace mq::transfer
