// Fuzzes the menu lines an application's menu file gives the main window:
// tab levels, submenu titles and label,action commands.
#include <string_view>

#include "core/strarea.h"
#include "core/strstore.h"
#include "fuzz/fuzz_support.h"
#include "platform/win/menu.h"
#include "ui/winprocs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mq::fuzz::EnsureCore();
    if (size > 16384) return 0;
    mq::core::AreaGuard guard;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto bar = mq::ui::BuildMenuBarFromLines(text);
    if (bar && mq::platform::MenuItemCount(bar) < 0) __builtin_trap();
    if (bar) (void)mq::platform::MenuDestroy(bar);
    mq::core::StoreClear(mq::ui::kMenuActionList);
    return 0;
}
