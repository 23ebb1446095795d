#pragma once
// The simulator's lines: TCP connections and pseudo-terminals, served by one thread that
// sleeps in poll until bytes arrive or an answer is due.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FrameParser.h"
#include "Output.h"

namespace kvor::sim {

class Server {
  public:
    // Runs on the server's thread for every frame received; returns what to send back.
    // serialLine is true for a pseudo-terminal.
    using Handler = std::function<std::vector<Chunk>(const Received& frame, bool serialLine)>;

    // Runs on the server's thread once a period for every line that is quiet: nothing waits
    // to go out and no request came for a while. Returns what the sensor sends by itself.
    using Ticker = std::function<std::optional<Chunk>(bool serialLine)>;
    // A line is quiet this long after its last request, so that a tool polling back to back
    // never finds an unasked frame between its request and the answer.
    static constexpr std::chrono::milliseconds kQuietAfterRequest{300};

    // Runs on the server's thread whenever a quiet serial line has nothing left to send.
    // Returns what the sensor sends there on its own without pause (RS-232 mode 3), or
    // nothing when it does not stream.
    using Streamer = std::function<std::optional<Chunk>()>;

    explicit Server(Handler handler);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Both before Start. They throw std::runtime_error when the line cannot be opened.
    // Listens on host:port (0 picks a free port) and returns the bound port.
    int ListenTcp(const std::string& host, int port);
    // Opens a pseudo-terminal, links linkPath to its slave device and returns the device name.
    std::string OpenPty(const std::string& linkPath);

    // Before Start.
    void SetTicker(std::chrono::duration<double> period, Ticker ticker);
    void SetStreamer(Streamer streamer);

    // A line that has answered `after` requests with order `order` (negative: any order) is
    // dropped once that answer is out: a TCP connection closes, a serial line hangs up and
    // comes back as a fresh pseudo-terminal at its link. Every connection counts from 0;
    // a negative `after` never drops. Thread-safe; applies to requests that arrive later.
    void SetDrop(int after, int order);

    // Hangs up every serial line at once, as the system does when a USB adapter is pulled:
    // whoever holds the device open reads end of file from then on. The link then points at
    // a fresh pseudo-terminal, as if the adapter were plugged in again. Thread-safe; when the
    // server runs it returns once the hang-up is done.
    void HangUpSerialLines();
    // Serial lines hung up so far, on request or by a drop.
    int HangUps() const { return hangUps_; }

    void Start();
    // Ends the thread, closes every line and removes the links. Safe to call twice.
    void Stop();

    // TCP connections accepted so far.
    int Accepted() const { return accepted_; }

  private:
    struct Endpoint {
        int fd = -1;
        bool serialLine = false;
        std::string linkPath;  // pseudo-terminal only
        int slave = -1;        // pseudo-terminal only
        bool dead = false;
        FrameParser parser;
        OutputQueue out;
        Clock::time_point lastRequest{};
        int counted = 0;  // requests counted towards a drop
        // A serial line to be hung up once the tool has read the last answer (a hang-up
        // discards what the device has not delivered), at the latest at this time.
        std::optional<Clock::time_point> hangUpBy;
        Clock::time_point hangUpFrom{};
    };

    void Run();
    int PollOnce();
    void AcceptAll(int listener);
    void Receive(Endpoint& e);
    void Transmit(Endpoint& e);
    void Drop(Endpoint& e);
    void ReopenPty(Endpoint& e);
    void CloseAll();
    void Tick(Clock::time_point now);
    void Stream(Endpoint& e, Clock::time_point now);
    bool Streams(const Endpoint& e) const { return streamer_ && e.serialLine && !e.dead; }
    void MarkDrop(Endpoint& e, const Received& r, std::vector<Chunk>& answer);
    void HangUpAll();
    void HangUpWhenRead(Endpoint& e, Clock::time_point now);

    Handler handler_;
    Ticker ticker_;
    Clock::duration tickPeriod_{};
    Clock::time_point nextTick_{};
    Streamer streamer_;
    std::atomic<int> dropAfter_{-1};
    std::atomic<int> dropOrder_{-1};
    std::mutex hangUpMutex_;
    std::condition_variable hangUpDone_;
    int hangUpsAsked_ = 0;  // under hangUpMutex_
    int hangUpsDone_ = 0;   // under hangUpMutex_
    std::atomic<int> hangUps_{0};
    std::vector<int> listeners_;
    std::vector<Endpoint> endpoints_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

}  // namespace kvor::sim
