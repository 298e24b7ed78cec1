// The services the layers above offer database access.
#include "db/services.h"

#include "db/multirow.h"

namespace mq::db {

namespace detail {
Services g_services;
}  // namespace detail

void InstallServices(const Services& services) { detail::g_services = services; }

void DbReset() {
    DisconnectAll();
    MultiRowReset();
    for (int file = 1; file <= kMaxFileCtrl; ++file) ResetFileCtrl(file);
    ResetServices();
}

}  // namespace mq::db
