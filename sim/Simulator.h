#pragma once
// A simulated K-VOR-MX sensor for the tool, its tests and integrators without hardware.
//
//   kvor::sim::Simulator sim(options);
//   int port = sim.ServeTcp("127.0.0.1", 0);   // 0: a free port
//   sim.ServePty("/tmp/x/COM3");               // the tool opens the link as a serial port
//   sim.Start();                               // serves on a thread of its own
//   ...
//   sim.Stop();
//
// Every accessor below is thread-safe and may be called while the simulator runs.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FaultInjector.h"
#include "Options.h"
#include "SensorState.h"
#include "Server.h"
#include "core/CalibrationHeader.h"
#include "core/ParameterSet.h"

namespace kvor::sim {

// A request as the sensor received it.
struct ReceivedOrder {
    std::uint8_t order = 0;
    std::uint16_t parameter = 0;
    std::uint16_t dataLength = 0;
    Bytes data;
    bool checksumOk = true;  // false: answered with the communication-error answer
};

class Simulator {
  public:
    explicit Simulator(const Options& options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Lines, opened before Start; both throw std::runtime_error on failure.
    // Listens on host:port (0 picks a free port) and returns the port bound.
    int ServeTcp(const std::string& host = "127.0.0.1", int port = 10001);
    // Opens a pseudo-terminal in raw mode and links linkPath to it; returns the device name.
    std::string ServePty(const std::string& linkPath);

    void Start();
    void Stop();

    // Fault options at run time; the count of faulted requests starts again.
    void SetFault(const FaultOptions& fault);
    // Requests that got the fault since it was set.
    int FaultsApplied() const;

    // Drops a line once it has answered `after` requests with `order` (kEveryOrder: any),
    // as Options::dropAfter; kUnlimited never drops. Applies from the next request on.
    void SetDrop(int after, int order = 8);
    // Hangs up every serial line now, as a pulled USB adapter: the device the tool holds open
    // reads end of file; the link then points at a fresh pseudo-terminal.
    void HangUp();
    // Serial lines hung up so far, on request or by a drop.
    int HangUps() const;

    params::ParameterSet Ram() const;
    params::ParameterSet Eeprom() const;
    void SetRam(const params::ParameterSet& set);
    services::CalibrationHeader Calibration() const;
    Bytes FlashPage(std::size_t page) const;
    bool Linearisation() const;
    int BaudIndex() const;
    // Puts the line's centre at a pixel; a still line makes measurements repeatable.
    void PlaceLine(double centrePixel, bool moving);

    // The requests received since the last clear; always empty unless
    // Options::recordRequests is set.
    std::vector<ReceivedOrder> ReceivedOrders() const;
    void ClearReceivedOrders();
    // Requests received since the start, clears or not, recorded or not.
    std::uint64_t OrdersReceived() const { return ordersReceived_.load(); }
    // TCP connections accepted so far.
    int Connections() const;

  private:
    std::vector<Chunk> OnFrame(const Received& frame, bool serialLine);
    // The triggered frame of RS-232 mode 1, or nothing in the other modes.
    std::optional<Chunk> OnTrigger(bool serialLine);
    // 3-byte values in RS-232 mode 3, or nothing in the other modes.
    std::optional<Chunk> OnStream();
    void Log(const Received& frame);

    const Options options_;
    const Clock::time_point started_;
    mutable std::mutex mutex_;
    SensorState state_;
    FaultInjector faults_;
    std::vector<ReceivedOrder> log_;
    std::atomic<std::uint64_t> ordersReceived_{0};
    std::unique_ptr<Server> server_;  // last: its thread stops before the state goes
};

}  // namespace kvor::sim
