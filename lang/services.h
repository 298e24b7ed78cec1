// The services the layers above offer the script language.
//
// The language calls upwards only through these: record fields, the date
// and mask formats, configuration files, command-line options, the message
// pump between statements, the built-ins and statements that later layers
// perform. The shell installs them all in one place (shell/wiring.cpp);
// any member may be null, and each user states what happens then (mostly
// 148, FEATUREREMOVED). Tests install their own and reset them afterwards.
#pragma once

#include <array>

#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/macros.h"
#include "lang/scripts.h"

namespace mq::lang {

struct Services {
    // Field references FIELD{FILE} (evaluator.h).
    FieldReadFn* field_read = nullptr;
    FieldWriteFn* field_write = nullptr;
    // FN$FLDS presentation of a field (builtins.h).
    FieldTextFn* field_text = nullptr;
    // Dates and masks for the built-ins (builtins.h).
    const FormatServices* formats = nullptr;
    // Configuration files for EXEC$ and WRITE (builtins.h).
    const ConfigServices* config = nullptr;
    // The gate in front of every file the built-ins touch (builtins.h).
    FileGateFn* file_gate = nullptr;
    // Command-line options for macros and ENVRON$ (macros.h).
    OptionLookupFn* option_lookup = nullptr;
    // The message pump between statements and the scope of a run (scripts.h).
    ScriptPumpFn* script_pump = nullptr;
    RunScopeBegin* scope_begin = nullptr;
    RunScopeEnd* scope_end = nullptr;
    // Built-ins whose work belongs to a later layer, by function number.
    std::array<ForwardFn*, kFunctionCount + 1> functions{};
    // Statement executors, asked from slot 0 upwards (scripts.h).
    std::array<StatementExecutor*, kExecutorSlots> executors{};
};

namespace detail {
extern Services g_services;
}  // namespace detail

// Replaces every service at once.
void InstallServices(const Services& services);
// The services in force.
[[nodiscard]] inline const Services& InstalledServices() { return detail::g_services; }
// Removes every service (start of a run or a test).
inline void ResetServices() { InstallServices(Services{}); }

// Puts the language back as a fresh process has it: no services, no
// compiled scripts, no arrays, an empty token cache. Called by the runtime
// reset (shell/wiring.h) before the core's.
void LangReset();

// The language's part of the exit sequence, before the core's leak check:
// the files and sort areas scripts left open are closed (they belong to
// the run, which ends here normally), the compiled scripts and the arrays
// are freed.
void LangShutdown();

}  // namespace mq::lang
