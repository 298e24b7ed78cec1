// The services the layers above offer the script language.
#include "lang/services.h"

#include "core/runtime.h"
#include "lang/sortarea.h"
#include "lang/token_cache.h"
#include "lang/variables.h"

namespace mq::lang {

namespace detail {
Services g_services;
}  // namespace detail

void InstallServices(const Services& services) { detail::g_services = services; }

void LangShutdown() {
    // Both forget what they held even when the core is gone already.
    FileSelStreamsClose();
    SortAreasFree();
    if (!core::CoreExists()) return;
    ScriptsFreeAll();
    VarsShutdown();
}

void LangReset() {
    ResetServices();
    LangShutdown();
    TokenCacheClear();
}

}  // namespace mq::lang
