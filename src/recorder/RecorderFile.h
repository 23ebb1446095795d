#pragma once
// The recorder file: a seven-line header and one tab-separated row per sample, Windows-1252
// text with CR LF line ends ("µ" is the single byte 0xB5).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/CalibrationHeader.h"
#include "core/MeasurementFrame.h"

namespace kvor::recorder {

inline constexpr const char* kRecorderFileName = "RECORD.DAT";

struct RecorderHeader {
    std::string date;  // MM-DD-YYYY
    std::string time;  // HH:MM:SS
    double intervalSeconds = 0;
    std::uint16_t sampleCount = 0;
    std::uint32_t umOffset = 0;
    std::uint32_t umSlope = 0;  // micrometres per pixel x 16384
};

// The header of a recording that starts now: today's date and time, the interval and number
// of samples asked for, and the offset and slope of the sensor's calibration header.
RecorderHeader NewRecorderHeader(const services::CalibrationHeader& calib, double intervalSeconds,
                                 std::uint16_t sampleCount);

// The header bytes; the interval is written as 0 in external-trigger mode (RS-232 mode 1).
std::string RecorderHeaderText(const RecorderHeader& h, std::uint16_t rs232Mode);
// One sample row.
std::string RecorderRowText(std::string_view time, const measure::MeasurementFrame& f);

// Append to the file (created when absent); false when it could not be opened or written
// whole, with the system's reason in `why` when given.
bool WriteRecorderHeader(const std::string& path, const RecorderHeader& h, std::uint16_t rs232Mode,
                         std::string* why = nullptr);
bool AppendRecorderRow(const std::string& path, std::string_view time,
                       const measure::MeasurementFrame& f, std::string* why = nullptr);

}  // namespace kvor::recorder
