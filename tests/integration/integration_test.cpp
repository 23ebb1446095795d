// The link and the identification over real loopback TCP and a pseudo-terminal, against
// the simulated sensor, with the Qt channels and event pump the program uses.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <memory>
#include <thread>

#include "app/Startup.h"
#include "sim/Simulator.h"
#include "support/LiveLink.h"

namespace kvor::test {
namespace {

using core::kCommRs232;
using core::kCommTcp;
using sim::FaultKind;

class LiveChannels : public ::testing::TestWithParam<std::uint16_t> {
  protected:
    void SetUp() override {
        comLink = live.ComLink(5);
        StartSim(sim::Options{});
    }
    void TearDown() override {
        if (simulator) simulator->Stop();
    }

    void StartSim(const sim::Options& options) {
        if (simulator) simulator->Stop();
        simulator = std::make_unique<sim::Simulator>(options);
        port = simulator->ServeTcp("127.0.0.1", 0);
        simulator->ServePty(comLink);
        simulator->Start();
    }

    // Opens the channel of the test's type as start-up does.
    void Open() {
        const int opened = GetParam() == kCommRs232 ? live.OpenSerial(5) : live.OpenTcp(port);
        ASSERT_EQ(opened, 1) << ui.statusLine;
    }

    void Fault(FaultKind kind, int order = sim::kEveryOrder) {
        sim::FaultOptions f;
        f.kind = kind;
        f.order = order;
        f.lateSeconds = 2.5;
        simulator->SetFault(f);
    }

    int Exchange(std::uint8_t order) {
        link.PrepareRequest(order, 0, nullptr, 0);
        return link.ExchangeRequest(8);
    }

    LiveLink live;
    core::System& sys = live.sys;
    link::Link& link = live.link;
    platform::QtEventPump& pump = live.pump;
    FakeUi& ui = live.ui;
    link::Context& ctx = live.ctx;
    std::string comLink;
    std::unique_ptr<sim::Simulator> simulator;
    int port = 0;
};

TEST_P(LiveChannels, IdentifiesTheSimulatedSensorWithExactlyTheSequence) {
    Open();
    ASSERT_EQ(connection::IdentifySensor(ctx), 1) << ui.statusLine;
    std::vector<int> orders;
    for (const auto& o : simulator->ReceivedOrders()) orders.push_back(o.order);
    EXPECT_EQ(orders, (std::vector<int>{5, 7, 10, 24, 2}));
    for (const auto& o : simulator->ReceivedOrders()) EXPECT_EQ(o.dataLength, 0);
    EXPECT_EQ(ui.statusLine, "K-VOR-MX.V410   16-Jun-2015");
    EXPECT_EQ(sys.conn.familyServed, 1);
    EXPECT_EQ(sys.hw.serialNo, 1234);
    EXPECT_EQ(sys.hw.firmwareVersion, 410);
    EXPECT_DOUBLE_EQ(sys.slopeUmPerPixel, 12.5);
    EXPECT_NE(ui.log.find("Serial-No:1234\n\n"), std::string::npos);
}

TEST_P(LiveChannels, EveryFaultEndsWithItsText) {
    struct Case {
        FaultKind kind;
        int result;
        const char* status;
    };
    const Case cases[] = {
        {FaultKind::None, 1, "unchanged"},
        {FaultKind::NoAnswer, -1, "TIMEOUT!"},
        {FaultKind::Late, -1, "TIMEOUT!"},
        {FaultKind::BadHeaderCrc, -1, "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!"},
        {FaultKind::BadDataCrc, -1, "ATTENTION! RECEIVED DATA FRAME IS INCORRECT!"},
        {FaultKind::Error, -1, "COMM ERROR! YOU MAY REDUCE BAUDRATE!"},
        {FaultKind::OtherOrder, 1, "unchanged"},
        {FaultKind::Garbage, -1, "ATTENTION! RECEIVED HEADER FRAME IS INCORRECT!"},
        {FaultKind::Drip, 1, "unchanged"},
    };
    Open();
    for (const Case& c : cases) {
        Fault(c.kind);
        sys.status = "unchanged";
        EXPECT_EQ(Exchange(8), c.result) << sim::FaultKindName(c.kind);
        EXPECT_EQ(sys.status.Str(), c.status) << sim::FaultKindName(c.kind);
        // Let what a fault sends after the exchange gave up (a late answer, the rest of a
        // garbage burst) arrive before the next request, as a user's next click would.
        Fault(FaultKind::None);
        pump.Delay(c.kind == FaultKind::Late ? 1.0 : 0.2);
    }
    EXPECT_EQ(Exchange(8), 1) << sys.status.Str();
}

TEST_P(LiveChannels, OversizeAnswerNeverOverrunsTheBuffer) {
    Open();
    Fault(FaultKind::Oversize);
    EXPECT_EQ(Exchange(8), -1);
    EXPECT_EQ(sys.status.Str(),
              GetParam() == kCommRs232 ? link::kTextBadHeader : link::kTextTimeout);
    EXPECT_LE(GetParam() == kCommTcp ? sys.conn.rxCount : 0u, link::kBufferSize);
}

// The sensor closes the connection (on RS-232: hangs the line up) instead of answering: the
// answer can no longer come, and the exchange ends at once instead of at its time-out.
TEST_P(LiveChannels, ServerClosingIsNoticed) {
    Open();
    Fault(FaultKind::Close);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(5), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800))
        << sys.status.Str();
    if (GetParam() == kCommTcp) {
        EXPECT_EQ(sys.conn.tcpOpen, 0);
        EXPECT_EQ(sys.status.Str(), "TIMEOUT!");
        const auto next = std::chrono::steady_clock::now();
        EXPECT_EQ(Exchange(5), -1);  // the next exchange times out too, at once
        EXPECT_LT(std::chrono::steady_clock::now() - next, std::chrono::milliseconds(800));
    }
}

// Frames the sensor sends by itself between two exchanges (here triggered ones, sent while
// the thread was busy elsewhere, so that they wait in the channel) are cleared before the
// next request and never taken for its answer; a busy loop's quick next exchange may skip
// that clearing, one after such a pause may not.
TEST_P(LiveChannels, FramesSentBetweenExchangesAreNotTakenForTheAnswer) {
    sim::Options options;
    options.triggerSeconds = 0.005;
    StartSim(options);
    Open();
    params::ParameterSet ram = simulator->Ram();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Exchange(8), 1) << sys.status.Str();
        ram[params::kRs232Mode] = 1;  // pulses send triggered frames
        simulator->SetRam(ram);
        // The sensor keeps quiet for 0.3 s after a request.
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        ram[params::kRs232Mode] = 0;
        simulator->SetRam(ram);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Exchange(8), 1) << sys.status.Str();
        EXPECT_EQ(link.header.order, 8) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, LiveChannels, ::testing::Values(kCommRs232, kCommTcp),
                         [](const auto& info) { return info.param == kCommRs232 ? "Pty" : "Tcp"; });

TEST(LiveTcp, MoreThan2048BytesWithoutAnExchangeAreCapped) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    LiveLink live;
    auto& sys = live.sys;
    auto& pump = live.pump;
    ASSERT_EQ(live.OpenTcp(server.serverPort()), 1);
    // The connect ran the event loop, so the server may have taken the connection already.
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(2000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write(QByteArray(3000, '\x11'));
    peer->flush();
    peer->waitForBytesWritten(1000);
    const double end = pump.Now() + 2.0;
    while (sys.conn.rxCount < link::kBufferSize && pump.Now() < end) pump.WaitUntil(end);
    pump.Delay(0.2);
    EXPECT_EQ(sys.conn.rxCount, link::kBufferSize);

    peer->close();
    const double end2 = pump.Now() + 2.0;
    while (sys.conn.tcpOpen != 0 && pump.Now() < end2) pump.WaitUntil(end2);
    EXPECT_EQ(sys.status.Str(), "SERVER HAS CLOSED CONNECTION!");
}

TEST(LiveStartUp, SettingsPortAndOutcomesOverTcp) {
    sim::Options options;
    for (auto [version, page] :
         {std::pair{410, core::Page::Evaluation}, {420, core::Page::Connection}}) {
        options.identity.firmwareVersion = version;
        TcpSim served(options);
        const int port = served.port;
        LiveLink live;
        core::System& sys = live.sys;
        FakeUi& ui = live.ui;
        link::Context& ctx = live.ctx;
        sys.conn.commType = kCommTcp;
        sys.conn.ipAddress = "127.0.0.1";
        sys.conn.portNumberText = std::to_string(port);
        app::StartUp(ctx);
        EXPECT_EQ(sys.conn.tcpPort, port);
        EXPECT_EQ(ui.page, page) << version;
        EXPECT_EQ(ui.red, version == 420) << version;
    }
}

}  // namespace
}  // namespace kvor::test
