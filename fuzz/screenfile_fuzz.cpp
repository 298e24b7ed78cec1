// Fuzzes the two screen files: the input is a PPN text, a NUL byte and a
// PAN text; screen 1 is read and, when it reads, registered and released.
// No line may be read past its end, and every block must be freed again.
#include <string_view>

#include "core/blocks.h"
#include "core/status.h"
#include "core/strarea.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"
#include "ui/fields.h"
#include "ui/screens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    using namespace mq::ui;
    mq::fuzz::EnsureCore();
    mq::fuzz::GateFiles();
    static const bool vars = mq::lang::VarsInit() == 0;
    (void)vars;
    if (size > 32768) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view ppn = nul == std::string_view::npos ? std::string_view{} : input.substr(0, nul);
    const std::string_view pan = nul == std::string_view::npos ? input : input.substr(nul + 1);
    const std::uint16_t mark = AreaMark();
    const std::uint16_t blocks = BlocksOwnedBy(kScreensOwner);
    {
        AreaGuard guard;
        ScreenSource src;
        if (ReadScreenText(ppn, pan, 1, src, Lit("F.PPN"), Lit("F.PAN")) == 0) {
            src.name = "F";
            if (RegisterScreen(src) == 0) {
                ++CurrentScreenDef()->use_count;
                if (OpenScreenRun() == 0) {
                    (void)ReleaseScreen();
                    if (ScreenDefCount() != 0) __builtin_trap();
                }
            }
        }
        ScreensReset();
    }
    ClearLastError();
    if (AreaMark() != mark) __builtin_trap();
    if (BlocksOwnedBy(kScreensOwner) != blocks || ScreenDefCount() || ScreenRunCount()) __builtin_trap();
    return 0;
}
