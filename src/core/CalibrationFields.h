#pragma once
// The calibration-data fields of the CalibDataPage and how they go back into the calibration
// header. A field shows its value rounded (the slope to a few decimals) or cannot show it at
// all (a type code the list does not know), so a header is written back from its fields
// without loss only when every field the user did not edit keeps the header's exact value.
#include <cstdint>

#include "core/CalibrationHeader.h"

namespace kvor::calib {

// Decimals of the slope field, micrometres per pixel.
inline constexpr int kSlopeDecimals = 5;

// What the calibration-data fields hold, as the window reports it.
struct CalibrationFieldValues {
    int serialNo = 0;
    int hwType = 0;
    double umOffset = 0;
    double slope = 0;  // micrometres per pixel
    double umRange = 0;
    int xfDivisor = 0;
    int xfSize = 0;
    bool operator==(const CalibrationFieldValues&) const = default;
};

// The header the fields were last filled from, and what they then held.
struct ShownCalibration {
    services::CalibrationHeader header;
    CalibrationFieldValues fields;
    bool valid = false;  // false until the fields are filled the first time
};

// A header taken back from the fields, with the slope for the displays.
struct TakenCalibration {
    services::CalibrationHeader header;
    double slopeUmPerPixel = 0;
};

// Takes the fields into the header: a field that still holds what was shown for the
// current header keeps the header's exact value; an edited field takes the user's value.
// The reserved field is always kept.
TakenCalibration TakeCalibration(const services::CalibrationHeader& current,
                                 const ShownCalibration& shown, const CalibrationFieldValues& now);

// UM-SLOPE of a slope in micrometres per pixel: times 16384, truncated toward zero to an
// unsigned 32-bit value (negative slopes give 0, too large ones the largest value).
std::uint32_t SlopeFixedPoint(double umPerPixel);

// UM-SLOPE of a slope typed into the field: times 16384 and truncated toward zero, except
// that a value the field shows for an exact UM-SLOPE (within half its last decimal) gives
// that UM-SLOPE; so 10.00006 gives 163841 (10.0000610...), not 163840.
std::uint32_t SlopeFromField(double umPerPixel, int decimals = kSlopeDecimals);

}  // namespace kvor::calib
