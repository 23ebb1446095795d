#include <gtest/gtest.h>

#include "measure/FrameView.h"
#include "measure/RollChart.h"

namespace kvor::measure {
namespace {

using params::ParameterSet;

struct Fixture {
    ParameterSet params;
    MeasurementFrame f;
    FrameContext Context(int n = 2048, bool mm = false) {
        return FrameContext{params, 10.0, 35500, n, 1, n, mm};
    }
};

TEST(Frame, WireImageRoundTripsAndATriggeredFrameKeepsTheRest) {
    MeasurementFrame f;
    f.valueMax = 700;
    f.temperature = 345;
    f.cycleTime = 0x01020304;
    const auto image = f.Pack();
    EXPECT_EQ(image[32], 0x04);
    EXPECT_EQ(image[35], 0x01);
    MeasurementFrame t;
    t.Unpack(image.data());
    EXPECT_EQ(t.Pack(), image);

    std::uint8_t trigger[12] = {10, 0, 20, 0, 15, 0, 2, 0, 0x10, 0x27, 0, 0};
    t.Unpack(trigger, kTriggerFrameSize);
    EXPECT_EQ(t.edgeLeft, 10);
    EXPECT_EQ(t.value, 15);
    EXPECT_EQ(t.valueUm, 10000u);
    EXPECT_EQ(t.valueMax, 700);
    EXPECT_EQ(t.temperature, 345);
}

TEST(FrameView, RateDisplay) {
    const std::tuple<std::uint32_t, double, int> cases[] = {
        {200000, 5.0, 1}, {100000, 10.0, 1}, {99800, 10.0, 0}, {1000, 1000.0, 0}, {0, 0.0, 0}};
    for (auto [cycle, rate, precision] : cases) {
        Fixture x;
        x.f.cycleTime = cycle;
        const auto v = ComputeFrameView(x.f, x.Context());
        EXPECT_DOUBLE_EQ(v.rate, rate) << cycle;
        EXPECT_EQ(v.ratePrecision, precision) << cycle;
    }
}

TEST(FrameView, ReferencePixelAndHousingToleranceBand) {
    EXPECT_EQ(ReferencePixel(0, 4096), 1);
    EXPECT_EQ(ReferencePixel(5000, 4096), 4096);
    EXPECT_EQ(ReferencePixel(4095, 4096), 4095);
    EXPECT_EQ(ReferencePixel(4096, 4096), 4096);
    Fixture x;
    x.params[params::kHardwareMode] = 1;
    x.params[params::kUpperTolerance] = 3;
    x.f.tolerance = 50;
    x.f.teachValue = 1000;
    for (auto [value, in] : {std::pair{950, true}, {1050, true}, {949, false}, {1051, false}}) {
        x.f.value = static_cast<std::uint16_t>(value);
        const auto v = ComputeFrameView(x.f, x.Context());
        EXPECT_EQ(v.bandLower, 950);
        EXPECT_EQ(v.bandUpper, 1050);
        EXPECT_EQ(v.inTolerance, in) << value;
    }
}

// The band ends a pixel before the sensor's last one and starts at pixel 1, however wide the
// tolerance; the value in mm is the frame's micrometres / 1000.
TEST(FrameView, BandAtTheEndsOfTheLineAndTheValueInMm) {
    Fixture x;
    x.params[params::kHardwareMode] = 1;
    x.f.tolerance = 50;
    x.f.teachValue = 4090;
    for (auto [value, in] : {std::pair{4095, true}, {4096, false}, {4040, true}, {4039, false}}) {
        x.f.value = static_cast<std::uint16_t>(value);
        const auto v = ComputeFrameView(x.f, x.Context(4096));
        EXPECT_EQ(v.bandUpper, 4095);
        EXPECT_EQ(v.bandLower, 4040);
        EXPECT_EQ(v.inTolerance, in) << value;
    }
    x.f.teachValue = 10;
    x.f.value = 1;
    EXPECT_EQ(ComputeFrameView(x.f, x.Context(4096)).bandLower, 1);
    EXPECT_TRUE(ComputeFrameView(x.f, x.Context(4096)).inTolerance);

    x.f.valueUm = 45678;
    EXPECT_DOUBLE_EQ(ComputeFrameView(x.f, x.Context(4096)).valueMm, 45.678);
    EXPECT_DOUBLE_EQ(ComputeFrameView(x.f, x.Context(4096, true)).valueMm, 45.678);
}

TEST(FrameView, InputLamps) {
    struct Case {
        int state, hwMode;
        std::optional<bool> l1, l2;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {1, 1, true, false, std::nullopt},  {2, 1, false, true, std::nullopt},
        {3, 1, true, true, std::nullopt},   {4, 1, false, true, "BTN"},
        {4, 0, std::nullopt, std::nullopt, std::nullopt}, {0, 1, false, false, "IN1"},
        {7, 0, false, false, "IN1"},
    };
    for (const Case& c : cases) {
        Fixture x;
        x.params[params::kHardwareMode] = static_cast<std::uint16_t>(c.hwMode);
        x.f.inputState = static_cast<std::uint16_t>(c.state);
        const auto v = ComputeFrameView(x.f, x.Context());
        EXPECT_EQ(v.lamps.lamp1, c.l1) << c.state;
        EXPECT_EQ(v.lamps.lamp2, c.l2) << c.state;
        EXPECT_EQ(v.lamps.label2, c.label) << c.state;
    }
}

TEST(FrameView, MvalAndMillimetres) {
    Fixture x;
    x.f.valueMax = 100;
    x.f.valueMin = 300;
    x.params[params::kAnalogOutMode] = 3;
    EXPECT_DOUBLE_EQ(ComputeFrameView(x.f, x.Context()).mval, -200);

    x.f.valueMax = 1000;
    x.params[params::kAnalogOutMode] = 1;
    const auto v = ComputeFrameView(x.f, x.Context(2048, true));
    EXPECT_DOUBLE_EQ(v.maxShown, 45.5);
    EXPECT_DOUBLE_EQ(v.mval, 45.0);
}

TEST(FrameView, MarkersAndRectangles) {
    struct Case {
        const char* name;
        int working, eval, left, right, count, sideL, sideR, low, high;
        int m1, m2;
        std::vector<std::pair<int, int>> rects;
    };
    const Case cases[] = {
        {"edges left", 0, 0, 100, 300, 2, 0, 0, 1, 2048, 100, 100, {{100, 300}}},
        {"edges right", 0, 1, 100, 300, 2, 0, 0, 1, 2048, 300, 300, {{100, 300}}},
        {"edges width", 0, 2, 100, 300, 2, 0, 0, 1, 2048, 200, 200, {{100, 300}}},
        {"peak-to-peak", 1, 2, 100, 300, 2, 0, 0, 1, 2048, 100, 300, {{11, 12}, {21, 22}}},
        {"left peak", 1, 0, 100, 300, 2, 0, 0, 1, 2048, 200, 200, {{11, 12}}},
        {"right peak", 1, 1, 100, 300, 2, 0, 0, 1, 2048, 200, 200, {{21, 22}}},
        {"peak-to-peak, no right edge", 1, 2, 100, 0, 2, 0, 0, 1, 2048, 1, 1, {{11, 12}, {21, 22}}},
        {"single edge, dark right", 0, 0, 500, 0, 1, 5, 2, 1, 2048, 500, 500, {{1, 500}}},
        {"single edge, dark left", 0, 0, 500, 0, 1, 2, 5, 1, 2048, 500, 500, {{500, 2048}}},
        {"before identification", 0, 0, 500, 0, 1, 2, 5, 0, 0, 1, 1, {{500, 0}}},
        {"no edges", 0, 0, 0, 0, 0, 0, 0, 1, 2048, 1, 1, {}},
    };
    for (const Case& c : cases) {
        Fixture x;
        x.params[params::kWorkingMode] = static_cast<std::uint16_t>(c.working);
        x.params[params::kEvalMode] = static_cast<std::uint16_t>(c.eval);
        x.f.edgeLeft = static_cast<std::uint16_t>(c.left);
        x.f.edgeRight = static_cast<std::uint16_t>(c.right);
        x.f.edgeCount = static_cast<std::uint16_t>(c.count);
        x.f.sideLeft = static_cast<std::uint16_t>(c.sideL);
        x.f.sideRight = static_cast<std::uint16_t>(c.sideR);
        x.f.peak1Begin = 11, x.f.peak1End = 12, x.f.peak2Begin = 21, x.f.peak2End = 22;
        FrameContext ctx = x.Context();
        ctx.pixelLimitLow = c.low;
        ctx.pixelLimitHigh = c.high;
        const auto v = ComputeFrameView(x.f, ctx);
        EXPECT_EQ(v.marker1, c.m1) << c.name;
        EXPECT_EQ(v.marker2, c.m2) << c.name;
        EXPECT_EQ(v.rectangles, c.rects) << c.name;
    }
}

TEST(FrameView, SensorRegulatedSliders) {
    Fixture x;
    x.f.actualPower = 321;
    x.f.actualExposure = 1349;
    x.params[params::kPowerMode] = 1;
    auto v = ComputeFrameView(x.f, x.Context());
    EXPECT_EQ(v.powerSlider, 321);
    EXPECT_FALSE(v.exposureSliderMs);
    x.params[params::kPowerMode] = 2;
    v = ComputeFrameView(x.f, x.Context());
    EXPECT_FALSE(v.powerSlider);
    EXPECT_DOUBLE_EQ(*v.exposureSliderMs, 1.3);
}

RollContext Roll(const ParameterSet& p, bool mm, bool zoom) {
    return RollContext{p, 10.0, 35500, 2048, 35.0, 75.5, 2, mm, zoom};
}

TEST(RollChart, ZoomRanges) {
    ParameterSet p;
    p[params::kHardwareMode] = 0;
    p[params::kUpperTolerance] = 100;
    p[params::kLowerTolerance] = 20;
    MeasurementFrame f;
    f.teachValue = 1000;
    for (auto [value, lo, hi] : {std::tuple{1000, 960, 1200}, {1300, 960, 1400}, {900, 840, 1200}}) {
        f.value = static_cast<std::uint16_t>(value);
        const auto u = ComputeRollUpdate(f, Roll(p, false, true));
        EXPECT_EQ(u.axisMin, lo) << value;
        EXPECT_EQ(u.axisMax, hi) << value;
    }
    p[params::kHardwareMode] = 1;
    f.tolerance = 30;
    for (auto [value, lo, hi] : {std::tuple{1000, 960, 1040}, {1100, 960, 1160}, {900, 840, 1040}}) {
        f.value = static_cast<std::uint16_t>(value);
        const auto u = ComputeRollUpdate(f, Roll(p, false, true));
        EXPECT_EQ(u.axisMin, lo) << value;
        EXPECT_EQ(u.axisMax, hi) << value;
    }
    EXPECT_EQ(ComputeRollUpdate(f, Roll(p, false, false)).axisMax, 2048);
    const auto mm = ComputeRollUpdate(f, Roll(p, true, false));
    EXPECT_EQ(mm.axisMin, 35);
    EXPECT_EQ(mm.axisMax, 76);
    EXPECT_EQ(mm.axisName, kAxisMm);
}

TEST(RollChart, TracesByAnalogOutModeAndMillimetres) {
    ParameterSet p;
    p[params::kHardwareMode] = 0;
    p[params::kAnalogOutMode] = 2;
    MeasurementFrame f;
    f.teachValue = 1000;
    f.value = 1010;
    f.valueMin = 2047;
    auto u = ComputeRollUpdate(f, Roll(p, false, false));
    EXPECT_EQ(u.sample, (std::array<double, 6>{1100, 900, 1000, 1010, 1, 1010}));

    f.value = 0;
    u = ComputeRollUpdate(f, Roll(p, true, false));
    EXPECT_DOUBLE_EQ(u.sample[2], 45.5);
    for (int i = 3; i < 6; ++i) EXPECT_DOUBLE_EQ(u.sample[i], 35.0);

    RollHistory h;
    for (int k = 1; k <= 101; ++k) h.Push({double(k), 0, 0, 0, 0, 0});
    EXPECT_EQ(h.values[0], 2);
    EXPECT_EQ(h.values[594], 101);
}

TEST(EvaluationWindow, EntriesAreLimitedToTheSensorLine) {
    EXPECT_EQ(LimitEvalBegin(0, 1, 1024).value, 1);
    EXPECT_TRUE(LimitEvalBegin(0, 1, 1024).limited);
    EXPECT_EQ(LimitEvalBegin(2000, 1, 1024).value, 1023);
    EXPECT_FALSE(LimitEvalBegin(500, 1, 1024).limited);
    EXPECT_EQ(LimitEvalEnd(0, 1, 1024).value, 2);
    EXPECT_EQ(LimitEvalEnd(3000, 1, 1024).value, 1024);
}

}  // namespace
}  // namespace kvor::measure
