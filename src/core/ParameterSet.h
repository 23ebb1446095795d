#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace kvor::params {

inline constexpr std::size_t kParameterCount = 23;
inline constexpr std::size_t kParameterBlockSize = 2 * kParameterCount;  // 46 bytes on the link

// Field numbers of the parameter set, in block order (offset = 2 x number).
enum Field : std::size_t {
    kPower,
    kPowerMode,
    kBackgroundMode,
    kExposureTime,
    kVideoThreshold,
    kEvalMode,
    kEvalBegin,
    kEvalEnd,
    kTeachValue,
    kUpperTolerance,
    kLowerTolerance,
    kAverage,
    kPolarity,
    kTriggerMode,
    kAnalogOutMode,
    kAnalogZoomMode,
    kCcdOperationMode,
    kHardwareMode,
    kDigitalOutMode,
    kRs232Mode,
    kRs232Baudrate,
    kWorkingMode,
    kVideoSmooth
};

// One row of the field table: the parameter-file key and the start value.
struct FieldInfo {
    std::string_view key;
    std::uint16_t startValue;
};

inline constexpr std::array<FieldInfo, kParameterCount> kFields{{
    {"Power", 500},           {"Power-Mode", 1},         {"Background-Mode", 0},
    {"Exposure-Time", 2000},  {"Video-Threshold", 20},   {"Eval-Mode", 1},
    {"Eval-Begin", 1},        {"Eval-End", 2048},        {"Teach-Value", 1024},
    {"Upper-Tolerance", 100}, {"Lower-Tolerance", 100},  {"Average", 1},
    {"Polarity", 1},          {"Ext.Trigger-Mode", 0},   {"Analog-Out-Mode", 0},
    {"Analog-Zoom-Mode", 0},  {"CCD-Operation-Mode", 0}, {"Hardware-Mode", 1},
    {"Digital-Out-Mode", 0},  {"RS-232-Mode", 0},        {"RS-232-Baudrate", 4},
    {"Working-Mode", 0},      {"Video-Smooth", 0},
}};

// The sensor's whole configuration: 23 unsigned 16-bit values.
struct ParameterSet {
    std::array<std::uint16_t, kParameterCount> v{};

    ParameterSet() {
        for (std::size_t i = 0; i < kParameterCount; ++i) v[i] = kFields[i].startValue;
    }
    std::uint16_t& operator[](Field f) { return v[f]; }
    std::uint16_t operator[](Field f) const { return v[f]; }

    // The 46-byte parameter block, little-endian, field after field.
    std::array<std::uint8_t, kParameterBlockSize> Pack() const;
    void Unpack(const std::uint8_t* block);
};

// The parameter set as it was last shown and what each field's control showed for it. A
// control that still shows that value was not changed by the user: its field keeps the exact
// value read, also where the control cannot hold it (a drop-down without that item, the
// exposure slider's tenths of a millisecond, a slider's range).
struct ShownParameters {
    bool valid = false;
    ParameterSet set;
    std::array<double, kParameterCount> control{};
};

}  // namespace kvor::params
