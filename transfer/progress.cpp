// The progress of a transaction: bar, rate, expected end and cancel.
#include "transfer/internal/common.h"
#include "transfer/progress.h"

#include <ctime>

#include "core/status.h"
#include "transfer/services.h"

namespace mq::transfer {

namespace {

// How often the window hears of the progress.
constexpr auto kInterval = std::chrono::milliseconds(250);

const ProgressServices* window() { return InstalledServices().progress; }

}  // namespace

std::string GroupDigits(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Inserts a comma every three digits, counting from the right; the loop stops before position
    // 0 so no leading comma appears: "1234567" takes commas at 4 and then 1, giving "1,234,567",
    // while "123" stays as it is.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string ProgressMeter::Caption(const std::string& title, std::uint64_t records, std::uint64_t done,
                                   std::uint64_t total, double elapsed, std::time_t now) {
    std::string text = title + " - " + GroupDigits(records) + " records";
    if (elapsed <= 0) return text;
    // Rate rounded to the nearest whole number by adding 0.5: 12500 records in 3 seconds is
    // 4166.67, shown as "4,167/s".
    text += ", " + GroupDigits(static_cast<std::uint64_t>(static_cast<double>(records) / elapsed + 0.5)) + "/s";
    if (total > 0 && done > 0 && done < total) {
        // Time left is extrapolated linearly from the time spent per unit so far: 250 of 1000
        // units done after 10 seconds leaves 30 seconds. The test above keeps `done` from being 0
        // here.
        const double left = elapsed * static_cast<double>(total - done) / static_cast<double>(done);
        const std::time_t end = now + static_cast<std::time_t>(left + 0.5);
        std::tm parts{};
        localtime_r(&end, &parts);
        char clock[16];
        std::strftime(clock, sizeof clock, "%H:%M:%S", &parts);
        text += ", ends ";
        text += clock;
    }
    return text;
}

void ProgressMeter::Start(std::string title, std::uint64_t total) {
    title_ = std::move(title);
    total_ = total;
    done_ = records_ = shown_ = 0;
    // Halves the scale until total/divisor fits in 32 bits, because the window's step takes its
    // range as a uint32_t.
    divisor_ = 1;
    while (total_ / divisor_ > 0xFFFFFFFFull) divisor_ *= 2;
    // Setting last_ to the start means the first report, and with it the window, comes only after
    // kInterval.
    start_ = last_ = Clock::now();
    // The window opens at the first report, once the total is known (the
    // window takes its range then): a short transaction shows none.
    open_ = false;
}

void ProgressMeter::SetTotal(std::uint64_t total) {
    total_ = total;
    divisor_ = 1;
    while (total_ / divisor_ > 0xFFFFFFFFull) divisor_ *= 2;
}

Status ProgressMeter::Advance(std::uint64_t units, std::uint64_t records) {
    done_ += units;
    records_ += records;
    const ProgressServices* w = window();
    if (!w) return 0;
    const Clock::time_point now = Clock::now();
    if (now - last_ < kInterval) return 0;
    last_ = now;
    open_ = true;
    Status status = 0;
    if (w->step) {
        // Capped at the total, so work past the expected total never moves the bar beyond its end.
        const std::uint64_t target = total_ ? std::min(done_, total_) : done_;
        const auto step = static_cast<std::uint32_t>((target - shown_) / divisor_);
        // The bar advances only in whole multiples of divisor_; the remainder stays in done_ -
        // shown_ and is carried into the next report.
        shown_ += std::uint64_t{step} * divisor_;
        // An unknown total makes the bar run round one step at a time.
        status = w->step(static_cast<std::uint32_t>(total_ / divisor_), total_ ? step : 0);
    }
    if (w->title) {
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        w->title(internal::Desc(Caption(title_, records_, done_, total_, elapsed, std::time(nullptr))));
    }
    if (status == 0 && w->poll) status = w->poll();
    // Only a cancel goes back to the caller; any other status from step or poll is reported as 0.
    return status == core::st::USER_CANCELED ? status : 0;
}

void ProgressMeter::Finish() {
    // The close service is called only when a report actually opened the window.
    if (open_ && window() && window()->close) window()->close();
    open_ = false;
}

}  // namespace mq::transfer
