#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/CalibrationFields.h"
#include "core/CalibrationHeader.h"
#include "core/ConnectionState.h"
#include "core/HardwareInfo.h"
#include "core/LookupTable.h"
#include "core/MeasurementFrame.h"
#include "core/ParameterSet.h"
#include "core/RollHistory.h"
#include "core/RunControl.h"
#include "core/StatusText.h"

namespace kvor::core {

// The firmware text is the first 72 data bytes of the answer, up to its first zero byte.
inline constexpr std::size_t kFirmwareTextBytes = 72;

// What the firmware-information request yields.
struct FirmwareInfo {
    FixedText<kFirmwareTextBytes + 1> firmwareText;
};

// The display switches: each remembers what its own double click last did (shown or
// hidden), independent of the others and of what the displays show now. All off at start-up:
// the first double click on each shows.
struct DisplaySwitches {
    bool showMaxMinGroup = false;  // the max/min decoration
    bool showMval = false;
    bool showMax = false;
    bool showMin = false;
    bool showTemp = false;
};

// Every shared record of the running program, once. Built with its start values.
struct System {
    ConnectionState conn;
    StatusText status;
    IdentityTexts ids;
    FirmwareInfo fw;
    measure::RunControl run;
    params::ParameterSet params;
    params::ShownParameters shownParams;  // what the parameter controls showed for it
    bool sensorLocked = false;            // LockSensorControls dimmed the sensor's buttons
    bool fileErrorRed = false;            // a file error turned the status line red
    services::CalibrationHeader calib;
    double slopeUmPerPixel = 10.0;
    calib::ShownCalibration calibShown;  // what the calibration-data fields last showed
    calib::LookupTable lookupTable{};    // the table of the last calibration file loaded
    bool calibrationFileLoaded = false;
    bool serviceView = false;  // calibration page: service or linearisation view
    services::HardwareInfo hw;
    services::HardwareScaling scaling;
    bool millimetreMode = false;
    std::array<double, 256> videoXTable{};           // pixel position of each video sample
    std::array<std::uint16_t, 256> thresholdLine{};  // the video threshold, per sample
    DisplaySwitches display;
    measure::MeasurementFrame frame;  // the latest measurement; zero until the first
    measure::VideoFrame video;        // the latest video signal
    measure::RollHistory roll;        // the roll chart's content; never cleared
    std::string settingsPath;
    std::string recorderPath;
    std::string programDir;
};

}  // namespace kvor::core
