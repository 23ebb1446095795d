/*
 * Joins one SensorState to one Server. The server's thread calls back for received frames, trigger
 * ticks and streaming; each callback locks mutex_, asks the state for an answer and returns it as
 * chunks with a line rate. The accessors lock the same mutex and return copies, so other threads
 * may use them while the server runs. Lines have to be opened before Start.
 */
#include "Simulator.h"

#include <cstdio>

#include "core/ConnectionState.h"
#include "core/MeasurementFrame.h"
#include "services/Commands.h"

namespace kvor::sim {

namespace {
constexpr std::size_t kFrameHeaderBytes = 8;  // start byte, order, parameter, length, checksums
}  // namespace

namespace {
constexpr std::uint16_t kContinuousMode = 3;  // RS-232 mode 3: 3-byte values without pause
// 32 values of 3 bytes are 96 bytes or 960 bits on the line, and 960 / 115200 is 8.3 ms.
constexpr std::size_t kStreamValues = 32;     // per chunk: about 8 ms at 115200 baud
}  // namespace

// The callbacks capture this, but the server runs them only from Start on, when construction is
// complete.
Simulator::Simulator(const Options& options)
    : options_(options),
      started_(Clock::now()),
      state_(options.identity, options.startBaudIndex, options.alterParam),
      faults_(options.fault),
      server_(std::make_unique<Server>(
          [this](const Received& frame, bool serialLine) { return OnFrame(frame, serialLine); })) {
    if (options.triggerSeconds > 0)
        server_->SetTicker(std::chrono::duration<double>(options.triggerSeconds),
                           [this](bool serialLine) { return OnTrigger(serialLine); });
    // Installed in every case, because a parameter write can select mode 3 at any time; until then
    // OnStream returns nothing.
    server_->SetStreamer([this] { return OnStream(); });
    server_->SetDrop(options.dropAfter, options.dropOrder);
    // Changes RAM only, so a later write of the RAM parameters can end the stream.
    if (options.continuous) state_.ram[params::kRs232Mode] = kContinuousMode;
}

// The thread must be joined before any member goes, as its callbacks use the state and the mutex.
Simulator::~Simulator() { Stop(); }

int Simulator::ServeTcp(const std::string& host, int port) {
    return server_->ListenTcp(host, port);
}

std::string Simulator::ServePty(const std::string& linkPath) { return server_->OpenPty(linkPath); }

void Simulator::Start() { server_->Start(); }

// Must not hold mutex_: the server joins its thread, which may itself be waiting for the mutex in
// a callback. Stopping also forgets the lines, so they need opening again before another Start.
void Simulator::Stop() { server_->Stop(); }

std::vector<Chunk> Simulator::OnFrame(const Received& frame, bool serialLine) {
    std::lock_guard lock(mutex_);
    Log(frame);
    // The answer leaves at the rate in force when the request came: a baud-rate change is
    // answered at the old rate.
    int bitsPerSecond = serialLine && options_.pace ? core::BaudRateOf(state_.baudIndex) : 0;
    std::vector<Chunk> chunks;
    // A corrupt frame is logged and answered with an error, but reaches neither the state nor the
    // fault plan.
    if (frame.kind == Received::Kind::Corrupt) {
        chunks.push_back(Chunk{EncodeFrame(ErrorAnswer(kErrorCommunication))});
    } else {
        double t = std::chrono::duration<double>(Clock::now() - started_).count();
        // The order is carried out before the fault plan sees the answer, so a write takes effect
        // even if its answer is then spoiled.
        Frame answer = state_.Handle(frame.frame, t);
        chunks = faults_.Plan(frame.frame.order, answer);
    }
    for (Chunk& c : chunks) c.bitsPerSecond = bitsPerSecond;
    // The request took its time on the line too, before the sensor could answer it: a paced
    // line's limit is that of the request and its answer together (10 bits a byte).
    if (bitsPerSecond > 0 && !chunks.empty()) {
        const double requestBytes = static_cast<double>(kFrameHeaderBytes + frame.frame.data.size());
        // Added to the delay, not assigned, so one set by the fault plan remains. A request
        // without data costs 8 * 10 / 9600 = 8.3 ms at 9600 baud.
        chunks.front().delay += std::chrono::duration<double>(requestBytes * 10.0 / bitsPerSecond);
    }
    return chunks;
}

std::optional<Chunk> Simulator::OnTrigger(bool serialLine) {
    std::lock_guard lock(mutex_);
    if (state_.ram[params::kRs232Mode] != 1) return std::nullopt;
    // The measurement at the moment of the pulse, cut to the bytes a trigger carries.
    const double t = std::chrono::duration<double>(Clock::now() - started_).count();
    // Goes through Handle like a tool's request and so updates the held values, but is neither
    // logged nor subject to faults.
    Frame measurement = state_.Handle(Frame{services::kOrderMeasure, 0, {}}, t);
    measurement.data.resize(measure::kTriggerFrameSize);
    Chunk c{EncodeFrame(Frame{services::kOrderTrigger, 0, std::move(measurement.data)})};
    c.bitsPerSecond = serialLine && options_.pace ? core::BaudRateOf(state_.baudIndex) : 0;
    return c;
}

// The sensor's own stream: the measured value in micrometres, 24 bits little-endian, value
// after value at the line's baud rate, as a real line carries them.
std::optional<Chunk> Simulator::OnStream() {
    std::lock_guard lock(mutex_);
    if (state_.ram[params::kRs232Mode] != kContinuousMode) return std::nullopt;
    const double t = std::chrono::duration<double>(Clock::now() - started_).count();
    const Frame measurement = state_.Handle(Frame{services::kOrderMeasure, 0, {}}, t);
    Chunk c;
    // Set whatever options_.pace says: the server asks for the next chunk as soon as the queue is
    // empty, so the line rate is what slows the stream.
    c.bitsPerSecond = core::BaudRateOf(state_.baudIndex);
    // One measurement is repeated through the whole chunk. Its value sits in bytes 8 to 10, low
    // byte first: 35000 goes out as B8 88 00. Bytes the answer lacks are sent as 0.
    for (std::size_t i = 0; i < kStreamValues; ++i)
        for (std::size_t b = 8; b < 11; ++b)
            c.bytes.push_back(measurement.data.size() > b ? measurement.data[b] : 0);
    return c;
}

void Simulator::SetDrop(int after, int order) { server_->SetDrop(after, order); }

// Waits for the server's thread while it runs, so it must be called neither with mutex_ held nor
// from a callback.
void Simulator::HangUp() { server_->HangUpSerialLines(); }

int Simulator::HangUps() const { return server_->HangUps(); }

// The caller holds mutex_. Records pile up until ClearReceivedOrders, each with its own copy of
// the data.
void Simulator::Log(const Received& frame) {
    const Frame& f = frame.frame;
    bool ok = frame.kind == Received::Kind::Request;
    if (options_.recordRequests)
        log_.push_back(
            {f.order, f.parameter, static_cast<std::uint16_t>(f.data.size()), f.data, ok});
    // Corrupt frames count too, whether or not requests are recorded.
    ++ordersReceived_;
    if (options_.verbose)
        std::fprintf(stderr, "kvor-sim: order %u parameter 0x%04X data %zu%s\n", f.order,
                     f.parameter, f.data.size(), ok ? "" : " (checksum error)");
}

void Simulator::SetFault(const FaultOptions& fault) {
    std::lock_guard lock(mutex_);
    faults_.Set(fault);
}

int Simulator::FaultsApplied() const {
    std::lock_guard lock(mutex_);
    return faults_.Applied();
}

params::ParameterSet Simulator::Ram() const {
    std::lock_guard lock(mutex_);
    return state_.ram;
}

params::ParameterSet Simulator::Eeprom() const {
    std::lock_guard lock(mutex_);
    return state_.eeprom;
}

// Bypasses the alteration applied to parameter writes. The server is not woken, so a switch to
// mode 3 may take up to 500 ms to show.
void Simulator::SetRam(const params::ParameterSet& set) {
    std::lock_guard lock(mutex_);
    state_.ram = set;
}

services::CalibrationHeader Simulator::Calibration() const {
    std::lock_guard lock(mutex_);
    return state_.Calibration();
}

Bytes Simulator::FlashPage(std::size_t page) const {
    std::lock_guard lock(mutex_);
    // A page number out of range gives an empty result. Otherwise the bytes are copied under the
    // lock, since the pointer leads into the live flash.
    if (page >= kFlashPages) return {};
    const std::uint8_t* p = state_.flash.Page(page);
    return Bytes(p, p + kFlashPageBytes);
}

bool Simulator::Linearisation() const {
    std::lock_guard lock(mutex_);
    return state_.linearisation;
}

int Simulator::BaudIndex() const {
    std::lock_guard lock(mutex_);
    return state_.baudIndex;
}

void Simulator::PlaceLine(double centrePixel, bool moving) {
    std::lock_guard lock(mutex_);
    state_.line.Place(centrePixel, moving);
}

std::vector<ReceivedOrder> Simulator::ReceivedOrders() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Empties the records only; ordersReceived_ keeps counting.
void Simulator::ClearReceivedOrders() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

// Counts TCP connections ever accepted, including closed ones; pseudo-terminals are not among
// them.
int Simulator::Connections() const { return server_->Accepted(); }

}  // namespace kvor::sim
