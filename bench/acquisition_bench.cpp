// The RUN and VIDEO loops with the whole main window running (offscreen) against the
// simulated sensor: RUN over loopback TCP against a bare blocking client measured in the
// same run; RUN and VIDEO over a pseudo-terminal paced at 115200 baud against the line's
// limit; the tool's CPU share meanwhile; resident memory over many RUN cycles.
//
//   acquisition_bench [memory cycles, default 20000; 100000 for the full count]
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <qcustomplot.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Application.h"
#include "bench/BareClient.h"
#include "bench/WindowBench.h"
#include "core/Settings.h"
#include "link/Link.h"
#include "platform/QtChannelHost.h"
#include "platform/QtEventPump.h"
#include "sim/Simulator.h"

namespace {

using kvor::app::Application;
using kvor::bench::CpuSeconds;
using kvor::bench::Measure;
using kvor::bench::WallSeconds;
using kvor::core::Ctl;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// --- the reference: a bare blocking client polling order 8
kvor::bench::Result BareTcp(int port, int count) {
    const int fd = kvor::bench::BareTcp(port);
    auto exchange = [fd] { return kvor::bench::BareExchange(fd); };
    const auto result = Measure(count, exchange, 50, "bare exchange failed");
    close(fd);
    return result;
}

// The threads of this process.
std::vector<long> Tasks() {
    std::vector<long> tasks;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') tasks.push_back(std::atol(e->d_name));
        closedir(d);
    }
    return tasks;
}

// The tool's CPU time: the process's (window and sensor thread) without the simulator's
// threads, which serve in the same process.
struct ToolClock {
    std::vector<long> simulator;

    double Seconds() const {
        double total = kvor::bench::Seconds(CLOCK_PROCESS_CPUTIME_ID);
        for (const long task : simulator) {
            std::ifstream stat("/proc/self/task/" + std::to_string(task) + "/schedstat");
            double ns = 0;  // first field: nanoseconds on a core
            if (!(stat >> ns)) throw std::runtime_error("the simulator's CPU time is unreadable");
            total -= ns / 1e9;
        }
        return total;
    }
};

// --- the tool
struct Window {
    std::unique_ptr<Application> app;
    kvor::sim::Simulator& sim;
    const ToolClock& tool;

    Window(const QString& dir, const kvor::core::SettingsFile& s, kvor::sim::Simulator& simulator,
           const ToolClock& toolClock)
        : sim(simulator), tool(toolClock) {
        kvor::core::WriteSettingsFile(QDir(dir).filePath("MX-Scope.ini").toStdString(), s);
        app = std::make_unique<Application>(dir);
        app->Start();
        // The bench ends on SIGTERM and Ctrl+C as a command does: the window's own handling
        // only closes the window, and the measuring would go on without it.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        kvor::bench::WaitUntilSensorIdle(*app, 20.0);
        if (app->Sys().conn.familyServed != 1) throw std::runtime_error("sensor not identified");
        QCoreApplication::processEvents();
    }
    ~Window() { app->Window().close(); }

    struct Run {
        std::uint64_t cycles;
        double seconds, cpu;  // cpu: the tool's, window and sensor thread
        double windowCpu;     // the window thread's alone
    };
    // Starts a loop with its button and ends it, as a press on STOP would, after `warmUp`
    // + `cycles` cycles or `limit` seconds of measuring. The cycles are counted where the
    // simulator receives their requests (RUN polls one order a cycle, VIDEO two), by a watch
    // that looks every 25 ms and empties the simulator's request log on the way. It reads the
    // count and the clock together, so its pace costs no accuracy; it runs on the window's
    // thread, and a faster one would wake that thread more often than the window does.
    Run Loop(Ctl button, std::uint64_t warmUp, std::uint64_t cycles, double limit) {
        const std::uint64_t perCycle = button == Ctl::Video ? 2 : 1;
        auto* sys = &app->Sys();
        const std::uint64_t start = sim.OrdersReceived();
        std::uint64_t n0 = 0, n1 = 0;
        double t0 = 0, c0 = 0, t1 = 0, c1 = 0, w0 = 0, w1 = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const std::uint64_t seen = (sim.OrdersReceived() - start) / perCycle;
            sim.ClearReceivedOrders();
            if (t0 == 0) {
                if (seen >= warmUp)
                    t0 = WallSeconds(), c0 = tool.Seconds(), w0 = CpuSeconds(), n0 = seen;
            } else if (t1 == 0 && (seen - n0 >= cycles || WallSeconds() - t0 >= limit)) {
                t1 = WallSeconds(), c1 = tool.Seconds(), w1 = CpuSeconds(), n1 = seen;
                // As a press on STOP: the request reaches the loop on the sensor thread.
                app->Post([sys] { sys->run.runState = 1; });
            }
        });
        watch.start(25);
        auto* pressed = qobject_cast<QAbstractButton*>(app->Window().Control(button));
        kvor::bench::WaitUntilEnabled(pressed, 10.0);
        pressed->click();
        // The loop runs on the sensor thread; the window's events go on meanwhile.
        QCoreApplication::processEvents();
        const double clicked = WallSeconds();
        const double until = clicked + limit + 60.0;  // the watch's ticks wake the wait
        bool started = false;  // the simulator has seen a request since the click
        while ((t1 == 0 || sys->run.loopActive || sys->run.runState == 0) && WallSeconds() < until &&
               (started || WallSeconds() < clicked + 20.0)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            started = started || t0 != 0 || sim.OrdersReceived() != start;
        }
        if (sys->run.runState != 1 || t1 == 0)
            throw std::runtime_error("loop ended early (state " +
                                     std::to_string(sys->run.runState) + ", " +
                                     std::to_string(sim.OrdersReceived() - start) +
                                     " requests, status \"" + sys->status.Str() + "\")");
        return {n1 - n0, t1 - t0, c1 - c0, w1 - w0};
    }
};

kvor::core::SettingsFile Settings(std::uint16_t commType, int tcpPort) {
    kvor::core::SettingsFile s;
    s.commType = commType;
    s.comPort = 5;
    s.baudIndex = 4;  // 115200
    s.ipAddress = "127.0.0.1";
    s.portNumberText = std::to_string(tcpPort);
    return s;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// One repaint of the roll chart with a full 10-minute history: 10 minutes at 5000 samples a
// second fed on a clock of its own, then the chart drawn again and again, its value axis
// following the data (worked out anew with every repaint).
void RepaintWithFullHistory(kvor::app::MainWindow& window) {
    window.SetFullRange(false);
    double clock = 0.0;
    window.SetTimelineClock([&clock] { return clock; });
    const double sample[6] = {1100, 900, 1000, 1000, 990, 1010};
    for (int i = 0; i < 600 * 5000; ++i) {
        clock = i / 5000.0;
        double s[6];
        std::copy(std::begin(sample), std::end(sample), s);
        s[3] += static_cast<double>((static_cast<long long>(i) * 7919) % 50);
        window.AddRollSample(s, 6);
    }
    auto* roll = window.Find<QCustomPlot>("RollChart");
    constexpr int kRepaints = 50;
    roll->replot(QCustomPlot::rpImmediateRefresh);
    const double t0 = WallSeconds();
    for (int i = 0; i < kRepaints; ++i) roll->replot(QCustomPlot::rpImmediateRefresh);
    const double ms = (WallSeconds() - t0) / kRepaints * 1e3;
    std::printf(
        "paint roll chart %dx%d, full 10-minute history, axis following: %.2f ms a repaint "
        "(< 10 %s)\n",
        roll->width(), roll->height(), ms, Verdict(ms < 10.0));
    window.SetTimelineClock([] { return WallSeconds(); });
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const int memoryCycles = argc > 1 ? std::atoi(argv[1]) : 20000;

    QTemporaryDir dir;
    kvor::sim::Options options;
    options.pace = true;
    kvor::sim::Simulator sim(options);
    const int port = sim.ServeTcp("127.0.0.1", 0);
    sim.ServePty(QDir(dir.path()).filePath("COM5").toStdString());
    const cpu_set_t everyCore = kvor::bench::ThreadCores();
    const std::vector<long> before = Tasks();
    kvor::bench::StartOnOwnCore([&] { sim.Start(); });
    ToolClock toolClock;
    for (const long task : Tasks())
        if (std::find(before.begin(), before.end(), task) == before.end())
            toolClock.simulator.push_back(task);
    const cpu_set_t benchCore = kvor::bench::ThreadCores();

    try {
        if (toolClock.simulator.empty()) throw std::runtime_error("no simulator thread found");
        // RUN over TCP against the bare client. Two cores shared with the simulator make
        // single runs noisy: bare client and tool take turns, five times, and the medians
        // are compared.
        constexpr int kRounds = 5;
        const int tcpCycles = 5000;
        Window w(dir.path(), Settings(kvor::core::kCommTcp, port), sim, toolClock);
        struct Medians {
            double bare, tool, bareCpu, toolCpu, windowCpu, windowShare;
        };
        auto median = [](double (&v)[kRounds]) {
            std::sort(std::begin(v), std::end(v));
            return v[kRounds / 2];
        };
        // Bare client and RUN take turns kRounds times; `around` runs the RUN.
        auto rounds = [&](const std::function<Window::Run(const std::function<Window::Run()>&)>&
                              around) {
            double bare[kRounds], tool[kRounds], bareCpu[kRounds], cpu[kRounds],
                windowCpu[kRounds], share[kRounds];
            for (int i = 0; i < kRounds; ++i) {
                const auto reference = BareTcp(port, tcpCycles);
                bare[i] = reference.perSecond;
                bareCpu[i] = reference.cpuPerExchange;
                sim.ClearReceivedOrders();
                const auto run = around([&] { return w.Loop(Ctl::Run, 50, tcpCycles, 60.0); });
                tool[i] = run.cycles / run.seconds;
                cpu[i] = run.cpu / run.cycles;
                windowCpu[i] = run.windowCpu / run.cycles;
                share[i] = run.windowCpu / run.seconds;
            }
            return Medians{median(bare),      median(tool),      median(bareCpu),
                           median(cpu),       median(windowCpu), median(share)};
        };
        auto asItIs = [](const std::function<Window::Run()>& loop) { return loop(); };
        const Medians plain = rounds(asItIs);
        const double bare = plain.bare;
        {
            // The link alone, no window: the share of the round trip that is the link's.
            kvor::bench::LinkAlone alone(dir.path());
            alone.sys.conn.commType = kvor::core::kCommTcp;
            if (alone.host.ConnectTcp("127.0.0.1", port, 4000) < 0)
                throw std::runtime_error("connect");
            auto poll = [&] { return alone.Poll(); };
            const double rate = Measure(tcpCycles, poll, 50, "link poll failed").perSecond;
            std::printf("link  TCP  bare %7.0f/s | link alone, no window %7.0f/s | ratio %.2f\n",
                        bare, rate, rate / bare);
            const double share = plain.windowShare;
            std::printf("cpu   TCP  bare %.1f us a poll | tool with window %.1f us a poll, %.1f of "
                        "them the window thread's | window thread %4.1f%% of a core (< 15 %s)\n",
                        plain.bareCpu * 1e6, plain.toolCpu * 1e6, plain.windowCpu * 1e6,
                        100 * share, Verdict(share < 0.15));
            alone.host.DisconnectTcp();
        }
        {
            const double rate = plain.tool;
            std::printf(
                "RUN   TCP  bare %7.0f/s | tool with window %7.0f/s | ratio %.2f (>= 0.97 %s)\n",
                bare, rate, rate / bare, Verdict(rate / bare >= 0.97));

            // The same RUN with the roll chart showing its 10-minute history.
            w.app->Window().resize(1280, 800);
            w.app->Window().SetRollView(kvor::app::MainWindow::RollView::TenMinutes);
            const Medians history = rounds(asItIs);
            const double withHistory = history.tool / history.bare;
            std::printf("RUN   TCP  10-minute history on screen: ratio %.2f (>= 0.80 %s)\n",
                        withHistory, Verdict(withHistory >= 0.8));
            w.app->Window().SetRollView(kvor::app::MainWindow::RollView::Samples);

            // The same RUN with the window's thread free to run on either core, as on a
            // computer whose sensor is a device of its own, not a simulator on the other core
            // (the sensor thread stays on the bench's core; the window then takes its time
            // from the simulator's core when that is free, and from the polls when not).
            const Medians eitherCore = rounds([&](const std::function<Window::Run()>& loop) {
                kvor::bench::SetThreadCores(everyCore);
                const auto run = loop();
                kvor::bench::SetThreadCores(benchCore);
                return run;
            });
            std::printf("RUN   TCP  the window's thread on either core: ratio %.2f\n",
                        eitherCore.tool / eitherCore.bare);
            // The same RUN with the window minimized, as a station left to record: the charts
            // are drawn when they show again.
            const Medians minimized = rounds([&](const std::function<Window::Run()>& loop) {
                w.app->Window().showMinimized();
                const auto run = loop();
                w.app->Window().showNormal();
                return run;
            });
            std::printf("RUN   TCP  window minimized: ratio %.2f | window thread %4.1f%% of a core\n",
                        minimized.tool / minimized.bare, 100 * minimized.windowShare);
            RepaintWithFullHistory(w.app->Window());
            w.app->Window().SetRollView(kvor::app::MainWindow::RollView::Samples);
            // Memory: many RUN cycles; the simulator's request log is emptied on the way.
            const long before = ResidentKiB();
            const auto mem = w.Loop(Ctl::Run, 1000, memoryCycles, 1e9);
            const long growth = ResidentKiB() - before;
            std::printf("RSS   %llu RUN cycles: %+ld KiB after the first 1000 (< 1024 %s)\n",
                        static_cast<unsigned long long>(mem.cycles), growth,
                        Verdict(growth < 1024));
        }

        // RUN and VIDEO over the paced pseudo-terminal at 115200 baud: 10 bits a byte.
        {
            Window w(dir.path(), Settings(kvor::core::kCommRs232, port), sim, toolClock);
            constexpr double kBytesPerSecond = 115200.0 / 10.0;
            const double runLimit = kBytesPerSecond / (8 + 56);
            const double videoLimit = kBytesPerSecond / (8 + 56 + 8 + 520);
            const auto run = w.Loop(Ctl::Run, 20, 1 << 30, 4.0);
            const double runRate = run.cycles / run.seconds, runCpu = run.cpu / run.seconds;
            std::printf(
                "RUN   pty  %6.1f/s of the line's %6.1f/s | ratio %.2f (>= 0.97 %s) | tool cpu "
                "%4.1f%% of a core (< 10 %s)\n",
                runRate, runLimit, runRate / runLimit, Verdict(runRate / runLimit >= 0.97),
                100 * runCpu, Verdict(runCpu < 0.10));
            const auto video = w.Loop(Ctl::Video, 5, 1 << 30, 4.0);
            const double videoRate = video.cycles / video.seconds,
                         videoCpu = video.cpu / video.seconds;
            std::printf(
                "VIDEO pty  %6.1f/s of the line's %6.1f/s | ratio %.2f (>= 0.97 %s) | tool cpu "
                "%4.1f%% of a core (< 10 %s)\n",
                videoRate, videoLimit, videoRate / videoLimit,
                Verdict(videoRate / videoLimit >= 0.97), 100 * videoCpu, Verdict(videoCpu < 0.10));
        }
        // The same polls over the paced line with the link alone, no window: what the
        // channel and the waits cost by themselves.
        {
            kvor::bench::LinkAlone alone(dir.path());
            alone.sys.conn.commType = kvor::core::kCommRs232;
            if (alone.host.OpenSerial(5, 115200) < 0) throw std::runtime_error("open pty");
            // Timed by the clock, not by a count: the paced line sets the rate.
            for (int i = 0; i < 20; ++i) alone.Poll();
            int cycles = 0;
            const double t0 = WallSeconds(), c0 = CpuSeconds();
            while (WallSeconds() - t0 < 4.0 && alone.Poll()) ++cycles;
            const double seconds = WallSeconds() - t0, cpu = (CpuSeconds() - c0) / seconds;
            std::printf("link  pty  %6.1f/s polls alone, no window | cpu %4.1f%% of a core\n",
                        cycles / seconds, 100 * cpu);
            alone.host.CloseSerial(5);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "acquisition_bench: %s\n", e.what());
        sim.Stop();
        return 2;
    }
    sim.Stop();
    return 0;
}
