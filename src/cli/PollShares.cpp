#include "cli/PollShares.h"

#include <algorithm>
#include <cstdio>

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
    std::lock_guard lock(mutex_);
    Fleet f;
    int counted = 0;
    for (const Slot& s : slots_) {
        const double rate = s.rate.load(std::memory_order_relaxed);
        if (rate <= 0.0) continue;  // has not polled a whole window yet
        f.meanRate += rate;
        f.meanWaiting += s.waiting.load(std::memory_order_relaxed);
        ++counted;
    }
    if (counted > 0) {
        f.meanRate /= counted;
        f.meanWaiting /= counted;
    }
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
        if (told && fleet.meanWaiting >= kShort && fleet.meanRate > 0.0 &&
            ownTime * fleet.meanRate * (1.0 + kBand) < 1.0) {
            pausePerPoll_ = std::clamp(1.0 / fleet.meanRate - ownTime, 0.0, 0.01);
        } else {
            pausePerPoll_ = 0.0;
        }
        windowStart_ = now;
        waitedAtStart_ = waited;
        pausedInWindow_ = 0.0;
        polls_ = 0;
    }
    owed_ += pausePerPoll_;
    if (owed_ < kLeastPause) return 0.0;
    const double pause = owed_;
    owed_ = 0.0;
    pauseStart_ = now;
    return pause;
}

void PollShares::Member::Resumed(double now) {
    if (pauseStart_ >= 0.0) pausedInWindow_ += std::max(now - pauseStart_, 0.0);
    pauseStart_ = -1.0;
}

}  // namespace kvor::cli
