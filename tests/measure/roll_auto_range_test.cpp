// The roll chart's value axis following the data.
#include <gtest/gtest.h>

#include "measure/RollAutoRange.h"

namespace kvor::measure {
namespace {

// Band 900..1100 with the teach value 1000; the three value traces from `lo` to `hi`.
std::array<TraceExtent, kRollTraces> Traces(double lo, double hi) {
    return {TraceExtent{1100, 1100, true}, TraceExtent{900, 900, true},
            TraceExtent{1000, 1000, true}, TraceExtent{lo, hi, true},
            TraceExtent{lo, hi, true},     TraceExtent{lo, hi, true}};
}

constexpr AxisRange kFull{0, 4096};
constexpr AxisRange kNone{0, 0};

TEST(FollowRange, ValuesWithAMarginAndTheBandWhileNear) {
    struct Case {
        const char* what;
        double lo, hi;
        AxisRange current;
        AxisRange expected;
    };
    const Case cases[] = {
        // Inside the band: band and values, 10 % margin of 200.
        {"in band", 990, 1010, kNone, {880, 1120}},
        // Near the band (within its width above): still shown with it.
        {"near above", 1250, 1290, kNone, {861, 1329}},
        // Far from it: the values alone.
        {"far", 3000, 3100, kNone, {2990, 3110}},
        // A flat line far from the band gets the least span (20 pixels).
        {"flat", 3000, 3000, kNone, {2988, 3012}},
        // At the end of the sensor's range the range keeps its width inside it.
        {"at the top", 4090, 4096, kNone, {4072, 4096}},
        // A range that holds the values and is not too loose stays.
        {"kept", 3000, 3100, {2950, 3150}, {2950, 3150}},
        // A range that no longer holds them moves.
        {"moved", 3000, 3100, {2000, 3050}, {2990, 3110}},
        // A range far too wide for them narrows.
        {"narrowed", 3000, 3100, {0, 4096}, {2990, 3110}},
    };
    for (const Case& c : cases) {
        const AxisRange r = FollowRange(Traces(c.lo, c.hi), c.current, kFull, 0);
        EXPECT_NEAR(r.lower, c.expected.lower, 1e-9) << c.what;
        EXPECT_NEAR(r.upper, c.expected.upper, 1e-9) << c.what;
    }
}

TEST(FollowRange, NothingShownGivesTheFullRangeAndMillimetresTheirOwnLeastSpan) {
    std::array<TraceExtent, kRollTraces> none{};
    EXPECT_EQ(FollowRange(none, kNone, kFull, 0), kFull);
    auto mm = Traces(50.0, 50.0);
    mm[0] = {55.0, 55.0, true};  // the value inside a band of 45..55 mm
    mm[1] = {45.0, 45.0, true};
    mm[2] = {50.0, 50.0, true};
    const AxisRange r = FollowRange(mm, kNone, {35, 76}, 3);
    EXPECT_NEAR(r.lower, 44.0, 1e-9);
    EXPECT_NEAR(r.upper, 56.0, 1e-9);
    mm[0] = mm[1] = mm[2] = {};
    const AxisRange flat = FollowRange(mm, kNone, {35, 76}, 3);
    EXPECT_NEAR(flat.upper - flat.lower, 0.024, 1e-9);  // 20 steps of 0.001 and the margin
}

}  // namespace
}  // namespace kvor::measure
