// Shared set-up for fuzz targets: one runtime core for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime.h"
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

}  // namespace mq::fuzz
