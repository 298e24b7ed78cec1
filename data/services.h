// The services the layers above offer the data definitions.
//
// Installed by the shell in one place (shell/wiring.cpp); a null member
// means nobody is told.
#pragma once

#include "data/dictionary.h"

namespace mq::data {

struct Services {
    // Told the number of every file that is defined, so record access can
    // reset that file's control entry.
    FileDefinedHandler file_defined = nullptr;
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

// Puts the data definitions back as a fresh process has them: no services,
// no dictionary, the real date as today. Part of the runtime reset.
void DataReset();

}  // namespace mq::data
