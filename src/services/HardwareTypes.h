#pragma once
// The sensor models the tool knows and what identifying one of them sets.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CalibrationHeader.h"
#include "core/HardwareInfo.h"

namespace kvor::services {

// One row of the hardware-type table.
struct HardwareType {
    int typeCode;
    int boardGroup;  // 630101, 630102, or 630103 for the 630103/630104 boards
    std::array<std::string_view, 4> lines;
    int digits;      // decimal places of the millimetre displays
    int keptDigits;  // the display precision kept for unit changes
    double rangeMinMm, rangeMaxMm;
    int sensorClass;
    int minFirmware = 0;  // the row applies from this firmware version on
    int maxFirmware = 0x7FFF;
    // Exposure limits of the type in ms; 0: the board's group (or the current) limits.
    double exposureMinMs = 0, exposureMaxMs = 0;
};

// Every row of the hardware-type table, in ascending type code.
std::span<const HardwareType> HardwareTypeTable();

// Calibration defaults of a type: offset and range in micrometres, slope in µm per pixel.
struct CalibrationDefaults {
    std::uint32_t umOffset;
    double slopeUmPerPixel;
    std::uint32_t umRange;
};
CalibrationDefaults DefaultsForType(int typeCode);

// The row for a type on a board, or none when the board's group does not know the type.
const HardwareType* FindHardwareType(int boardCode, int typeCode, int firmwareVersion);

using Items = std::vector<std::pair<std::string, int>>;

// What an identified sensor changes in the window. Unset members leave things as they are.
struct HardwareProfile {
    std::optional<std::array<std::string, 4>> description;
    std::optional<int> mmDigits;      // the six millimetre displays
    std::optional<int> mainMmDigits;  // only the three of the main window
    std::optional<int> displayPrecision;
    std::optional<std::pair<double, double>> rangeMm;
    std::optional<int> sensorClass;
    std::pair<double, double> exposureMs;  // applied to the slider in every case
    std::optional<Items> ccdModes, triggerModes, outputModes;
    std::optional<bool> outputModesEnabled, hardwareModeEnabled, backgroundModeEnabled;
    std::optional<int> averageItems;  // 10 (1 .. 512) or 11 (1 .. 1024)
    std::optional<bool> rateEnabled, lamp1Enabled, lamp2Enabled;
    int videoFullScale = 255;
};

// The derivation for a hardware record; `current` holds the limits in force now (exposure
// limits and sensor class stay unless the board's group sets them).
HardwareProfile DeriveHardwareProfile(const HardwareInfo& hw, const CalibrationHeader& calib,
                                      const HardwareScaling& current);

// Items of the averaging list: "1", "2", "4" ... with the numbers as values.
Items AverageItems(int count);

}  // namespace kvor::services
