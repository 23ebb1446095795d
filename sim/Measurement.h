#pragma once
// What the sensor computes from one line image: the 48-byte measurement frame of order 8.
#include <array>
#include <cstddef>
#include <cstdint>

#include "LineModel.h"
#include "core/CalibrationHeader.h"
#include "core/MeasurementFrame.h"
#include "core/ParameterSet.h"

namespace kvor::sim {

using measure::kMeasurementFrameSize;

// Held maximum and minimum of the measurement value (the analog output's peak hold).
struct HeldValues {
    bool valid = false;
    std::uint16_t max = 0;
    std::uint16_t min = 0;

    void Reset() { *this = HeldValues{}; }
    void Update(std::uint16_t value);
};

// The edges found inside the evaluation window and the value of the evaluation mode.
struct Evaluation {
    std::uint16_t left = 0;   // 0 when not found
    std::uint16_t right = 0;  // 0 when not found
    std::uint16_t count = 0;
    std::uint16_t value = 0;
    std::uint32_t valueUm = 0;
};

// Readings of the sensor itself.
struct Housekeeping {
    std::uint16_t temperature = 345;       // 34.5 degrees Celsius
    std::uint32_t cycleTime = 1000;        // microseconds
    std::uint16_t housingTolerance = 100;  // the tolerance switch on the housing, pixels
    std::uint16_t inputState = 0;          // digital inputs, 0 to 4
};

// The readings t seconds after start. A sensor looking at a moving line is a live one: its
// temperature drifts by up to 1.5 degrees over five minutes and its inputs step through
// the states 0 to 3 every two seconds; a still one keeps the base readings. The cycle is
// the exposure time plus 200 us of read-out.
Housekeeping ReadingsAt(const Housekeeping& base, const params::ParameterSet& set, double t,
                        bool live);

// The edges found inside the evaluation window and the value of the evaluation mode. No
// edge is found when the video threshold lies above the line's brightness or below the
// background (the whole line is then dark or bright).
Evaluation Evaluate(const Edges& edges, const params::ParameterSet& set,
                    const services::CalibrationHeader& calibration);

std::array<std::uint8_t, kMeasurementFrameSize> PackMeasurement(const Evaluation& e,
                                                                const HeldValues& held,
                                                                const params::ParameterSet& set,
                                                                const Housekeeping& house);

}  // namespace kvor::sim
