// The services the layers above offer the script language.
#include "lang/services.h"

#include "core/runtime.h"
#include "lang/token_cache.h"
#include "lang/variables.h"

namespace mq::lang {

namespace detail {
Services g_services;
}  // namespace detail

void InstallServices(const Services& services) { detail::g_services = services; }

void LangReset() {
    ResetServices();
    if (core::CoreExists()) {
        ScriptsFreeAll();
        VarsShutdown();
    }
    TokenCacheClear();
}

}  // namespace mq::lang
