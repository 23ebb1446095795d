/*
 * Takes the program from start values through saved settings to one connection attempt, and at the
 * end collects the settings and closes the channels. All of it works on the one shared System
 * record in the context and shows the results through the UI port. InitDefaults replaces whole
 * records, the connection state among them, so it must run before ApplySettings; StartUp then
 * connects with the communication type and ports that ApplySettings stored.
 */
#include "app/Startup.h"

#include "app/Branding.h"
#include "connection/Connect.h"
#include "connection/UiState.h"
#include "core/DateTime.h"
#include "core/Settings.h"
#include "measure/Displays.h"
#include "params/ParameterControls.h"
#include "recorder/RecorderFile.h"
#include "services/HardwareIdent.h"

namespace kvor::app {

using namespace core;

void InitDefaults(link::Context& c) {
    System& sys = c.sys;
    sys.params = params::ParameterSet{};
    sys.calib = services::CalibrationHeader{};
    // Derived from the header reset just above; in the other order the slope would belong to the
    // old header.
    sys.slopeUmPerPixel = sys.calib.SlopeUmPerPixel();
    sys.conn = ConnectionState{};
    c.link.header = link::LinkHeader{};
    sys.run = measure::RunControl{};
    sys.display = DisplaySwitches{};
    sys.millimetreMode = false;
    sys.hw = services::HardwareInfo{};
    sys.scaling = services::HardwareScaling{};
    sys.ids = IdentityTexts{};
    ShowBranding(c.ui, sys.ids, 2);  // before the settings: the version line reads "V4.1"

    // programDir is only read here, so it must be filled in before InitDefaults runs.
    sys.recorderPath = sys.programDir + "/" + recorder::kRecorderFileName;
    c.ui.SetText(Ctl::RecFile, sys.recorderPath);
    c.ui.SetText(Ctl::RecDate, core::DateStr());
    measure::ShowWindowStartState(c);
    services::SetVideoXTable(sys);  // 4 pixels a sample until a sensor is identified
    // Built from the parameter set reset above, so the line and the set agree from the start.
    params::SetThresholdLine(sys, sys.params[params::kVideoThreshold]);
    c.ui.SetItems(Ctl::CalHwType, services::HardwareTypeItems());
}

void ApplySettings(link::Context& c, const SettingsFile& s) {
    auto& conn = c.sys.conn;
    conn.commType = s.commType;
    conn.comPort = s.comPort;
    conn.baudIndex = s.baudIndex;
    conn.ipAddress = s.ipAddress;
    conn.portNumberText = s.portNumberText;
    conn.serialDevice = s.serialDevice;
    // Goes into the state only; none of the page fields written below shows it.
    conn.autoReconnect = s.autoReconnect;
    c.ui.SetIpHistory(s.ipHistory);

    c.ui.SetInt(Ctl::ComType, conn.commType);
    c.ui.SetInt(Ctl::ComPort, conn.comPort);
    c.ui.SetInt(Ctl::BaudRate, conn.baudIndex);
    c.ui.SetText(Ctl::IpAddress, conn.ipAddress);
    c.ui.SetText(Ctl::PortNumber, conn.portNumberText);
    c.ui.SetText(Ctl::SerialDevice, conn.serialDevice);
}

SettingsFile CollectSettings(link::Context& c) {
    // Must come first: the copies below are taken from the state, so values still only on the page
    // would miss the settings.
    connection::ReadConnectionPage(c);
    const auto& conn = c.sys.conn;
    SettingsFile s;
    s.commType = conn.commType;
    s.comPort = conn.comPort;
    s.baudIndex = conn.baudIndex;
    s.ipAddress = conn.ipAddress;
    s.portNumberText = conn.portNumberText;
    s.serialDevice = conn.serialDevice;
    s.autoReconnect = conn.autoReconnect;
    s.ipHistory = c.ui.IpHistory();
    return s;
}

int StartUp(link::Context& c) {
    auto& conn = c.sys.conn;
    // The settings hold the port as text; the number is derived before any channel is opened.
    conn.tcpPort = PortNumberOf(conn.portNumberText);
    int identified = 0;
    {
        const connection::ConnectScope scope(c);  // the window is shown already: refuse re-entry
        c.ui.SetLogTarget(connection::ConnectTarget(c));
        if (conn.commType == kCommRs232) {
            conn.comOpen = connection::OpenSerialChannel(c, conn.comPort, conn.baudIndex);
            if (conn.comOpen == 1) identified = connection::IdentifySensor(c);
        } else {
            conn.tcpOpen = connection::OpenTcpChannel(c);
            if (conn.tcpOpen == 1) identified = connection::IdentifySensor(c);
        }
        // A cancel overrides even a successful identification: the channels are closed and the
        // result becomes 0, which brings up the connection page.
        if (conn.cancelConnect) {
            connection::CloseTcp(c);
            if (conn.comOpen > 0) c.host.CloseSerial(conn.comPort);
            conn.comOpen = 0;
            identified = 0;
        }
    }
    // Runs after the scope above has ended. An identified sensor whose familyServed is not 1 still
    // gets the evaluation page, but no NoteLinkUp.
    if (identified == 1 && conn.familyServed == 1) connection::NoteLinkUp(c, true);
    c.ui.SelectPage(identified == 1 ? Page::Evaluation : Page::Connection);
    connection::UpdateUiState(c);
    return identified;
}

void CloseRequest(link::Context& c) {
    // Set before the flash check, so it holds on both paths; the stop request and the flush are
    // held back while a sequence runs.
    c.sys.run.runState = 1;
    if (c.sys.run.flashSequence) {
        // Cut short, the sequence would leave pages erased: it raises the stop at its end,
        // and closing the channel afterwards discards what is queued.
        c.sys.run.closeDeferred = true;
        return;
    }
    c.sys.run.stopRequest = 1;
    if (c.sys.conn.commType == kCommRs232 && c.sys.conn.comOpen > 0) {
        if (link::Channel* serial = c.host.Serial()) serial->Flush();
    }
}

void Shutdown(link::Context& c) {
    connection::CloseTcp(c);
    c.host.CloseSerial(c.sys.conn.comPort);
}

}  // namespace kvor::app
