// The progress of a transaction: the bar of the progress window, the
// records per second and the expected end in its caption, and the
// operator's cancel.
//
// The window itself belongs to the window layer (services.h); without it
// nothing is shown and nothing cancels. The meter talks to it a few times
// a second at most, however many records go by.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/strdesc.h"

namespace mq::transfer {

using core::Status;

class ProgressMeter {
public:
    using Clock = std::chrono::steady_clock;

    // Starts a meter titled `title` (message 0016 and the target's name)
    // towards `total` units (0: unknown, the bar runs round). The window
    // opens at the first report, a quarter of a second after the start.
    void Start(std::string title, std::uint64_t total);
    // Sets the total once it is known (an import learns its input's size).
    void SetTotal(std::uint64_t total);
    // `units` more done and `records` more records handled. 122 when the
    // operator cancelled, else 0.
    [[nodiscard]] Status Advance(std::uint64_t units, std::uint64_t records);
    // Closes the window.
    void Finish();

    // The caption after `records` records and `done` of `total` units,
    // `elapsed` seconds after the start, finishing at wall time `now`:
    // "<title> - 12,500 records, 4,100/s, ends 14:32:10" (the expected end
    // only when a total is known and something was done).
    [[nodiscard]] static std::string Caption(const std::string& title, std::uint64_t records, std::uint64_t done,
                                             std::uint64_t total, double elapsed, std::time_t now);

private:
    std::string title_;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t records_ = 0;
    std::uint64_t shown_ = 0;  // units the bar shows
    std::uint32_t divisor_ = 1;
    Clock::time_point start_{};
    Clock::time_point last_{};
    bool open_ = false;
};

// A number with thousands separators: 12500 as "12,500".
[[nodiscard]] std::string GroupDigits(std::uint64_t n);

}  // namespace mq::transfer
