#pragma once
// The calibration file: an optional [HEADER] part with the calibration header's fields and an
// [XFLASH] part with the linearisation table, words separated by white space.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/CalibrationHeader.h"

namespace kvor::calib {

inline constexpr std::size_t kLookupEntries = 2048;
inline constexpr const char* kCalibrationFileName = "XF-LINEAR.DAT";

// The linearisation table: 2048 signed 16-bit entries.
using LookupTable = std::array<std::int16_t, kLookupEntries>;

// Reads a calibration file's text. On success the header (when the file has one) and the
// table are replaced and the result is true; on failure both stay exactly as they were and
// reason (when given) says what is wrong. Entries beyond a 1024-entry table are set to 0.
// Strict, since the table goes into the sensor's flash: every value must be a whole word
// that fits its field (table entries -32768...65535), XF-SIZE must be 1024 or 2048, and a
// last number with nothing behind it counts as cut off.
bool ParseCalibrationFile(std::string_view text, services::CalibrationHeader& header,
                          LookupTable& table, std::string* reason = nullptr);

// Reads the file at path; false when it cannot be read or is not valid.
bool LoadCalibrationFile(const std::string& path, services::CalibrationHeader& header,
                         LookupTable& table, std::string* reason = nullptr);

// UM-SLOPE of a slope in micrometres per pixel: times 16384, truncated toward zero to an
// unsigned 32-bit value (negative slopes give 0, too large ones the largest value).
std::uint32_t SlopeFixedPoint(double umPerPixel);

using services::ShortTable;

}  // namespace kvor::calib
