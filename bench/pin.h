// Puts the benchmark and the server processes of both of its connections
// (the runtime's current one and a bare libpq one) on one processor.
//
// Left to itself, the scheduler may keep one connection's server process
// beside the client and move the other's to another processor, where every
// statement waits for a cross-processor wake-up (several times slower on a
// virtual machine): a ratio would measure that placement, not the runtime.
// On one processor each statement costs the same task switches on both
// sides, and the client's own work shows in full.
#pragma once

#include <libpq-fe.h>
#include <sched.h>

#include <cstdlib>
#include <string>

#include "core/strdesc.h"
#include "db/connection.h"

namespace mq::bench {

// False when not allowed or not wanted (MQ_BENCH_NO_PIN set).
inline bool PinToOneProcessor(PGconn* bare) {
    if (std::getenv("MQ_BENCH_NO_PIN")) return false;
    const int cpu = sched_getcpu();
    if (cpu < 0 || db::Execute(core::Lit("SELECT pg_backend_pid();")) != 0) return false;
    const int ours_server = std::atoi(std::string(db::Value(0, 0).view()).c_str());
    db::Clear();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 && sched_setaffinity(ours_server, sizeof one, &one) == 0 &&
           sched_setaffinity(PQbackendPID(bare), sizeof one, &one) == 0;
}

}  // namespace mq::bench
