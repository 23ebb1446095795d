#pragma once
// The program's real link — Qt channels and event pump — with a recording window, for tests
// against the simulated sensor over loopback TCP or a pseudo-terminal.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>

#include "connection/Connect.h"
#include "core/System.h"
#include "platform/QtChannelHost.h"
#include "platform/QtEventPump.h"
#include "sim/Simulator.h"
#include "support/Fakes.h"

namespace kvor::test {

// A simulated sensor serving TCP on a free port of the loopback for as long as it lives.
struct TcpSim {
    sim::Simulator sim;
    int port;
    explicit TcpSim(const sim::Options& options = {})
        : sim(options), port(sim.ServeTcp("127.0.0.1", 0)) {
        sim.Start();
    }
};

struct LiveLink {
    QTemporaryDir dir;  // the program directory: COMn links live here
    core::System sys;
    platform::QtEventPump pump;
    link::Link link{sys.conn, sys.status, sys.run, pump};
    platform::QtChannelHost host{link, pump, dir.path()};
    FakeUi ui;
    link::Context ctx{sys, link, ui, pump, host};

    LiveLink() { link.SetHost(&host); }
    ~LiveLink() {
        host.DisconnectTcp();
        host.CloseSerial(sys.conn.comPort);
    }

    // Where a simulator's pseudo-terminal must be linked to be COM port n.
    std::string ComLink(int n) const {
        return QDir(dir.path()).filePath(QStringLiteral("COM%1").arg(n)).toStdString();
    }

    // Opens the channel as start-up does; the result of the open.
    int OpenTcp(int port) {
        sys.conn.commType = core::kCommTcp;
        sys.conn.ipAddress = "127.0.0.1";
        sys.conn.portNumberText = std::to_string(port);
        sys.conn.tcpPort = port;
        return connection::OpenTcpChannel(ctx);
    }
    int OpenSerial(int comPort) {
        sys.conn.commType = core::kCommRs232;
        sys.conn.comPort = static_cast<std::uint16_t>(comPort);
        return sys.conn.comOpen = connection::OpenSerialChannel(ctx, sys.conn.comPort, 4);
    }
};

// A link opened over TCP to a simulated sensor of its own, as a successful start-up leaves it.
class LiveTcpTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(live.OpenTcp(served.port), 1) << ui.statusLine; }

    TcpSim served;
    sim::Simulator& simulator = served.sim;
    LiveLink live;
    core::System& sys = live.sys;
    FakeUi& ui = live.ui;
    link::Context& ctx = live.ctx;
};

}  // namespace kvor::test
