// Fuzzes device specifications and serial port specifications: both come
// from report definitions, DEVICE$ values and the device selection. The
// first byte chooses the reader; the rest is the device text.
#include "core/strarea.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"
#include "output/devspec.h"
#include "output/serial.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq;
    fuzz::EnsureCore();
    static const bool vars = lang::VarsInit() == 0;
    (void)vars;
    if (size == 0 || size > 4096) return 0;
    core::AreaGuard guard;
    const core::StrDesc text =
        core::StrMake(reinterpret_cast<const char*>(data + 1), static_cast<std::uint16_t>(size - 1));
    if (data[0] & 1) {
        output::PortSpec ps;
        if (output::PortSpecParse(text, ps) == 0) {
            if (ps.port.size() != 5 || ps.port[4] != ':') __builtin_trap();
            if (output::kParityLetters.find(ps.parity) == std::string_view::npos) __builtin_trap();
            if (ps.stop_bits != 1 && ps.stop_bits != 2) __builtin_trap();
        }
    } else {
        output::DeviceSpec ds;
        if (output::DeviceSpecParse(text, ds) == 0) {
            if (ds.name.size() > text.length) __builtin_trap();
            if (ds.lines > 9999 || ds.width > 9999 || ds.step > 9999) __builtin_trap();
            const std::uint16_t kind = output::DeviceClassify(core::Lit(ds.name));
            if (!(kind & output::kind::Classified)) __builtin_trap();
            (void)output::IsDefinitionFile(ds.name);
        }
    }
    core::ClearLastError();
    return 0;
}
