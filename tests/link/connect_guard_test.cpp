// A connect sequence waits for the sensor while the window stays live: nothing may start a
// second one or use the channel meanwhile, and Cancel ends its waits at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "connection/Connect.h"
#include "connection/ConnectionControls.h"
#include "measure/Acquisition.h"
#include "support/CoreFixture.h"

namespace kvor::test {
namespace {

using core::Ctl;
using core::kCommTcp;
using link::Event;

class ConnectGuardTest : public CoreFixture {
  protected:
    void SetUp() override {
        ui.ctl[Ctl::ComType].i = kCommTcp;
        ui.ctl[Ctl::IpAddress].text = "127.0.0.1";
        ui.ctl[Ctl::PortNumber].text = "10001";
        ui.ctl[Ctl::BaudRate].i = 4;
    }
    long Count(const std::string& text, const std::string& part) const {
        long n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    long Connects() const {
        return std::count_if(host.calls.begin(), host.calls.end(),
                             [](const std::string& s) { return s.rfind("ConnectTcp", 0) == 0; });
    }
};

// Pressed inside the sequence's waits: while the echo waits (the link is busy) and between
// two exchanges (it is not). Each is refused; the one sequence ends as it would alone.
TEST_F(ConnectGuardTest, ActionsPressedWhileConnectingAreRefused) {
    struct Case {
        const char* name;
        bool silent;
        double at;
    };
    for (const Case& tc : {Case{"echo waits", true, 0.5}, Case{"between exchanges", false, 0.03}}) {
        sys = core::System{};
        ui.log.clear();
        host.calls.clear();
        host.tcp.requests.clear();
        sensor.silentOrders = tc.silent ? std::vector<int>{5} : std::vector<int>{};
        std::vector<std::string> shown;
        pump.At(pump.now + tc.at, [&] {
            connection::CC_CBTNTryToConnect(ctx, Event::LeftClick);
            connection::CC_CBTNTryToConnect(ctx, Event::Commit);
            shown.push_back(ui.statusLine);
            measure::CC_BTNRun(ctx, Event::Commit);
            shown.push_back(ui.statusLine);
            measure::CC_BTNVideo(ctx, Event::Commit);
            connection::CC_CBTNChangeBaudRate(ctx, Event::LeftClick);
            connection::CC_CBTNChangeBaudRate(ctx, Event::Commit);
            connection::CC_CBTNAcceptComSetting(ctx, Event::Commit);
            shown.push_back(ui.statusLine);
        });
        connection::CC_CBTNTryToConnect(ctx, Event::Commit);

        EXPECT_EQ(Connects(), 1) << tc.name;
        EXPECT_EQ(Count(ui.log, "TRY TO CONNECT!"), 1) << tc.name;
        EXPECT_EQ(Count(ui.log, "Try to change baudrate"), 0) << tc.name;
        EXPECT_EQ(ui.settingsSaved, 0) << tc.name;
        ASSERT_EQ(shown.size(), 3u) << tc.name;
        EXPECT_EQ(shown[0], connection::kTextConnectRunning) << tc.name;
        EXPECT_EQ(shown[1], link::kTextBusy) << tc.name;
        EXPECT_EQ(shown[2], connection::kTextConnectRunning) << tc.name;
        const std::vector<int> orders =
            tc.silent ? std::vector<int>{5} : std::vector<int>{5, 7, 10, 24, 2};
        EXPECT_EQ(SentOrders(), orders) << tc.name;
        EXPECT_FALSE(sys.conn.connecting) << tc.name;
        EXPECT_EQ(sys.conn.familyServed, tc.silent ? 0 : 1) << tc.name;
    }
}

TEST_F(ConnectGuardTest, CancelEndsTheWaitAtOnceAndClosesTheChannel) {
    sensor.silentOrders = {5};
    double cancelledAt = 0;
    pump.At(0.5, [&] {
        EXPECT_TRUE(ui.connectingShown);
        cancelledAt = pump.now;
        connection::CancelConnect(ctx);
    });
    connection::CC_CBTNTryToConnect(ctx, Event::Commit);

    EXPECT_LT(pump.now - cancelledAt, 0.1);  // no time-out was waited for
    EXPECT_EQ(ui.connecting, (std::vector<std::string>{"127.0.0.1:10001 4", "127.0.0.1:10001 2"}));
    EXPECT_FALSE(ui.connectingShown);
    EXPECT_EQ(ui.statusLine, "Connect cancelled!");
    EXPECT_EQ(Count(ui.log, "TIMEOUT!"), 0);
    EXPECT_EQ(sys.conn.tcpOpen, 0);
    EXPECT_EQ(host.calls.back(), "DisconnectTcp");
    EXPECT_TRUE(ui.ctl[Ctl::Accept].dimmed);
    EXPECT_TRUE(ui.ctl[Ctl::Run].dimmed);
    EXPECT_FALSE(sys.conn.connecting);
    EXPECT_FALSE(sys.conn.cancelConnect);

    // The next CONNECT runs normally again.
    sensor.silentOrders.clear();
    connection::CC_CBTNTryToConnect(ctx, Event::Commit);
    EXPECT_EQ(sys.conn.familyServed, 1);
    EXPECT_EQ(ui.logTarget, "127.0.0.1:10001");
}

// CONNECT or CHANGE BAUDRATE clicked quickly during RUN: the press stops the loop, but the
// click comes while its last poll still waits. Refused as busy: no channel closed under the
// poll, no baud-rate request nested in its wait, no time-out that never happened.
TEST_F(ConnectGuardTest, ConnectOrBaudChangeDuringAPollIsRefusedAsBusy) {
    for (auto* button : {&connection::CC_CBTNTryToConnect, &connection::CC_CBTNChangeBaudRate}) {
        sys = core::System{};
        ui.log.clear();
        host.calls.clear();
        host.tcp.requests.clear();
        Open(kCommTcp);
        sensor.silentOrders = {8};
        std::string shown;
        pump.At(pump.now + 0.1, [&] {
            button(ctx, Event::LeftClick);
            button(ctx, Event::Commit);
            shown = ui.statusLine;
        });
        measure::CC_BTNRun(ctx, Event::Commit);

        EXPECT_EQ(shown, link::kTextBusy);
        EXPECT_EQ(Connects(), 1);  // Open's
        EXPECT_EQ(Count(ui.log, "Timeout: changing"), 0);
        EXPECT_EQ(SentOrders(), std::vector<int>{8});
        EXPECT_FALSE(sys.run.loopActive);
    }
}

// DISCONNECT pressed while the sequence waits cancels it instead of closing the channel
// under it.
TEST_F(ConnectGuardTest, DisconnectWhileConnectingCancels) {
    sensor.silentOrders = {5};
    pump.At(0.5, [&] { connection::CC_CBTNDisconnect(ctx, Event::Commit); });
    connection::CC_CBTNTryToConnect(ctx, Event::Commit);
    EXPECT_LT(pump.now, 1.0);
    EXPECT_EQ(Count(ui.log, "SENSOR DISCONNECTED!"), 0);
    EXPECT_EQ(ui.statusLine, "Connect cancelled!");
    EXPECT_EQ(sys.conn.tcpOpen, 0);
}

}  // namespace
}  // namespace kvor::test
