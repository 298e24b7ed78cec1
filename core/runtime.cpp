// Creating and freeing the runtime core, with the leak check at exit.
#include "core/runtime.h"

#include "core/blocks.h"
#include "core/hooks.h"
#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "core/tables.h"

namespace mq::core {
namespace {
// Blocks in use once the area and the store exist: the core's own, which
// the exit sequence expects to be the only ones left.
std::uint16_t g_core_blocks = 0;
}  // namespace

Status CoreInit(std::uint16_t area_units) {
    if (const Status c = BlockTableInit()) return c;
    Status c = AreaInit(area_units);
    if (c == st::OK) c = StoreInit();
    g_core_blocks = BlocksInUse();
    if (c == st::OK) c = TablesInit();
    if (c != st::OK) {
        StoreShutdown();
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
    // Files left open are closed, and counted as leaks of the Streams module.
    const std::uint16_t open_streams = StreamsShutdown();
    if (open_streams && leak_owner) *leak_owner = mod::Streams;
    if (!BlockTableExists()) return open_streams ? st::MEMORY_LEAKS : st::OK;
    HooksReset();
    LanguageReset();
    // The tables are freed first (the array blocks they point to must be
    // gone already); then only the core's own blocks may remain, the store's
    // being the highest, as it was the last allocated at start-up.
    TablesShutdown();
    const std::uint16_t owner = BlockShutdown(false);
    if (!BlockTableExists()) return open_streams ? st::MEMORY_LEAKS : st::OK;  // no block was in use
    Status result = st::OK;
    if (owner != mod::STRINGINIT || BlocksInUse() != g_core_blocks) {
        // A block allocated after start-up was never freed. Report its owner;
        // the blocks are still released so the process ends clean.
        if (leak_owner) *leak_owner = owner;
        result = st::MEMORY_LEAKS;
    }
    if (result == st::OK && open_streams) result = st::MEMORY_LEAKS;
    StoreShutdown();
    AreaShutdown();
    (void)BlockShutdown(true);
    return result;
}

void CoreReset() {
    (void)StreamsShutdown();
    HooksReset();
    LanguageReset();
    if (BlockTableExists()) {
        TablesShutdown();
        StoreShutdown();
        AreaShutdown();
        (void)BlockShutdown(true);
    }
    g_core_blocks = 0;
    (void)RaiseStatus(2, 0, 0, 0);
}

std::uint16_t CoreLeakOwner() {
    for (std::uint16_t slot = kFirstFileSlot; slot < kStreamSlots; ++slot)
        if (StreamIsOpen(slot)) return mod::Streams;
    for (std::uint16_t owner = 1; owner <= kModuleNames.size(); ++owner) {
        if (owner == mod::STRINGINIT || owner == mod::ExecRunTime || owner == mod::StructFuncs) continue;
        if (BlocksOwnedBy(owner)) return owner;
    }
    return 0;
}

bool CoreExists() { return BlockTableExists() && AreaExists() && StoreExists() && TablesExist(); }

}  // namespace mq::core
