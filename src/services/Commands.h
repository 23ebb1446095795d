#pragma once
// Requests of the sensor's command set, with their texts by communication type.
#include <cstddef>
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

// One row of the order catalogue: what a request carries and what the system takes from
// the answer. Lengths in bytes; kVariable where the caller decides.
inline constexpr std::uint16_t kVariable = 0xFFFF;
struct OrderInfo {
    std::uint8_t order;
    std::uint16_t requestData;  // data bytes after the 8-byte header
    std::uint16_t answerData;   // bytes copied out of the answer (0: the data is ignored)
    const char* purpose;
};

// Every order the system sends, and order 18 that the sensor sends by itself.
inline constexpr OrderInfo kOrderCatalogue[] = {
    {kOrderWriteRam, 46, 0, "write the parameter set into the sensor's RAM"},
    {kOrderReadRam, 0, 46, "read the parameter set from the sensor's RAM"},
    {kOrderWriteEeprom, 46, 0, "write the parameter set into the sensor's EEPROM"},
    {kOrderReadEeprom, 0, 46, "read the parameter set from the sensor's EEPROM"},
    {kOrderEcho, 0, 0, "echo check of the line (serial number in the parameter word)"},
    {kOrderTeach, 0, 46, "teach: the parameter set with the new teach value"},
    {kOrderFirmwareInfo, 0, 72, "firmware information text"},
    {kOrderMeasure, 0, 48, "one measurement frame"},
    {kOrderVideo, 0, 512, "video signal, 256 samples"},
    {kOrderHardwareInfo, 0, 32, "hardware identification"},
    {kOrderResetOutputs, 0, 0, "reset the held maximum and minimum of the analog output"},
    {kOrderTrigger, 0, 12, "triggered measurement sent by the sensor in RS-232 mode 1"},
    {kOrderLinearisation, 0, 0, "linearisation on (parameter 1) or off (0)"},
    {kOrderWriteCalibration, 24, 0, "write the calibration header into XFLASH page 1"},
    {kOrderReadCalibration, 0, 24, "read the calibration header"},
    {kOrderEraseXflash, 0, 0, "erase one XFLASH page"},
    {kOrderWriteXflash, kVariable, 0, "write a block of at most 512 bytes into XFLASH"},
    {kOrderBaudRate, 0, 0, "change the sensor's baud rate"},
    {kOrderHardwareData, 0, 512, "hardware data for the hardware info file"},
};

// The catalogue row of an order; null for an order the system does not know.
constexpr const OrderInfo* FindOrder(std::uint8_t order) {
    for (const OrderInfo& o : kOrderCatalogue)
        if (o.order == order) return &o;
    return nullptr;
}
// Bytes taken from the answer to an order.
constexpr std::size_t AnswerBytes(std::uint8_t order) {
    const OrderInfo* o = FindOrder(order);
    return o ? o->answerData : 0;
}

// The first text of a pair on the serial line, the second on TCP.
inline std::string_view ByCommType(const link::Session& c, std::string_view rs232,
                                   std::string_view tcp) {
    return c.sys.conn.commType == core::kCommRs232 ? rs232 : tcp;
}

// Reads the calibration header (order 24) into destination; 1 on success, -1 on failure.
int ReadCalibrationHeader(link::Session& c, std::uint8_t* destination, std::size_t length);

}  // namespace kvor::services
