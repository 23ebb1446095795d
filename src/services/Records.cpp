/*
 * Turns the calibration header and the hardware record into byte images and back, one field at a
 * time at fixed offsets, so struct padding never reaches the image. Each Unpack reads the offsets
 * its Pack writes, so a moved field must be moved in both. Neither Unpack is given a length: the
 * caller must supply a complete record.
 */
#include "core/Bytes.h"
#include "core/CalibrationHeader.h"
#include "core/HardwareInfo.h"

namespace kvor::services {

using namespace kvor::link;

std::array<std::uint8_t, kCalibrationHeaderSize> CalibrationHeader::Pack() const {
    std::array<std::uint8_t, kCalibrationHeaderSize> b{};
    // The cast keeps the bit pattern, so a negative code survives the unsigned write and the
    // signed read in Unpack.
    PutU32(&b[0], static_cast<std::uint32_t>(hwType));
    PutU16(&b[4], serialNo);
    PutU16(&b[6], xfDivisor);
    PutU16(&b[8], xfSize);
    PutU16(&b[10], reserved);
    PutU32(&b[12], umSlope);
    PutU32(&b[16], umOffset);
    PutU32(&b[20], umRange);
    return b;
}

// Reads bytes 0 to 23: the last field starts at 20 and takes four.
CalibrationHeader CalibrationHeader::Unpack(const std::uint8_t* b) {
    CalibrationHeader h;
    h.hwType = GetI32(&b[0]);
    h.serialNo = GetU16(&b[4]);
    h.xfDivisor = GetU16(&b[6]);
    h.xfSize = GetU16(&b[8]);
    h.reserved = GetU16(&b[10]);
    h.umSlope = GetU32(&b[12]);
    h.umOffset = GetU32(&b[16]);
    h.umRange = GetU32(&b[20]);
    return h;
}

std::array<std::uint8_t, kHardwareInfoSize> HardwareInfo::Pack() const {
    std::array<std::uint8_t, kHardwareInfoSize> b{};
    PutU32(&b[0], static_cast<std::uint32_t>(boardCode));
    PutU32(&b[4], static_cast<std::uint32_t>(typeCode));
    // From here on the casts keep just the low 16 bits of each value.
    PutU16(&b[8], static_cast<std::uint16_t>(serialNo));
    PutU16(&b[10], static_cast<std::uint16_t>(firmwareVersion));
    PutU16(&b[12], static_cast<std::uint16_t>(unused12));
    PutU16(&b[14], static_cast<std::uint16_t>(pixelCount));
    PutU16(&b[16], static_cast<std::uint16_t>(firstPixel));
    PutU16(&b[18], static_cast<std::uint16_t>(lastPixel));
    PutU16(&b[20], static_cast<std::uint16_t>(videoFullScale));
    for (std::size_t i = 0; i < unused22.size(); ++i) b[22 + i] = unused22[i];
    return b;
}

HardwareInfo HardwareInfo::Unpack(const std::uint8_t* b) {
    HardwareInfo h;
    h.boardCode = GetI32(&b[0]);
    h.typeCode = GetI32(&b[4]);
    h.serialNo = GetI16(&b[8]);
    h.firmwareVersion = GetI16(&b[10]);
    h.unused12 = GetI16(&b[12]);
    h.pixelCount = GetI16(&b[14]);
    h.firstPixel = GetI16(&b[16]);
    h.lastPixel = GetI16(&b[18]);
    h.videoFullScale = GetI16(&b[20]);
    // The tail is carried along uninterpreted, so packing an unpacked record gives the same bytes
    // back.
    for (std::size_t i = 0; i < h.unused22.size(); ++i) h.unused22[i] = b[22 + i];
    return h;
}

}  // namespace kvor::services
