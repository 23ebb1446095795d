/*
 * Copies connection settings, tolerances and the calibration header from the context into the
 * controls, and dims the controls that the chosen modes rule out. The modes are read back from the
 * UI itself, so a selector must already hold its new value when UpdateUiState runs. If
 * familyServed is 0, the update ends by locking the sensor controls and selecting the connection
 * page.
 */
#include "app/UiState.h"

#include "link/Connect.h"
#include "params/Transfer.h"

namespace kvor::app {

void UpdateUiState(link::Context& c) {
    auto& ui = c.ui;
    const auto& conn = c.sys.conn;
    link::ShowCommTypeControls(c, conn.commType, false);
    ui.SetInt(Ctl::ComPortDisplay, conn.comPort);
    ui.SetText(Ctl::IpAddressDisplay, conn.ipAddress);

    const int hardwareMode = ui.GetInt(Ctl::HardwareMode);
    const bool housingTolerance = hardwareMode != 0 && hardwareMode != 2;
    ui.SetDimmed(Ctl::UpperTolerance, housingTolerance);
    ui.SetDimmed(Ctl::LowerTolerance, housingTolerance);

    const int powerMode = ui.GetInt(Ctl::PowerMode);
    ui.SetDimmed(Ctl::PowerSlider, powerMode == 1);
    ui.SetDimmed(Ctl::ExposureSlider, powerMode == 2);

    const int rs232Mode = ui.GetInt(Ctl::Rs232Mode);
    const bool sensorSends = rs232Mode == 2 || rs232Mode == 3;
    // Mode 1 dims the interval alone; modes 2 and 3 dim the sample count, start and file controls
    // as well.
    ui.SetDimmed(Ctl::RecInterval, sensorSends || rs232Mode == 1);
    for (Ctl ctl : {Ctl::RecSamples, Ctl::RecStart, Ctl::RecFile, Ctl::RecFileButton})
        ui.SetDimmed(ctl, sensorSends);

    const double slope = c.sys.calib.umSlope;
    // The slope is a double, so the product cannot overflow an integer. A parameter of 8192 with a
    // slope of 2000 shows as 1.0.
    ui.SetDouble(Ctl::UpperTolMm, c.sys.params[params::kUpperTolerance] * slope / 16384000.0);
    ui.SetDouble(Ctl::LowerTolMm, c.sys.params[params::kLowerTolerance] * slope / 16384000.0);

    ui.HideHelpBoxes();

    if (conn.familyServed == 0) {
        params::LockSensorControls(c, 1);
        ui.SelectPage(Page::Connection);
    }
}

void ShowCalibrationHeader(link::Context& c) {
    const auto& h = c.sys.calib;
    c.ui.SetInt(Ctl::CalSerialNo, h.serialNo);
    c.ui.SetInt(Ctl::CalHwType, h.hwType);
    c.ui.SetInt(Ctl::CalOffset, static_cast<int>(h.umOffset));
    c.ui.SetDouble(Ctl::CalSlope, c.sys.slopeUmPerPixel);
    c.ui.SetInt(Ctl::CalRange, static_cast<int>(h.umRange));
    c.ui.SetInt(Ctl::CalDivisor, h.xfDivisor);
    c.ui.SetInt(Ctl::CalSize, h.xfSize);
}

}  // namespace kvor::app
