// kvor-cli measure as a production line runs it, a process writing its rows into a file,
// against the simulated sensor: polls per second over loopback TCP beside the bare blocking
// client measured in the same run, and over a pseudo-terminal paced at 115200 baud against
// the line's limit; the CPU time per poll of both. Exits with 1 when a target is missed.
//
//   measure_bench [seconds of each turn, default 0.3]
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BareClient.h"
#include "sim/Simulator.h"

namespace {

using kvor::bench::Result;
using kvor::bench::WallSeconds;

// CPU time of every thread of a process so far, seconds (the scheduler's own count, in
// nanoseconds, rather than the 10 ms ticks of /proc/PID/stat).
double ProcessCpuSeconds(qint64 pid) {
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    double total = 0.0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in(tasks.filePath(task + "/schedstat").toStdString());
        double ns = 0.0;
        if (in >> ns) total += ns * 1e-9;
    }
    return total;
}

// `kvor-cli <target> measure -o FILE` without a count, as a production line leaves it
// running. Between its turns it is paused (SIGSTOP), so that it and the bare client take
// many short turns and both meet the same load of the machine; at the end it gets Ctrl-C
// as from a user, which must end it cleanly.
class Tool {
  public:
    Tool(kvor::sim::Simulator& sim, const QStringList& target, const QString& file,
         std::uint64_t warmUp)
        : sim_(sim) {
        cli_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cli_.start(KVOR_CLI_PROGRAM, target + QStringList{"measure", "-o", file});
        if (!cli_.waitForStarted(10000)) throw std::runtime_error("kvor-cli did not start");
        const std::uint64_t base = sim.OrdersReceived();
        const double deadline = WallSeconds() + 20.0;
        while (sim.OrdersReceived() < base + warmUp) {
            if (WallSeconds() > deadline || cli_.state() != QProcess::Running)
                throw std::runtime_error("kvor-cli did not start polling");
            usleep(2000);
        }
    }
    ~Tool() {
        if (cli_.state() == QProcess::Running) {
            Signal(SIGCONT);
            cli_.kill();
            cli_.waitForFinished(5000);
        }
    }
    // Polls per second and CPU seconds per poll, counted where the simulator receives them.
    Result Turn(double seconds) {
        Signal(SIGCONT);
        usleep(20000);  // back in its stride
        const std::uint64_t n0 = sim_.OrdersReceived();
        const double t0 = WallSeconds(), c0 = ProcessCpuSeconds(cli_.processId());
        usleep(static_cast<useconds_t>(seconds * 1e6));
        const std::uint64_t n1 = sim_.OrdersReceived();
        const double t1 = WallSeconds(), c1 = ProcessCpuSeconds(cli_.processId());
        Signal(SIGSTOP);
        const double polls = static_cast<double>(n1 - n0);
        return {polls / (t1 - t0), (c1 - c0) / polls};
    }
    void End() {
        Signal(SIGCONT);
        Signal(SIGINT);
        // An unbounded measure that Ctrl-C ends has written its rows and exits 130.
        if (!cli_.waitForFinished(10000) || cli_.exitStatus() != QProcess::NormalExit ||
            cli_.exitCode() != 130)
            throw std::runtime_error("kvor-cli did not end cleanly on Ctrl-C");
    }

  private:
    void Signal(int signal) { ::kill(static_cast<pid_t>(cli_.processId()), signal); }
    kvor::sim::Simulator& sim_;
    QProcess cli_;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
    QTemporaryDir dir;
    const QString rows = QDir(dir.path()).filePath("rows.csv");
    const std::string comLink = QDir(dir.path()).filePath("ttyKVOR").toStdString();

    kvor::sim::Options options;
    options.pace = true;  // the pseudo-terminal only; TCP answers at once
    options.recordRequests = false;
    kvor::sim::Simulator sim(options);
    const int port = sim.ServeTcp("127.0.0.1", 0);
    sim.ServePty(comLink);
    // kvor-cli inherits the core of this thread, so it meets the bare client's placement.
    kvor::bench::StartOnOwnCore([&] { sim.Start(); });

    bool allMet = true;
    try {
        // Loopback TCP: bare client, kvor-cli and the link alone take turns. The machine's
        // load drifts, so each round's runs are compared with each other and the middle
        // ratio counts.
        constexpr int kRounds = 15;
        std::vector<double> bareRate, bareCpu, toolRate, toolCpu, ratios, linkRatios;
        const QStringList tcp{"--tcp", QString("127.0.0.1:%1").arg(port)};
        Tool tool(sim, tcp, rows, 200);
        // The tool's link by itself in this process: the ceiling of any tool on it.
        kvor::bench::LinkAlone alone(dir.path());
        alone.sys.conn.commType = kvor::core::kCommTcp;
        if (alone.host.ConnectTcp("127.0.0.1", port, 4000) < 0) throw std::runtime_error("connect");
        auto poll = [&] { return alone.Poll(); };
        const int fd = kvor::bench::BareTcp(port);
        auto exchange = [fd] { return kvor::bench::BareExchange(fd); };
        const int count = std::max(1000, static_cast<int>(seconds * 10000));
        for (int r = 0; r < kRounds; ++r) {
            const Result bare = kvor::bench::Measure(count, exchange, 50, "bare exchange failed");
            const Result cli = tool.Turn(seconds);
            const Result link = kvor::bench::Measure(count, poll, 50, "link poll failed");
            bareRate.push_back(bare.perSecond);
            bareCpu.push_back(bare.cpuPerExchange);
            toolRate.push_back(cli.perSecond);
            toolCpu.push_back(cli.cpuPerExchange);
            ratios.push_back(cli.perSecond / bare.perSecond);
            linkRatios.push_back(link.perSecond / bare.perSecond);
        }
        tool.End();
        close(fd);
        alone.host.DisconnectTcp();
        const double ratio = Median(ratios);
        const bool tcpMet = ratio >= 0.95;
        allMet = allMet && tcpMet;
        std::printf(
            "TCP  bare %8.0f polls/s %6.1f us cpu | kvor-cli measure %8.0f polls/s %6.1f us cpu "
            "| ratio %.3f (>= 0.95 %s) | the link alone %.3f\n",
            Median(bareRate), Median(bareCpu) * 1e6, Median(toolRate), Median(toolCpu) * 1e6, ratio,
            Verdict(tcpMet), Median(linkRatios));

        // The paced pseudo-terminal at 115200 baud, 10 bits a byte: the line carries the
        // 8-byte request and the 56-byte answer of every poll. The simulator paces only what
        // it sends, so a client that loses no time gets above that limit; the bare client on
        // the same line shows how far.
        const double limit = 115200.0 / 10.0 / (8 + 56);
        const int serialFd = kvor::bench::BareSerial(comLink);
        auto serialExchange = [serialFd] { return kvor::bench::BareExchange(serialFd); };
        const Result bare = kvor::bench::Measure(static_cast<int>(limit * std::max(seconds, 3.0)),
                                                 serialExchange, 20, "bare exchange failed");
        close(serialFd);
        const QStringList serial{"--serial", QString::fromStdString(comLink), "--baud", "115200"};
        Tool pacedTool(sim, serial, rows, 20);
        const Result paced = pacedTool.Turn(std::max(seconds, 3.0));
        pacedTool.End();
        const double lineRatio = paced.perSecond / limit;
        const bool ptyMet = lineRatio >= 0.97;
        allMet = allMet && ptyMet;
        std::printf(
            "pty  line limit %6.1f polls/s | bare %6.1f polls/s %6.1f us cpu | kvor-cli measure "
            "%6.1f polls/s %6.1f us cpu | ratio to the limit %.3f (>= 0.97 %s), to bare %.3f\n",
            limit, bare.perSecond, bare.cpuPerExchange * 1e6, paced.perSecond,
            paced.cpuPerExchange * 1e6, lineRatio, Verdict(ptyMet),
            paced.perSecond / bare.perSecond);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "measure_bench: %s\n", e.what());
        sim.Stop();
        return 2;
    }
    sim.Stop();
    return allMet ? 0 : 1;
}
