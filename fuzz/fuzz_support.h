// Shared set-up for fuzz targets: one runtime core for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime.h"
#include "core/status.h"
#include "lang/builtins.h"
#include "platform/msgbox.h"

namespace mq::fuzz {

// Creates the core once; fuzz inputs then run inside area marks.
inline void EnsureCore() {
    static const bool ready = [] {
        platform::SetMessageBoxEcho(false);
        return core::CoreInit() == 0;
    }();
    (void)ready;
}

// Generated expressions must not read the terminal or write files: every
// disk file and stream call of the built-in functions is refused.
inline void GateFiles() {
    static const bool gated = [] {
        lang::RegisterFileGate([](core::StrDesc, std::uint16_t, bool) -> core::Status {
            return core::st::PERMISSION_DENIED;
        });
        return true;
    }();
    (void)gated;
}

}  // namespace mq::fuzz
