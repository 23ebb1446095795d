#pragma once
// Requests of the sensor's command set, with their texts by communication type.
#include <cstdint>
#include <string_view>

#include "link/Context.h"

namespace kvor::services {

// Order numbers the system sends, and the one frame the sensor sends by itself.
enum Order : std::uint8_t {
    kOrderWriteRam = 1,
    kOrderReadRam = 2,
    kOrderWriteEeprom = 3,
    kOrderReadEeprom = 4,
    kOrderEcho = 5,
    kOrderTeach = 6,
    kOrderFirmwareInfo = 7,
    kOrderMeasure = 8,
    kOrderVideo = 9,
    kOrderHardwareInfo = 10,
    kOrderResetOutputs = 11,
    kOrderTrigger = 18,
    kOrderLinearisation = 19,
    kOrderWriteCalibration = 23,
    kOrderReadCalibration = 24,
    kOrderEraseXflash = 180,
    kOrderWriteXflash = 182,
    kOrderBaudRate = 190,
    kOrderHardwareData = 194,
};

inline constexpr std::uint16_t kCalibrationPageAddress = 0x1100;

// The first text of a pair on the serial line, the second on TCP.
inline std::string_view ByCommType(const link::Context& c, std::string_view rs232,
                                   std::string_view tcp) {
    return c.sys.conn.commType == app::kCommRs232 ? rs232 : tcp;
}

// Reads the calibration header (order 24) into destination; 1 on success, -1 on failure.
int ReadCalibrationHeader(link::Context& c, std::uint8_t* destination, std::size_t length);

// Reads the hardware information record (order 10); 1 on success, 0 on failure.
int ReadHardwareInfo(link::Context& c);

}  // namespace kvor::services
