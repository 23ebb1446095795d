/*
 * Refreshes the controls from the session's connection state, parameters and calibration, and from
 * the mode fields' current values.
 */
#include "connection/UiState.h"

#include "connection/Connect.h"
#include "params/ParameterControls.h"
#include "params/Transfer.h"
#include "recorder/Recording.h"

namespace kvor::connection {

using namespace core;
using namespace link;

void UpdateUiState(link::Context& c) {
    auto& ui = c.ui;
    const auto& conn = c.sys.conn;
    connection::ShowCommTypeControls(c, conn.commType, false);
    ui.SetInt(Ctl::ComPortDisplay, conn.comPort);
    ui.SetText(Ctl::IpAddressDisplay, conn.ipAddress);

    params::ShowHardwareModeDimming(ui, ui.GetInt(Ctl::HardwareMode));
    params::ShowPowerModeDimming(ui, ui.GetInt(Ctl::PowerMode));
    recorder::ShowRs232ModeDimming(c, ui.GetInt(Ctl::Rs232Mode));

    const double slope = c.sys.calib.umSlope;
    // The slope counts 1/16384 µm per pixel, and a further 1000 turns µm into mm: a tolerance of
    // 100 at slope 16384 gives 0.1 mm.
    ui.SetDouble(Ctl::UpperTolMm, c.sys.params[params::kUpperTolerance] * slope / 16384000.0);
    ui.SetDouble(Ctl::LowerTolMm, c.sys.params[params::kLowerTolerance] * slope / 16384000.0);

    ui.HideHelpBoxes();

    // Comes after the dimming calls above, so the lock has the last word.
    if (conn.familyServed == 0) {
        params::LockSensorControls(c, 1);
        ui.SelectPage(Page::Connection);
    }
}

}  // namespace kvor::connection
