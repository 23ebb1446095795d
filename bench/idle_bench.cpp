// The idle program with a serial port that misbehaves, against kvor-sim as a separate
// process on a pseudo-terminal:
//   1. the port hangs up (an unplugged USB adapter, SIGUSR1 to kvor-sim): CPU the idle
//      program uses, as a share of one core, next to the same program idle on a healthy
//      port in the same run. Target: below 1 % of a core.
//   2. the sensor streams in its continuous mode at 115200 baud (about 11.5 kB/s) while
//      nothing reads: growth of the resident memory. Target: below 100 KiB in 60 s.
// Usage: idle_bench [stream-seconds (default 60)] [idle-seconds (default 5)]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/System.h"
#include "link/Link.h"
#include "platform/QtChannelHost.h"
#include "platform/QtEventPump.h"

namespace {

using namespace kvor;

// CPU seconds of the calling (GUI) thread only.
double ThreadCpu() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// Resident memory in KiB.
long RssKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// kvor-sim serving a pseudo-terminal at link, started and waited for.
struct SimProcess {
    pid_t pid = -1;
    SimProcess(const std::string& link, bool continuous) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            execl(KVOR_SIM_PROGRAM, "kvor-sim", "--no-tcp", "--pty", link.c_str(),
                  continuous ? "--continuous" : static_cast<char*>(nullptr),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[512];
        if (out == nullptr || std::fgets(line, sizeof line, out) == nullptr) pid = -1;  // ready
        if (out != nullptr) fclose(out);
    }
    ~SimProcess() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

struct Tool {
    core::System sys;
    platform::QtEventPump pump;
    link::Link link{sys.conn, sys.status, sys.run, pump};
    platform::QtChannelHost host;
    explicit Tool(const QString& dir) : host(link, pump, dir) { link.SetHost(&host); }

    // Share of one core the idle program uses over the given seconds.
    double IdleShare(double seconds) {
        const double cpu = ThreadCpu();
        const double start = pump.Now();
        pump.Delay(seconds);
        return (ThreadCpu() - cpu) / (pump.Now() - start);
    }
};

int HungUp(const QString& dir, double seconds) {
    const std::string comLink = QDir(dir).filePath("COM1").toStdString();
    SimProcess sim(comLink, false);
    Tool tool(dir);
    if (sim.pid <= 0 || tool.host.OpenSerial(1, 115200) != 0) {
        std::fprintf(stderr, "idle_bench: cannot serve or open %s\n", comLink.c_str());
        return 1;
    }
    const double healthy = tool.IdleShare(seconds);
    kill(sim.pid, SIGUSR1);  // the adapter is pulled
    const double deadline = tool.pump.Now() + 5.0;
    while (tool.host.Serial() != nullptr && tool.pump.Now() < deadline)
        tool.pump.WaitUntil(deadline);
    const bool closed = tool.host.Serial() == nullptr;
    const double hungUp = tool.IdleShare(seconds);
    std::printf(
        "hang-up  idle on a healthy port %.2f %% of a core | hung up %.2f %% (< 1 %% %s), "
        "port %s\n",
        healthy * 100, hungUp * 100, hungUp < 0.01 ? "met" : "MISSED",
        closed ? "closed" : "STILL OPEN");
    return hungUp < 0.01 && closed ? 0 : 1;
}

int Stream(const QString& dir, double seconds) {
    const std::string comLink = QDir(dir).filePath("COM2").toStdString();
    SimProcess sim(comLink, true);
    Tool tool(dir);
    if (sim.pid <= 0 || tool.host.OpenSerial(2, 115200) != 0) {
        std::fprintf(stderr, "idle_bench: cannot serve or open %s\n", comLink.c_str());
        return 1;
    }
    tool.pump.Delay(2.0);  // the queue fills; whatever is allocated once is allocated now
    const long before = RssKiB();
    const std::size_t held = tool.host.Serial()->BytesWaiting();
    tool.pump.Delay(seconds);
    const long growth = RssKiB() - before;
    const double limit = 100.0 * seconds / 60.0;
    std::printf(
        "stream   %.0f s at 11.5 kB/s unread: %zu bytes held, RSS %+ld KiB (< %.0f KiB %s)\n",
        seconds, held, growth, limit, growth < limit ? "met" : "MISSED");
    return growth < limit ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double streamSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    QTemporaryDir dir;
    int failed = HungUp(dir.path(), idleSeconds);
    failed |= Stream(dir.path(), streamSeconds);
    return failed;
}
