// The services the layers above offer database access.
#include "db/services.h"

#include "db/filefacts.h"
#include "db/multirow.h"
#include "db/sqlbuild.h"

namespace mq::db {

namespace detail {
Services g_services;
}  // namespace detail

void InstallServices(const Services& services) { detail::g_services = services; }

void DbReset() {
    DisconnectAll();
    MultiRowReset();
    for (int file = 1; file <= kMaxFileCtrl; ++file) ResetFileCtrl(file);
    ForgetFacts();
    SetTunedStatements(true);
    ResetServices();
}

}  // namespace mq::db
