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
// that fits its field (table entries -32768...65535), XF-SIZE must be 1024 or 2048 where a
// table follows, nothing but white space may follow the table, and a last number with nothing
// behind it counts as cut off.
bool ParseCalibrationFile(std::string_view text, services::CalibrationHeader& header,
                          LookupTable& table, std::string* reason = nullptr);

// Reads the file at path; false when it cannot be read or is not valid.
bool LoadCalibrationFile(const std::string& path, services::CalibrationHeader& header,
                         LookupTable& table, std::string* reason = nullptr);

// The parts a calibration file holds.
struct CalibrationFileParts {
    bool header = false;  // a [HEADER] part
    bool table = false;   // an [XFLASH] part
};

// As LoadCalibrationFile, equally strict, except that a file may also end right after its
// [HEADER] part (the table then stays as it was): what kvor-cli's calib read writes, since
// the sensor gives its header back but not its table. parts says what the file held.
bool LoadCalibrationParts(const std::string& path, services::CalibrationHeader& header,
                          LookupTable& table, CalibrationFileParts& parts,
                          std::string* reason = nullptr);

// A calibration file's text: the [HEADER] part with the header's seven items, values as they
// stand (the slope as UM-SLOPE / 16384, written so that it reads back to the same UM-SLOPE),
// and, when a table is given, the [XFLASH] part with 1024 entries when XF-SIZE is 1024 and
// 2048 otherwise.
std::string CalibrationFileText(const services::CalibrationHeader& header,
                                const LookupTable* table = nullptr);

using services::ShortTable;

}  // namespace kvor::calib
