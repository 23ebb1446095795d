// What the user is told when a channel cannot be opened or goes away, and the checks of a
// TCP target before connecting.
#include <gtest/gtest.h>

#include <cstdio>

#include "connection/Connect.h"
#include "connection/ConnectionControls.h"
#include "connection/LinkReports.h"
#include "core/ChannelProblem.h"
#include "support/CoreFixture.h"

namespace kvor::test {
namespace {

using core::Ctl;
using link::Event;
using link::SerialProblem;
using Kind = SerialProblem::Kind;

// A device the user may not open, owned by `group` (number `groupId`) with `mode`.
SerialProblem Denied(const char* port, const char* device, const char* group, unsigned mode,
                     unsigned groupId) {
    // The braces fill kind, port, device, reason, group, holder (empty here) and the list of other
    // ports (empty). The mode and the group number are set by name afterwards, as they are not
    // among these seven values.
    SerialProblem p{Kind::Permission, port, device, "Permission denied", group, "", {}};
    p.mode = mode;
    p.groupId = groupId;
    return p;
}

// One problem and the pieces of text it must produce. The pieces are searched for separately, so
// the wording between them may change without breaking a case.
struct ExplainCase {
    const char* name;
    SerialProblem problem;
    std::vector<std::string> says;  // each must appear in the explanation
};

// Covers the kinds with and without their optional details. With no group given, the permission
// text still names dialout. A missing port lists the ports that do exist, or advises plugging the
// adapter in when the list is empty. A busy port names its holder if known and otherwise speaks of
// another program.
TEST(ExplainSerialProblem, NamesTheDeviceTheReasonAndTheNextStep) {
    // The values stand in the order kind, port, device, reason, group, holder, ports found. They
    // are positional, so a member added in the middle of SerialProblem would shift them.
    const ExplainCase cases[] = {
        {"permission",
         Denied("COM3", "/dev/ttyUSB0", "dialout", 0660, 20),
         {"/dev/ttyUSB0 (COM3): permission denied", "group dialout",
          "sudo usermod -aG dialout $USER", "log out and in again"}},
        {"permission, group unknown",
         {Kind::Permission, "COM1", "/dev/ttyS0", "", "", "", {}},
         {"/dev/ttyS0 (COM1): permission denied", "sudo usermod -aG dialout $USER"}},
        {"missing, others exist",
         {Kind::Missing, "COM7", "/dev/ttyS6", "", "", "", {"/dev/ttyUSB0", "COM3 = /dev/pts/4"}},
         {"/dev/ttyS6 does not exist.", "Serial ports here: /dev/ttyUSB0, COM3 = /dev/pts/4"}},
        {"missing, none exist",
         {Kind::Missing, "COM2", "/dev/ttyUSB1", "", "", "", {}},
         {"/dev/ttyUSB1 does not exist.", "No serial port was found", "plug the adapter in"}},
        {"busy, holder known",
         {Kind::Busy, "COM3", "/dev/ttyUSB0", "", "", "kvor-mx-scope, process 4711", {}},
         {"/dev/ttyUSB0 (COM3) is in use by kvor-mx-scope, process 4711", "Close that program"}},
        {"busy, holder unknown",
         {Kind::Busy, "COM3", "/dev/ttyUSB0", "", "", "", {}},
         {"is in use by another program"}},
        {"gone",
         {Kind::Gone, "COM3", "/dev/ttyUSB0", "the device hung up", "", "", {}},
         {"/dev/ttyUSB0 (COM3) went away (the device hung up)", "Plug it in again"}},
        {"other",
         {Kind::Other, "COM1", "/dev/ttyS0", "Input/output error", "", "", {}},
         {"/dev/ttyS0 (COM1) cannot be opened (Input/output error)"}},
    };
    for (const ExplainCase& c : cases) {
        // The text is built once per case and printed on failure, so a missing piece can be judged
        // against the whole sentence.
        const std::string text = link::ExplainSerialProblem(c.problem);
        for (const std::string& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos) << c.name << ": " << text;
        // The explanation has to stay on one line: the log puts its own line break after it, and
        // the tooltip shows the same text.
        EXPECT_EQ(text.find('\n'), std::string::npos) << c.name;
    }
    // A default-constructed problem gives an empty text, so no explanation is made up when nothing
    // is known.
    EXPECT_EQ(link::ExplainSerialProblem({}), "");
}

// Joining the device's group is advised only when that helps: the group may read and write
// the device, and it is not root's. Otherwise the administrator has to give access.
TEST(ExplainSerialProblem, PermissionAdvisesTheGroupOnlyWhereJoiningItHelps) {
    // The middle octal digit of mode decides, since it holds the group's rights: 6 is read and
    // write, 4 read only, 2 write only. So 0660 with group 20 leads to usermod, while 0640 and
    // 0620 do not. 0660 with group number 0 does not either, because that group is root's.
    struct Case {
        unsigned mode;
        unsigned groupId;
        const char* group;
        const char* says;  // the one advice expected
    } cases[] = {
        {0660, 20, "dialout", "sudo usermod -aG dialout $USER"},
        {0666, 5, "tty", "sudo usermod -aG tty $USER"},
        {0600, 0, "root", "open to its owner alone. Ask the administrator"},
        {0660, 0, "root", "open to its owner and the group root alone. Ask the administrator"},
        {0620, 5, "tty", "open to its owner alone. Ask the administrator"},
        {0640, 20, "dialout", "open to its owner alone. Ask the administrator"},
        {0600, 20, "dialout", "open to its owner alone. Ask the administrator"},
    };
    for (const Case& c : cases) {
        const std::string text =
            link::ExplainSerialProblem(Denied("COM5", "/dev/pts/1", c.group, c.mode, c.groupId));
        char name[32];
        // Prints the mode in octal as the table writes it, for example "0660 dialout". snprintf
        // cuts a longer name off at the size of the buffer.
        std::snprintf(name, sizeof name, "%04o %s", c.mode, c.group);
        // rfind with position 0 looks only at the start of the text, so this tests for a prefix.
        EXPECT_EQ(text.rfind("/dev/pts/1 (COM5): permission denied; ", 0), 0u) << name;
        EXPECT_NE(text.find(c.says), std::string::npos) << name << ": " << text;
        // The kind of advice is read off the expected text: one that starts with "sudo" is the
        // group advice. The two checks below then demand exactly one of usermod and the udev rule,
        // never both and never neither.
        const bool joins = std::string_view(c.says).starts_with("sudo");
        EXPECT_EQ(text.find("usermod") != std::string::npos, joins) << name << ": " << text;
        EXPECT_EQ(text.find("udev rule") != std::string::npos, !joins) << name << ": " << text;
    }
}

TEST(TcpTarget, AddressesAndPortsAreCheckedBeforeConnecting) {
    // Leading zeros are accepted here; DecimalTcpAddress removes them before the address is used.
    for (const char* good : {"192.168.2.153", "127.0.0.1", "0.0.0.0", "sensor-7.local", "localhost",
                             "192.168.002.153", "010.000.000.001"})
        EXPECT_TRUE(link::ValidTcpAddress(good)) << good;
    for (const char* bad : {"", "192.168.2", "192.168.2.256", "192.168.0256.1", "1.2.3.4.5",
                            "192.168..1", "10.0.0.1:80", "-host", "a b", "192.168.2.153x.5"})
        EXPECT_FALSE(link::ValidTcpAddress(bad)) << bad;
    for (const char* good : {"1", "10001", "65535"}) EXPECT_TRUE(link::ValidTcpPort(good)) << good;
    // 99999999999 does not fit into 32 bits, so it shows that a number too large to convert is
    // refused and not wrapped into the valid range. Trailing characters, as in "10001x", are
    // refused too instead of being cut off.
    for (const char* bad : {"", "0", "65536", "99999999999", "10001x", "-1", "1 0"})
        EXPECT_FALSE(link::ValidTcpPort(bad)) << bad;

    // An empty result means the target is usable. Spaces around either entry do not count.
    EXPECT_EQ(link::CheckTcpTarget(" 10.0.0.1 ", "10001 "), "");
    EXPECT_NE(link::CheckTcpTarget("10.0.0.300", "10001").find("\"10.0.0.300\" is not an IP"),
              std::string::npos);
    EXPECT_NE(link::CheckTcpTarget("10.0.0.3", "70000").find("1 to 65535"), std::string::npos);
}

class TcpConnectTest : public CoreFixture {
  protected:
    // Writes the settings directly, without going through the page's controls. Text and number are
    // both set because the messages quote the port as it was typed, for example "10001abc", which
    // a number could not give back.
    void Target(const char* address, const char* port) {
        sys.conn.commType = core::kCommTcp;
        sys.conn.ipAddress = address;
        sys.conn.portNumberText = port;
        sys.conn.tcpPort = core::PortNumberOf(port);
    }
};

TEST_F(TcpConnectTest, AnUnusableTargetIsRefusedWithoutTryingAndStaysOutOfTheHistory) {
    Target("192.168.2.300", "10001");
    EXPECT_EQ(connection::OpenTcpChannel(ctx), 0);
    // The check comes before the host is called, so a bad target costs no connection time-out. The
    // calls are not cleared in between, so the same check further down covers both attempts.
    EXPECT_TRUE(host.calls.empty()) << "nothing is tried";
    EXPECT_EQ(ui.statusLine, "TCP InvalidParameter");
    // The log gets the short text and the explanation, the status line only the short text, and
    // the tooltip only the explanation.
    EXPECT_EQ(ui.log.rfind("TCP InvalidParameter\n\"192.168.2.300\" is not an IP address", 0), 0u)
        << ui.log;
    EXPECT_EQ(ui.tooltip.rfind("\"192.168.2.300\"", 0), 0u);
    EXPECT_TRUE(ui.history.empty());

    Target("192.168.2.3", "10001abc");
    EXPECT_EQ(connection::OpenTcpChannel(ctx), 0);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_NE(ui.tooltip.find("\"10001abc\" is not a port number"), std::string::npos);
}

// Zero-padded, as the sensor's documents write addresses: connected to as decimal numbers
// (a socket library would read "010" as octal 8).
TEST_F(TcpConnectTest, AZeroPaddedAddressIsConnectedToAsDecimal) {
    // Each part loses its leading zeros, but one digit is kept: "000" becomes "0" and "010"
    // becomes "10". A host name is returned as it is.
    EXPECT_EQ(link::DecimalTcpAddress("010.000.002.153"), "10.0.2.153");
    EXPECT_EQ(link::DecimalTcpAddress("sensor-7.local"), "sensor-7.local");
    Target("192.168.002.010", "10001");
    // The fake host answers with this code. A positive one counts as connected, and OpenTcpChannel
    // turns it into 1.
    host.tcpConnectCode = 3;
    EXPECT_EQ(connection::OpenTcpChannel(ctx), 1);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].rfind("ConnectTcp 192.168.2.10:10001 ", 0), 0u) << host.calls[0];
}

TEST_F(TcpConnectTest, OnlyAddressesThatConnectedEnterTheHistory) {
    ui.history = {"10.0.0.1"};
    ui.ctl[Ctl::IpAddress].text = "10.0.0.9";
    // Committing the address field stores the address in the settings but leaves the history
    // alone.
    connection::CC_STRINGipAddress(ctx, Event::Commit);
    EXPECT_EQ(sys.conn.ipAddress, "10.0.0.9");
    EXPECT_EQ(ui.history, std::vector<std::string>{"10.0.0.1"}) << "typing alone adds nothing";

    Target("10.0.0.9", "10001");
    host.tcpConnectCode = -2;
    host.tcpReason = "Connection refused";
    EXPECT_EQ(connection::OpenTcpChannel(ctx), 0);
    EXPECT_EQ(ui.history, std::vector<std::string>{"10.0.0.1"});
    // The log is compared as a whole, so this also proves that committing the address above wrote
    // nothing to it.
    EXPECT_EQ(ui.log,
              "TCP UnableToEstablishConnection\n10.0.0.9:10001 refused the connection "
              "(Connection refused): nothing listens on that port. Check the port number and "
              "that the sensor is switched on, then press CONNECT.\n");
    EXPECT_EQ(ui.statusLine, "TCP UnableToEstablishConnection");

    // The same target is tried again and now connects, which puts it in front of the older entry.
    host.tcpConnectCode = 3;
    EXPECT_EQ(connection::OpenTcpChannel(ctx), 1);
    EXPECT_EQ(ui.history, (std::vector<std::string>{"10.0.0.9", "10.0.0.1"}));

    // The add button is an explicit wish, but only for an address.
    ui.ctl[Ctl::IpAddress].text = "not an address!";
    // The text is no valid address, so the history keeps its two entries.
    connection::CC_EDITIpAdress(ctx, Event::Commit);
    EXPECT_EQ(ui.history.size(), 2u);
}

TEST_F(TcpConnectTest, SerialOpenFailureExplainsAfterThePartText) {
    host.serialOpenCode = -7;
    host.serialProblem = {
        Kind::Permission, "COM1", "/dev/ttyUSB0", "Permission denied", "dialout", "", {}};
    EXPECT_EQ(connection::OpenSerialChannel(ctx, 1, 4), -7);
    EXPECT_EQ(ui.statusLine, "Cannot open port");
    // The expected text comes from the function itself, so this test fixes where the explanation
    // is shown and not how it is worded.
    const std::string why = link::ExplainSerialProblem(host.serialProblem);
    EXPECT_EQ(ui.log, "Cannot open port\n" + why + "\n");
    EXPECT_EQ(ui.tooltip, why);
}

// A port that hangs up is closed at once; the next exchange still reports the lost input,
// unless a port was opened again meanwhile.
TEST_F(TcpConnectTest, AGoneSerialPortReportsLostInputOnceAndOnlyWhileClosed) {
    Open(core::kCommRs232);
    std::vector<std::uint16_t> lost;
    link.SetLostHandler([&](std::uint16_t type) {
        lost.push_back(type);
        connection::ReportChannelLost(ctx, type);
    });
    // The closed port and its problem must be in place before OnSerialGone, because the handler
    // runs inside that call and its report reads the problem.
    host.serialOpen = false;  // the host closed the port that went away
    host.serialProblem = {Kind::Gone, "COM1", "/dev/ttyUSB0", "the device hung up", "", "", {}};
    link.OnSerialGone();
    EXPECT_EQ(lost, std::vector<std::uint16_t>{core::kCommRs232});
    EXPECT_EQ(sys.conn.comOpen, 0);
    EXPECT_EQ(ui.statusLine, link::kTextPortGone);
    EXPECT_TRUE(ui.red);
    EXPECT_EQ(ui.log, std::string(link::kTextPortGone) + "\n" +
                          link::ExplainSerialProblem(host.serialProblem) + "\n");

    link.PrepareRequest(5, 0, nullptr, 0);
    // The first exchange after the loss uses up the pending report; the second one, with the port
    // still closed, is a plain time-out.
    EXPECT_EQ(link.ExchangeRequest(8), -1);
    EXPECT_EQ(sys.status, "TIMEOUT! COMM ERROR: INPUT LOST!");
    EXPECT_EQ(link.ExchangeRequest(8), -1);
    EXPECT_EQ(sys.status, "TIMEOUT!") << "reported once";

    // This sets the report pending once more. Opening the port before the next exchange drops it,
    // so the exchange succeeds.
    link.OnSerialGone();
    host.OpenSerial(1, 115200);  // plugged in again and connected
    EXPECT_EQ(link.ExchangeRequest(8), 1) << sys.status.Str();

    // The handler is called for TCP as well, now with the TCP type, but ReportChannelLost leaves
    // the status line as the serial loss set it.
    link.OnTcpEvent(link::kTcpDisconnect);
    EXPECT_EQ(lost.back(), core::kCommTcp);
    EXPECT_EQ(ui.statusLine, link::kTextPortGone) << "the server's close shows nothing yet";
}

}  // namespace
}  // namespace kvor::test
