// The services the layers above offer the window layer.
#include "ui/services.h"

namespace mq::ui {

namespace detail {
Services g_services;
}  // namespace detail

void InstallServices(const Services& services) { detail::g_services = services; }

}  // namespace mq::ui
