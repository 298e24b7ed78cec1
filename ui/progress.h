// The progress window: a bar with a Cancel button, or a text banner, shown
// while a long operation runs. One per process.
//
// Long operations step it and poll it between their steps; the Cancel
// button or Esc sets a flag that the next step or poll answers with 122.
// The bar's range is kept within 16 bits by halving it and stepping through
// a divisor; a total of 0 makes the bar run from 1 to 200 and start again.
#pragma once

#include <cstdint>

#include "core/strdesc.h"
#include "platform/win/window.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;

// The Cancel button's command and the bar's width when none is given.
inline constexpr int kProgressCancel = 1110;
inline constexpr int kProgressBarPixels = 400;
// The range a total of 0 runs over, again and again.
inline constexpr std::uint32_t kProgressWrap = 200;

// Advances the bar by `step` of `total` (creating the window, titled with
// message 0016, on the first call), then polls. 0, 122 once the operator
// cancelled, or 170 when the bar cannot be created (the window exists all
// the same and ProgressClose closes it). In banner mode the text is shown
// as the banner instead.
[[nodiscard]] Status ProgressStep(std::uint32_t total, std::int64_t step, StrDesc text);
// Shows a text banner (creating the window in banner mode when none
// exists); an empty text only polls. 0 or 122.
[[nodiscard]] Status ProgressBanner(StrDesc text);
// The progress window's caption.
void ProgressTitle(StrDesc text);
// Serves pending messages; 122 when the operator cancelled, else 0.
[[nodiscard]] Status ProgressPoll();
// Destroys the window and forgets the progress state.
void ProgressClose();

// The periodic callback offered to long operations: pumps messages; phase
// 0 restarts the clock; phase 2 advances the bar (or the banner) by one
// when 32 ms have passed since and restarts the clock. Always 0: a cancel
// is seen by the next ProgressPoll.
Status ProgressTick(int phase);
inline constexpr int kProgressTickMs = 32;

// What a test inspects: the bar's position and range, the divisor, the
// window (0 when closed).
struct ProgressView {
    platform::Hwnd window = 0;
    int position = 0;
    std::uint32_t range = 0;
    std::uint32_t divisor = 0;
    bool wrap = false;
    bool banner = false;
};
[[nodiscard]] ProgressView ProgressState();

}  // namespace mq::ui
