/*
 * Holds the arithmetic behind the parameter controls as functions without shared state:
 * corrections of a whole set, conversions between stored units and displayed ones, and limits for
 * single entries. CorrectParameterSet changes its argument; the others return a new value and
 * leave applying it to the caller.
 */
#include "params/ParameterRules.h"

#include <cmath>

namespace kvor::params {

namespace {
// The replacement need not be the limit: a power of 1200 becomes 500, not 1000.
void Above(std::uint16_t& v, unsigned limit, std::uint16_t replacement) {
    if (v > limit) v = replacement;
}

// A time in ms rounded down to a tenth.
double FloorTenth(double ms) { return std::floor(ms * 10.0 + 1e-9) / 10.0; }
}  // namespace

void CorrectParameterSet(ParameterSet& s, int pixelCount) {
    const auto pixels = static_cast<std::uint16_t>(pixelCount);
    Above(s[kPower], 1000, 500);
    Above(s[kAnalogOutMode], 7, 0);
    Above(s[kPolarity], 1, 1);
    Above(s[kEvalMode], 3, 3);
    Above(s[kUpperTolerance], pixels, pixels);
    if (s[kUpperTolerance] == 0) s[kUpperTolerance] = 1;
    if (s[kLowerTolerance] == 0) s[kLowerTolerance] = 1;
    Above(s[kPowerMode], 2, 0);
    Above(s[kBackgroundMode], 1, 1);
    Above(s[kEvalBegin], pixels, 1);
    Above(s[kEvalEnd], pixels, pixels);
    // 256 lies on the sensor because pixelCount is never smaller.
    if (s[kEvalEnd] == 0) s[kEvalEnd] = 256;
    Above(s[kTriggerMode], 5, 0);
    Above(s[kHardwareMode], 3, 3);
    Above(s[kAverage], 1024, 1024);
    Above(s[kRs232Mode], 4, 0);
    Above(s[kRs232Baudrate], 4, 4);
    Above(s[kWorkingMode], 1, 0);
    Above(s[kVideoSmooth], 64, 64);
    Above(s[kVideoThreshold], 950, 950);
    if (s[kVideoThreshold] < 10) s[kVideoThreshold] = 10;
    Above(s[kDigitalOutMode], 3, 0);
}

std::uint16_t ExposureUsFromMs(double ms) {
    // 1.26 ms gives 13 tenths and so 1300 us. The result fits 16 bits up to 65.5 ms.
    const long tenths = std::lround(ms * 10.0);
    return static_cast<std::uint16_t>(tenths * 100);
}

// 1260 us shows as 1.3 ms, which would convert back to 1300; ReadParameterControls therefore keeps
// the stored time while the slider is untouched.
double ExposureMsFromUs(std::uint16_t us) { return std::round(us * 10 / 1000.0) / 10.0; }

double ExposureSliderMinimum(int sensorClass, int ccdMode, double b) {
    if (sensorClass < 2 || sensorClass > 5) return b;
    // Rounded down to the slider's tenths: a minimum of 0.5 ms gives 0.1 here and 0.2 in mode 1.
    if (ccdMode == 2) return FloorTenth(b / 4);
    if (ccdMode == 1) return FloorTenth(b / 2);
    return b;
}

double LimitExposure(double x, int sensorClass, int m, double b) {
    if (sensorClass == 1 || m == 0) return x < b ? b : x;
    if (m == 1) return x < b / 2 ? FloorTenth(b / 2) : x;
    return x < b / 4 ? FloorTenth(b / 4) : x;
}

const std::array<std::string_view, 4>& EvalModeLabels(int workingMode) {
    static constexpr std::array<std::string_view, 4> kEdges{"  LEFT-EDGE", "  RIGHT-EDGE",
                                                            "  WIDTH", "  CENTER"};
    static constexpr std::array<std::string_view, 4> kPeaks{"  LEFT-PEAK", "  RIGHT-PEAK",
                                                            "  PEAK-TO-PEAK", "  CENTER-OF-PEAKS"};
    return workingMode == 0 ? kEdges : kPeaks;
}

int LimitUpperTolerance(int v, int teach, int pixelCount) {
    // With 1024 pixels and teach 900, an entry of 200 becomes 123, so the upper edge ends at pixel
    // 1023.
    return teach + v > pixelCount ? pixelCount - teach - 1 : v;
}

int LimitLowerTolerance(int v, int teach) { return v > teach ? teach - 1 : v; }

int LimitTeach(int v, int pixelCount) {
    if (v > pixelCount) v = pixelCount - 1;
    if (v == 0) v = 1;
    return v;
}

double DistanceMm(double n, double s) { return n * s / 1000.0; }

double PositionWholeMm(double p, double s, std::uint32_t o) {
    // The integer division drops the fraction: an offset of 2500 um adds 2 mm here, but 2.5 in
    // PositionExactMm.
    return p * s / 1000.0 + static_cast<double>(o / 1000);
}

double PositionExactMm(double p, double s, std::uint32_t o) {
    return p * s / 1000.0 + o / 1000.0;
}

double TeachMm(int evalMode, double teach, double s, std::uint32_t o) {
    return evalMode == 2 ? DistanceMm(teach, s) : PositionWholeMm(teach, s, o);
}

double TeachMm(const ParameterSet& set, double s, std::uint32_t o) {
    return TeachMm(set[kEvalMode], set[kTeachValue], s, o);
}

}  // namespace kvor::params
