// The services the layers above offer the window layer.
//
// Installed by the shell in one place (shell/wiring.cpp): the screen
// runtime's event entry, the screen selection and a screen's window, the
// application log for assertions, the main window's handler, the
// menu-command runner, the count of running children, the main window's
// opening and periodic calls, the answer file and the help topics of the
// dialogs. Any member may be null; each user states what happens then.
// UiReset removes them all.
#pragma once

#include "ui/accept.h"
#include "ui/pump.h"
#include "ui/winprocs.h"

namespace mq::ui {

struct Services {
    FieldEventFn field_event = nullptr;      // every screen event (pump.h)
    SelectScreenFn select_screen = nullptr;  // the current screen runtime (pump.h)
    ScreenWindowFn screen_window = nullptr;  // the window of a screen runtime (pump.h)
    AssertLogFn assert_log = nullptr;        // where failed assertions are logged (pump.h)
    MainActionFn main_action = nullptr;      // the main window's events (winprocs.h)
    MenuCommandFn menu_command = nullptr;    // runs a menu command's action (winprocs.h)
    ChildCountFn child_count = nullptr;      // running child programs (winprocs.h)
    MainHookFn main_opened = nullptr;        // the main window is up (winprocs.h)
    MainTickFn main_tick = nullptr;          // the main window's periodic check (winprocs.h)
    AnswerWriterFn record_answer = nullptr;  // the answer file of a confirmed dialog (accept.h)
    HelpTopicFn show_help = nullptr;         // a dialog's help topic on F1 (accept.h)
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
