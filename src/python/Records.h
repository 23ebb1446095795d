#pragma once
// What the module hands to Python: the identification, the calibration header, one frame, and
// the numpy arrays of measurement rows and the video signal.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Operations.h"
#include "core/System.h"

namespace kvor::python {

// The calibration header's fields (the keys of kvor-cli identify --json).
struct Calibration {
    long long hwType = 0, serialNumber = 0, xfDivisor = 0, xfSize = 0;
    long long umSlope = 0, umOffset = 0, umRange = 0;
    double slopeUmPerPixel = 0;
    std::string text;  // the [HEADER] part of a calibration file
};

struct Identity {
    std::string target, family, firmwareText, versionText, description;
    long long firmwareVersion = 0, hardwareType = 0, boardCode = 0, serialNumber = 0, pixels = 0;
    Calibration calibration;
};

// One poll, with the columns of kvor-cli measure.
struct Frame {
    long long timeNs = 0;  // nanoseconds since 1970, UTC
    int valuePx = 0, edgeLeft = 0, edgeRight = 0, edges = 0;
    double valueMm = 0, maxPx = 0, minPx = 0, maxMm = 0, minMm = 0, temperatureC = 0;
    bool input1 = false, input2 = false, inTolerance = false;
};

Calibration CalibrationOf(const services::CalibrationHeader& h);
Identity IdentityOf(const core::System& sys, const std::string& target);
Frame FrameOf(const measure::MeasurementFrame& frame, long long timeNs, cli::FrameReader& reader);

// The rows as a numpy structured array (time as datetime64[ns]).
pybind11::object FrameArray(const std::vector<Frame>& frames);
// The video signal: sample, pixel position, value and threshold for each of its samples.
pybind11::object VideoArray(const core::System& sys);

void RegisterRecords(pybind11::module_& m);

}  // namespace kvor::python
