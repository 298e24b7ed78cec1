// Fuzzes configuration files: any file text must run or end with a status,
// and merging assignments (the input read as a comma list) into it must
// keep the area balanced and close every file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"
#include "shell/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    mq::fuzz::EnsureCore();
    mq::fuzz::GateFiles();
    static const bool vars = mq::lang::VarsInit() == 0;
    (void)vars;
    if (size > 4096) return 0;
    static const std::string path = "/tmp/mq-config-" + std::to_string(::getpid()) + ".dat";
    static const bool cleanup = std::atexit([] { (void)std::remove(path.c_str()); }) == 0;
    (void)cleanup;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::uint16_t mark = AreaMark();
    (void)mq::shell::ConfigRun(Lit(path), mq::shell::cfgflag::Required);
    ClearLastError();
    (void)mq::shell::ConfigMerge(Lit(path), StrMake(reinterpret_cast<const char*>(data), static_cast<std::uint16_t>(size)));
    ClearLastError();
    if (AreaMark() != mark) __builtin_trap();
    if (StreamIsOpen(kFirstFileSlot)) __builtin_trap();
    return 0;
}
