// Exchanges per second and CPU time per exchange of the tool's link (Qt channels, event
// pump) against a bare blocking client on the same simulated sensor, in the same run.
// Prints the ratios and whether each meets its target.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <vector>

#include "bench/BareClient.h"
#include "core/System.h"
#include "link/Link.h"
#include "platform/QtChannelHost.h"
#include "platform/QtEventPump.h"
#include "sim/Simulator.h"

namespace {

using namespace kvor::bench;

// The middle of the runs, by rate and by CPU each.
Result Median(std::vector<Result> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Result& a, const Result& b) { return a.perSecond < b.perSecond; });
    const double rate = runs[runs.size() / 2].perSecond;
    std::sort(runs.begin(), runs.end(),
              [](const Result& a, const Result& b) { return a.cpuPerExchange < b.cpuPerExchange; });
    return {rate, runs[runs.size() / 2].cpuPerExchange};
}

constexpr int kWarmUp = 20;

void Report(const char* what, const Result& bare, const Result& tool) {
    const double rate = tool.perSecond / bare.perSecond;
    const double cpu = tool.cpuPerExchange / bare.cpuPerExchange;
    std::printf(
        "%-5s bare %8.0f/s %7.1f us cpu | tool %8.0f/s %7.1f us cpu | rate %.2f (>= 0.80 %s) cpu "
        "%.2f (<= 2.00 %s)\n",
        what, bare.perSecond, bare.cpuPerExchange * 1e6, tool.perSecond, tool.cpuPerExchange * 1e6,
        rate, rate >= 0.8 ? "met" : "MISSED", cpu, cpu <= 2.0 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
    QTemporaryDir dir;
    const std::string comLink = QDir(dir.path()).filePath("COM7").toStdString();

    kvor::sim::Simulator sim;
    const int port = sim.ServeTcp("127.0.0.1", 0);
    sim.ServePty(comLink);
    kvor::bench::StartOnOwnCore([&] { sim.Start(); });

    LinkAlone alone(dir.path());
    auto& sys = alone.sys;
    auto& host = alone.host;
    auto toolExchange = [&] { return alone.Poll(); };

    // Two cores shared with the simulator make single runs noisy: bare client and tool take
    // turns, five rounds each, and the medians are compared.
    constexpr int kRounds = 5;
    auto compare = [&](const char* what, const std::function<int()>& openBare,
                       const std::function<bool()>& openTool,
                       const std::function<void()>& closeTool) {
        std::vector<Result> bare, tool;
        for (int r = 0; r < kRounds; ++r) {
            const int fd = openBare();
            auto bareExchange = [fd] { return BareExchange(fd); };
            bare.push_back(Measure(count / kRounds, bareExchange, kWarmUp));
            close(fd);
            if (!openTool()) throw std::runtime_error("open");
            tool.push_back(Measure(count / kRounds, toolExchange, kWarmUp));
            closeTool();
        }
        Report(what, Median(bare), Median(tool));
    };

    // TCP
    sys.conn.commType = kvor::core::kCommTcp;
    compare(
        "TCP", [&] { return BareTcp(port); },
        [&] { return host.ConnectTcp("127.0.0.1", port, 4000) >= 0; },
        [&] { host.DisconnectTcp(); });
    {
        // What guarding each exchange with separate system calls costs any client: the bare
        // client against the same client with the input cleared first and a poll with a
        // time-out before the read (as the link did before its socket's reads waited).
        std::vector<Result> bare, guarded;
        for (int r = 0; r < kRounds; ++r) {
            const int fd = BareTcp(port);
            bare.push_back(Measure(count / kRounds, [fd] { return BareExchange(fd); }, kWarmUp));
            guarded.push_back(
                Measure(count / kRounds, [fd] { return GuardedExchange(fd); }, kWarmUp));
            close(fd);
        }
        const Result b = Median(bare), g = Median(guarded);
        std::printf("guard bare %8.0f/s %7.1f us cpu | flush and time-out %8.0f/s %7.1f us cpu | "
                    "rate %.2f\n",
                    b.perSecond, b.cpuPerExchange * 1e6, g.perSecond, g.cpuPerExchange * 1e6,
                    g.perSecond / b.perSecond);
    }
    if (host.ConnectTcp("127.0.0.1", port, 4000) < 0) return 2;

    // A wait for an answer that never comes (TCP: 2 s) must sleep, not spin.
    kvor::sim::FaultOptions silent;
    silent.kind = kvor::sim::FaultKind::NoAnswer;
    sim.SetFault(silent);
    const double w0 = WallSeconds(), c0 = CpuSeconds();
    toolExchange();
    const double waitWall = WallSeconds() - w0, waitCpu = (CpuSeconds() - c0) / waitWall;
    std::printf("wait  %.2f s without an answer: %.4f s cpu per second of waiting (< 0.05 %s)\n",
                waitWall, waitCpu, waitCpu < 0.05 ? "met" : "MISSED");
    sim.SetFault(kvor::sim::FaultOptions{});
    host.DisconnectTcp();

    // RS-232 over the pseudo-terminal
    sys.conn.commType = kvor::core::kCommRs232;
    compare(
        "pty", [&] { return BareSerial(comLink); }, [&] { return host.OpenSerial(7, 115200) >= 0; },
        [&] { host.CloseSerial(7); });
    host.CloseSerial(7);
    sim.Stop();
    return 0;
}
