// Fuzzes the classed line loader over arbitrary definition-file bytes: line
// endings, end-of-file marks and class fields. First byte: the line kind and
// the class; the rest is the file, loaded into the line queue and joined.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/streams.h"
#include "core/strarea.h"
#include "core/strstore.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    mq::fuzz::EnsureCore();
    if (size == 0) return 0;
    static const std::string path = "/tmp/mq-classlines-" + std::to_string(::getpid()) + ".txt";
    static const bool cleanup = std::atexit([] { (void)std::remove(path.c_str()); }) == 0;
    (void)cleanup;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    const int kind = data[0] % 9;        // 7 and 8 count as kind 0
    const int line_class = data[0] >> 4;  // 0..15
    AreaGuard guard;
    const std::uint16_t n = FileLinesLoad(Lit(path), kind, line_class, lists::LineQueue);
    if (n != 65535 && n > StoreCount(lists::LineQueue)) __builtin_trap();
    const StrDesc joined = FileLinesJoin(n == 65535 ? 0 : n, Lit("\r\n"));
    if (joined.ok() && joined.length > size * 2 + 2) __builtin_trap();
    StoreClear(lists::LineQueue);
    if (StreamIsOpen(kFirstFileSlot)) __builtin_trap();  // every file is closed again
    return 0;
}
