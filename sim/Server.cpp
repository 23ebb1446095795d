#include "Server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "Posix.h"

namespace kvor::sim {

namespace {
// Upper bound of one sleep in poll; Stop() wakes the thread earlier through the pipe.
constexpr auto kMaxSleep = std::chrono::milliseconds(500);
// How often a line waiting to be hung up looks whether its last answer was read, and how
// long it waits for that at most.
constexpr auto kHangUpCheck = std::chrono::milliseconds(5);
constexpr auto kHangUpWait = std::chrono::seconds(2);
constexpr auto kHangUpSettle = std::chrono::milliseconds(20);

timespec Timeout(const std::vector<std::optional<Clock::time_point>>& dues, Clock::time_point now) {
    Clock::duration wait = kMaxSleep;
    for (const auto& due : dues)
        if (due) wait = std::min(wait, std::max(Clock::duration::zero(), *due - now));
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}
}  // namespace

Server::Server(Handler handler) : handler_(std::move(handler)) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) < 0) throw std::runtime_error("pipe2 failed");
}

Server::~Server() {
    Stop();
    CloseFd(wake_[0]);
    CloseFd(wake_[1]);
}

int Server::ListenTcp(const std::string& host, int port) {
    if (thread_.joinable()) throw std::logic_error("open lines before Start");
    int bound = 0;
    listeners_.push_back(sim::ListenTcp(host, port, bound));
    return bound;
}

std::string Server::OpenPty(const std::string& linkPath) {
    if (thread_.joinable()) throw std::logic_error("open lines before Start");
    PtyPair pty = OpenRawPty();
    try {
        LinkPath(pty.slaveName, linkPath);
    } catch (...) {
        CloseFd(pty.master);
        CloseFd(pty.slave);
        throw;
    }
    Endpoint e;
    e.fd = pty.master;
    e.slave = pty.slave;
    e.serialLine = true;
    e.linkPath = linkPath;
    endpoints_.push_back(std::move(e));
    return pty.slaveName;
}

void Server::SetTicker(std::chrono::duration<double> period, Ticker ticker) {
    if (thread_.joinable()) throw std::logic_error("set the ticker before Start");
    tickPeriod_ = std::chrono::duration_cast<Clock::duration>(period);
    ticker_ = std::move(ticker);
}

void Server::SetStreamer(Streamer streamer) {
    if (thread_.joinable()) throw std::logic_error("set the streamer before Start");
    streamer_ = std::move(streamer);
}

void Server::SetDrop(int after, int order) {
    dropOrder_ = order;
    dropAfter_ = after;
}

void Server::HangUpSerialLines() {
    std::unique_lock lock(hangUpMutex_);
    if (!thread_.joinable()) {
        HangUpAll();
        return;
    }
    const int ticket = ++hangUpsAsked_;
    char b = 1;
    [[maybe_unused]] auto n = write(wake_[1], &b, 1);
    hangUpDone_.wait(lock, [&] { return hangUpsDone_ >= ticket || stop_; });
}

void Server::HangUpAll() {
    for (Endpoint& e : endpoints_)
        if (e.serialLine && !e.dead) ReopenPty(e);
}

void Server::Start() {
    if (thread_.joinable()) return;
    nextTick_ = Clock::now() + tickPeriod_;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void Server::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        char b = 1;
        [[maybe_unused]] auto n = write(wake_[1], &b, 1);
        thread_.join();
    }
    {
        std::lock_guard lock(hangUpMutex_);
        hangUpsDone_ = hangUpsAsked_;
    }
    hangUpDone_.notify_all();
    CloseAll();
}

void Server::CloseAll() {
    for (int& fd : listeners_) CloseFd(fd);
    listeners_.clear();
    for (Endpoint& e : endpoints_) {
        if (!e.linkPath.empty()) RemoveLink(e.linkPath);
        CloseFd(e.fd);
        CloseFd(e.slave);
    }
    endpoints_.clear();
}

void Server::Run() {
    while (!stop_) {
        if (PollOnce() < 0 && errno != EINTR) break;
        std::erase_if(endpoints_, [](const Endpoint& e) { return e.dead; });
    }
}

int Server::PollOnce() {
    // Order of the poll set: wake pipe, listeners, endpoints.
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
    for (int l : listeners_) fds.push_back({l, POLLIN, 0});
    std::vector<std::optional<Clock::time_point>> dues;
    Clock::time_point now = Clock::now();
    for (const Endpoint& e : endpoints_) {
        auto due = e.out.NextDue();
        short events = POLLIN;
        if (due && *due <= now) {
            // Bytes are due: the line being writable wakes the thread. A reader that takes
            // nothing leaves it asleep instead of spinning on a due already past.
            events |= POLLOUT;
            due.reset();
        } else if (!due && Streams(e) && now < e.lastRequest + kQuietAfterRequest) {
            due = e.lastRequest + kQuietAfterRequest;  // the stream resumes then
        }
        if (e.hangUpBy) due = now + kHangUpCheck;
        fds.push_back({e.fd, events, 0});
        dues.push_back(due);
    }
    if (ticker_) dues.push_back(nextTick_);
    timespec timeout = Timeout(dues, now);
    int ready = ppoll(fds.data(), fds.size(), &timeout, nullptr);
    if (ready < 0) return ready;
    if (fds[0].revents & POLLIN) {
        char drain[16];
        while (read(wake_[0], drain, sizeof drain) > 0) {
        }
    }
    {
        std::unique_lock lock(hangUpMutex_);
        if (hangUpsDone_ < hangUpsAsked_) {
            // Endpoints keep their places: the poll set below still matches them.
            HangUpAll();
            hangUpsDone_ = hangUpsAsked_;
            lock.unlock();
            hangUpDone_.notify_all();
        }
    }
    std::size_t first = 1 + listeners_.size();
    std::size_t count = endpoints_.size();  // accepting below adds endpoints not yet polled
    for (std::size_t i = 0; i < count; ++i) {
        if (fds[first + i].revents & (POLLIN | POLLHUP | POLLERR)) Receive(endpoints_[i]);
        if (endpoints_[i].hangUpBy) HangUpWhenRead(endpoints_[i], Clock::now());
        if (!endpoints_[i].dead) Transmit(endpoints_[i]);
        if (Streams(endpoints_[i])) Stream(endpoints_[i], Clock::now());
    }
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        if (fds[1 + i].revents & POLLIN) AcceptAll(listeners_[i]);
    Tick(Clock::now());
    return ready;
}

// Unasked frames go out whole, only on quiet lines, never between a request and its answer.
void Server::Tick(Clock::time_point now) {
    if (!ticker_ || now < nextTick_) return;
    nextTick_ += tickPeriod_;
    if (nextTick_ <= now) nextTick_ = now + tickPeriod_;  // fell behind: no catching up
    for (Endpoint& e : endpoints_) {
        if (e.dead || e.fd < 0 || !e.out.Empty() || now - e.lastRequest < kQuietAfterRequest)
            continue;
        if (std::optional<Chunk> c = ticker_(e.serialLine)) {
            e.out.Push(std::move(*c), now);
            Transmit(e);
        }
    }
}

// A streaming sensor fills every pause of a serial line, but never the time in which a tool
// waits for an answer.
void Server::Stream(Endpoint& e, Clock::time_point now) {
    if (!e.out.Empty() || now < e.lastRequest + kQuietAfterRequest) return;
    if (std::optional<Chunk> c = streamer_()) {
        e.out.Push(std::move(*c), now);
        Transmit(e);
    }
}

void Server::MarkDrop(Endpoint& e, const Received& r, std::vector<Chunk>& answer) {
    const int after = dropAfter_;
    const int order = dropOrder_;
    if (after < 0 || r.kind != Received::Kind::Request) return;
    if (order >= 0 && r.frame.order != order) return;
    if (++e.counted < after) return;
    if (answer.empty()) answer.push_back(Chunk{});
    answer.back().closeAfter = true;
}

void Server::AcceptAll(int listener) {
    for (int fd; (fd = AcceptConnection(listener)) >= 0;) {
        Endpoint e;
        e.fd = fd;
        e.lastRequest = Clock::now();  // a new client gets its first request answered alone
        endpoints_.push_back(std::move(e));
        ++accepted_;
    }
}

void Server::Receive(Endpoint& e) {
    std::uint8_t buf[4096];
    for (;;) {
        long n = read(e.fd, buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) {  // the peer closed, or the line failed
            Drop(e);
            return;
        }
        Clock::time_point now = Clock::now();
        for (const Received& r : e.parser.Feed(buf, static_cast<std::size_t>(n), now)) {
            e.lastRequest = now;
            std::vector<Chunk> answer = handler_(r, e.serialLine);
            MarkDrop(e, r, answer);
            for (Chunk& c : answer) e.out.Push(std::move(c), now);
        }
    }
}

void Server::Transmit(Endpoint& e) {
    auto write = e.serialLine ? &WriteTerminal : &WriteSocket;
    if (e.out.Send(e.fd, Clock::now(), write) != OutputQueue::Result::Close) return;
    if (e.serialLine && !e.hangUpBy) {
        // The bytes just written reach the device a moment later: look only after that.
        e.out.Clear();
        e.hangUpBy = Clock::now() + kHangUpWait;
        e.hangUpFrom = Clock::now() + kHangUpSettle;
        return;
    }
    Drop(e);
}

void Server::HangUpWhenRead(Endpoint& e, Clock::time_point now) {
    int unread = 0;
    if (now < e.hangUpFrom) return;
    if (e.slave >= 0 && ioctl(e.slave, TIOCINQ, &unread) == 0 && unread > 0 && now < *e.hangUpBy)
        return;
    Drop(e);
}

void Server::Drop(Endpoint& e) {
    if (e.serialLine) {
        ReopenPty(e);
        return;
    }
    CloseFd(e.fd);
    e.dead = true;
}

// A pseudo-terminal cannot be disconnected like a socket: the link moves to a fresh one
// first, then the old one closes, so the tool sees its line fail and finds the new one
// when it opens the link again. Closing the master side hangs the slave side up: every
// open file of the old device reads end of file from then on, as after an unplugged
// USB adapter.
void Server::ReopenPty(Endpoint& e) {
    e.parser = FrameParser{};
    e.out.Clear();
    e.counted = 0;
    e.hangUpBy.reset();
    ++hangUps_;
    PtyPair pty;
    try {
        pty = OpenRawPty();
        LinkPath(pty.slaveName, e.linkPath);
    } catch (const std::exception&) {
        CloseFd(pty.master);
        CloseFd(pty.slave);
        RemoveLink(e.linkPath);
        pty = PtyPair{};
        e.dead = true;
    }
    CloseFd(e.fd);
    CloseFd(e.slave);
    e.fd = pty.master;
    e.slave = pty.slave;
}

}  // namespace kvor::sim
