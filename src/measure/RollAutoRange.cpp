/*
 * Works out the roll chart's value axis from the extents of its traces. The value traces set the
 * range, a nearby tolerance band and teach value extend it, and the result gets a minimum span and
 * a margin before it is fitted into the full range. Nothing is remembered here: the caller passes
 * in the axis in use, which comes back unchanged while it still fits.
 */
#include "measure/RollAutoRange.h"

#include <algorithm>
#include <cmath>

namespace kvor::measure {

namespace {
constexpr std::size_t kUpper = 0, kLower = 1, kTeach = 2, kFirstValue = 3;
constexpr double kMargin = 0.1;  // of the range needed, on each side
constexpr double kLooseness = 2.0;
}  // namespace

AxisRange FollowRange(const std::array<TraceExtent, kRollTraces>& traces, AxisRange current,
                      AxisRange full, int precision) {
    // Starts inverted, so lo stays above hi when no value trace has a finite extent.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (std::size_t t = kFirstValue; t < kRollTraces; ++t) {
        if (!traces[t].any || !std::isfinite(traces[t].min) || !std::isfinite(traces[t].max))
            continue;
        lo = std::min(lo, traces[t].min);
        hi = std::max(hi, traces[t].max);
    }
    if (lo > hi) return full;  // nothing to follow yet
    const TraceExtent& up = traces[kUpper];
    const TraceExtent& down = traces[kLower];
    if (up.any && down.any) {
        const double bandLo = std::min(down.min, up.min), bandHi = std::max(up.max, down.max);
        const double width = bandHi - bandLo;
        // A band from 100 to 200 has width 100 and joins while the values reach into 0 to 300.
        if (hi >= bandLo - width && lo <= bandHi + width) {
            lo = std::min(lo, bandLo);
            hi = std::max(hi, bandHi);
            if (traces[kTeach].any) {
                lo = std::min(lo, traces[kTeach].min);
                hi = std::max(hi, traces[kTeach].max);
            }
        }
    }
    const double step = std::pow(10.0, -std::clamp(precision, 0, 9));
    // Precision 2 gives steps of 0.01 and so a span of at least 0.2.
    const double minimumSpan = 20 * step;
    if (hi - lo < minimumSpan) {
        const double middle = (lo + hi) / 2;
        lo = middle - minimumSpan / 2;
        hi = middle + minimumSpan / 2;
    }
    const double margin = (hi - lo) * kMargin;
    AxisRange wanted{lo - margin, hi + margin};
    if (full.upper > full.lower) {
        // Inside the sensor's range, keeping the width where the data lie at an end.
        const double span = std::min(wanted.upper - wanted.lower, full.upper - full.lower);
        if (wanted.lower < full.lower) wanted = {full.lower, full.lower + span};
        if (wanted.upper > full.upper) wanted = {full.upper - span, full.upper};
        // Data beyond the sensor's range could not be held by an axis inside it, and the axis
        // would then move with the data again.
        lo = std::max(lo, full.lower);
        hi = std::min(hi, full.upper);
    }
    const bool holds = current.lower <= lo && current.upper >= hi;
    const bool tight = current.upper - current.lower <= kLooseness * (wanted.upper - wanted.lower);
    if (holds && tight && current.upper > current.lower) return current;
    return wanted;
}

}  // namespace kvor::measure
