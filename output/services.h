// The services the layers above offer the reports and devices.
//
// Installed by the shell in one place (shell/wiring.cpp): the viewers that
// show a printed file, what becomes of a scan once it is in _SCAN$, and
// the dialogs and windows of the reports.
// Any member may be null; each user states what happens then.
#pragma once

#include "output/devices.h"
#include "output/printrun.h"
#include "output/report.h"
#include "output/serial.h"

namespace mq::output {

struct Services {
    // Shows a printed file (/VW); without it nothing is shown (devices.h).
    ViewFileFn view_file = nullptr;
    // The screen layer's handling of a scan; without it a scan only sets
    // _SCAN$ (serial.h).
    ScanInputFn scan_input = nullptr;
    // The reports' dialogs and windows (printrun.h, report.h). Without the
    // device selection a report names its device or goes to CON; without
    // the progress window nothing shows the progress and nothing cancels;
    // without the Accept dialogs no limits dialog is shown (one print) and
    // a typed device is not asked for; without the Accept-dialog runner an
    // inline request of five items is 148.
    SelectDeviceFn select_device = nullptr;
    ProgressStepFn progress_step = nullptr;
    ProgressCloseFn progress_close = nullptr;
    AcceptFn accept = nullptr;
    AcceptRunFn accept_run = nullptr;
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
