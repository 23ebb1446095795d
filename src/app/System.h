#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "app/ConnectionState.h"
#include "app/StatusText.h"
#include "calib/CalibrationFields.h"
#include "calib/CalibrationFile.h"
#include "measure/MeasurementFrame.h"
#include "measure/RollChart.h"
#include "measure/RunControl.h"
#include "params/ParameterSet.h"
#include "services/CalibrationHeader.h"
#include "services/HardwareInfo.h"

namespace kvor::app {

// The firmware text is the first 72 data bytes of the answer, up to its first zero byte.
inline constexpr std::size_t kFirmwareTextBytes = 72;

// What the firmware-information request yields.
struct FirmwareInfo {
    FixedText<kFirmwareTextBytes + 1> firmwareText;
};

// Visibility of the five displays the settings file keeps.
struct DisplaySwitches {
    bool showMval = false;
    bool showMax = false;
    bool showMin = false;
    bool showTemp = false;
    bool showReset = false;
    bool showMaxMinGroup = false;  // the max/min decoration's double click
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
    services::CalibrationHeader calib;
    double slopeUmPerPixel = 10.0;
    calib::ShownCalibration calibShown;  // what the calibration-data fields last showed
    calib::LookupTable lookupTable{};  // the table of the last calibration file loaded
    bool calibrationFileLoaded = false;
    bool serviceView = false;  // calibration page: service or linearisation view
    services::HardwareInfo hw;
    services::HardwareScaling scaling;
    bool millimetreMode = false;
    std::array<double, 256> videoXTable{};       // pixel position of each video sample
    std::array<std::uint16_t, 256> thresholdLine{};  // the video threshold, per sample
    DisplaySwitches display;
    measure::MeasurementFrame frame;  // the latest measurement; zero until the first
    measure::VideoFrame video;        // the latest video signal
    measure::RollHistory roll;        // the roll chart's content; never cleared
    std::string settingsPath;
    std::string recorderPath;
    std::string programDir;
};

}  // namespace kvor::app
