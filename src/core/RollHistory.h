#pragma once
// The roll chart's content: the last 100 samples of its six traces.
#include <algorithm>
#include <array>
#include <cstddef>

namespace kvor::measure {

inline constexpr std::size_t kRollTraces = 6;
inline constexpr std::size_t kRollSamples = 100;

// 100 samples of 6 traces, interleaved, oldest first. Never cleared during a run.
struct RollHistory {
    std::array<double, kRollTraces * kRollSamples> values{};
    // Shifts every sample one place towards the oldest end and stores the newest.
    void Push(const std::array<double, kRollTraces>& sample) {
        std::copy(values.begin() + kRollTraces, values.end(), values.begin());
        std::copy(sample.begin(), sample.end(), values.end() - kRollTraces);
    }
};

}  // namespace kvor::measure
