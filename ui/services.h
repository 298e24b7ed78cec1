// The services the layers above offer the window layer.
//
// Installed by the shell in one place (shell/wiring.cpp): the screen
// runtime's event entry and screen selection, the application log for
// assertions, the main window's handler, the menu-command runner, the
// count of running children and the main window's opening and periodic
// calls. Any member may be null; each user states what
// happens then. UiReset removes them all.
#pragma once

#include "ui/pump.h"
#include "ui/winprocs.h"

namespace mq::ui {

struct Services {
    FieldEventFn field_event = nullptr;      // every screen event (pump.h)
    SelectScreenFn select_screen = nullptr;  // the current screen runtime (pump.h)
    AssertLogFn assert_log = nullptr;        // where failed assertions are logged (pump.h)
    MainActionFn main_action = nullptr;      // the main window's events (winprocs.h)
    MenuCommandFn menu_command = nullptr;    // runs a menu command's action (winprocs.h)
    ChildCountFn child_count = nullptr;      // running child programs (winprocs.h)
    MainHookFn main_opened = nullptr;        // the main window is up (winprocs.h)
    MainTickFn main_tick = nullptr;          // the main window's periodic check (winprocs.h)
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

}  // namespace mq::ui
