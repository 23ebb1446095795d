#pragma once
// The tool's side of the line for tests of the simulator: a TCP connection or an open
// terminal device, with reads that wait on poll up to a deadline.
#include <chrono>
#include <cstdint>
#include <string>

#include "sim/Frame.h"

namespace kvor::sim::test {

using namespace std::chrono_literals;

class SimClient {
  public:
    static SimClient Tcp(int port);
    // Opens a terminal device (or a link to one) in raw mode.
    static SimClient Device(const std::string& path);

    SimClient(SimClient&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SimClient& operator=(SimClient&&) = delete;
    ~SimClient();

    void Send(const Bytes& bytes);
    void Send(const Frame& request) { Send(EncodeFrame(request)); }
    // Reads until n bytes arrived, the peer closed or the timeout passed; returns what came.
    Bytes Read(std::size_t n, std::chrono::milliseconds timeout = 2000ms);
    // Reads a header and the data it announces.
    Bytes ReadFrame(std::chrono::milliseconds timeout = 2000ms);
    // True when the peer closed (or the line failed) within the timeout.
    bool WaitClosed(std::chrono::milliseconds timeout = 2000ms);
    // Sends a request and decodes the answer; fails the test on a bad answer.
    Frame Exchange(const Frame& request);

    int Fd() const { return fd_; }

  private:
    explicit SimClient(int fd) : fd_(fd) {}
    int fd_ = -1;
    bool closed_ = false;
};

}  // namespace kvor::sim::test
