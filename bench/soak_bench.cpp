// A long RUN with the whole main window (offscreen) against the simulated sensor over
// loopback TCP, as a monitoring station runs for days. Every 10 s it samples the resident
// memory, the CPU time and the polls the sensor received, and at the end prints the memory
// slope after the warm-up, the poll rate and the CPU share.
//
//   soak_bench [minutes, default 5]
//
// Of the time, 70 % is RUN, then 10 % VIDEO, 10 % a recording at its shortest interval
// and 10 % RUN again; after STOP the tool idles for 25 s. The slope is fitted over the
// samples of the first RUN stretch after its warm-up (a tenth of the run, at least 30 s,
// at most 5 minutes); the memory after STOP is compared with the memory at the warm-up's
// end. The simulator serves from a thread of this process, so both are measured together.
#include <malloc.h>
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Application.h"
#include "bench/BareClient.h"
#include "bench/WindowBench.h"
#include "core/Settings.h"
#include "sim/Simulator.h"

namespace {

using kvor::app::Application;
using kvor::bench::CpuSeconds;
using kvor::bench::WallSeconds;
using kvor::core::Ctl;

// A line of /proc/self/status in kB: "VmRSS:", or "RssAnon:" for the part that is not
// mapped from files (the heap, stacks and anonymous mappings).
long StatusKiB(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name) {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

long HeapKiB() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Sample {
    double t;  // seconds since the start of the first RUN
    long rssKiB;
    long anonKiB;
    long heapKiB;    // what malloc has handed out and not got back
    double cpu;      // the whole process
    double toolCpu;  // the window's thread alone
    std::uint64_t orders;
    const char* phase;
};

// Least-squares slope of a memory figure over time, kB a second.
double Slope(const std::vector<Sample>& s, long Sample::*kib = &Sample::rssKiB) {
    if (s.size() < 2) return 0.0;
    double mt = 0, mr = 0;
    for (const Sample& x : s) mt += x.t, mr += static_cast<double>(x.*kib);
    mt /= s.size(), mr /= s.size();
    double num = 0, den = 0;
    for (const Sample& x : s) {
        num += (x.t - mt) * (static_cast<double>(x.*kib) - mr);
        den += (x.t - mt) * (x.t - mt);
    }
    return den > 0 ? num / den : 0.0;
}

struct Soak {
    std::unique_ptr<Application> app;
    kvor::sim::Simulator& sim;
    std::vector<Sample> samples;
    double t0 = 0, cpu0 = 0, toolCpu0 = 0;
    std::uint64_t orders0 = 0;
    const char* phase = "RUN";

    Soak(const QString& dir, int port, kvor::sim::Simulator& simulator) : sim(simulator) {
        kvor::core::SettingsFile s;
        s.commType = kvor::core::kCommTcp;
        s.ipAddress = "127.0.0.1";
        s.portNumberText = std::to_string(port);
        if (!kvor::core::WriteSettingsFile(QDir(dir).filePath("MX-Scope.ini").toStdString(), s))
            throw std::runtime_error("settings not written");
        app = std::make_unique<Application>(dir);
        app->Start();
        kvor::bench::WaitUntilSensorIdle(*app, 20.0);
        if (app->Sys().conn.familyServed != 1) throw std::runtime_error("sensor not identified");
    }
    ~Soak() { app->Window().close(); }

    template <class W>
    W* Get(Ctl c) {
        W* w = qobject_cast<W*>(app->Window().Control(c));
        if (w == nullptr) throw std::runtime_error("control missing");
        return w;
    }
    void Click(Ctl c) { Get<QAbstractButton>(c)->click(); }

    void Take() {
        const double t = WallSeconds() - t0;
        samples.push_back({t, StatusKiB("VmRSS:"), StatusKiB("RssAnon:"), HeapKiB(),
                           ProcessCpuSeconds() - cpu0, CpuSeconds() - toolCpu0,
                           sim.OrdersReceived() - orders0, phase});
        const Sample& now = samples.back();
        const Sample* before = samples.size() > 1 ? &samples[samples.size() - 2] : nullptr;
        const double dt = before ? now.t - before->t : 0.0;
        const double polls = static_cast<double>(now.orders - (before ? before->orders : 0));
        const double cpu = now.cpu - (before ? before->cpu : 0);
        const double tool = now.toolCpu - (before ? before->toolCpu : 0);
        std::printf(
            "%7.0f s  %-6s RSS %7ld kB (anonymous %7ld, heap %7ld)  orders %7.0f/s  cpu %5.1f%% "
            "(window thread %5.1f%%)\n",
            now.t, now.phase, now.rssKiB, now.anonKiB, now.heapKiB, dt > 0 ? polls / dt : 0.0,
            dt > 0 ? 100 * cpu / dt : 0.0, dt > 0 ? 100 * tool / dt : 0.0);
        std::fflush(stdout);
    }

    // Presses `start` and, `seconds` later, `stop`; returns when the loop (on the sensor
    // thread) has ended. A loop that a link failure ended is reported and counted; the soak
    // goes on with the next.
    void Phase(const char* name, Ctl start, Ctl stop, double seconds) {
        phase = name;
        auto& run = app->Sys().run;
        kvor::bench::WaitUntilEnabled(Get<QAbstractButton>(start), 10.0);
        bool stopped = false;
        QTimer stopper;
        stopper.setSingleShot(true);
        QObject::connect(&stopper, &QTimer::timeout, [this, stop, &stopped] {
            Click(stop);
            stopped = true;
        });
        stopper.start(static_cast<int>(seconds * 1000));
        Click(start);
        QTimer tick;  // wakes the wait below now and then
        tick.start(20);
        const double until = WallSeconds() + seconds + 60.0;
        while (!(stopped && !run.loopActive) && WallSeconds() < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (run.runState == -1) {
            ++failures;
            std::printf("%7.0f s  %s ended on a link failure: %s\n", WallSeconds() - t0, name,
                        std::string(app->Sys().status.View()).c_str());
        }
    }
    int failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const double minutes = argc > 1 ? std::atof(argv[1]) : 5.0;
    if (!(minutes >= 1.0)) {
        std::fprintf(stderr, "soak_bench: at least 1 minute\n");
        return 2;
    }
    const double total = minutes * 60.0;
    const double warmUp = std::clamp(total / 10.0, 30.0, 300.0);

    QTemporaryDir dir;
    kvor::sim::Options options;
    options.recordRequests = false;  // nobody reads the log; it would grow without end
    kvor::sim::Simulator sim(options);
    const int port = sim.ServeTcp("127.0.0.1", 0);
    kvor::bench::StartOnOwnCore([&] { sim.Start(); });

    try {
        Soak soak(dir.path(), port, sim);
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { soak.Take(); });
        soak.t0 = WallSeconds(), soak.cpu0 = ProcessCpuSeconds(), soak.toolCpu0 = CpuSeconds();
        soak.orders0 = sim.OrdersReceived();
        soak.Take();
        sampler.start(10000);

        soak.Phase("RUN", Ctl::Run, Ctl::Stop, 0.7 * total);
        const std::size_t firstRunEnd = soak.samples.size();
        soak.Phase("VIDEO", Ctl::Video, Ctl::Stop, 0.1 * total);
        soak.Get<QDoubleSpinBox>(Ctl::RecInterval)->setValue(0.0);  // its minimum
        soak.Get<QSpinBox>(Ctl::RecSamples)->setValue(32000);
        soak.Phase("RECORD", Ctl::RecStart, Ctl::RecStop, 0.1 * total);
        soak.Phase("RUN", Ctl::Run, Ctl::Stop, 0.1 * total);
        const double stopAt = WallSeconds() - soak.t0;
        soak.phase = "idle";
        QEventLoop idle;
        QTimer::singleShot(25000, &idle, &QEventLoop::quit);
        idle.exec();
        sampler.stop();

        // The figures.
        std::vector<Sample> run;
        Sample atWarmUp{};
        for (std::size_t i = 0; i < firstRunEnd; ++i) {
            if (soak.samples[i].t < warmUp) continue;
            if (run.empty()) atWarmUp = soak.samples[i];
            run.push_back(soak.samples[i]);
        }
        const Sample& last = soak.samples.back();
        const Sample& runEnd = soak.samples[firstRunEnd - 1];
        const double runSeconds = runEnd.t - atWarmUp.t;
        const double slope = Slope(run);
        std::printf(
            "\nsoak %.1f minutes (warm-up %.0f s; first RUN stretch %.0f s fitted, %zu "
            "samples)\n",
            stopAt / 60.0, warmUp, runSeconds, run.size());
        std::printf("RSS slope during RUN   %+.3f kB/s (< 0.1 %s); heap %+.3f kB/s\n", slope,
                    slope < 0.1 ? "met" : "MISSED", Slope(run, &Sample::heapKiB));
        std::printf(
            "RSS at warm-up end %ld kB, end of first RUN %ld kB, after STOP %ld kB "
            "(%+ld kB)\n",
            atWarmUp.rssKiB, runEnd.rssKiB, last.rssKiB, last.rssKiB - atWarmUp.rssKiB);
        if (runSeconds > 0) {
            std::printf("RUN poll rate          %.0f/s\n",
                        static_cast<double>(runEnd.orders - atWarmUp.orders) / runSeconds);
            std::printf("CPU share during RUN   %.1f%% of a core (window thread %.1f%%)\n",
                        100 * (runEnd.cpu - atWarmUp.cpu) / runSeconds,
                        100 * (runEnd.toolCpu - atWarmUp.toolCpu) / runSeconds);
        }
        if (soak.failures > 0) {
            std::printf("loops ended on a link failure: %d\n", soak.failures);
            sim.Stop();
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak_bench: %s\n", e.what());
        sim.Stop();
        return 2;
    }
    sim.Stop();
    return 0;
}
