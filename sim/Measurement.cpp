/*
 * Computes a simulated measurement from line edges, parameters and calibration. Evaluate turns the
 * edges into a pixel value and a micrometre value, ReadingsAt supplies the sensor's own readings,
 * and PackMeasurement merges both with the held extremes into the frame's bytes. An edge of 0
 * means not found, and the value, count, side and peak fields all rely on that. PackMeasurement
 * only reads the held extremes, so Update must run first if they are to include the current value.
 */
#include "Measurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvor::sim {

using params::Field;

void HeldValues::Update(std::uint16_t value) {
    // The first value sets both extremes; without the valid test, min would stay at its initial 0.
    if (!valid || value > max) max = value;
    if (!valid || value < min) min = value;
    valid = true;
}

namespace {

// Edge position in whole pixels, or 0 when it lies outside the evaluation window.
std::uint16_t FindEdge(double position, const params::ParameterSet& set) {
    long p = std::lround(position);
    // Both limits belong to the window. The test runs before narrowing, so a negative position is
    // rejected instead of wrapping to a large one.
    if (p < set[Field::kEvalBegin] || p > set[Field::kEvalEnd]) return 0;
    return static_cast<std::uint16_t>(p);
}

std::uint16_t ValueOfMode(const Evaluation& e, std::uint16_t mode) {
    // Edges 922 and 1126 give width 204 in mode 2 and midpoint 1024 in the default case; if either
    // is missing, both give 0.
    bool both = e.left != 0 && e.right != 0;
    switch (mode) {
        case 0:
            return e.left;
        case 1:
            return e.right;
        case 2:
            return both ? static_cast<std::uint16_t>(e.right - e.left) : 0;
        default:
            return both ? static_cast<std::uint16_t>((e.left + e.right) / 2) : 0;
    }
}

}  // namespace

Housekeeping ReadingsAt(const Housekeeping& base, const params::ParameterSet& set, double t,
                        bool live) {
    Housekeeping h = base;
    // Exposures below 100 count as 100, so the cycle is never shorter than 300.
    h.cycleTime = std::max<std::uint32_t>(set[Field::kExposureTime], 100) + 200;
    if (live) {
        h.temperature = static_cast<std::uint16_t>(
            base.temperature + std::lround(15.0 * std::sin(2 * std::numbers::pi * t / 300.0)));
        // The division is truncated: 7 s gives state 3, and 8 s wraps to 0.
        h.inputState = static_cast<std::uint16_t>(static_cast<long>(t / 2.0) % 4);
    }
    return h;
}

Evaluation Evaluate(const Edges& edges, const params::ParameterSet& set,
                    const services::CalibrationHeader& calibration) {
    Evaluation e;
    // The video's background is a sixteenth of full scale and the line reaches full scale.
    const int threshold = set[Field::kVideoThreshold];
    // Full scale is 100 here, so the background is 6.25. Multiplying by 16 keeps the test in
    // integers: 6 gives 96 and fails, 7 gives 112 and passes.
    const bool crossed = threshold * 16 > 100 && threshold < 100;
    e.left = crossed ? FindEdge(edges.left, set) : 0;
    e.right = crossed ? FindEdge(edges.right, set) : 0;
    e.count = static_cast<std::uint16_t>((e.left != 0) + (e.right != 0));
    std::uint16_t mode = set[Field::kEvalMode];
    e.value = ValueOfMode(e, mode);
    // Micrometres: a width is a distance, every other mode a position from the offset.
    std::uint64_t um = std::uint64_t{e.value} * calibration.umSlope / 16384;
    if (mode != 2) um += calibration.umOffset;
    e.valueUm = static_cast<std::uint32_t>(um);
    return e;
}

std::array<std::uint8_t, kMeasurementFrameSize> PackMeasurement(const Evaluation& e,
                                                                const HeldValues& held,
                                                                const params::ParameterSet& set,
                                                                const Housekeeping& house) {
    measure::MeasurementFrame f;
    f.edgeLeft = e.left;
    f.edgeRight = e.right;
    f.value = e.value;
    f.edgeCount = e.count;
    f.valueUm = e.valueUm;
    f.teachValue = set[Field::kTeachValue];
    // A single edge: the side the line continues to is the brighter one.
    f.sideLeft = e.count == 1 && e.left == 0 ? 1 : 0;
    // Only the left edge was found, so the line runs on to the right.
    f.sideRight = e.count == 1 && e.left != 0 ? 1 : 0;
    f.valueMax = held.max;
    f.valueMin = held.min;
    f.inputState = house.inputState;
    f.actualPower = set[Field::kPower];
    f.actualExposure = set[Field::kExposureTime];
    f.tolerance = house.housingTolerance;
    f.cycleTime = house.cycleTime;
    // Peaks: a few pixels either side of each edge found.
    auto peakBegin = [](std::uint16_t p) { return static_cast<std::uint16_t>(p > 3 ? p - 3 : 1); };
    auto peakEnd = [](std::uint16_t p) { return static_cast<std::uint16_t>(p + 3); };
    if (e.left != 0) {
        f.peak1Begin = peakBegin(e.left);
        f.peak1End = peakEnd(e.left);
    }
    if (e.right != 0) {
        f.peak2Begin = peakBegin(e.right);
        f.peak2End = peakEnd(e.right);
    }
    f.temperature = house.temperature;
    return f.Pack();
}

}  // namespace kvor::sim
