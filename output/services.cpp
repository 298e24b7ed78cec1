// The services the layers above offer the reports and devices.
#include "output/services.h"

namespace mq::output {

namespace detail {
Services g_services;
}  // namespace detail

void InstallServices(const Services& services) { detail::g_services = services; }

void OutputReset() {
    SerialReset();
    ResetServices();
}

}  // namespace mq::output
