#include "cli/PollShares.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kvor::cli {

double PollShares::ThreadWaitSeconds() {
#ifdef __linux__
    // "time on a core, time waiting for one, time slices" in nanoseconds
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (f == nullptr) return -1.0;
    unsigned long long running = 0, waiting = 0;
    const int got = std::fscanf(f, "%llu %llu", &running, &waiting);
    std::fclose(f);
    return got == 2 ? static_cast<double>(waiting) * 1e-9 : -1.0;
#else
    return -1.0;
#endif
}

PollShares::Member::Member(PollShares& shares) : shares_(shares) {
    std::lock_guard lock(shares_.mutex_);
    slot_ = &shares_.slots_.emplace_back();
}

PollShares::Member::~Member() {
    std::lock_guard lock(shares_.mutex_);
    shares_.slots_.remove_if([this](const Slot& s) { return &s == slot_; });
}

PollShares::Fleet PollShares::Measure() {
    std::vector<double> rates;
    Fleet f;
    {
        std::lock_guard lock(mutex_);
        rates.reserve(slots_.size());
        for (const Slot& s : slots_) {
            const double rate = s.rate.load(std::memory_order_relaxed);
            if (rate <= 0.0) continue;  // has not polled a whole window yet
            rates.push_back(rate);
            f.meanWaiting += s.waiting.load(std::memory_order_relaxed);
        }
    }
    if (rates.empty()) return f;
    f.meanWaiting /= static_cast<double>(rates.size());
    // The median: one sensor that runs away does not move it, and neither do the few that
    // their lines hold back.
    const auto middle = rates.begin() + static_cast<std::ptrdiff_t>(rates.size() / 2);
    std::nth_element(rates.begin(), middle, rates.end());
    f.typicalRate = *middle;
    if (rates.size() % 2 == 0)
        f.typicalRate = (f.typicalRate + *std::max_element(rates.begin(), middle)) / 2;
    return f;
}

double PollShares::Member::Polled(double now) {
    ++polls_;
    if (windowStart_ < 0.0) {
        windowStart_ = now;
        waitedAtStart_ = shares_.waited_();
        polls_ = 0;
    } else if (const double elapsed = now - windowStart_; elapsed >= kWindow) {
        const double waited = shares_.waited_();
        const bool told = waited >= 0.0 && waitedAtStart_ >= 0.0;
        // A poll's own time, without the pauses it was made to take
        const double ownTime = std::max(elapsed - pausedInWindow_, 0.0) / polls_;
        slot_->rate.store(ownTime > 0.0 ? 1.0 / ownTime : 0.0, std::memory_order_relaxed);
        slot_->waiting.store(told ? std::clamp((waited - waitedAtStart_) / elapsed, 0.0, 1.0) : 0.0,
                             std::memory_order_relaxed);
        const Fleet fleet = shares_.Measure();
        // Short of cores, nobody polls faster than the typical sensor from here on: held to
        // it poll by poll, so that a sensor whose ping-pong happens to run away is caught
        // within a few polls, not a window later.
        cap_ = told && fleet.meanWaiting >= kShort && fleet.typicalRate > 0.0
                   ? fleet.typicalRate * (1.0 + kBand)
                   : 0.0;
        windowStart_ = now;
        waitedAtStart_ = waited;
        pausedInWindow_ = 0.0;
        polls_ = 0;
        return 0.0;
    }
    if (cap_ <= 0.0) return 0.0;
    const double pause = static_cast<double>(polls_) / cap_ - (now - windowStart_);
    if (pause < kLeastPause) return 0.0;
    pauseStart_ = now;
    return std::min(pause, kWindow);
}

void PollShares::Member::Resumed(double now) {
    if (pauseStart_ >= 0.0) pausedInWindow_ += std::max(now - pauseStart_, 0.0);
    pauseStart_ = -1.0;
}

}  // namespace kvor::cli
