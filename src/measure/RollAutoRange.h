#pragma once
// The roll chart's value axis when it follows the data: the values with a margin, the
// tolerance band too while the values are near it, and no jumping with every frame.
#include <array>

#include "core/RollHistory.h"

namespace kvor::measure {

struct AxisRange {
    double lower = 0, upper = 0;
    bool operator==(const AxisRange&) const = default;
};

// The smallest and largest value of one trace over what the chart shows; `any` false when
// the trace shows nothing.
struct TraceExtent {
    double min = 0, max = 0;
    bool any = false;
};

// The range for the traces' extents (up, lo, r, Value, B, A as in the roll history). The
// value traces (Value, B, A) always stand inside; the band (up, lo) and the teach value join
// them while the values lie within one band width of the band. `current` is kept while it
// holds everything and is at most twice the range needed, so small moves leave the axis
// still. The result lies within `full` (the sensor's whole range) unless that is empty, and
// is never narrower than 20 steps of the axis's last decimal place.
AxisRange FollowRange(const std::array<TraceExtent, kRollTraces>& traces, AxisRange current,
                      AxisRange full, int precision);

}  // namespace kvor::measure
