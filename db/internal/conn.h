// What the bulk statements of db/bulk.cpp need of the connection: the
// libpq connection of the current slot, the recovery after a failed
// statement, and the trace. Private to the database layer.
#pragma once

#include <libpq-fe.h>

#include <string_view>

namespace mq::db {

// The connection of the current slot; null when there is none.
[[nodiscard]] PGconn* CurrentConnection();
// After a statement failed: under a savepoint takes back what followed it,
// else rolls the open transaction back (see Execute).
void EndFailedTransaction(PGconn* conn);
// Writes a statement to the trace (4 worked, 6 failed).
void TraceStatement(int level, std::string_view sql);

}  // namespace mq::db
