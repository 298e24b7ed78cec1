// Creating and freeing the runtime core, with the leak check at exit.
#include "core/runtime.h"

#include "core/blocks.h"
#include "core/hooks.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/strstore.h"

namespace mq::core {

Status CoreInit(std::uint16_t area_units) {
    if (const Status c = BlockTableInit()) return c;
    Status c = AreaInit(area_units);
    if (c == st::OK) c = StoreInit();
    if (c != st::OK) {
        AreaShutdown();
        (void)BlockShutdown(true);
        return c;
    }
    (void)RaiseStatus(2, 0, 0, 0);
    LanguageReset();
    return st::OK;
}

Status CoreShutdown(std::uint16_t* leak_owner) {
    if (leak_owner) *leak_owner = 0;
    if (!BlockTableExists()) return st::OK;
    HooksReset();
    LanguageReset();
    const std::uint16_t owner = BlockShutdown(false);
    if (!BlockTableExists()) return st::OK;  // nothing was in use
    Status result = st::OK;
    if (owner == mod::STRINGINIT) {
        StoreShutdown();
        AreaShutdown();
    } else {
        // A block allocated after start-up was never freed. Report its owner;
        // the blocks are still released so the process ends clean.
        if (leak_owner) *leak_owner = owner;
        result = st::MEMORY_LEAKS;
        StoreShutdown();
        AreaShutdown();
    }
    (void)BlockShutdown(true);
    return result;
}

bool CoreExists() { return BlockTableExists() && AreaExists() && StoreExists(); }

}  // namespace mq::core
