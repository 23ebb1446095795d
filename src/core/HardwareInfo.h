#pragma once
#include <array>
#include <cstdint>

namespace kvor::services {

inline constexpr std::size_t kHardwareInfoSize = 32;

// The 32 bytes a sensor answers to the hardware information request.
struct HardwareInfo {
    std::int32_t boardCode = 630102;
    std::int32_t typeCode = 571116;
    std::int16_t serialNo = 0;
    std::int16_t firmwareVersion = 0;
    std::int16_t unused12 = 0;
    std::int16_t pixelCount = 4096;
    std::int16_t firstPixel = 1;
    std::int16_t lastPixel = 1024;
    std::int16_t videoFullScale = 0;
    std::array<std::uint8_t, 10> unused22{};

    std::array<std::uint8_t, kHardwareInfoSize> Pack() const;
    static HardwareInfo Unpack(const std::uint8_t* bytes);

    // The serial number as the sensor's label and its calibration header give it: the 16 bits
    // unsigned (0...65535). The field keeps them signed, as the sensor's answer is described,
    // and the window's connection log shows them so.
    int SerialNumber() const { return static_cast<std::uint16_t>(serialNo); }
};

// Values derived from the hardware information for the displays and charts.
struct HardwareScaling {
    double exposureMinMs = 0.1;
    double exposureMaxMs = 10.0;
    double rangeMinMm = 0.0;
    double rangeMaxMm = 100.0;
    int displayPrecision = 1;
    int sensorClass = 0;
    int videoFullScale = 255;
    int videoStep = 4;      // pixels per video sample
    int pixelLimitLow = 0;  // pixel limits of the measurement decoding; 0 until identified
    int pixelLimitHigh = 0;
};

}  // namespace kvor::services
