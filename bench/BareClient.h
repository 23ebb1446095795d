#pragma once
// What the benchmarks share: their reference, a bare blocking client (no Qt, no event loop)
// that polls the measurement order; the tool's link alone, polling the same order; and the
// clocks and the timed loop they measure with.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QString>
#include <array>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

#include "core/System.h"
#include "link/Crc8.h"
#include "link/Link.h"
#include "platform/QtChannelHost.h"
#include "platform/QtEventPump.h"

namespace kvor::bench {

inline double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
// Starts the simulator on a core of its own and keeps the calling thread on another, so
// the turns of bare client and tool meet the same placement instead of whatever the
// scheduler picks for each (on two cores, it moves the measured ping-pong by up to 30 %).
// The simulator's thread inherits the affinity of the thread that starts it.
template <class StartFn>
inline void StartOnOwnCore(StartFn start) {
    cpu_set_t allowed;
    int cores[2], found = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int c = 0; c < CPU_SETSIZE && found < 2; ++c)
            if (CPU_ISSET(c, &allowed)) cores[found++] = c;
    }
    if (found < 2) {  // one core: nothing to separate
        start();
        return;
    }
    auto pin = [](int core) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    };
    const bool pinned = pin(cores[1]);
    start();
    if (pinned) pin(cores[0]);
}

// The cores the calling thread may run on, and setting them.
inline cpu_set_t ThreadCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    return cores;
}
inline void SetThreadCores(const cpu_set_t& cores) { sched_setaffinity(0, sizeof cores, &cores); }

inline double WallSeconds() { return Seconds(CLOCK_MONOTONIC); }
// This thread only: the simulator serves on a thread of its own.
inline double CpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }

struct Result {
    double perSecond;
    double cpuPerExchange;
};

// warmUp exchanges whose outcome does not count, then count timed ones; throws
// std::runtime_error(failure) when a timed exchange fails.
template <class ExchangeFn>
Result Measure(int count, ExchangeFn&& exchange, int warmUp,
               const char* failure = "exchange failed") {
    for (int i = 0; i < warmUp; ++i) exchange();
    const double w0 = WallSeconds(), c0 = CpuSeconds();
    for (int i = 0; i < count; ++i)
        if (!exchange()) throw std::runtime_error(failure);
    const double wall = WallSeconds() - w0, cpu = CpuSeconds() - c0;
    return {count / wall, cpu / count};
}

// The measurement request, built by hand so the bare client shares nothing with the tool.
inline const std::array<std::uint8_t, 8>& MeasureRequest() {
    static const std::array<std::uint8_t, 8> request = [] {
        std::array<std::uint8_t, 8> r{0x55, 0x08, 0x00, 0x00, 0x00, 0x00, 0xAA, 0};
        r[7] = link::Crc8(r.data(), 0, 7);
        return r;
    }();
    return request;
}

inline bool ReadExactly(int fd, std::uint8_t* dst, std::size_t n) {
    while (n > 0) {
        const ssize_t k = read(fd, dst, n);
        if (k <= 0) return false;
        dst += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// One request and its whole answer; false when the line failed.
inline bool BareExchange(int fd) {
    std::uint8_t buf[2048];
    if (write(fd, MeasureRequest().data(), 8) != 8) return false;
    if (!ReadExactly(fd, buf, 8)) return false;
    const std::size_t length = buf[4] | (buf[5] << 8);
    return length <= sizeof buf - 8 && ReadExactly(fd, buf + 8, length);
}

// The same exchange as a client must make it that may neither hang on a silent sensor nor
// take stale bytes for the answer: the input cleared before the request, the answer waited
// for with a time-out (poll), then read. What the tool's link does on TCP, without the tool.
inline bool GuardedExchange(int fd) {
    std::uint8_t buf[2048];
    int stale = 0;
    if (ioctl(fd, FIONREAD, &stale) != 0) return false;
    if (stale > 0 && read(fd, buf, sizeof buf) <= 0) return false;
    if (write(fd, MeasureRequest().data(), 8) != 8) return false;
    std::size_t got = 0, needed = 8;
    while (got < needed) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) return false;
        const ssize_t k = read(fd, buf + got, sizeof buf - got);
        if (k <= 0) return false;
        got += static_cast<std::size_t>(k);
        if (got >= 8) needed = 8 + (buf[4] | (buf[5] << 8));
        if (needed > sizeof buf) return false;
    }
    return true;
}

inline int BareTcp(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("connect");
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

inline int BareSerial(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) throw std::runtime_error("open " + path);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// The tool's link by itself, no window: its own records, event pump and Qt channels. The
// caller picks the communication type and opens the line through host.
struct LinkAlone {
    core::System sys;
    platform::QtEventPump pump;
    link::Link link{sys.conn, sys.status, sys.run, pump};
    platform::QtChannelHost host;

    explicit LinkAlone(const QString& programDir) : host(link, pump, programDir) {
        link.SetHost(&host);
    }
    // One measurement request and its answer; false when the exchange failed.
    bool Poll() {
        link.PrepareRequest(8, 0, nullptr, 0);
        return link.ExchangeRequest(8) == 1;
    }
};

}  // namespace kvor::bench
