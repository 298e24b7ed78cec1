// The message loop, the links to the screen runtime and assertions.
#include "ui/pump.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/msgbox.h"
#include "platform/win/queue.h"
#include "ui/accept.h"
#include "ui/controls.h"
#include "ui/geometry.h"
#include "ui/screenrt.h"
#include "ui/screens.h"
#include "ui/services.h"
#include "ui/windows.h"
#include "ui/winprocs.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

namespace pf = mq::platform;

// The log entry written when no writer is installed: a header line with
// date and time, the text, a closing line.
void WriteAssertBlock(StrDesc text, const char* path) {
    std::FILE* f = std::fopen(path, "ab");
    if (!f) return;
    char stamp[64] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* t = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%d/%m/%Y - Time:%H:%M:%S", t);
    const char* user = std::getenv("USER");
    std::fprintf(f, "*****************************\r\n Date:%s - User:%s\r\n", stamp, user ? user : "");
    std::fwrite(text.data, 1, text.ok() ? text.length : 0, f);
    std::fputs("\r\n**********************\r\n\r\n", f);
    std::fclose(f);
}

}  // namespace

Status RaiseEvent(Hwnd target, ScreenEvent event) {
    const FieldEventFn handler = InstalledServices().field_event;
    return handler ? handler(target, event) : 1;
}

std::uint16_t SelectScreen(std::uint16_t runtime) {
    const SelectScreenFn select = InstalledServices().select_screen;
    return select ? select(runtime) : kNoScreen;
}

bool PumpMessages(Hwnd) {
    pf::Msg m;
    while (pf::PeekMsg(m)) {
        if (m.message == pf::WM_QUIT) return true;
        pf::TranslateMsg(m);
        pf::DispatchMsg(m);
    }
    return StackCount() == 0;
}

void RunWindowLoop(Hwnd window) {
    ShowTopWindow(kShowAsStored);
    for (;;) {
        if (PumpMessages(0)) break;
        if (window != 0 && TopWindow() != window) break;
        // Nothing can arrive any more: waiting would never end.
        if (!pf::WaitMsg(-1)) break;
    }
    pf::Msg m;
    while (pf::PeekMsg(m, false) && m.message != pf::WM_QUIT) {
        if (!pf::PeekMsg(m)) break;
        pf::TranslateMsg(m);
        pf::DispatchMsg(m);
    }
}

void RunModal(Hwnd owner, Hwnd window) {
    RunWindowLoop(window);
    ActivateWindow(owner);
}

void PostQuit(Hwnd) {
    // Posted for the loop rather than for the window: it is mostly called
    // from WM_DESTROY, and the queue drops the messages of a window that
    // dies, which would lose the quit.
    (void)pf::PostMsg(0, pf::WM_QUIT, 0, 0);
}

void Assert(bool condition, const char* name) {
    if (condition) return;
    const char* text = name ? name : "";
    (void)pf::ShowMessageBox(text, "Assertion Fail", pf::MB_ICONSTOP);
    const StrDesc t = core::StrFromZ(text);
    if (const AssertLogFn log = InstalledServices().assert_log)
        (void)log(t, core::Lit(kAssertLogFile));
    else
        WriteAssertBlock(t, kAssertLogFile);
    std::abort();
}

void UiReset() {
    AcceptReset();
    ScreenRuntimeReset();
    ScreensReset();
    StackReset();
    GeometryReset();
    WindowsReset();
    ControlsReset();
    SetModifiers(0);
    ResetServices();
}

}  // namespace mq::ui
