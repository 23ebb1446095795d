#pragma once
#include <array>
#include <cstdint>

namespace kvor::measure {

inline constexpr std::size_t kMeasurementFrameSize = 48;
inline constexpr std::size_t kTriggerFrameSize = 12;
inline constexpr std::size_t kVideoSamples = 256;

// The sensor's 48-byte answer to a measurement request.
struct MeasurementFrame {
    std::uint16_t edgeLeft = 0;
    std::uint16_t edgeRight = 0;
    std::uint16_t value = 0;
    std::uint16_t edgeCount = 0;
    std::uint32_t valueUm = 0;
    std::uint16_t teachValue = 0;
    std::uint16_t sideLeft = 0;
    std::uint16_t sideRight = 0;
    std::uint16_t valueMax = 0;
    std::uint16_t valueMin = 0;
    std::uint16_t inputState = 0;
    std::uint16_t reserved24 = 0;
    std::uint16_t actualPower = 0;
    std::uint16_t actualExposure = 0;
    std::uint16_t tolerance = 0;
    std::uint32_t cycleTime = 0;
    std::uint16_t peak1Begin = 0;
    std::uint16_t peak1End = 0;
    std::uint16_t peak2Begin = 0;
    std::uint16_t peak2End = 0;
    std::uint16_t temperature = 0;
    std::uint16_t reserved46 = 0;

    // Takes the first `length` bytes of the wire image (48, or 12 for a triggered frame);
    // the fields beyond keep their values.
    void Unpack(const std::uint8_t* bytes, std::size_t length = kMeasurementFrameSize);
    std::array<std::uint8_t, kMeasurementFrameSize> Pack() const;

  private:
    // Reads every field from a whole 48-byte wire image.
    void Decode(const std::uint8_t* image);
};

// The sensor's 512-byte answer to a video request: 256 intensities, sample 0 first.
struct VideoFrame {
    std::array<std::uint16_t, kVideoSamples> samples{};
    void Unpack(const std::uint8_t* bytes);
};

}  // namespace kvor::measure
