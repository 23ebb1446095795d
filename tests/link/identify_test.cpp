/*
 * Checks how a sensor is identified once a channel is open, and what start-up and the CONNECT
 * button make of the result. Identification sends the orders 5, 7, 10, 24 and 2 in turn: echo,
 * firmware text, hardware data, calibration header and the remaining data. It stops at the first
 * step that fails or rules the sensor out. The scripted sensor plays the other end, so each test
 * changes its data or silences an order before the call and then reads the settings, the fake
 * window and the log. State carries over between loop passes unless it is rebuilt, which is why
 * most loops begin by resetting it.
 */
#include <gtest/gtest.h>

#include "app/Startup.h"
#include "connection/Connect.h"
#include "support/CoreFixture.h"

namespace kvor::test {
namespace {

using core::Ctl;
using core::kCommRs232;
using core::kCommTcp;
using core::Page;

// The text is cut into four pieces: the first two end at a dot, the next two at a space. The
// result is piece one, a dot, piece two, three spaces and piece four; piece three is dropped. So
// "a.b.c d e" gives "a.b   d". Repeated separators count as one, and missing pieces stay empty, so
// an empty text gives a dot and three spaces.
TEST(VersionText, IsBuiltFromTheFirmwareTextPieces) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.b.c d e", "a.b   d"},
        {"K-VOR-MX.V410.R01 16-Jun-2015 CCD4096", "K-VOR-MX.V410   16-Jun-2015"},
        {"NODOTS AT ALL", "NODOTS AT ALL.   "},
        {"..a..b.  c   d", "a.b   d"},
        {"", ".   "},
    };
    for (auto [text, version] : cases)
        EXPECT_EQ(connection::MakeVersionText(text), version) << text;
}

class IdentifyTest : public CoreFixture {};

TEST_F(IdentifyTest, ServedSensorIsReadCompletelyOverBothChannels) {
    sensor.ram[params::kTeachValue] = 777;
    for (std::uint16_t type : {kCommRs232, kCommTcp}) {
        // Fresh settings and a fresh window for each channel, so the TCP pass cannot succeed on
        // values that the serial pass left behind.
        sys = core::System{};
        ui = FakeUi{};
        Open(type);
        // Cleared after opening, so that the orders compared below are those of IdentifySensor
        // alone.
        Wire().requests.clear();
        ASSERT_EQ(connection::IdentifySensor(ctx), 1);
        EXPECT_EQ(SentOrders(), (std::vector<int>{5, 7, 10, 24, 2}));
        for (const Bytes& r : Wire().requests) EXPECT_EQ(r.size(), 8u);
        EXPECT_EQ(Wire().requests[0], (Bytes{0x55, 0x05, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x3C}));
        // The request for order 24 carries a 16-bit value with its low byte first: 0x00 and 0x11
        // make 0x1100.
        EXPECT_EQ(Wire().requests[3][2] | (Wire().requests[3][3] << 8), 0x1100);

        EXPECT_EQ(sys.conn.familyServed, 1);
        EXPECT_EQ(sys.hw.serialNo, 1234);
        EXPECT_EQ(sys.hw.firmwareVersion, 410);
        EXPECT_DOUBLE_EQ(sys.slopeUmPerPixel, 12.5);
        EXPECT_EQ(sys.calib.umRange, 45000u);
        EXPECT_EQ(sys.params[params::kTeachValue], 777);
        EXPECT_EQ(ui.tooltip, sensor.firmwareText);
        EXPECT_EQ(ui.statusLine, "K-VOR-MX.V410   16-Jun-2015");
        EXPECT_EQ(ui.log,
                  "Echo Check - Line Ok!\nWaiting for firmware info ...\n"
                  "K-VOR-MX.V410   16-Jun-2015\nSerial-No:1234\n\n");
        EXPECT_DOUBLE_EQ(ui.ctl[Ctl::CalSlope].d, 12.5);
        EXPECT_EQ(ui.ctl[Ctl::CalHwType].i, 571116);
        EXPECT_FALSE(ui.red);
        EXPECT_FALSE(ui.ctl[Ctl::Run].dimmed);
    }
}

// The evaluation window's entries reach the last pixel of the sensor's line, whatever its
// length: 1024 up to 16384 pixels.
TEST_F(IdentifyTest, EvaluationWindowEntriesReachTheSensorsLastPixel) {
    for (std::int16_t pixels : {1024, 8192, 16384}) {
        SCOPED_TRACE(pixels);
        sys = core::System{};
        ui = FakeUi{};
        // Both the line length and the last pixel are set, so the sensor describes itself
        // consistently. The largest value, 16384, still fits the signed 16-bit fields.
        sensor.hw.pixelCount = pixels;
        sensor.hw.lastPixel = pixels;
        Open(kCommTcp);
        ASSERT_EQ(connection::IdentifySensor(ctx), 1);
        for (Ctl ctl : {Ctl::EvalBegin, Ctl::EvalEnd}) EXPECT_EQ(ui.ctl[ctl].maximum, pixels);
    }
}

TEST_F(IdentifyTest, SilentSensorTimesOutAndLocks) {
    Open(kCommRs232);
    sensor.silentOrders = {5};
    EXPECT_EQ(connection::IdentifySensor(ctx), 0);
    // The time is that of the fake pump. The unanswered echo costs about three seconds in all, and
    // nothing further is waited for.
    EXPECT_NEAR(pump.now, 3.0, 0.01);
    EXPECT_EQ(ui.statusLine, "TIMEOUT!");
    EXPECT_EQ(ui.log, "TIMEOUT!\nTIMEOUT!\n\n");
    EXPECT_TRUE(ui.red);
    EXPECT_TRUE(ui.ctl[Ctl::Accept].dimmed);
    EXPECT_TRUE(ui.ctl[Ctl::Run].dimmed);
    EXPECT_EQ(ui.page, Page::Connection);
}

// A null message means that no box is expected; the status is then not compared. The locked flag
// says whether the window turns red.
struct FamilyCase {
    const char* firmware;
    const char* message;
    const char* status;
    bool locked;
};

// A foreign sensor still returns 1, since it did answer; only familyServed at 0 tells it from a
// served one. Its hardware data is never asked for, so the orders end after 5 and 7. ZUN58 is the
// one family here that does not lock the window.
TEST_F(IdentifyTest, ForeignFamiliesAreNamedAndNotServed) {
    const FamilyCase cases[] = {
        {"K-VOR-QN.V1.0 x", "Incompatible hardware detected!\nPlease use K-VOR-QN-Scope software!",
         "Please use K-VOR-QN-Scope software!", true},
        {"K-VOR-PZ.V1.0 x", "Incompatible hardware detected!\nPlease use K-VOR-PZ-Scope software!",
         "Please use K-VOR-PZ-Scope software!", true},
        {"ZUN58.V4.0 x",
         "Norvale ZUN-TOOL firmware-version detected!\nPlease use ZUN-TOOL-V4.x software!",
         "Please use ZUN-TOOL-V4.x software!", false},
        {"TRIVANE.V2.0 x",
         "Incompatible hardware detected!\nPlease use TRIVANE-Scope software version!",
         "Please use TRIVANE-Scope software version!", true},
        {"OTHER.V1.0 x", nullptr, nullptr, true},
    };
    for (const FamilyCase& fc : cases) {
        ui = FakeUi{};
        Open(kCommTcp);
        Wire().requests.clear();
        sensor.firmwareText = fc.firmware;
        sys.status = "kept";
        sys.conn.connecting = true;  // inside CONNECT: the bar shows while the sensor is waited for
        EXPECT_EQ(connection::IdentifySensor(ctx), 1) << fc.firmware;
        sys.conn.connecting = false;
        EXPECT_FALSE(ui.messageOverBar) << fc.firmware;  // the box waits for the user
        EXPECT_EQ(sys.conn.familyServed, 0);
        EXPECT_EQ(SentOrders(), (std::vector<int>{5, 7}));
        EXPECT_EQ(ui.red, fc.locked) << fc.firmware;
        // Leaves before the status check, because the status of this case is a null pointer too.
        if (fc.message == nullptr) {
            EXPECT_TRUE(ui.messages.empty());
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u) << fc.firmware;
        EXPECT_EQ(ui.messages[0].first, "Attention !!!");
        EXPECT_EQ(ui.messages[0].second, fc.message);
        EXPECT_EQ(ui.statusLine, fc.status);
    }
}

TEST_F(IdentifyTest, FirmwareVersionDecidesSupportAndControls) {
    struct Case {
        int version;
        int result;
        const char* status;
        bool locked;
        bool oldControls;
    };
    // The versions sit on both sides of each limit: 400 to 419 are served, and 400 to 409 count as
    // old. The status keeps saying V410 because it is built from the firmware text, which no case
    // changes, while the decision uses the number in the hardware data.
    const Case cases[] = {
        {399, 0, "Please use K-VOR-MX-Scope Version 3.xx !", true, false},
        {400, 1, "K-VOR-MX.V410   16-Jun-2015", false, true},
        {405, 1, "K-VOR-MX.V410   16-Jun-2015", false, true},
        {409, 1, "K-VOR-MX.V410   16-Jun-2015", false, true},  // the last of the old ones
        {410, 1, "K-VOR-MX.V410   16-Jun-2015", false, false},
        {419, 1, "K-VOR-MX.V410   16-Jun-2015", false, false},
        {420, 0, "Please use K-VOR-MX-Scope Version newer than V4.1 !", true, false},
    };
    for (const Case& tc : cases) {
        sys = core::System{};
        ui = FakeUi{};
        // Starts at 1 so that the reset to 0 for old firmware can be seen.
        ui.ctl[Ctl::WorkingMode].i = 1;
        Open(kCommTcp);
        sensor.hw.firmwareVersion = static_cast<std::int16_t>(tc.version);
        EXPECT_EQ(connection::IdentifySensor(ctx), tc.result) << tc.version;
        EXPECT_EQ(ui.statusLine, tc.status) << tc.version;
        EXPECT_EQ(ui.red, tc.locked) << tc.version;
        EXPECT_EQ(ui.ctl[Ctl::Run].dimmed, tc.locked) << tc.version;
        EXPECT_EQ(ui.messages.size(), tc.locked ? 1u : 0u) << tc.version;
        if (tc.result == 1) {
            EXPECT_EQ(ui.ctl[Ctl::WorkingMode].dimmed, tc.oldControls) << tc.version;
            EXPECT_EQ(ui.ctl[Ctl::VideoSmooth].dimmed, tc.oldControls) << tc.version;
            if (tc.oldControls) {
                EXPECT_EQ(ui.ctl[Ctl::WorkingMode].i, 0) << tc.version;
            }
        }
    }
    // The window is rebuilt in each pass, so this is the message box of the last case, version
    // 420.
    EXPECT_EQ(ui.messages[0].second,
              "Incompatible or newer firmware detected!\nPlease use K-VOR-MX-Scope software "
              "version newer than V4.1 !");
    // The last 29 characters are the version text of 27 and two line breaks. No serial number
    // follows the version here, unlike for a served sensor.
    EXPECT_EQ(ui.log.substr(ui.log.size() - 29), "K-VOR-MX.V410   16-Jun-2015\n\n");
}

// Each case breaks a single step, and the status must name that step. An answer with a 40-byte
// firmware text is treated like no answer at all. The calibration header is the one step here that
// returns -1 instead of 0.
TEST_F(IdentifyTest, FailedStepsReportTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(ScriptedSensor&)> fault;
        int result;
        const char* status;
    };
    const Case cases[] = {
        {"short firmware text",
         [](ScriptedSensor& s) { s.overrides[7] = Frame(7, 1, Bytes(40, 'A')); }, 0,
         "Timeout/Error reading firmware-info!"},
        {"no firmware info", [](ScriptedSensor& s) { s.silentOrders = {7}; }, 0,
         "Timeout/Error reading firmware-info!"},
        {"no hardware info", [](ScriptedSensor& s) { s.silentOrders = {10}; }, 0,
         "Error reading HARDWARE-info!"},
        {"no calibration header", [](ScriptedSensor& s) { s.silentOrders = {24}; }, -1,
         "Error reading Xflash-Data"},
    };
    for (const Case& tc : cases) {
        sys = core::System{};
        ui = FakeUi{};
        // A new sensor removes the fault of the case before; the fault of this case must therefore
        // be put in afterwards.
        sensor = ScriptedSensor{};
        tc.fault(sensor);
        Open(kCommTcp);
        EXPECT_EQ(connection::IdentifySensor(ctx), tc.result) << tc.name;
        EXPECT_EQ(ui.statusLine, tc.status) << tc.name;
        EXPECT_EQ(ui.log.substr(ui.log.size() - 2), "\n\n") << tc.name;
        EXPECT_EQ(sys.calib.umSlope, 163840u) << tc.name;  // header untouched
    }
}

class StartUpTest : public CoreFixture {
  protected:
    void Configure(std::uint16_t type) {
        sys.conn.commType = type;
        sys.conn.ipAddress = "127.0.0.1";
        // Only the text of the port is set here. The connect call is still expected to use 10002,
        // so the number has to be taken from the text.
        sys.conn.portNumberText = "10002";
    }
};

TEST_F(StartUpTest, ServedSensorEndsOnTheEvaluationPage) {
    for (std::uint16_t type : {kCommRs232, kCommTcp}) {
        sys = core::System{};
        ui = FakeUi{};
        Configure(type);
        EXPECT_EQ(app::StartUp(ctx), 1);
        EXPECT_EQ(ui.page, Page::Evaluation);
        EXPECT_FALSE(ui.red);
    }
    // The host is not reset between the passes, so its first call belongs to the serial pass and
    // its second to the TCP pass. The window is reset, so the displays below show the TCP pass
    // only.
    EXPECT_EQ(host.calls[0], "OpenSerial 1 115200");
    EXPECT_EQ(host.calls[1], "ConnectTcp 127.0.0.1:10002 4000");
    EXPECT_EQ(ui.ctl[Ctl::ComPortDisplay].visible, false);
    EXPECT_EQ(ui.ctl[Ctl::IpAddressDisplay].text, "127.0.0.1");
}

// A sensor that is silent, foreign or of unsupported firmware ends as a port that does not open
// does: on the connection page, in red, with the reason in the status line.
TEST_F(StartUpTest, EveryOtherOutcomeEndsOnTheConnectionPage) {
    struct Case {
        const char* name;
        std::function<void(CoreFixture&)> setup;
        const char* status;
    };
    auto& fixture = *this;
    const Case cases[] = {
        {"no answer", [&](CoreFixture&) { sensor.silentOrders = {5}; }, "TIMEOUT!"},
        {"other family", [&](CoreFixture&) { sensor.firmwareText = "K-VOR-QN.V1.0 x"; },
         "Please use K-VOR-QN-Scope software!"},
        {"firmware 420", [&](CoreFixture&) { sensor.hw.firmwareVersion = 420; },
         "Please use K-VOR-MX-Scope Version newer than V4.1 !"},
        {"port missing", [&](CoreFixture&) { host.serialOpenCode = -2; }, "Invalid port number"},
    };
    for (const Case& tc : cases) {
        sys = core::System{};
        ui = FakeUi{};
        sensor = ScriptedSensor{};
        // The host is not rebuilt like the objects above, so its code is set back by hand. The
        // setup has to run after all the resets or they would undo it.
        host.serialOpenCode = 0;
        Configure(kCommRs232);
        tc.setup(fixture);
        app::StartUp(ctx);
        EXPECT_EQ(ui.page, Page::Connection) << tc.name;
        EXPECT_TRUE(ui.red) << tc.name;
        EXPECT_EQ(ui.statusLine, tc.status) << tc.name;
    }
    // The last case leaves the error code itself in comOpen, so only a value above zero can mean
    // an open port.
    EXPECT_EQ(sys.conn.comOpen, -2);
    // The log holds the open error and no time-out, so no identification was tried on the port
    // that failed.
    EXPECT_EQ(ui.log, "Invalid port number\n");
}

class ConnectButtonTest : public CoreFixture {};

TEST_F(ConnectButtonTest, ConnectReadsThePageClosesWhatIsOpenAndIdentifies) {
    Open(kCommRs232);
    ui.ctl[Ctl::ComType].i = kCommTcp;
    ui.ctl[Ctl::IpAddress].text = "127.0.0.5";
    ui.ctl[Ctl::PortNumber].text = "10009";
    // The dimmed button and the red window stand for what an earlier failure left behind;
    // connecting has to clear both.
    ui.ctl[Ctl::Run].dimmed = true;
    ui.red = true;
    sys.run.runState = 0;
    // The press already stops a running loop and clears the red, before Commit touches any
    // channel.
    connection::CC_CBTNTryToConnect(ctx, link::Event::LeftClick);
    EXPECT_EQ(sys.run.runState, 1);
    EXPECT_FALSE(ui.red);

    connection::CC_CBTNTryToConnect(ctx, link::Event::Commit);
    // Call 0 is the opening done by the fixture. The old channel is closed before the new one is
    // opened, even though the type changes from serial to TCP.
    EXPECT_EQ(host.calls[1], "CloseSerial 1");
    EXPECT_EQ(host.calls[2], "ConnectTcp 127.0.0.5:10009 4000");
    EXPECT_EQ(sys.conn.comOpen, 0);
    EXPECT_EQ(sys.conn.tcpOpen, 1);
    EXPECT_EQ(sys.conn.tcpPort, 10009);
    EXPECT_EQ(ui.log.rfind("TRY TO CONNECT! ...\nTCP-server-connect successfully!\n", 0), 0u);
    EXPECT_FALSE(ui.ctl[Ctl::Run].dimmed);
    EXPECT_FALSE(ui.ctl[Ctl::Accept].dimmed);
    EXPECT_TRUE(ui.ctl[Ctl::BaudRate].visible == false);
}

TEST_F(ConnectButtonTest, FailedOpenDimsAcceptAndDisconnectClosesThePageSPort) {
    ui.ctl[Ctl::ComType].i = kCommRs232;
    ui.ctl[Ctl::ComPort].i = 3;
    host.serialOpenCode = -7;
    connection::CC_CBTNTryToConnect(ctx, link::Event::Commit);
    EXPECT_TRUE(ui.ctl[Ctl::Accept].dimmed);
    EXPECT_EQ(ui.statusLine, "Cannot open port");

    // The page now shows port 4 while port 3 was the one tried. DISCONNECT goes by the page, so
    // port 4 is closed.
    ui.ctl[Ctl::ComPort].i = 4;
    connection::CC_CBTNDisconnect(ctx, link::Event::Commit);
    EXPECT_EQ(host.calls.back(), "CloseSerial 4");
    EXPECT_EQ(ui.statusLine, "SENSOR DISCONNECTED!");
    // The text is 20 characters long and the line break makes 21.
    EXPECT_EQ(ui.log.substr(ui.log.size() - 21), "SENSOR DISCONNECTED!\n");
    for (Ctl c : {Ctl::Video, Ctl::Run, Ctl::Stop, Ctl::Send, Ctl::Get, Ctl::RecStart, Ctl::Accept,
                  Ctl::Teach})
        EXPECT_TRUE(ui.ctl[c].dimmed);
}

// Serial code -5 has no text of its own and gets the general one, as does TCP code -21, just past
// the last listed code -20.
TEST(ErrorTexts, PlatformCodesMapToTheirTexts) {
    EXPECT_EQ(connection::SerialErrorText(-4), "Unknown I/0 error");
    EXPECT_EQ(connection::SerialErrorText(-99), "Timeout");
    EXPECT_EQ(connection::SerialErrorText(-5), "RS-232 error!");
    EXPECT_EQ(connection::TcpErrorText(-1), "TCP UnableToRegisterService");
    EXPECT_EQ(connection::TcpErrorText(-11), "TCP TimeOutError");
    EXPECT_EQ(connection::TcpErrorText(-20), "TCP InfoNotAvailable");
    EXPECT_EQ(connection::TcpErrorText(-21), "TCP Connection to server failed");
}

}  // namespace
}  // namespace kvor::test
