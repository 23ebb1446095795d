#pragma once
// The rules behind the parameter controls: corrections, unit conversions, limits.
#include <array>
#include <string_view>

#include "core/ParameterSet.h"

namespace kvor::params {

// Brings every field into its range, in the order the sensor tool has always applied them.
// pixelCount is the sensor's (never below 256).
void CorrectParameterSet(ParameterSet& set, int pixelCount);

// Exposure slider (milliseconds) to exposure time (microseconds): nearest tenth of a ms.
std::uint16_t ExposureUsFromMs(double ms);
// Exposure time (microseconds) to the slider: milliseconds with one decimal.
double ExposureMsFromUs(std::uint16_t us);
// Minimum of the exposure slider for a hardware class, CCD operation mode and the type's
// minimum exposure: the speed modes of some classes allow a half or a quarter.
double ExposureSliderMinimum(int sensorClass, int ccdMode, double typeMinimumMs);
// Where the exposure slider goes when the user moves it below what the mode allows; the
// value itself when it is allowed.
double LimitExposure(double ms, int sensorClass, int ccdMode, double typeMinimumMs);

// Evaluation-mode labels for a working mode (0 edges, anything else peaks).
const std::array<std::string_view, 4>& EvalModeLabels(int workingMode);

// Limits of the tolerance and teach entries.
int LimitUpperTolerance(int value, int teach, int pixelCount);
int LimitLowerTolerance(int value, int teach);
int LimitTeach(int value, int pixelCount);

// Millimetres of a distance of n pixels, and of a pixel position with the offset in whole
// millimetres (slope in micrometres per pixel, offset in micrometres).
double DistanceMm(double pixels, double slopeUmPerPixel);
double PositionWholeMm(double pixel, double slopeUmPerPixel, std::uint32_t offsetUm);
// A pixel position with the exact offset (maximum and minimum displays, the roll chart).
double PositionExactMm(double pixel, double slopeUmPerPixel, std::uint32_t offsetUm);
// A teach value as the displays show it: a distance in evaluation mode 2, else a position.
double TeachMm(int evalMode, double teach, double slopeUmPerPixel, std::uint32_t offsetUm);
// The same for the parameter set's evaluation mode and teach value.
double TeachMm(const ParameterSet& set, double slopeUmPerPixel, std::uint32_t offsetUm);

}  // namespace kvor::params
