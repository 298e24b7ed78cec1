// The services the layers above offer the data definitions.
#include "data/services.h"

#include "data/dates.h"

namespace mq::data {

namespace detail {
Services g_services;
}  // namespace detail

void InstallServices(const Services& services) { detail::g_services = services; }

void DataReset() {
    ResetServices();
    DictReset();
    DateSetToday(0);
}

}  // namespace mq::data
