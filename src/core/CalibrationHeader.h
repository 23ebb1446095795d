#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kvor::services {

inline constexpr std::size_t kCalibrationHeaderSize = 24;

// The sensor's calibration header, kept in extended-flash page 1.
struct CalibrationHeader {
    std::int32_t hwType = 571116;
    std::uint16_t serialNo = 0;
    std::uint16_t xfDivisor = 1;
    std::uint16_t xfSize = 2048;
    std::uint16_t reserved = 0;
    std::uint32_t umSlope = 163840;  // micrometres per pixel x 16384
    std::uint32_t umOffset = 35000;
    std::uint32_t umRange = 40000;

    std::array<std::uint8_t, kCalibrationHeaderSize> Pack() const;
    static CalibrationHeader Unpack(const std::uint8_t* bytes);
    double SlopeUmPerPixel() const { return umSlope / 16384.0; }
};

// Whether the sensor's table is the 1024-entry form: any XF-SIZE other than 2048.
inline bool ShortTable(std::uint16_t xfSize) { return xfSize != 2048; }
// The number of lookup-table entries that XF-SIZE means.
inline std::size_t TableEntries(std::uint16_t xfSize) { return ShortTable(xfSize) ? 1024 : 2048; }

}  // namespace kvor::services
