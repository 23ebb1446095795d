#pragma once
// The calibration file: an optional [HEADER] part with the calibration header's fields and an
// [XFLASH] part with the linearisation table, words separated by white space.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/CalibrationFields.h"
#include "core/CalibrationHeader.h"
#include "core/LookupTable.h"

namespace kvor::calib {

inline constexpr const char* kCalibrationFileName = "XF-LINEAR.DAT";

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

using services::ShortTable;

}  // namespace kvor::calib
