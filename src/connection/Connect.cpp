/*
 * Opens, identifies and closes the RS-232 or TCP link to a sensor and keeps the connection state
 * in c.sys.conn in step with the user interface. The Connect button and ConnectWithState both end
 * in ConnectSequence, which closes the old channels, opens the chosen one and hands over to
 * IdentifySensor for echo, firmware text, hardware info, calibration and parameters. Steps pass
 * their outcome on through sys.status and small integer results, where 1 means success. The
 * connecting and cancelConnect flags span the whole sequence, so a button pressed during its waits
 * can stop it while the sequence itself does the closing.
 */
#include "connection/Connect.h"

#include <array>
#include <functional>
#include <string>

#include "calib/CalibrationControls.h"
#include "connection/ConnectionControls.h"
#include "connection/LinkReports.h"
#include "connection/UiState.h"
#include "core/ChannelProblem.h"
#include "params/Transfer.h"
#include "services/Commands.h"
#include "services/HardwareIdent.h"
#include "services/Requests.h"

namespace kvor::connection {

using namespace core;
using namespace link;

using core::Ctl;
using core::kCommRs232;

// Codes without a case of their own, such as -5 or -8, fall to the general text, so the result is
// never empty. OpenSerial asks only for negative codes.
std::string_view SerialErrorText(int code) {
    switch (code) {
        case -1:
            return "Unknown system error";
        case -2:
            return "Invalid port number";
        case -3:
            return "Port is not open";
        case -4:
            return "Unknown I/0 error";
        case -6:
            return "No serial port found";
        case -7:
            return "Cannot open port";
        case -13:
            return "Invalid parameter";
        case -99:
            return "Timeout";
        default:
            return "RS-232 error!";
    }
}

std::string_view TcpErrorText(int code) {
    // The position in this table is the error code: entry 0 belongs to -1 and entry 19 to -20, so
    // entries must not be reordered or left out.
    static constexpr std::array<std::string_view, 20> kTexts{"TCP UnableToRegisterService",
                                                             "TCP UnableToEstablishConnection",
                                                             "TCP ExistingServer",
                                                             "TCP FailedToConnect",
                                                             "TCP ServerNotRegistered",
                                                             "TCP TooManyConversations",
                                                             "TCP ReadFailed",
                                                             "TCP WriteFailed",
                                                             "TCP InvalidParameter",
                                                             "TCP OutOfMemory",
                                                             "TCP TimeOutError",
                                                             "TCP NoConnectionEstablished",
                                                             "TCP GeneralIOErr",
                                                             "TCP ConnectionClosed",
                                                             "TCP UnableToLoadWinsockDLL",
                                                             "TCP IncorrectWinsockDLLVersion",
                                                             "TCP NetworkSubsystemNotReady",
                                                             "TCP ConnectionsStillOpen",
                                                             "TCP DisconnectPending",
                                                             "TCP InfoNotAvailable"};
    // The range test keeps the index inside the table. Code -11 gives index 10, "TCP
    // TimeOutError"; a code of 0, a positive one or -21 gets the general text below.
    if (code <= -1 && code >= -20) return kTexts[static_cast<std::size_t>(-code - 1)];
    return "TCP Connection to server failed";
}

// Does nothing unless tcpOpen is set, and clears it after disconnecting, so a repeated call does
// not disconnect twice.
void CloseTcp(Session& c) {
    if (c.sys.conn.tcpOpen > 0) {
        c.host.DisconnectTcp();
        c.sys.conn.tcpOpen = 0;
    }
}

// Builds the text that names the target in the progress display and the log. The TCP port is
// converted from portNumberText here, so the text does not depend on tcpPort having been set.
std::string ConnectTarget(Session& c) {
    const auto& conn = c.sys.conn;
    if (conn.commType != kCommRs232)
        return conn.ipAddress + ":" + std::to_string(core::PortNumberOf(conn.portNumberText));
    // A device name set by the user wins; only an empty one is replaced by the name the host gives
    // for the port number.
    const std::string device =
        conn.serialDevice.empty() ? c.host.SerialDeviceName(conn.comPort) : conn.serialDevice;
    return "COM" + std::to_string(conn.comPort) + " (" + device + ")";
}

// Marks a connection attempt as running for the lifetime of the object. A cancel request left from
// earlier is dropped here, so it cannot end the new attempt at once.
ConnectScope::ConnectScope(Context& c) : c_(c) {
    c.sys.conn.connecting = true;
    c.sys.conn.cancelConnect = false;
}

// Runs on every way out of the sequence, so the flags and the progress display cannot outlive the
// attempt. Code that needs cancelConnect has to read it before this point.
ConnectScope::~ConnectScope() {
    c_.sys.conn.connecting = false;
    c_.sys.conn.cancelConnect = false;
    c_.ui.HideConnecting();
}

// Only records the request and tells the host; the channel stays open until ConnectSequence sees
// the flag and closes it. Outside an attempt the call has no effect.
void CancelConnect(Session& c) {
    if (!c.sys.conn.connecting) return;
    c.sys.conn.cancelConnect = true;
    c.host.CancelConnect();
}

// Returns 1 on success or the host's negative error code, so callers must compare with 1 and not
// test for nonzero. A failure leaves comOpen as it was; ConnectSequence has already cleared it by
// closing the old channels.
int OpenSerial(Session& c, std::uint16_t port, std::uint16_t baudIndex) {
    c.host.SetSerialDevice(c.sys.conn.serialDevice);
    const int code = c.host.OpenSerial(port, core::BaudRateOf(baudIndex));
    int result;
    if (code >= 0) {
        c.sys.status = "RS232 open-com-port: successful!";
        c.sys.conn.comOpen = 1;
        result = 1;
    } else {
        c.sys.status = SerialErrorText(code);
        result = code;
        c.report.SetErrorColour(true);  // the failure's own lines are red, not only those after
    }
    ReportToLog(c);
    // The explanation follows ReportToLog, so the status with the error text is reported before
    // it.
    if (result < 0) ExplainSerialOpenFailure(c);
    return result;
}

int OpenSerialChannel(Context& c, std::uint16_t port, std::uint16_t baudIndex) {
    c.ui.SetInt(Ctl::ComPortDisplay, port);
    return OpenSerial(c, port, baudIndex);
}

// Returns the new tcpOpen, 1 or 0. An existing connection is dropped first, and an unusable target
// ends the call before beforeConnect runs, so no progress display appears for an attempt that is
// not made.
int OpenTcp(Session& c, const std::function<void(double seconds)>& beforeConnect, int connectMs) {
    auto& conn = c.sys.conn;
    if (conn.tcpOpen > 0) c.host.DisconnectTcp();
    if (!TcpTargetUsable(c)) {
        conn.tcpOpen = 0;
        return 0;
    }
    // The callback is optional and takes seconds while the timeout is in milliseconds: 2500
    // becomes 2.5.
    if (beforeConnect) beforeConnect(connectMs / 1000.0);
    const int code =
        c.host.ConnectTcp(link::DecimalTcpAddress(conn.ipAddress), conn.tcpPort, connectMs);
    // The cancel test comes before the error test because the request can arrive while ConnectTcp
    // waits. A connection that succeeded all the same is closed again, and a failure caused by the
    // cancel is not shown as a TCP error.
    if (conn.cancelConnect) {
        if (code >= 0) c.host.DisconnectTcp();
        c.sys.status = kTextConnectCancelled;
        conn.tcpOpen = 0;
    } else if (code < 0) {
        c.sys.status = TcpErrorText(code);
        conn.tcpOpen = 0;
        c.report.SetErrorColour(true);  // the failure's own lines are red, not only those after
    } else {
        conn.tcpHandle = static_cast<std::uint32_t>(code);
        c.sys.status = "TCP-server-connect successfully!";
        conn.tcpOpen = 1;
    }
    ReportToLog(c);
    // A cancelled attempt needs no explanation, even when the code is negative.
    if (code < 0 && !conn.cancelConnect) ExplainTcpConnectFailure(c, code);
    return conn.tcpOpen;
}

int OpenTcpChannel(Context& c) {
    auto& conn = c.sys.conn;
    // The progress display appears only inside a ConnectScope, whose destructor hides it again.
    const int open = OpenTcp(c, [&](double seconds) {
        if (conn.connecting) c.ui.ShowConnecting(ConnectTarget(c), seconds);
    });
    if (open > 0) UpdateIpHistory(c, conn.ipAddress);  // only addresses that connected are kept
    return open;
}

// Sends the echo order and takes the serial number from the parameter field of the reply header.
// Returns 1 or 0; on failure the serial number keeps its old value.
int EchoCheck(Session& c) {
    const bool ok = services::Exchange(c, services::kOrderEcho);
    if (ok) {
        c.sys.hw.serialNo = static_cast<std::int16_t>(c.link.header.parameter);
        c.sys.status = "Echo Check - Line Ok!";
    } else if (!c.sys.conn.cancelConnect) {
        // Skipped after a cancel, since a line the user gave up is not an error.
        c.report.SetErrorColour(true);  // the first "TIMEOUT!" is as red as the second
    }
    ReportToLog(c);
    return ok ? 1 : 0;
}

// Shortens the firmware text to its first, second and fourth pieces. "A.B.C D E" gives A and B
// split at dots, drops C and takes D, so the result is "A.B   D". Missing pieces come out empty,
// and an empty text yields a dot and three spaces. The start of the result is what FamilyServed
// and ForeignFamily compare.
std::string MakeVersionText(std::string_view text) {
    // Pieces taken one after another, each after skipping a run of its own delimiter.
    std::size_t pos = 0;
    // Captures pos by reference, so each call continues where the last one stopped and the order
    // of the calls below decides which piece is which.
    auto piece = [&](char delim) {
        while (pos < text.size() && text[pos] == delim) ++pos;
        const std::size_t begin = pos;
        while (pos < text.size() && text[pos] != delim) ++pos;
        std::string out(text.substr(begin, pos - begin));
        if (pos < text.size()) ++pos;  // step over the delimiter that ended the piece
        return out;
    };
    std::string p1 = piece('.');
    std::string p2 = piece('.');
    piece(' ');  // the third piece is not used
    std::string p4 = piece(' ');
    return p1 + "." + p2 + "   " + p4;
}

// Returns the data length of the reply, or -1 when the exchange fails. The caller compares it with
// the full text size, so a short reply counts as a failure although the texts have been stored by
// then.
int ReadFirmwareInfo(Session& c) {
    auto& sys = c.sys;
    ShowAndLog(c, "Waiting for firmware info ...");
    if (!services::Exchange(c, services::kOrderFirmwareInfo)) {
        sys.status = "Timeout - reading firmware info!";
        return -1;
    }
    const auto* data = reinterpret_cast<const char*>(c.link.Data());
    // The text may fill its field without a terminating zero, so the scan is bounded by the field
    // size as well.
    std::size_t n = 0;
    while (n < core::kFirmwareTextBytes && data[n] != '\0') ++n;
    sys.fw.firmwareText = std::string_view(data, n);
    sys.hw.serialNo = static_cast<std::int16_t>(c.link.header.parameter);
    sys.ids.versionText = MakeVersionText(sys.fw.firmwareText.View());
    sys.status = sys.ids.versionText.View();
    c.report.SetStatusTooltip(sys.fw.firmwareText.View());
    return c.link.header.dataLength;
}

namespace {
// Firmware families the system does not serve, in the order they are tested.
constexpr std::array<Family, 4> kForeignFamilies{{
    {"K-VOR-QN", true, "Incompatible hardware detected!\nPlease use K-VOR-QN-Scope software!",
     "Please use K-VOR-QN-Scope software!"},
    {"K-VOR-PZ", true, "Incompatible hardware detected!\nPlease use K-VOR-PZ-Scope software!",
     "Please use K-VOR-PZ-Scope software!"},
    {"ZUN58", false,
     "Norvale ZUN-TOOL firmware-version detected!\nPlease use ZUN-TOOL-V4.x software!",
     "Please use ZUN-TOOL-V4.x software!"},
    {"TRIVANE", true, "Incompatible hardware detected!\nPlease use TRIVANE-Scope software version!",
     "Please use TRIVANE-Scope software version!"},
}};

constexpr const char* kAttention = "Attention !!!";

}  // namespace

// Compares only the beginning of the text. A text shorter than the family name gives a shorter
// substr and so compares unequal, without reading past the end.
bool FamilyServed(std::string_view versionText) {
    return versionText.substr(0, kServedFamily.size()) == kServedFamily;
}

// Returns the first entry whose name begins the text, or null if none does. The pointer refers to
// the static table and stays valid.
const Family* ForeignFamily(std::string_view versionText) {
    for (const Family& f : kForeignFamilies)
        if (versionText.substr(0, f.name.size()) == f.name) return &f;
    return nullptr;
}

// Both limits belong to the range: 400 and 419 are served, 399 and 420 are not.
bool FirmwareVersionServed(int version) { return version >= 400 && version <= 419; }

// An empty result means the version is served. Otherwise 399 asks for the 3.xx software and 420
// for a newer one.
std::string_view FirmwareVersionRefusal(int version) {
    if (FirmwareVersionServed(version)) return {};
    return version < 400 ? "Please use K-VOR-MX-Scope Version 3.xx !"
                         : "Please use K-VOR-MX-Scope Version newer than V4.1 !";
}

namespace {

// A message box of the sequence waits for the user, not for the sensor: the bar that counts
// the sensor's time goes first.
void Attention(Context& c, std::string_view text) {
    c.ui.HideConnecting();
    c.ui.ShowMessage(kAttention, text);
}

// The version test of a served sensor; false when the firmware is not supported.
bool FirmwareSupported(Context& c, std::string& log) {
    const int version = c.sys.hw.firmwareVersion;
    if (FirmwareVersionServed(version)) {
        // Versions 400 to 409 get both controls dimmed, with the working mode put to 0 first so
        // that no other choice stays behind a dimmed control. From 410 on, dimming is lifted
        // again, which matters after an older sensor was connected.
        const bool old = version <= 409;
        if (old) c.ui.SetInt(Ctl::WorkingMode, 0);
        c.ui.SetDimmed(Ctl::WorkingMode, old);
        c.ui.SetDimmed(Ctl::VideoSmooth, old);
        return true;
    }
    if (version < 400) {
        Attention(c,
                  "Incompatible firmware detected!\nPlease use K-VOR-MX-Scope software "
                  "version 3.xx !");
        c.sys.status = FirmwareVersionRefusal(version);
    } else {
        Attention(c,
                  "Incompatible or newer firmware detected!\nPlease use K-VOR-MX-Scope "
                  "software version newer than V4.1 !");
        c.sys.status = FirmwareVersionRefusal(version);
    }
    c.sys.ids.versionText += "\n";
    log = c.sys.ids.versionText.Str();
    // The sensor answered but its firmware is refused, so its controls are locked; IdentifyOnLine
    // had unlocked them on the strength of the family name.
    params::LockSensorControls(c, 1);
    return false;
}

// Reads the calibration header and the RAM parameter set of an identified sensor.
int ReadCalibrationAndParameters(Context& c, std::string& log) {
    auto& sys = c.sys;
    const int read = calib::ReadCalibrationFromSensor(c);
    // Passes a zero or negative result on unchanged and leaves the log text empty; callers accept
    // only 1 as success.
    if (read <= 0) {
        sys.status = "Error reading Xflash-Data";
        return read;
    }
    params::GetParameterSet(c, measure::MemoryTarget::Ram);
    // IdentifySensor shows sys.status last, so the version text is put back after the reads.
    sys.status = sys.ids.versionText.View();
    log = sys.ids.versionText.Str() + "\nSerial-No:" + std::to_string(sys.hw.serialNo) + "\n";
    return 1;
}

// Identification once the line works; the log text collects what the report appends.
int IdentifyOnLine(Context& c, std::string& log) {
    auto& sys = c.sys;
    c.pump.Delay(0.05);
    // Catches both the -1 of a failed exchange and a reply shorter than the full firmware text.
    if (ReadFirmwareInfo(c) < static_cast<int>(core::kFirmwareTextBytes)) {
        sys.status = "Timeout/Error reading firmware-info!";
        return 0;
    }
    const bool served = FamilyServed(sys.ids.versionText.View());
    // Set first from the served test alone; a match in the foreign table below then overrides it.
    // ZUN58 has lock set to false, so its controls end up unlocked although the family is not
    // served.
    params::LockSensorControls(c, served ? 0 : 1);
    sys.conn.familyServed = served ? 1 : 0;
    if (const Family* f = ForeignFamily(sys.ids.versionText.View())) {
        params::LockSensorControls(c, f->lock ? 1 : 0);
        Attention(c, f->message);
        sys.status = f->status;
        sys.ids.versionText += "\n";
        log = sys.ids.versionText.Str();
        sys.status += "\n";
        // This line reaches the log at once, while the version text waits in log until
        // IdentifySensor appends it, so the advice stands before the version.
        c.report.AppendLog(sys.status.View());
    }
    // An unserved family still returns 1: the line works and the channel stays open, but hardware
    // info, version test and calibration are skipped. The familyServed flag tells the two kinds of
    // 1 apart.
    if (!served) return 1;
    if (services::ReadHardwareInfo(c) == 0) {
        sys.status = "Error reading HARDWARE-info!";
        return 0;
    }
    if (!FirmwareSupported(c, log)) return 0;
    return ReadCalibrationAndParameters(c, log);
}
}  // namespace

// Checks the line and then identifies the sensor. Returns 1 when this ran through, also for an
// unserved family, and zero or a negative value otherwise. Each outcome leaves its text in
// sys.status, which is shown at the end.
int IdentifySensor(Context& c) {
    std::string log;
    int result;
    // Outside a connection attempt no ConnectScope would hide the display again, so it is not
    // shown then.
    if (c.sys.conn.connecting) {
        const bool serial = c.sys.conn.commType == kCommRs232;
        c.ui.ShowConnecting(ConnectTarget(c), serial ? kHeaderLimitRs232 : kHeaderLimitTcp);
    }
    // Without an echo nothing further is asked of the sensor: the connection page comes up and the
    // sensor controls are locked.
    if (EchoCheck(c) == 0) {
        c.ui.SelectPage(core::Page::Connection);
        log = c.sys.status.Str();
        c.ui.SetDimmed(Ctl::Accept, true);
        params::LockSensorControls(c, 1);
        result = 0;
    } else {
        result = IdentifyOnLine(c, log);
    }
    c.report.ShowStatus(c.sys.status.View());
    log += "\n";
    c.report.AppendLog(log);
    return result;
}

// Records the link state and withdraws the lost-link notice in both cases, because a deliberate
// disconnect is not a loss either. The lostLoop value is cleared only when the link is up.
void NoteLinkUp(Context& c, bool up) {
    auto& conn = c.sys.conn;
    conn.linkUp = up;
    conn.linkLost = false;
    if (up) conn.lostLoop = 0;
    c.ui.ShowLinkLost({});
}

// Shows the controls of one connection type and hides those of the other. With withAddButton
// false, the add button keeps its present visibility.
void ShowCommTypeControls(Context& c, std::uint16_t commType, bool withAddButton) {
    const bool serial = commType == kCommRs232;
    for (Ctl ctl : {Ctl::IpHistoryButton, Ctl::PortNumber}) c.ui.SetVisible(ctl, !serial);
    if (withAddButton) c.ui.SetVisible(Ctl::IpAddButton, !serial);
    for (Ctl ctl : {Ctl::BaudRate, Ctl::ComPort, Ctl::SerialDevice, Ctl::ChangeBaudRate})
        c.ui.SetVisible(ctl, serial);
    c.ui.SetVisible(Ctl::IpAddressDisplay, !serial);
    c.ui.SetVisible(Ctl::ComPortDisplay, serial);
}

namespace {
// Looks at the open flags and not at commType, because CC_DROPComType can change the type while a
// channel of the other type is still open.
void CloseChannels(Session& c) {
    auto& conn = c.sys.conn;
    if (conn.comOpen > 0) {
        c.host.CloseSerial(conn.comPort);
        conn.comOpen = 0;
    }
    CloseTcp(c);
}

void EnableSensorButtons(Context& c, bool enable) {
    for (Ctl ctl : {Ctl::Video, Ctl::Run, Ctl::Stop, Ctl::Send, Ctl::Get, Ctl::Teach, Ctl::RecStart,
                    Ctl::Accept})
        c.ui.SetDimmed(ctl, !enable);
}

// The CONNECT sequence; fromPage: the five fields of the page are taken over first.
int ConnectSequence(Context& c, bool fromPage) {
    auto& conn = c.sys.conn;
    // Has to live until the return, as the cancel test further down reads a flag its destructor
    // clears.
    const ConnectScope scope(c);
    c.sys.run.runState = 1;
    conn.linkUp = false;  // what fails from here on is a failed attempt, not a lost link
    conn.linkLost = false;
    c.ui.ClearValues();   // nothing of the previous sensor stays on the displays
    CloseChannels(c);     // the channel in use before, by the state as it was
    // Overwrites comPort, which CloseChannels needs for closing the old port, so it must come
    // after it.
    if (fromPage) ReadConnectionPage(c);
    // Derived after the page is read, so OpenTcp connects with the port number just entered.
    conn.tcpPort = core::PortNumberOf(conn.portNumberText);
    c.ui.SetLogTarget(ConnectTarget(c));  // from the attempt's first line on
    ShowAndLog(c, "TRY TO CONNECT! ...");
    c.pump.Dispatch();
    ShowCommTypeControls(c, conn.commType);
    bool opened;
    if (conn.commType == kCommRs232) {
        opened = OpenSerialChannel(c, conn.comPort, conn.baudIndex) == 1;
        // Empties the serial channel before the echo check starts its exchange.
        if (Channel* serial = c.host.Serial()) serial->Flush();
    } else {
        opened = OpenTcpChannel(c) == 1;
    }
    int result = 0;
    if (!opened) {
        c.ui.SetDimmed(Ctl::Accept, true);
    } else {
        result = IdentifySensor(c);
        // Tested before the result, so a cancel wins even if identification succeeded in the
        // meantime. OpenSerial does not look at the flag itself, so a cancel during a serial open
        // is also dealt with here.
        if (conn.cancelConnect) {
            CloseChannels(c);
            EnableSensorButtons(c, false);
            // Compares only the beginning of the status, so a cancel text already there, even with
            // something appended, is not logged a second time.
            if (c.sys.status.View().substr(0, std::string_view(kTextConnectCancelled).size()) !=
                kTextConnectCancelled)
                ShowAndLog(c, kTextConnectCancelled);
            result = 0;
        } else if (result == 1) {
            EnableSensorButtons(c, true);
            UpdateUiState(c);
        }
    }
    // A failed attempt leaves a notice of a lost link standing: the way back is still open.
    if (result == 1 && conn.familyServed == 1) NoteLinkUp(c, true);
    return result;
}

}  // namespace

// Copies the page into the connection state, with each text cut to kPathTextMax characters. It
// leaves tcpPort alone; ConnectSequence derives that afterwards.
void ReadConnectionPage(Context& c) {
    auto& conn = c.sys.conn;
    conn.commType = static_cast<std::uint16_t>(c.ui.GetInt(Ctl::ComType));
    conn.comPort = static_cast<std::uint16_t>(c.ui.GetInt(Ctl::ComPort));
    conn.baudIndex = static_cast<std::uint16_t>(c.ui.GetInt(Ctl::BaudRate));
    conn.ipAddress = c.ui.GetText(Ctl::IpAddress).substr(0, core::kPathTextMax);
    conn.portNumberText = c.ui.GetText(Ctl::PortNumber).substr(0, core::kPathTextMax);
    conn.serialDevice = c.ui.GetText(Ctl::SerialDevice).substr(0, core::kPathTextMax);
}

// The press already sets runState to stop a running loop and resets the error colour; the
// connection itself starts on the commit event that follows.
int CC_CBTNTryToConnect(Context& c, Event e) {
    auto& conn = c.sys.conn;
    if (e == Event::RightClick) {
        c.ui.ToggleHelpBox(
            Ctl::Connect,
            "CONNECT BUTTON:\nOutputs a serial data-frame to sensor and\nwaiting for an "
            "echo! The data-frame is sent\nwith the preset baudrate and TCP/RS232 port "
            "number.");
        return 0;
    }
    if (e == Event::LeftClick) {
        c.sys.run.runState = 1;
        c.report.SetErrorColour(false);
        return 0;
    }
    if (e != Event::Commit || RefusedDuringFlash(c)) return 0;
    if (conn.connecting) {  // pressed again inside the waits of the running sequence
        c.report.ShowStatus(kTextConnectRunning);
        return 0;
    }
    // A quick click comes while the loop the press stopped still waits for its last poll:
    // the channel is not closed under it.
    if (RefusedWhileLinkInUse(c)) return 0;
    ConnectSequence(c, true);
    return 0;
}

// Connects with the stored connection state and does not read the page. Returns the result of the
// sequence, or 0 when a flash operation or a running attempt refuses it.
int ConnectWithState(Context& c) {
    if (RefusedDuringFlash(c)) return 0;
    if (c.sys.conn.connecting) {
        c.report.ShowStatus(kTextConnectRunning);
        return 0;
    }
    return ConnectSequence(c, false);
}

// Closes the channel of the current type, dims the sensor buttons and marks the link as down on
// purpose, so no lost-link notice remains.
int CC_CBTNDisconnect(Context& c, Event e) {
    auto& conn = c.sys.conn;
    if (e == Event::RightClick)
        c.ui.ToggleHelpBox(Ctl::Disconnect,
                           "DISCONNECT BUTTON:\nCloses the RS232 or TCP port to the sensor.");
    if (e == Event::LeftClick) c.sys.run.runState = 1;
    if (e != Event::Commit || RefusedDuringFlash(c)) return 0;
    if (conn.connecting) {  // the running sequence closes what it opened when it ends
        CancelConnect(c);
        return 0;
    }
    c.sys.run.runState = 1;
    if (conn.commType == kCommRs232) {
        conn.comPort = static_cast<std::uint16_t>(c.ui.GetInt(Ctl::ComPort));
        if (Channel* serial = c.host.Serial()) serial->Flush();
        c.host.CloseSerial(conn.comPort);
        conn.comOpen = 0;
    } else {
        CloseTcp(c);
    }
    ShowAndLog(c, "SENSOR DISCONNECTED!");
    EnableSensorButtons(c, false);
    NoteLinkUp(c, false);
    return 0;
}

// Changes the stored type and the visible controls only. An open channel stays open until the next
// connect, where CloseChannels finds it by its flag.
int CC_DROPComType(Context& c, Event e) {
    if (e == Event::RightClick)
        c.ui.ToggleHelpBox(Ctl::ComType,
                           "COMUNICATION PROTOCOL:\nSelect the type of the data-transfer:\nRS-232: "
                           "3-wire serial RS-232 interface. \nTCP/IP: data transfer via network "
                           "protocol.");
    if (e != Event::Commit) return 0;
    const auto type = static_cast<std::uint16_t>(c.ui.GetInt(Ctl::ComType));
    ShowCommTypeControls(c, type);
    c.sys.conn.commType = type;
    return 0;
}

std::span<const Binding> ConnectBindings() {
    // Static storage keeps the table alive after the return; the span only refers to it.
    static constexpr Binding kBindings[] = {
        {Ctl::Connect, CC_CBTNTryToConnect},    {Ctl::Disconnect, CC_CBTNDisconnect},
        {Ctl::ComType, CC_DROPComType},         {Ctl::ComPort, CC_NUMrs232comport},
        {Ctl::BaudRate, CC_DROPBaudRate},       {Ctl::IpAddress, CC_STRINGipAddress},
        {Ctl::IpAddButton, CC_EDITIpAdress},    {Ctl::PortNumber, CBF_StringPortNumber},
        {Ctl::Accept, CC_CBTNAcceptComSetting}, {Ctl::ChangeBaudRate, CC_CBTNChangeBaudRate},
    };
    return kBindings;
}

}  // namespace kvor::connection
