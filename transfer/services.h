// The services the layers above offer transactions.
//
// Installed by the shell in one place (shell/wiring.cpp): the Accept
// dialogs, the selection list, the file dialog, the progress window, the
// trace log and what the screen owns. Any member may be null; each user
// states what happens then: a transaction that needs a dialog without one
// fails with 148 (FEATUREREMOVED) naming the dialog, unless it runs in
// batch mode, which asks nothing.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::transfer {

using core::Status;
using core::StrDesc;

// What an Accept dialog answered: `values` ('v1','v2',...) and
// `conditions` (the condition fields joined with &&) lie on the caller's
// string area; status 0 accepted, 122 cancelled, or an error.
struct AcceptAnswer {
    std::uint16_t key = 0;
    StrDesc values{"", 0};
    StrDesc conditions{"", 0};
    Status status = 0;
};
using AcceptFn = AcceptAnswer (*)(StrDesc title, StrDesc fields);

// A selection list over a comma list: the 1-based choice, 0 for none.
using ChooseFn = int (*)(StrDesc title, StrDesc items);

// A file dialog: the chosen path on the area, empty when cancelled.
using ChooseFileFn = StrDesc (*)(bool save);

// The progress window: a step towards `total` (122 when the operator
// cancelled), the caption, a poll for the cancel, and closing it.
struct ProgressServices {
    Status (*step)(std::uint32_t total, std::uint32_t step) = nullptr;
    void (*title)(StrDesc text) = nullptr;
    Status (*poll)() = nullptr;
    void (*close)() = nullptr;
};

// A line for the application log at a level (the transfer events).
using TraceFn = void (*)(int level, StrDesc line);

// True while a terminal screen is drawn on standard output, which then
// cannot take an export.
using ScreenOwnsOutputFn = bool (*)();

struct Services {
    AcceptFn accept = nullptr;
    ChooseFn choose = nullptr;
    ChooseFileFn choose_file = nullptr;
    const ProgressServices* progress = nullptr;
    TraceFn trace = nullptr;
    ScreenOwnsOutputFn screen_owns_output = nullptr;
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

// Puts transactions back as a fresh process has them: no services, list 10
// empty. Part of the runtime reset.
void TransferReset();

}  // namespace mq::transfer
