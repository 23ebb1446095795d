#pragma once
// The simulator's lines: TCP connections and pseudo-terminals, served by one thread that
// sleeps in poll until bytes arrive or an answer is due.
#include <atomic>
#include <chrono>
#include <functional>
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

    Handler handler_;
    Ticker ticker_;
    Clock::duration tickPeriod_{};
    Clock::time_point nextTick_{};
    std::vector<int> listeners_;
    std::vector<Endpoint> endpoints_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

}  // namespace kvor::sim
