// The services the layers above offer the reports and devices.
//
// Installed by the shell in one place (shell/wiring.cpp): the viewers that
// show a printed file, and what becomes of a scan once it is in _SCAN$.
// Any member may be null; each user states what happens then.
#pragma once

#include "output/devices.h"
#include "output/serial.h"

namespace mq::output {

struct Services {
    // Shows a printed file (/VW); without it nothing is shown (devices.h).
    ViewFileFn view_file = nullptr;
    // The screen layer's handling of a scan; without it a scan only sets
    // _SCAN$ (serial.h).
    ScanInputFn scan_input = nullptr;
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

// Puts the reports and devices back as a fresh process has them: every
// serial port closed, no services. Part of the runtime reset.
void OutputReset();

}  // namespace mq::output
