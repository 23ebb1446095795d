#include "connection/ConnectionControls.h"

#include <algorithm>

#include "connection/Connect.h"
#include "core/ChannelProblem.h"
#include "services/Commands.h"
#include "services/Requests.h"

namespace kvor::connection {

using namespace core;
using namespace link;

using core::Ctl;

namespace {
constexpr const char* kHelpComPort =
    "SELECT-COM-PORT [1..256]:\nNumerical input to select a valid port\nnumber for the RS232 COM "
    "port.\nValid COM: 1 ... 256";
constexpr const char* kHelpBaudRate =
    "BAUDRATE:\nDrop-Down-List to set the baudrate \nof the RS-232 serial interface.";
constexpr const char* kHelpIpAddress =
    "IP ADDRESS:\nSet STATIC IP-Address\nFormat: xxx.xxx.xxx.xxx.\ne.g.  : 192.168.2.153";
constexpr const char* kHelpAccept =
    "ACCEPT COM SETTINGS BUTTON:\nExit the CONNECT-popup-window !\nStore actual settings for "
    "baudrate and com port number.";

}  // namespace

void UpdateIpHistory(Context& c, const std::string& address) {
    std::vector<std::string> list = c.ui.IpHistory();
    list.erase(std::remove(list.begin(), list.end(), address), list.end());
    list.insert(list.begin(), address);
    if (list.size() > kIpHistoryMax) list.resize(kIpHistoryMax);
    c.ui.SetIpHistory(list);
}

int CC_NUMrs232comport(Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ToggleHelpBox(Ctl::ComPort, kHelpComPort);
    return 0;
}

int CC_DROPBaudRate(Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ToggleHelpBox(Ctl::BaudRate, kHelpBaudRate);
    return 0;
}

int CC_STRINGipAddress(Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ToggleHelpBox(Ctl::IpAddress, kHelpIpAddress);
    if (e != Event::Commit) return 0;
    c.ui.SetDimmed(Ctl::Accept, true);
    // The history takes the address once a connect to it succeeds (OpenTcpChannel), so that
    // typing errors and addresses where no sensor answered do not crowd it.
    c.sys.conn.ipAddress = c.ui.GetText(Ctl::IpAddress).substr(0, core::kPathTextMax);
    return 0;
}

int CC_EDITIpAdress(Context& c, Event e) {
    if (e != Event::Commit) return 0;
    c.ui.SetDimmed(Ctl::Accept, true);
    // Asked for explicitly, so kept even before a connect; but only a usable address.
    const std::string address = c.ui.GetText(Ctl::IpAddress).substr(0, core::kPathTextMax);
    if (ValidTcpAddress(address)) UpdateIpHistory(c, address);
    return 0;
}

int CBF_StringPortNumber(Context& c, Event e) {
    if (e == Event::Commit) c.ui.SetDimmed(Ctl::Accept, true);
    return 0;
}

int CC_CBTNAcceptComSetting(Context& c, Event e) {
    if (e == Event::RightClick) c.ui.ToggleHelpBox(Ctl::Accept, kHelpAccept);
    if (e == Event::LeftClick) c.sys.run.runState = 1;
    if (e != Event::Commit) return 0;
    if (c.sys.conn.connecting) {
        c.ui.ShowStatus(kTextConnectRunning);
        return 0;
    }
    ReadConnectionPage(c);
    c.ui.SaveSettings();  // takes all five values of the page into the connection state
    c.ui.SelectPage(core::Page::Evaluation);
    return 0;
}

int CC_CBTNChangeBaudRate(Context& c, Event e) {
    if (c.sys.conn.connecting && (e == Event::LeftClick || e == Event::Commit)) {
        c.ui.ShowStatus(kTextConnectRunning);
        return 0;
    }
    if (e == Event::LeftClick) {
        c.sys.run.runState = 1;
        ShowAndLog(c, "Try to change baudrate...");
    }
    // A quick click comes while the loop the press stopped still waits for its last poll.
    if (e != Event::Commit || RefusedWhileLinkInUse(c)) return 0;
    auto& conn = c.sys.conn;
    conn.comPort = static_cast<std::uint16_t>(c.ui.GetInt(Ctl::ComPort));
    c.ui.SetInt(Ctl::ComPortDisplay, conn.comPort);
    if (ChangeBaudRate(c, static_cast<std::uint16_t>(c.ui.GetInt(Ctl::BaudRate))) == 1)
        c.ui.SetDimmed(Ctl::Connect, false);
    return 0;
}

int ChangeBaudRate(Session& c, std::uint16_t baudIndex) {
    auto& conn = c.sys.conn;
    auto& status = c.sys.status;
    conn.baudIndex = baudIndex;
    int result = 0;
    if (!services::Exchange(c, services::kOrderBaudRate, conn.baudIndex)) {
        status = "Timeout: changing RS-232-baudrate...";
    } else if (conn.commType != kCommRs232) {
        ShowAndLog(c, "Baudrate-change OK!");
        status = "Baudrate-change OK!";
        result = 1;
    } else {
        ShowAndLog(c, "Baudrate-change OK!");
        OpenSerial(c, conn.comPort, conn.baudIndex);
        // Open the port afresh at the new rate, so nothing of the old rate is left queued.
        if (Channel* serial = c.host.Serial()) serial->Flush();
        c.host.CloseSerial(conn.comPort);
        const int code = c.host.OpenSerial(conn.comPort, core::BaudRateOf(conn.baudIndex));
        if (code >= 0)
            result = 1;
        else
            status = SerialErrorText(code);
    }
    ReportToLog(c);
    return result;
}

}  // namespace kvor::connection
