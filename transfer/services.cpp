// The services the layers above offer transactions.
#include "transfer/services.h"

#include "core/strstore.h"
#include "transfer/transparams.h"

namespace mq::transfer {

namespace detail {
Services g_services;
}  // namespace detail

void InstallServices(const Services& services) { detail::g_services = services; }

void TransferReset() {
    ResetServices();
    if (core::StoreExists()) TransParamsClear();
}

}  // namespace mq::transfer
