// The one wiring of the runtime, and the one reset.
//
// Lower layers call upper ones only through the services each offers (the
// Services of lang, data, db and ui, and the core's hook slots). WireRuntime
// installs all of them, in one place, as the program runs with them.
// RuntimeReset puts every subsystem back as a fresh process has it, the
// upper layers first, so tests can run many cases in one process.
#pragma once

#include "shell/prcexec.h"

namespace mq::shell {

// What the layers above the shell would offer it. The file chooser is the
// window layer's selection list; until that exists a test installs one.
struct Services {
    ChooseFilesFn* choose_files = nullptr;
};

namespace detail {
extern Services g_services;
}  // namespace detail

void InstallServices(const Services& services);
[[nodiscard]] inline const Services& InstalledServices() { return detail::g_services; }

// Installs every layer's services and the hook slots in use, replacing what
// was installed before. Needs nothing created first.
void WireRuntime();

// Every subsystem as a fresh process has it: the shell's own state, the
// reports and devices, the window layer, database access, the data definitions, the language, the
// core (which frees every block without the leak check: check first) and
// the window system with its headless backend. Nothing is wired afterwards.
void RuntimeReset();

}  // namespace mq::shell
