// Fuzzes the PPN menu reader over arbitrary menu files: sections, CALLER$
// and LOAD$ naming each other (also in a loop), EXEC$ and the older names.
// Whatever it reads, it queues lines it accounts for or queues nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strstore.h"
#include "fuzz/fuzz_support.h"
#include "shell/menus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    mq::fuzz::EnsureCore();
    if (size > 16384) return 0;
    static const std::string path = "/tmp/mq-menuppn-" + std::to_string(::getpid()) + ".PPN";
    static const bool cleanup = std::atexit([] { (void)std::remove(path.c_str()); }) == 0;
    (void)cleanup;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    AreaGuard guard;
    StoreClear(mq::shell::kMenuLines);
    std::uint16_t lines = 0;
    const Status status = mq::shell::MenuReadPpn(Lit(path), lines);
    if (status == st::OK && lines != StoreCount(mq::shell::kMenuLines)) __builtin_trap();
    if (status != st::OK && StoreCount(mq::shell::kMenuLines) != 0) __builtin_trap();
    StoreClear(mq::shell::kMenuLines);
    StoreClear(lists::LineQueue);
    ClearLastError();
    if (StreamIsOpen(kFirstFileSlot)) __builtin_trap();
    return 0;
}
