#pragma once
// What the displays show for one measurement frame, computed without touching a widget.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/MeasurementFrame.h"
#include "core/ParameterSet.h"
#include "core/System.h"

namespace kvor::measure {

// What the two input lamps and the second lamp's label show. A frame may leave a lamp or
// the label as it was (unset), so what they show depends on the frames before it too.
struct InputLamps {
    std::optional<bool> lamp1, lamp2;
    std::optional<std::string_view> label2;  // "IN1" or "BTN"
    // Takes over what a newer frame sets; what it leaves unset stays as it is.
    void Follow(const InputLamps& newer);
    bool operator==(const InputLamps&) const = default;
};

// What the frame's input state sets of the lamps, in the given hardware mode.
InputLamps InputLampsOf(const MeasurementFrame& f, int hardwareMode);

// The values the frame is read against.
struct FrameContext {
    const params::ParameterSet& params;
    double slopeUmPerPixel;  // s
    std::uint32_t umOffset;  // o, micrometres
    int pixelCount;          // N
    int pixelLimitLow;       // L: 0 until the first identification
    int pixelLimitHigh;      // U
    bool millimetreMode;
};

struct FrameView {
    int edgeLeft = 0, edgeRight = 0, value = 0;
    double maxShown = 0, minShown = 0;  // pixels, or exact millimetre positions
    double rate = 0;                    // measuring cycles per second
    int ratePrecision = 0;
    double temperature = 0;                      // degrees Celsius
    int teachField = 0;                          // the teach value as received
    int reference = 0;                           // r
    InputLamps lamps;                            // unset: the lamp or label keeps its state
    double mval = 0;                             // pixels, or millimetres
    int toleranceUpper = 0, toleranceLower = 0;  // tU, tL in pixels
    double valueMm = 0, toleranceUpperMm = 0, toleranceLowerMm = 0, teachMm = 0;
    int bandUpper = 0, bandLower = 0;  // limited to 1 .. N-1
    bool inTolerance = true;
    int marker1 = 1, marker2 = 1;                 // limited into the sensor line
    std::vector<std::pair<int, int>> rectangles;  // red object rectangles, pixel ranges
    std::optional<int> powerSlider;               // set in power mode 1
    std::optional<double> exposureSliderMs;       // set in power mode 2
};

FrameView ComputeFrameView(const MeasurementFrame& f, const FrameContext& c);

// The values of the system's records that the window reads its frames against, in the
// unit the millimetre switch chose.
FrameContext FrameContextOf(const core::System& s);

// The reference pixel: the teach value, at least 1, and N when above N - 1.
int ReferencePixel(int teachValue, int pixelCount);

// The tolerances of the band, pixels: the one set on the sensor housing in hardware modes 1
// and 3, else the upper and lower tolerance of the parameter set.
struct BandTolerances {
    int upper, lower;
};
BandTolerances TolerancesOf(const MeasurementFrame& f, const params::ParameterSet& p);

}  // namespace kvor::measure
