// Shared set-up for fuzz targets: one runtime core for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/runtime.h"
#include "core/status.h"
#include "core/strarea.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/services.h"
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
        lang::Services services = lang::InstalledServices();
        services.file_gate = [](core::StrDesc, std::uint16_t, bool) -> core::Status {
            return core::st::PERMISSION_DENIED;
        };
        lang::InstallServices(services);
        return true;
    }();
    (void)gated;
}

// True when the text holds one of `names`, compared without case. The
// differential targets leave out texts calling what depends on more than
// the text (the clock, sort areas and accumulators that outlive a run).
inline bool Mentions(core::StrDesc text, std::initializer_list<const char*> names) {
    std::string upper(text.view());
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    for (const char* name : names)
        if (upper.find(name) != std::string::npos) return true;
    return false;
}

// The recorded error with its detail and the values of the named variables,
// as one text to compare between two runs.
inline std::string StateText(std::initializer_list<const char*> names) {
    core::AreaGuard guard;
    std::string out = std::to_string(core::LastStatus()) + ":" + std::string(core::ErrorDetail().view());
    for (const char* name : names) out += "," + std::string(lang::EvaluateText(core::StrFromZ(name)).view());
    return out;
}

}  // namespace mq::fuzz
