#pragma once
// The hardware info file that documents one sensor: program and firmware texts, a dump of
// the sensor's hardware data, the parameter set and the calibration header.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/CalibrationHeader.h"
#include "core/Ini.h"
#include "core/ParameterSet.h"

namespace kvor::calib {

inline constexpr std::size_t kHardwareDataSize = 512;
inline constexpr const char* kHardwareInfoFileName = "HardwareInfoFile.ini";

// 256 little-endian 16-bit values as four lower-case hex digits each, no separators.
std::string HardwareDataText(const std::uint8_t* data);

struct HardwareInfoContent {
    std::string_view programTitle;
    std::string_view buildText;
    std::string_view firmwareText;
    const std::uint8_t* hardwareData;  // 512 bytes
    const params::ParameterSet& params;
    const services::CalibrationHeader& calib;
};

// The file's sections and items, in their order.
core::IniFile BuildHardwareInfoFile(const HardwareInfoContent& content);

}  // namespace kvor::calib
