#pragma once
// Watches, from a thread of its own, how many requests a simulated sensor has received, and
// keeps the longest time in which none came: what a sensor sees while the window is busy.
#include <atomic>
#include <chrono>
#include <thread>

#include "sim/Simulator.h"

namespace kvor::test {

class PollWatch {
  public:
    explicit PollWatch(const sim::Simulator& sensor)
        : sensor_(sensor), thread_([this] { Watch(); }) {}
    ~PollWatch() { Stop(); }
    PollWatch(const PollWatch&) = delete;
    PollWatch& operator=(const PollWatch&) = delete;

    // Ends the watch; the longest gap in seconds and the requests seen meanwhile.
    void Stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double LongestGap() const { return longest_.load(); }
    std::uint64_t Requests() const { return seen_.load(); }

  private:
    void Watch() {
        using Clock = std::chrono::steady_clock;
        const std::uint64_t first = sensor_.OrdersReceived();
        std::uint64_t last = first;
        Clock::time_point changed = Clock::now();
        while (!done_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::uint64_t now = sensor_.OrdersReceived();
            const Clock::time_point t = Clock::now();
            if (now != last) {
                last = now;
                changed = t;
            }
            const double gap = std::chrono::duration<double>(t - changed).count();
            if (gap > longest_) longest_ = gap;
            seen_ = last - first;
        }
    }

    const sim::Simulator& sensor_;
    std::atomic<bool> done_{false};
    std::atomic<double> longest_{0.0};
    std::atomic<std::uint64_t> seen_{0};
    std::thread thread_;
};

}  // namespace kvor::test
