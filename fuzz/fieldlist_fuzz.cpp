// Fuzzes inline field lists (menus, messages, dialogs) and screen-window
// parameter lists: reading, then registering the screen, opening an
// instance, setting and reading every field and releasing it again. Any text must end with a status, leave the
// string area where it was and free every block it took.
#include "core/blocks.h"
#include "core/hooks.h"
#include "core/status.h"
#include "core/strarea.h"
#include "fuzz/fuzz_support.h"
#include "lang/variables.h"
#include "ui/fields.h"
#include "ui/fieldvalues.h"
#include "ui/screens.h"
#include "ui/screenwin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mq::core;
    using namespace mq::ui;
    mq::fuzz::EnsureCore();
    mq::fuzz::GateFiles();
    static const bool ready = [] {
        mq::core::hook::ScreenField.Set(&ScreenFieldHook);
        return mq::lang::VarsInit() == 0;
    }();
    (void)ready;
    if (size < 1 || size > 4096) return 0;
    const std::uint16_t flags = data[0] & kRowLayout;
    const StrDesc text = StrMake(reinterpret_cast<const char*>(data + 1), static_cast<std::uint16_t>(size - 1));
    const std::uint16_t mark = AreaMark();
    const std::uint16_t blocks = BlocksOwnedBy(kScreensOwner);
    {
        AreaGuard guard;
        // The same text as a screen window's parameter list.
        {
            AreaGuard params_guard;
            ScreenWindowParams params;
            (void)ParseScreenWindowParams(text, params);
        }
        ScreenSource src;
        if (ReadFieldList(text, flags, src) == 0 && RegisterScreen(src) == 0) {
            ++CurrentScreenDef()->use_count;
            if (OpenScreenRun() == 0) {
                const std::uint16_t n = CurrentScreenDef()->field_count;
                for (std::uint16_t i = 1; i <= n && i <= 8; ++i) {
                    AreaGuard field_guard;
                    (void)SetFieldText(ftext::Display, i, Lit("12"));
                    (void)GetFieldText(ftext::Computed, i);
                    (void)CheckAlarm(i);
                }
                while (ScreenRunCount()) (void)ReleaseScreen();
                // Releasing the only instance frees the definition.
                if (ScreenDefCount() != 0) __builtin_trap();
            }
        }
        ScreensReset();
    }
    ClearLastError();
    if (AreaMark() != mark) __builtin_trap();
    if (BlocksOwnedBy(kScreensOwner) != blocks || ScreenDefCount() || ScreenRunCount()) __builtin_trap();
    return 0;
}
