// The Qt side of the platform: the event pump, the serial port over a pseudo-terminal and
// the TCP client over loopback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "core/ParameterSet.h"
#include "core/System.h"
#include "link/Link.h"
#include "platform/QtChannelHost.h"
#include "platform/QtEventPump.h"
#include "platform/QtProgramDir.h"
#include "sim/Simulator.h"
#include "support/TempDir.h"

namespace kvor::platform {

using namespace core;
namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool WaitFor(EventPump& pump, const std::function<bool()>& done, double seconds = 3.0) {
    const double deadline = pump.Now() + seconds;
    while (!done() && pump.Now() < deadline) pump.WaitUntil(std::min(deadline, pump.Now() + 0.05));
    return done();
}

// The settings go beside a portable program; an installed one, or one in a folder of the
// system's programs even where it may be written (as root), keeps them per user.
TEST(ProgramFoldersTest, BesideAPortableProgramElsePerUser) {
    const struct {
        const char* exeDir;
        bool writable;
        bool beside;
    } cases[] = {
        {"/opt/kvor", true, true},          {"/home/ann/kvor", true, true},
        {"/opt/kvor", false, false},        {"/usr/bin", true, false},
        {"/usr/local/bin", true, false},    {"/usr/bin/", true, false},
        {"/bin", true, false},              {"/usr/../opt/kvor", true, true},
    };
    for (const auto& c : cases) {
        const platform::ProgramFolders f = platform::ChooseProgramFolders(
            QString::fromLatin1(c.exeDir), QStringLiteral("/home/ann/.config/kvor-mx-scope"),
            [&c](const QString&) { return c.writable; });
        EXPECT_EQ(f.dir, c.beside ? QString::fromLatin1(c.exeDir)
                                  : QStringLiteral("/home/ann/.config/kvor-mx-scope"))
            << c.exeDir;
        EXPECT_EQ(f.installDir.isEmpty(), c.beside) << c.exeDir;
    }
}

TEST(QtEventPumpTest, WaitSleepsUntilTheDeadlineWithoutSpinning) {
    QtEventPump pump;
    const double start = pump.Now();
    const double cpu = CpuSeconds();
    pump.Delay(0.5);
    const double elapsed = pump.Now() - start;
    EXPECT_GE(elapsed, 0.5);
    EXPECT_LT(elapsed, 0.8);
    EXPECT_LT(CpuSeconds() - cpu, 0.1);  // a spinning wait burns the whole 0.5 s
}

TEST(QtEventPumpTest, WaitWakesForAnEventBeforeTheDeadline) {
    QtEventPump pump;
    bool fired = false;
    QTimer::singleShot(50, [&fired] { fired = true; });
    const double start = pump.Now();
    while (!fired && pump.Now() < start + 2.0) pump.WaitUntil(start + 2.0);
    EXPECT_TRUE(fired);
    EXPECT_LT(pump.Now() - start, 1.0);
}

// A channel host with the records it reports to, in a program directory of its own.
class ChannelHostTest : public ::testing::Test {
  protected:
    ChannelHostTest() : link(sys.conn, sys.status, sys.run, pump), host(link, pump, Dir()) {
        link.SetHost(&host);
    }
    QString Dir() const { return QString::fromStdString(dir.Path().string()); }

    test::TempDir dir;
    System sys;
    QtEventPump pump;
    link::Link link;
    QtChannelHost host;
};

TEST_F(ChannelHostTest, ComPortMeansTheProgramDirectoryEntryOrTheStandardDevice) {
    EXPECT_EQ(host.SerialDeviceName(5), "/dev/ttyS4");
    std::filesystem::create_symlink("/dev/null", dir.Path() / "COM5");
    EXPECT_EQ(host.SerialDeviceName(5), dir.File("COM5"));
    EXPECT_EQ(host.SerialDeviceName(1), "/dev/ttyS0");
}

TEST_F(ChannelHostTest, MissingComPortIsAnInvalidPortNumber) {
    EXPECT_EQ(host.OpenSerial(200, 115200), -2);  // no /dev/ttyS199
    EXPECT_EQ(host.Serial(), nullptr);
    std::filesystem::create_symlink(dir.File("gone"), dir.Path() / "COM9");  // dangling link
    EXPECT_EQ(host.OpenSerial(9, 115200), -2);
    EXPECT_EQ(host.LastSerialProblem().port, "COM9");
    // A device named by its path is named so, not by the COM number standing in for it.
    host.SetSerialDevice(dir.File("adapter"));
    EXPECT_EQ(host.OpenSerial(1, 115200), -2);
    EXPECT_EQ(host.LastSerialProblem().port, dir.File("adapter"));
}

TEST_F(ChannelHostTest, SerialPortOverAPseudoTerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::filesystem::create_symlink(ptsname(master), dir.Path() / "COM7");

    ASSERT_EQ(host.OpenSerial(7, 115200), 0);
    link::Channel* serial = host.Serial();
    ASSERT_NE(serial, nullptr);

    const std::uint8_t request[] = {0x55, 0x01, 0x00, 0x00};
    EXPECT_EQ(serial->Write(request, sizeof request), 4);
    std::uint8_t got[8] = {};
    pollfd pfd{master, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 2000), 1);
    ASSERT_EQ(read(master, got, sizeof got), 4);
    EXPECT_EQ(std::memcmp(got, request, 4), 0);

    // The answer arrives while the read sleeps in the pump.
    QTimer::singleShot(100, [master] { EXPECT_EQ(write(master, "xyz", 3), 3); });
    std::uint8_t answer[3] = {};
    EXPECT_EQ(serial->Read(answer, 3), 3);
    EXPECT_EQ(std::string(answer, answer + 3), "xyz");

    // Fewer bytes than asked for: the read gives up after its time-out, asleep.
    ASSERT_EQ(write(master, "q", 1), 1);
    const double start = pump.Now();
    const double cpu = CpuSeconds();
    std::uint8_t rest[4] = {};
    EXPECT_EQ(serial->Read(rest, 4), 1);
    EXPECT_NEAR(pump.Now() - start, 1.5, 0.3);
    EXPECT_LT(CpuSeconds() - cpu, 0.2);
    EXPECT_EQ(serial->ErrorStatus(), 0);

    host.CloseSerial(7);
    EXPECT_EQ(host.Serial(), nullptr);
    close(master);
}

TEST_F(ChannelHostTest, RefusedTcpPortIsUnableToEstablishConnection) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const int port = server.serverPort();
    server.close();
    const double start = pump.Now();
    EXPECT_EQ(host.ConnectTcp("127.0.0.1", port, 4000), -2);
    EXPECT_LT(pump.Now() - start, 2.0);
    EXPECT_EQ(host.Tcp(), nullptr);
}

TEST_F(ChannelHostTest, TcpDataAndTheServersCloseReachTheLink) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const int handle = host.ConnectTcp("127.0.0.1", server.serverPort(), 4000);
    ASSERT_GE(handle, 1);
    ASSERT_NE(host.Tcp(), nullptr);
    sys.conn.tcpOpen = 1;
    ASSERT_TRUE(WaitFor(pump, [&] { return server.hasPendingConnections(); }));
    QTcpSocket* sensor = server.nextPendingConnection();

    sensor->write("\x55\x08\x00\x00\x00", 5);
    sensor->flush();
    ASSERT_TRUE(WaitFor(pump, [&] { return sys.conn.rxCount == 5; }));
    EXPECT_EQ(link.rx[0], 0x55);
    EXPECT_EQ(link.rx[1], 0x08);

    // Requests reach the sensor.
    const std::uint8_t request[] = {0x55, 0x07};
    EXPECT_EQ(host.Tcp()->Write(request, 2), 2);
    ASSERT_TRUE(WaitFor(pump, [&] { return sensor->bytesAvailable() == 2; }));

    sensor->disconnectFromHost();
    ASSERT_TRUE(WaitFor(pump, [&] { return sys.conn.tcpOpen == 0; }));
    EXPECT_EQ(sys.status, "SERVER HAS CLOSED CONNECTION!");
}

// Bytes the link had no room for are kept, as a buffered socket keeps them, and reach it
// with the next data once room is made (the recorder consumes frames that way).
TEST_F(ChannelHostTest, BytesBeyondTheLinksRoomWaitForItsNextRead) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    ASSERT_GE(host.ConnectTcp("127.0.0.1", server.serverPort(), 4000), 1);
    sys.conn.tcpOpen = 1;
    ASSERT_TRUE(WaitFor(pump, [&] { return server.hasPendingConnections(); }));
    QTcpSocket* sensor = server.nextPendingConnection();

    QByteArray burst(link::kBufferSize + 100, '\x11');
    burst[link::kBufferSize] = '\x22';
    sensor->write(burst);
    ASSERT_TRUE(WaitFor(pump, [&] { return sys.conn.rxCount == link::kBufferSize; }));
    pump.Delay(0.1);
    sys.conn.rxCount = 0;
    sensor->write("\x33", 1);
    ASSERT_TRUE(WaitFor(pump, [&] { return sys.conn.rxCount == 101; }));
    EXPECT_EQ(link.rx[0], 0x22);
    EXPECT_EQ(link.rx[100], 0x33);

    // A flood while the link's buffer is full is held to a bound.
    sensor->write(QByteArray(10 * QtTcpChannel::kHoldLimit, '\x44'));
    ASSERT_TRUE(WaitFor(pump, [&] { return sensor->bytesToWrite() == 0; }));
    pump.Delay(0.2);
    EXPECT_LE(host.Tcp()->BytesWaiting(), static_cast<std::size_t>(2 * QtTcpChannel::kHoldLimit));
}

// Polls back to back over TCP wait on the socket itself, not in the event loop, yet what
// is posted to the thread keeps being delivered within milliseconds, and timers still fire;
// the server's close found by such a wait reaches the link at once.
TEST_F(ChannelHostTest, BackToBackPollsOverTcpStillDeliverWhatIsPosted) {
    sim::Simulator sensor;
    const int port = sensor.ServeTcp("127.0.0.1", 0);
    sensor.Start();
    sys.conn.commType = kCommTcp;
    ASSERT_GE(host.ConnectTcp("127.0.0.1", port, 4000), 1);
    sys.conn.tcpOpen = 1;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    // Another thread posts a request every 5 ms; each one notes how late it ran.
    QObject receiver;
    std::atomic<bool> polling{true};
    std::vector<double> delays;
    std::thread poster([&] {
        while (polling) {
            const double posted = pump.Now();
            QMetaObject::invokeMethod(
                &receiver, [this, &delays, posted] { delays.push_back(pump.Now() - posted); },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    int polls = 0;
    const double start = pump.Now();
    bool failed = false;
    while (pump.Now() - start < 0.5 && !failed) {
        link.PrepareRequest(8, 0, nullptr, 0);
        failed = link.ExchangeRequest(8) != 1;
        ++polls;
    }
    polling = false;
    poster.join();
    ASSERT_FALSE(failed) << sys.status.Str();
    EXPECT_GT(polls, 100);
    ASSERT_GT(delays.size(), 20u);  // a starved loop delivers none until the end
    EXPECT_LT(*std::max_element(delays.begin(), delays.end()), 0.1);
    EXPECT_GE(ticks, 5);
    QCoreApplication::sendPostedEvents();

    sensor.Stop();  // the server closes the conversation
    std::uint8_t buffer[16];
    EXPECT_EQ(host.Tcp()->WaitAndRead(buffer, sizeof buffer, 2.0), link::Channel::kCannotWait);
    EXPECT_EQ(sys.conn.tcpOpen, 0);
    EXPECT_EQ(sys.status, "SERVER HAS CLOSED CONNECTION!");
    EXPECT_EQ(host.Tcp(), nullptr);
}

TEST_F(ChannelHostTest, OurOwnDisconnectIsNotTheServerClosing) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const int first = host.ConnectTcp("127.0.0.1", server.serverPort(), 4000);
    ASSERT_GE(first, 1);
    EXPECT_GT(host.ConnectTcp("127.0.0.1", server.serverPort(), 4000), first);  // a new handle
    sys.conn.tcpOpen = 1;
    sys.status = "TCP-server-connect successfully!";
    host.DisconnectTcp();
    EXPECT_EQ(host.Tcp(), nullptr);
    pump.Delay(0.1);
    EXPECT_EQ(sys.conn.tcpOpen, 1);  // the caller keeps its own books
    EXPECT_EQ(sys.status, "TCP-server-connect successfully!");
}

// The serial port against the simulated sensor on a pseudo-terminal behind the entry COM3,
// as a USB adapter would be.
class SerialLineTest : public ChannelHostTest {
  protected:
    void Serve(const sim::Options& options = {}) {
        sensor = std::make_unique<sim::Simulator>(options);
        device = sensor->ServePty(dir.File("COM3"));
        sensor->Start();
        sys.conn.commType = kCommRs232;
    }
    int Echo() {
        link.PrepareRequest(5, 0, nullptr, 0);
        return link.ExchangeRequest(8);
    }

    std::unique_ptr<sim::Simulator> sensor;
    std::string device;
};

// An unplugged adapter: the device hangs up and reads end of file for ever. The port is
// closed at once instead of the idle program spinning on it, the link is told, and the next
// exchange still reports the lost input.
TEST_F(SerialLineTest, AHungUpPortIsClosedAndTheIdleProgramSleeps) {
    Serve();
    std::vector<std::uint16_t> lost;
    link.SetLostHandler([&](std::uint16_t type) { lost.push_back(type); });
    ASSERT_EQ(host.OpenSerial(3, 115200), 0);
    sys.conn.comOpen = 1;
    ASSERT_EQ(Echo(), 1) << sys.status.Str();

    sensor->HangUp();
    ASSERT_TRUE(WaitFor(pump, [&] { return host.Serial() == nullptr; }));
    EXPECT_EQ(lost, std::vector<std::uint16_t>{kCommRs232});
    EXPECT_EQ(sys.conn.comOpen, 0);
    EXPECT_EQ(sys.status, link::kTextPortGone);
    const link::SerialProblem gone = host.LastSerialProblem();
    EXPECT_EQ(gone.kind, link::SerialProblem::Kind::Gone);
    EXPECT_EQ(gone.port, "COM3");
    EXPECT_EQ(gone.device, device);

    const double cpu = CpuSeconds();
    pump.Delay(1.0);
    EXPECT_LT(CpuSeconds() - cpu, 0.3) << "the idle program spins on the dead device";

    EXPECT_EQ(Echo(), -1);
    EXPECT_EQ(sys.status, "TIMEOUT! COMM ERROR: INPUT LOST!");

    // Plugged in again: the link leads to a working device.
    ASSERT_EQ(host.OpenSerial(3, 115200), 0);
    EXPECT_EQ(Echo(), 1) << sys.status.Str();
}

// A sensor in its continuous output mode while no loop runs: what nobody reads is held to
// the input queue, and the port answers as before once the sensor is quiet again.
TEST_F(SerialLineTest, AStreamNobodyReadsIsHeldToTheInputQueue) {
    sim::Options streaming;
    streaming.continuous = true;
    Serve(streaming);
    ASSERT_EQ(host.OpenSerial(3, 115200), 0);
    sys.conn.comOpen = 1;
    // About 11.5 kB a second arrive; wait until far more than the queue has come.
    const double start = pump.Now();
    ASSERT_TRUE(WaitFor(pump, [&] { return host.Serial()->BytesWaiting() > 0; }));
    pump.Delay(1.5);
    EXPECT_GT(pump.Now() - start, 1.5);
    EXPECT_LE(host.Serial()->BytesWaiting(),
              static_cast<std::size_t>(QtSerialChannel::kInputQueue));
    EXPECT_GE(host.Serial()->BytesWaiting(),
              static_cast<std::size_t>(QtSerialChannel::kInputQueue) / 2);

    params::ParameterSet ram = sensor->Ram();
    ram[params::kRs232Mode] = 0;
    sensor->SetRam(ram);
    pump.Delay(0.1);  // the last values of the stream arrive
    EXPECT_EQ(Echo(), 1) << sys.status.Str();
}

// Two entries leading to one adapter are one port: the second open is refused and the user
// learns who holds the device.
TEST_F(SerialLineTest, TwoLinksToOneDeviceAreOnePort) {
    Serve();
    std::filesystem::create_symlink(device, dir.Path() / "COM4");
    QtChannelHost second(link, pump, Dir());
    ASSERT_EQ(host.OpenSerial(3, 115200), 0);
    EXPECT_EQ(second.OpenSerial(4, 115200), -7);
    EXPECT_EQ(second.Serial(), nullptr);
    const link::SerialProblem busy = second.LastSerialProblem();
    EXPECT_EQ(busy.kind, link::SerialProblem::Kind::Busy);
    EXPECT_EQ(busy.device, device);
    EXPECT_NE(busy.holder.find("process " + std::to_string(getpid())), std::string::npos)
        << busy.holder;
    ASSERT_EQ(Echo(), 1) << "the refused open left the holder's line alone: " << sys.status.Str();

    host.CloseSerial(3);
    EXPECT_EQ(second.OpenSerial(4, 115200), 0);
}

TEST_F(SerialLineTest, AMissingDeviceNamesThePortsThatExist) {
    Serve();
    EXPECT_EQ(host.OpenSerial(200, 115200), -2);
    link::SerialProblem missing = host.LastSerialProblem();
    EXPECT_EQ(missing.kind, link::SerialProblem::Kind::Missing);
    EXPECT_EQ(missing.device, "/dev/ttyS199");
    EXPECT_NE(std::find(missing.existing.begin(), missing.existing.end(), "COM3 = " + device),
              missing.existing.end());
    EXPECT_EQ(link::ExplainSerialProblem(missing).rfind("/dev/ttyS199 does not exist. ", 0), 0u);

    std::filesystem::create_symlink(dir.File("unplugged"), dir.Path() / "COM9");
    EXPECT_EQ(host.OpenSerial(9, 115200), -2);
    missing = host.LastSerialProblem();
    EXPECT_EQ(missing.device, dir.File("unplugged"));
    EXPECT_EQ(missing.port, "COM9");

    ASSERT_EQ(host.OpenSerial(3, 115200), 0);
    EXPECT_EQ(host.LastSerialProblem().kind, link::SerialProblem::Kind::None);
}

}  // namespace
}  // namespace kvor::platform
