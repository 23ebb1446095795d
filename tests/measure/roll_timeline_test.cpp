// The roll chart's history by time: bounded whatever the rate, and a spike of one sample
// survives the reduction to pixel columns.
#include <gtest/gtest.h>

#include <algorithm>

#include "measure/RollTimeline.h"

namespace kvor::measure {
namespace {

std::array<double, kRollTraces> Sample(double value) {
    return {1100, 900, 1000, value, value, value};
}

TEST(RollTimeline, ColumnsKeepTheExtremesOfEverySample) {
    RollTimeline timeline;
    // 10 s at 5000 samples a second, one sample far off in the middle.
    const int samples = 50000;
    for (int i = 0; i < samples; ++i) {
        const double t = 100.0 + i / 5000.0;
        timeline.Push(t, 1'700'000'000'000 + i / 5, Sample(i == 25000 ? 4000.0 : 1000.0 + i % 7));
    }
    const double now = 100.0 + (samples - 1) / 5000.0;
    const auto columns = timeline.Decimate(RollSpan::TenSeconds, now, 600);
    ASSERT_GE(columns.size(), 590u);
    ASSERT_LE(columns.size(), 600u);
    double top = 0, bottom = 1e9;
    double spikeAt = 0;
    for (const RollColumn& c : columns) {
        EXPECT_LE(c.time, 0.0);
        EXPECT_GE(c.time, -10.0);
        bottom = std::min(bottom, c.min[3]);
        if (c.max[3] > top) top = c.max[3], spikeAt = c.time;
        EXPECT_EQ(c.min[0], 1100.0);  // a constant trace stays what it is
    }
    EXPECT_EQ(top, 4000.0);
    EXPECT_EQ(bottom, 1000.0);
    EXPECT_NEAR(spikeAt, -5.0, 0.02);
    EXPECT_TRUE(
        std::is_sorted(columns.begin(), columns.end(),
                       [](const RollColumn& a, const RollColumn& b) { return a.time < b.time; }));
}

TEST(RollTimeline, EachSpanHoldsItsOwnTimeAndForgetsOlderSamples) {
    RollTimeline timeline;
    EXPECT_TRUE(timeline.Slots(RollSpan::TenMinutes, 0.0).empty());
    // 20 minutes at 200 samples a second.
    for (int i = 0; i <= 20 * 60 * 200; ++i) timeline.Push(i / 200.0, 1000 + i * 5, Sample(i));
    const double now = 20 * 60;
    EXPECT_EQ(timeline.NewestTime(), now);
    for (RollSpan span : {RollSpan::TenSeconds, RollSpan::OneMinute, RollSpan::TenMinutes}) {
        const double seconds = kRollSpanSeconds[static_cast<std::size_t>(span)];
        const auto slots = timeline.Slots(span, now);
        ASSERT_FALSE(slots.empty());
        EXPECT_LE(slots.size(), static_cast<std::size_t>(RollTimeline::kSlots));
        EXPECT_GT(slots.front().time, now - seconds);
        EXPECT_LT(slots.front().time,
                  now - seconds + std::max(2 * seconds / RollTimeline::kSlots, 2 / 200.0));
        EXPECT_EQ(slots.back().time, now);
        EXPECT_EQ(slots.back().last[3], 20 * 60 * 200);
        EXPECT_EQ(slots.back().wallMs, 1000 + 20 * 60 * 200 * 5);
        std::uint64_t counted = 0;
        for (const RollSlot& s : slots) counted += s.samples;
        EXPECT_NEAR(static_cast<double>(counted), seconds * 200,
                    200 * seconds / RollTimeline::kSlots + 1);
    }
    timeline.Clear();
    EXPECT_TRUE(timeline.Empty());
    EXPECT_TRUE(timeline.Slots(RollSpan::TenSeconds, now).empty());
}

}  // namespace
}  // namespace kvor::measure
