// The dictionary built from the database catalog after a connection.
#pragma once

#include "core/status.h"

namespace mq::db {

// When no file is defined yet, builds the dictionary from the connected
// database's catalog: table names only (flags with bit value 1 alone), or
// with fields, keys and file variables (bit value 2). Results use a slot of
// their own, released afterwards.
[[nodiscard]] core::Status BuildDictionaryFromCatalog(int flags);

}  // namespace mq::db
