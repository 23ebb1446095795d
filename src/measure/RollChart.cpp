/*
 * Turns one measurement frame into the roll chart's six trace values and its axis limits, and
 * limits the evaluation-begin and evaluation-end entries. The tolerance lines and zoom limits are
 * worked out in pixels, kept within 1 to n - 1, and converted afterwards if millimetres are shown.
 * No state is kept between calls.
 */
#include "measure/RollChart.h"

#include <algorithm>
#include <cmath>

#include "measure/FrameView.h"
#include "params/ParameterRules.h"

namespace kvor::measure {

namespace {
// The zoom range around the reference pixel, widened to keep the value in sight.
void Zoom(int r, int tUpper, int tLower, int value, int& zlo, int& zhi) {
    // With r 500 and tLower 30 the lower end is 460, and a value of 450 moves it to 390. With
    // tLower 50 it is 400, and a value of 390 moves it to 290.
    const bool narrowLow = tLower < 40, narrowHigh = tUpper < 40;
    zlo = narrowLow ? r - 40 : r - 2 * tLower;
    if (zlo > value) zlo = value - (narrowLow ? 60 : 100);
    zhi = narrowHigh ? r + 40 : r + 2 * tUpper;
    if (zhi < value) zhi = value + (narrowHigh ? 60 : 100);
}
}  // namespace

RollUpdate ComputeRollUpdate(const MeasurementFrame& f, const RollContext& c) {
    RollUpdate u;
    const auto& p = c.params;
    const int n = c.pixelCount;
    const double s = c.slopeUmPerPixel;
    int a, b;
    switch (p[params::kAnalogOutMode]) {
        case 0:
            a = b = f.value;
            break;
        case 1:
            a = f.valueMax, b = f.value;
            break;
        case 2:
            a = f.value, b = f.valueMin == n - 1 ? 1 : f.valueMin;
            break;
        case 3:
            a = f.valueMax, b = f.valueMin;
            break;
        default:
            a = 1, b = n - 1;
            break;
    }
    const int r = ReferencePixel(f.teachValue, n);
    const auto [tU, tL] = TolerancesOf(f, p);
    u.toleranceUpperMm = params::DistanceMm(tU, s);
    u.toleranceLowerMm = params::DistanceMm(tL, s);
    int up = r + tU, lo = r - tL, zlo, zhi;
    // The housing's tolerance widens both sides alike; the parameter set's each on its own.
    Zoom(r, tU, tL, f.value, zlo, zhi);
    up = std::min(up, n - 1);
    lo = std::max(lo, 1);
    zhi = std::min(zhi, n - 1);
    zlo = std::max(zlo, 1);

    double fullMin, fullMax;
    if (!c.millimetreMode) {
        u.sample = {double(up), double(lo), double(r), double(f.value), double(b), double(a)};
        u.axisPrecision = 0;
        u.axisName = kAxisPixel;
        fullMin = 0;
        fullMax = n;
        u.axisMin = zlo;
        u.axisMax = zhi;
    } else {
        auto mm = [&](double px) { return params::PositionExactMm(px, s, c.umOffset); };
        // A value of 0 puts all three value traces at the start of the measuring range, whatever a
        // and b hold.
        const bool none = f.value == 0;
        u.sample = {mm(up),
                    mm(lo),
                    mm(r),
                    none ? c.rangeMinMm : mm(f.value),
                    none ? c.rangeMinMm : mm(b),
                    none ? c.rangeMinMm : mm(a)};
        u.axisPrecision = c.displayPrecision;
        u.axisName = kAxisMm;
        fullMin = std::trunc(c.rangeMinMm);
        fullMax = std::ceil(c.rangeMaxMm);
        u.axisMin = mm(zlo);
        u.axisMax = mm(zhi);
    }
    // Without zoom the full range replaces the limits set above; in millimetres 12.4 to 47.2
    // becomes 12 to 48.
    if (!c.zoom) {
        u.axisMin = fullMin;
        u.axisMax = fullMax;
    }
    return u;
}

// With pixels 10 to 900 an entry of 950 becomes 899, one pixel short of the end, while 900 itself
// passes unchanged.
EntryLimit LimitEvalBegin(int v, int first, int last) {
    if (v < first) return {first, true};
    if (v > last) return {last - 1, true};
    return {v, false};
}

// The mirror case: with the same pixels an entry of 5 becomes 11, one above the beginning.
EntryLimit LimitEvalEnd(int v, int first, int last) {
    if (v > last) return {last, true};
    if (v < first) return {first + 1, true};
    return {v, false};
}

}  // namespace kvor::measure
