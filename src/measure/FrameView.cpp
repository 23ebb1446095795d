/*
 * Turns one measurement frame and the values it is read against into a FrameView, without touching
 * the system or a widget. ComputeFrameView copies and scales the plain values, then derives the
 * reference pixel, the tolerance band and the verdict from them. Helpers add Mval, the markers and
 * the object rectangles, which depend on the evaluation, working and analog output modes.
 * FrameContextOf gathers the inputs from the system's records.
 */
#include "measure/FrameView.h"

#include <algorithm>
#include <cmath>

#include "params/ParameterRules.h"

namespace kvor::measure {

using params::ParameterSet;

BandTolerances TolerancesOf(const MeasurementFrame& f, const params::ParameterSet& p) {
    const int hw = p[params::kHardwareMode];
    // The housing supplies a single tolerance, so the band is symmetric around the reference in
    // these modes.
    if (hw == 1 || hw == 3) return {f.tolerance, f.tolerance};
    return {p[params::kUpperTolerance], p[params::kLowerTolerance]};
}

// Lamps and label are taken over separately: after a "BTN" frame, a frame with input state 1
// changes both lamps but leaves the label at "BTN".
void InputLamps::Follow(const InputLamps& newer) {
    if (newer.lamp1) lamp1 = newer.lamp1;
    if (newer.lamp2) lamp2 = newer.lamp2;
    if (newer.label2) label2 = newer.label2;
}

InputLamps InputLampsOf(const MeasurementFrame& f, int hardwareMode) {
    switch (f.inputState) {
        case 1:
            return {true, false, std::nullopt};
        case 2:
            return {false, true, std::nullopt};
        case 3:
            return {true, true, std::nullopt};
        case 4:
            // The housing's button; in hardware mode 0 the lamps and label keep what an
            // earlier frame set.
            if (hardwareMode != 0) return {false, true, "BTN"};
            return {};
        default:
            return {false, false, "IN1"};
    }
}

// With n = 1024, a teach value of 0 gives 1, 1023 stays 1023, and 2000 gives 1024.
int ReferencePixel(int teach, int n) {
    if (teach < 1) return 1;
    if (teach > n - 1) return n;
    return teach;
}

namespace {

void Mval(const MeasurementFrame& f, const FrameContext& c, FrameView& v) {
    const double s = c.slopeUmPerPixel;
    int pixels;
    switch (c.params[params::kAnalogOutMode]) {
        case 1:
            pixels = f.valueMax;
            break;
        case 2:
            pixels = f.valueMin;
            break;
        case 3:
            // Widened to int first, so a maximum below the minimum gives a negative difference.
            pixels = int{f.valueMax} - int{f.valueMin};
            break;
        default:
            pixels = f.value;
            break;
    }
    // Mode 3 is a difference of two positions, so it converts as a distance, without the offset;
    // the other modes convert as positions.
    if (!c.millimetreMode)
        v.mval = pixels;
    else if (c.params[params::kAnalogOutMode] == 3)
        v.mval = params::DistanceMm(pixels, s);
    else
        v.mval = params::PositionWholeMm(pixels, s, c.umOffset);
}

void Markers(const MeasurementFrame& f, const FrameContext& c, FrameView& v) {
    const int evalMode = c.params[params::kEvalMode];
    const bool peaks = c.params[params::kWorkingMode] == 1;
    // Starts at the centre, which the cases below replace, so their order counts. Edges 100 and
    // 301 give centre 200. Without peaks, mode 0 puts both markers at 100 and mode 1 at 301; with
    // peaks, mode 2 splits them to 100 and 301. A missing edge in mode 2 or above overrides this
    // with pixel 1.
    const int centre = (f.edgeLeft + f.edgeRight) / 2;
    int m1 = centre, m2 = centre;
    if (evalMode == 0 && !peaks) m1 = m2 = f.edgeLeft;
    if (evalMode == 1 && !peaks) m1 = m2 = f.edgeRight;
    if (evalMode == 2 && peaks) m1 = f.edgeLeft, m2 = f.edgeRight;
    if (evalMode >= 2 && (f.edgeLeft == 0 || f.edgeRight == 0)) m1 = m2 = 1;
    // The sensor line's own range comes last and so wins: with both pixel limits at 0 a marker
    // drops to 0 and is then raised to 1.
    auto limit = [&](int m) {
        m = std::max(m, c.pixelLimitLow);
        m = std::min(m, c.pixelLimitHigh);
        m = std::max(m, 1);
        return std::min(m, c.pixelCount);
    };
    v.marker1 = limit(m1);
    v.marker2 = limit(m2);
}

void Rectangles(const MeasurementFrame& f, const FrameContext& c, FrameView& v) {
    const int evalMode = c.params[params::kEvalMode];
    if (f.edgeCount == 0) return;
    if (f.edgeCount == 1) {
        // With one edge the object lies on one side of it; the comparison of the two sides decides
        // which, and the rectangle runs from the edge to that end.
        if (f.sideLeft < f.sideRight)
            v.rectangles.emplace_back(f.edgeLeft, c.pixelLimitHigh);
        else
            v.rectangles.emplace_back(1, f.edgeLeft);
        return;
    }
    if (c.params[params::kWorkingMode] != 1) {
        v.rectangles.emplace_back(f.edgeLeft, f.edgeRight);
        return;
    }
    // In peak mode, evaluation mode 0 shows the first peak only, mode 1 the second only, and other
    // modes both.
    if (evalMode != 1) v.rectangles.emplace_back(f.peak1Begin, f.peak1End);
    if (evalMode != 0) v.rectangles.emplace_back(f.peak2Begin, f.peak2End);
}

}  // namespace

FrameView ComputeFrameView(const MeasurementFrame& f, const FrameContext& c) {
    FrameView v;
    const ParameterSet& p = c.params;
    const double s = c.slopeUmPerPixel;
    const int n = c.pixelCount;
    v.edgeLeft = f.edgeLeft;
    v.edgeRight = f.edgeRight;
    v.value = f.value;
    auto shown = [&](double px) {
        return c.millimetreMode ? params::PositionExactMm(px, s, c.umOffset) : px;
    };
    v.maxShown = shown(f.valueMax);
    v.minShown = shown(f.valueMin);
    // No cycle time, no rate: the display shows 0 rather than a division by zero.
    const double rate = f.cycleTime == 0 ? 0.0 : 1000000.0 / f.cycleTime;
    // Slow rates keep one decimal: a cycle time of 200000 gives 5.0, while 3000 gives 333.3, shown
    // as 333.
    v.ratePrecision = rate <= 10.0 && f.cycleTime != 0 ? 1 : 0;
    v.rate = v.ratePrecision == 1 ? rate : std::round(rate);
    v.temperature = f.temperature / 10.0;
    v.teachField = f.teachValue;
    v.reference = ReferencePixel(f.teachValue, n);
    v.lamps = InputLampsOf(f, p[params::kHardwareMode]);
    Mval(f, c, v);

    const BandTolerances t = TolerancesOf(f, p);
    v.toleranceUpper = t.upper;
    v.toleranceLower = t.lower;
    // The sums pass through a signed 16-bit value, which keeps them exact from -32768 to 32767.
    int up = static_cast<std::int16_t>(v.reference + v.toleranceUpper);
    int lo = static_cast<std::int16_t>(v.reference - v.toleranceLower);
    v.valueMm = f.valueUm / 1000.0;
    v.toleranceUpperMm = params::DistanceMm(v.toleranceUpper, s);
    v.toleranceLowerMm = params::DistanceMm(v.toleranceLower, s);
    v.teachMm = params::TeachMm(p[params::kEvalMode], v.reference, s, c.umOffset);
    // The band is cut to the sensor line only after the millimetre tolerances were taken, so those
    // show the full setting. With N = 1024, reference 1020 and tolerance 10, the upper end 1030
    // becomes 1023.
    up = std::min(up, n - 1);
    lo = std::max(lo, 1);
    v.bandUpper = up;
    v.bandLower = lo;
    // Both ends of the band count as inside.
    v.inTolerance = !(f.value > up || f.value < lo);
    Markers(f, c, v);
    Rectangles(f, c, v);
    if (p[params::kPowerMode] == 1) v.powerSlider = f.actualPower;
    // Rounds to tenths of a millisecond: 1234 becomes 12.34, then 12, then 1.2 ms.
    if (p[params::kPowerMode] == 2)
        v.exposureSliderMs = std::round(f.actualExposure * 10 / 1000.0) / 10.0;
    return v;
}

FrameContext FrameContextOf(const core::System& s) {
    // Given by position, in the order of FrameContext's fields. The parameter set is held by
    // reference, so the context must not outlive the system.
    return {s.params,        s.slopeUmPerPixel,       s.calib.umOffset,
            s.hw.pixelCount, s.scaling.pixelLimitLow, s.scaling.pixelLimitHigh,
            s.millimetreMode};
}

}  // namespace kvor::measure
