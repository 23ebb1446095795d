#pragma once
// The roll chart's history and what each frame adds to it, without a widget.
#include <array>
#include <string_view>

#include "core/MeasurementFrame.h"
#include "core/ParameterSet.h"
#include "core/RollHistory.h"

namespace kvor::measure {

struct RollContext {
    const params::ParameterSet& params;
    double slopeUmPerPixel;
    std::uint32_t umOffset;
    int pixelCount;
    double rangeMinMm, rangeMaxMm;  // measuring range
    int displayPrecision;
    bool millimetreMode;
    bool zoom;
};

struct RollUpdate {
    std::array<double, kRollTraces> sample{};  // up, lo, r, Value, B, A
    double axisMin = 0, axisMax = 0;
    int axisPrecision = 0;
    std::string_view axisName;  // one of the constant axis names below
    double toleranceUpperMm = 0, toleranceLowerMm = 0;
};

// The sample and the value axis for one frame.
RollUpdate ComputeRollUpdate(const MeasurementFrame& f, const RollContext& c);

// The evaluation-begin and evaluation-end entries: the value shown, and whether the
// parameter set takes it (only when the entry had to be limited).
struct EntryLimit {
    int value;
    bool limited;
};
EntryLimit LimitEvalBegin(int value, int firstPixel, int lastPixel);
EntryLimit LimitEvalEnd(int value, int firstPixel, int lastPixel);

inline constexpr const char* kAxisPixel = "Measurement-Value [pixel]";
inline constexpr const char* kAxisMm = "Measurement-Value [mm]";

}  // namespace kvor::measure
