// The services the layers above offer database access.
//
// Installed by the shell in one place (shell/wiring.cpp): the multi-row
// layer's duplicate-key groups, the relational unupdate of range deletes,
// the trace log, the connection dialog and the asynchronous-query pump.
// Any member may be null; each user states what happens then.
#pragma once

#include "db/connect_params.h"
#include "db/connection.h"
#include "db/records.h"

namespace mq::db {

struct Services {
    // Duplicate-key groups (records.h). Without them no group is entered and
    // writes of shared key-1 rows are refused.
    const GroupHandler* groups = nullptr;
    // The relational unupdate of each record a range delete removes.
    UnupdateFn* unupdate = nullptr;
    // Where trace lines go; without it nothing is traced (connection.h).
    TraceWriter trace = nullptr;
    // The dialog that asks for connection values (connect_params.h).
    ConnectionPrompt connection_prompt = nullptr;
    // Called while a statement runs; with it statements are sent
    // asynchronously and can be cancelled (connection.h).
    QueryHook query = nullptr;
};

namespace detail {
extern Services g_services;
}  // namespace detail

// Replaces every service at once.
void InstallServices(const Services& services);
// The services in force.
[[nodiscard]] inline const Services& InstalledServices() { return detail::g_services; }
// Removes every service.
inline void ResetServices() { InstallServices(Services{}); }

// Puts database access back as a fresh process has it: every connection
// closed, no cursors, every file's control entry reset, no services. Part
// of the runtime reset.
void DbReset();

}  // namespace mq::db
