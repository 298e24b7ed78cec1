// The transaction engine ("FileTransLow"): walks the records of one file
// within bounds, or reads the records of an external file, and exports,
// imports, updates, deletes or copies them.
//
// An import reads every external record first, refusing one by one the
// records it cannot take, and only then applies the accepted ones to the
// table in one database transaction: a failure part-way leaves the table
// as it was. Kinds that change the walked file run in one transaction too.
// The parameters come from list 10 (transparams.h); Run (transrun.h) fills
// it, asks for the bounds and reports.
#pragma once

#include <cstdint>
#include <string>

#include "core/strdesc.h"
#include "transfer/progress.h"

namespace mq::transfer {

using core::Status;

// What Run hands the engine.
struct TransJob {
    std::uint16_t mode = 0;
    int file = 0;            // the transaction file
    std::string target;      // the external file, a standard stream, or empty
    std::string from, to;    // bounds of the traversal key ("" = none)
    std::string cond;        // COND$ with the bounds dialog's conditions
    ProgressMeter* progress = nullptr;  // may be null
};

// What came of it.
struct TransOutcome {
    std::uint32_t processed = 0;  // records accepted and handled
    std::uint32_t applied = 0;    // rows an import wrote to the table
    std::uint64_t rejected = 0;   // records an import refused
    std::string reject_path;      // the reject file and its log, when any
    std::string reject_log;
};

// Runs the transaction. 0, 127 when nothing was processed, 122 when the
// operator cancelled, or the first error: 148 for an indexed external
// import, an import from another table or USR_UPDATE; 147 for a STRUCT$
// item that names no field; 163 (BADINPUTDATA) for a combination of mode
// bits that is no kind; the file layer's codes for the external file; the
// codes of expressions and of the database. _COUNT/_HCOUNT receive the
// records processed (for imports, the rows written).
[[nodiscard]] Status FileTransLow(const TransJob& job, TransOutcome* outcome);

}  // namespace mq::transfer
