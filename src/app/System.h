#pragma once
#include <string>

#include "app/ConnectionState.h"
#include "app/StatusText.h"
#include "measure/RunControl.h"
#include "params/ParameterSet.h"
#include "services/CalibrationHeader.h"
#include "services/HardwareInfo.h"

namespace kvor::app {

// What the firmware-information request yields.
struct FirmwareInfo {
    Text72 firmwareText;
};

// Visibility of the five displays the settings file keeps.
struct DisplaySwitches {
    bool showMval = false;
    bool showMax = false;
    bool showMin = false;
    bool showTemp = false;
    bool showReset = false;
};

// Every shared record of the running program, once. Built with its start values.
struct System {
    ConnectionState conn;
    StatusText status;
    IdentityTexts ids;
    FirmwareInfo fw;
    measure::RunControl run;
    params::ParameterSet params;
    services::CalibrationHeader calib;
    double slopeUmPerPixel = 10.0;
    services::HardwareInfo hw;
    services::HardwareScaling scaling;
    bool millimetreMode = false;
    std::string settingsPath;
    std::string recorderPath;
    std::string programDir;
};

}  // namespace kvor::app
