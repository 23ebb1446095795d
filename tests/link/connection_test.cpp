/*
 * Drives the connection page's callbacks as the user would and checks what they leave in the
 * settings, the fake window and the fake host. A button gets LeftClick when pressed and Commit
 * when released, and the tests send them in that order where both matter. RightClick asks for the
 * help box instead.
 */
#include <gtest/gtest.h>

#include "connection/Connect.h"
#include "connection/ConnectionControls.h"
#include "support/CoreFixture.h"

namespace kvor::test {
namespace {

using core::Ctl;
using link::Event;

class ConnectionPageTest : public CoreFixture {};

TEST_F(ConnectionPageTest, AddressHistoryKeepsTenMostRecentWithoutCopies) {
    ui.history = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
    ui.ctl[Ctl::IpAddress].text = "10.0.0.3";
    connection::CC_EDITIpAdress(ctx, Event::Commit);
    EXPECT_EQ(ui.history,
              (std::vector<std::string>{"10.0.0.3", "10.0.0.1", "10.0.0.2", "10.0.0.4"}));
    EXPECT_TRUE(ui.ctl[Ctl::Accept].dimmed);
    connection::CC_STRINGipAddress(ctx, Event::Commit);
    EXPECT_EQ(sys.conn.ipAddress, "10.0.0.3");

    for (int i = 0; i < 12; ++i) {
        ui.ctl[Ctl::IpAddress].text = "192.168.0." + std::to_string(i);
        connection::CC_EDITIpAdress(ctx, Event::Commit);
    }
    ASSERT_EQ(ui.history.size(), 10u);
    EXPECT_EQ(ui.history.front(), "192.168.0.11");
    EXPECT_EQ(ui.history.back(), "192.168.0.2");
    EXPECT_EQ(sys.conn.ipAddress, "10.0.0.3");  // the edit element only fills the history
}

TEST_F(ConnectionPageTest, AcceptStoresThePageAndShowsTheEvaluationPage) {
    ui.ctl[Ctl::ComType].i = 1;
    ui.ctl[Ctl::ComPort].i = 7;
    ui.ctl[Ctl::BaudRate].i = 2;
    sys.run.runState = 0;
    ui.page = core::Page::Connection;
    // The press alone sets the run state from 0 to 1; the page is stored only by the Commit that
    // follows.
    connection::CC_CBTNAcceptComSetting(ctx, Event::LeftClick);
    EXPECT_EQ(sys.run.runState, 1);
    connection::CC_CBTNAcceptComSetting(ctx, Event::Commit);
    EXPECT_EQ(sys.conn.commType, 1);
    EXPECT_EQ(sys.conn.comPort, 7);
    EXPECT_EQ(sys.conn.baudIndex, 2);
    EXPECT_EQ(ui.settingsSaved, 1);
    EXPECT_EQ(ui.page, core::Page::Evaluation);
}

TEST_F(ConnectionPageTest, BaudRateChangeReopensThePortAtTheNewRate) {
    Open(core::kCommRs232);
    ui.ctl[Ctl::BaudRate].i = 1;
    ui.ctl[Ctl::ComPort].i = 1;
    // The sensor has to acknowledge order 190 before the port is reopened at the new rate.
    sensor.overrides[190] = Frame(190, 1);
    connection::CC_CBTNChangeBaudRate(ctx, Event::LeftClick);
    connection::CC_CBTNChangeBaudRate(ctx, Event::Commit);
    // 0xBE is order 190. The last byte is taken from the request itself, so this line fixes the
    // first seven only.
    EXPECT_EQ(host.serial.requests.back(),
              (Bytes{0x55, 0xBE, 0x01, 0x00, 0x00, 0x00, 0xAA, host.serial.requests.back()[7]}));
    EXPECT_EQ(ui.log,
              "Try to change baudrate...\nBaudrate-change OK!\nRS232 open-com-port: successful!\n"
              "RS232 open-com-port: successful!\n\n");
    EXPECT_EQ(host.calls.back(), "OpenSerial 1 19200");
    EXPECT_EQ(sys.conn.baudIndex, 1);

    ui.log.clear();
    sensor.silentOrders = {190};
    // Only Commit is sent this time, so the log lacks the "Try to change baudrate..." line.
    connection::CC_CBTNChangeBaudRate(ctx, Event::Commit);
    EXPECT_EQ(ui.statusLine, "Timeout: changing RS-232-baudrate...");
    EXPECT_EQ(ui.log, "Timeout: changing RS-232-baudrate...\n");
}

// The second right click on the same button hides the box, and the next one, on another control,
// shows it again with that control's text.
TEST_F(ConnectionPageTest, HelpBoxShowsAndHidesInTurn) {
    connection::CC_CBTNTryToConnect(ctx, Event::RightClick);
    EXPECT_TRUE(ui.helpBoxShown);
    EXPECT_EQ(ui.helpBox.first, Ctl::Connect);
    EXPECT_EQ(ui.helpBox.second.substr(0, 15), "CONNECT BUTTON:");
    connection::CC_CBTNTryToConnect(ctx, Event::RightClick);
    EXPECT_FALSE(ui.helpBoxShown);
    connection::CC_DROPBaudRate(ctx, Event::RightClick);
    EXPECT_TRUE(ui.helpBoxShown);
    EXPECT_EQ(ui.helpBox.second,
              "BAUDRATE:\nDrop-Down-List to set the baudrate \nof the RS-232 serial interface.");
}

}  // namespace
}  // namespace kvor::test
