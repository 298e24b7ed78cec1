// The progress window: a bar with a Cancel button, or a text banner.
#include "ui/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "core/messages.h"
#include "core/status.h"
#include "core/strarea.h"
#include "platform/win/consts.h"
#include "platform/win/controls.h"
#include "platform/win/queue.h"
#include "ui/geometry.h"
#include "ui/keymap.h"
#include "ui/pump.h"
#include "ui/windows.h"
#include "ui/winstack.h"

namespace mq::ui {
namespace {

namespace pf = mq::platform;
using pf::LParam;
using pf::LResult;
using pf::WParam;

// Control ids of the bar and of the banner's text inside the progress window; the Cancel button
// uses kProgressCancel instead.
constexpr int kBarId = 1;
constexpr int kTextId = 2;

// The state shared by the window procedures and every public function here, held once in
// g_progress. create_window, ProgressClose and the window's WM_DESTROY each put it back to its
// defaults.
struct Progress {
    Hwnd window = 0;
    Hwnd child = 0;  // the bar, or the banner's text
    bool cancel = false;
    bool banner = false;
    // range is the bar's range after halving into 16 bits, and position counts in those scaled
    // units.
    std::uint32_t total = 0;
    std::uint32_t range = 0;
    int position = 0;
    std::int64_t divisor = 0;  // 0: no scaling
    // Steps of the operation that scaled_step has not yet moved onto the bar, in the operation's
    // own units; this can be negative.
    std::int64_t remainder = 0;
    bool wrap = false;
    std::chrono::steady_clock::time_point clock{};
};
Progress g_progress;

// The Cancel button and Esc set the cancel flag.
LResult progress_proc(Hwnd h, unsigned msg, WParam w, LParam l) {
    switch (msg) {
        case pf::WM_DESTROY:
            (void)PopWindow(h);
            // The state is cleared only when the destroyed window is the one it tracks, so
            // destroying any other window of this class leaves it intact.
            if (g_progress.window == h) g_progress = Progress{};
            return 0;
        case pf::WM_COMMAND:
            if (pf::LoWord(w) == static_cast<unsigned>(kProgressCancel)) g_progress.cancel = true;
            return 0;
        case pf::WM_KEYDOWN:
            if (LogicalKey(static_cast<unsigned>(w)) == lk::Escape) g_progress.cancel = true;
            return 0;
        // Closing the window only sets the cancel flag and never destroys it; the window stays
        // until ProgressClose.
        case pf::WM_CLOSE:
            g_progress.cancel = true;
            return 0;
        default: return pf::DefaultProc(h, msg, w, l);
    }
}

// Esc on the Cancel button is Esc in the window.
LResult cancel_button_proc(Hwnd h, unsigned msg, WParam w, LParam l) {
    if (msg == pf::WM_KEYDOWN && LogicalKey(static_cast<unsigned>(w)) == lk::Escape) {
        g_progress.cancel = true;
        return 0;
    }
    // Every other message goes to the button class's own procedure, so the subclassed button still
    // behaves as a button.
    return pf::CallProc(pf::WindowClassProc(pf::kButtonClass), h, msg, w, l);
}

// Creates the window: a bar with a Cancel button, or (banner) a text line.
// 170 when the bar cannot be made; the window stays for ProgressClose.
Status create_window(bool banner) {
    core::AreaGuard guard;
    const Size cell = CellMetrics();
    // The bar's width in whole cells, rounded up. With 9-pixel cells, (400 + 8) / 9 = 45 cells,
    // which is 405 pixels. std::max guards against a zero cell width.
    const int bar_cells = (kProgressBarPixels + cell.width - 1) / std::max(1, cell.width);
    // Two cells of margin on each side. The banner puts its text on row 1 of 3; the bar uses row 1
    // and Cancel row 3 of 4.
    const int client_cols = bar_cells + 4;
    const int client_rows = banner ? 3 : 4;
    const std::uint32_t style = pf::WS_POPUP | pf::WS_DLGFRAME | pf::WS_CAPTION;
    const pf::Rect outer =
        pf::AdjustFrameRect(pf::Rect{0, 0, client_cols * cell.width, client_rows * cell.height}, style, false);
    const pf::Rect work = pf::WorkArea();
    const int width = std::min(outer.width(), work.width());
    const int height = std::min(outer.height(), work.height());
    const StrDesc title = core::Msg(16);
    // The state is reset before creation, so a failed creation leaves window at 0 and the callers
    // return this status.
    g_progress = Progress{};
    // Centred in the work area, then snapped down to whole cells. With 205 spare pixels and
    // 8-pixel cells, 205 / 2 = 102, then 102 / 8 * 8 = 96.
    const Hwnd window = CreateAppWindow(KindClassName(kKindProgress), title.ok() ? title.view() : std::string_view{},
                                        style, work.left + (work.width() - width) / 2 / cell.width * cell.width,
                                        work.top + (work.height() - height) / 2 / cell.height * cell.height, width,
                                        height, 0, progress_proc);
    if (!window) return core::Raise(core::mod::Screens, core::st::COMMONCTLERROR);
    g_progress.window = window;
    g_progress.banner = banner;
    g_progress.clock = std::chrono::steady_clock::now();
    if (banner) {
        g_progress.child = pf::WindowCreate(0, pf::kStaticClass, "", pf::WS_CHILD | pf::WS_VISIBLE | pf::SS_CENTER,
                                            cell.width, cell.height, bar_cells * cell.width, cell.height, window, kTextId);
    } else {
        g_progress.child = pf::WindowCreate(0, pf::kProgressClass, "", pf::WS_CHILD | pf::WS_VISIBLE | pf::PBS_SMOOTH,
                                            2 * cell.width, cell.height, bar_cells * cell.width, cell.height, window,
                                            kBarId);
        const StrDesc cancel = core::Msg(20);
        const Hwnd button = pf::WindowCreate(
            0, pf::kButtonClass, cancel.ok() ? cancel.view() : std::string_view{"Cancel"},
            pf::WS_CHILD | pf::WS_VISIBLE | pf::BS_PUSHBUTTON, (client_cols - 12) / 2 * cell.width,
            3 * cell.height, 12 * cell.width, cell.height, window, kProgressCancel);
        // Subclassed so that Esc pressed while the button has focus still cancels.
        if (button) (void)pf::WindowSetProc(button, cancel_button_proc);
    }
    (void)pf::WindowShow(window, pf::SW_SHOW);
    (void)pf::FocusSet(window);
    // A missing bar or text reports 170, but the window stays shown and tracked; later calls test
    // child before using it.
    if (!g_progress.child) return core::Raise(core::mod::Screens, core::st::COMMONCTLERROR);
    return core::st::OK;
}

// The bar's step for a step of the operation, through the divisor: the
// accumulated steps divided by it, a remainder of at least half of it
// (half rounded down) rounding away from zero; what the bar took is taken
// out of the accumulator, which may leave it negative.
int scaled_step(std::int64_t step) {
    Progress& p = g_progress;
    // A zero step still moves the bar by one, which is how ProgressTick's step of 0 advances it.
    if (step == 0) return 1;
    // Without scaling, the step is only clamped to the bar's 16-bit span.
    if (p.divisor < 2) return static_cast<int>(std::clamp<std::int64_t>(step, -65535, 65535));
    p.remainder += step;
    std::int64_t q = p.remainder / p.divisor;
    const std::int64_t r = p.remainder % p.divisor;
    // Worked example with divisor 4 and remainder 0. A step of 3 gives q 0 and r 3; since 3 ≥ 2, q
    // becomes 1 and the remainder becomes 3 − 4 = −1. A following step of 1 brings the remainder
    // to 0 and returns 0.
    if (std::llabs(r) >= p.divisor / 2) q += p.remainder < 0 ? -1 : 1;
    p.remainder -= q * p.divisor;
    return static_cast<int>(q);
}

}  // namespace

// Pumps every queued message, with no per-window filter. The cancel flag stays set, so every later
// poll answers 122 until the state is reset.
Status ProgressPoll() {
    const Hwnd window = g_progress.window;
    (void)PumpMessages(window);
    return g_progress.cancel ? core::st::USER_CANCELED : core::st::OK;
}

Status ProgressStep(std::uint32_t total, std::int64_t step, StrDesc text) {
    // The text is what a banner shows; a bar shows none.
    if (g_progress.banner && g_progress.window) return ProgressBanner(text);
    Status created = core::st::OK;
    // The window is recreated when it is missing or was destroyed elsewhere. A creation error is
    // kept in created and reported after the bar is drawn.
    if (!g_progress.window || !pf::WindowExists(g_progress.window)) {
        created = create_window(false);
        if (!g_progress.window) return created;
    }
    Progress& p = g_progress;
    // Set-up runs once per state: afterwards range is never 0, since a total of 0 becomes 200.
    if (p.position == 0 && p.range == 0) {
        p.total = total;
        std::uint32_t range = total;
        if (range == 0) {
            range = kProgressWrap;
            p.wrap = true;
        }
        p.divisor = 1;
        // Example: a total of 300000 halves to 150000, then 75000, then 37500, leaving divisor 8.
        while (range > 0xFFFF) {
            range /= 2;
            p.divisor *= 2;
        }
        p.range = range;
        if (p.child) (void)pf::SendMsg(p.child, pf::PBM_SETRANGE, 0, pf::MakeLParam(0, range));
    }
    p.position += scaled_step(step);
    // With no total, the bar runs past 200 and restarts at 1.
    if (p.wrap && p.position > static_cast<int>(kProgressWrap)) p.position = 1;
    // The bar is never given a negative position, even when position has gone negative.
    if (p.child) (void)pf::SendMsg(p.child, pf::PBM_SETPOS, static_cast<WParam>(std::max(p.position, 0)), 0);
    // A creation failure returns 170 before polling, so a cancel goes unseen on that call.
    if (created) return created;
    return ProgressPoll();
}

Status ProgressBanner(StrDesc text) {
    if (!g_progress.window || !pf::WindowExists(g_progress.window)) {
        const Status s = create_window(true);
        if (!g_progress.window) return s;
    }
    // An empty or failing text leaves the banner as it is and only polls.
    if (text.ok() && text.length) {
        g_progress.banner = true;
        if (g_progress.child) (void)pf::WindowSetText(g_progress.child, text.view());
    }
    return ProgressPoll();
}

void ProgressTitle(StrDesc text) {
    if (g_progress.window && text.ok()) (void)pf::WindowSetText(g_progress.window, text.view());
}

void ProgressClose() {
    const Hwnd window = g_progress.window;
    // The state is cleared before destroying, so WM_DESTROY finds no matching window and does not
    // reset it again.
    g_progress = Progress{};
    if (window && pf::WindowExists(window)) (void)pf::WindowDestroy(window);
}

Status ProgressTick(int phase) {
    (void)PumpMessages(g_progress.window);
    const auto now = std::chrono::steady_clock::now();
    // Phases other than 0 and 2 only pump messages.
    if (phase == 0) {
        g_progress.clock = now;
    } else if (phase == 2 && now - g_progress.clock >= std::chrono::milliseconds(kProgressTickMs)) {
        // The results are dropped: a cancel is left in the flag for the next ProgressPoll.
        if (g_progress.banner)
            (void)ProgressBanner(core::Lit(""));
        else
            (void)ProgressStep(0, 0, core::Lit(""));
        // The clock is read again after stepping, so the time spent stepping is not counted toward
        // the next tick.
        g_progress.clock = std::chrono::steady_clock::now();
    }
    return core::st::OK;
}

ProgressView ProgressState() {
    const Progress& p = g_progress;
    // The divisor is a power of two reached by halving a 32-bit range into 16 bits, so it fits the
    // narrower field.
    return ProgressView{p.window, p.position, p.range, static_cast<std::uint32_t>(p.divisor), p.wrap, p.banner};
}

}  // namespace mq::ui
