#pragma once
// The sensor's receive path: a state machine fed with whatever bytes arrived.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Frame.h"

namespace kvor::sim {

using Clock = std::chrono::steady_clock;

struct Received {
    enum class Kind {
        Request,  // a whole request with correct checksums
        Corrupt,  // a header or data checksum was wrong, or the length was impossible
    };
    Kind kind = Kind::Request;
    Frame frame;  // the request; for Corrupt the header fields as far as they arrived
};

class FrameParser {
  public:
    // A frame left incomplete for this long is dropped, so the next request is read from its
    // start byte instead of as the rest of an abandoned one.
    static constexpr std::chrono::milliseconds kIdleReset{500};

    // Feeds n received bytes and returns every frame that ended among them, in order.
    std::vector<Received> Feed(const std::uint8_t* bytes, std::size_t n, Clock::time_point now);

  private:
    enum class State { Sync, Header, Data };
    void Step(std::uint8_t byte, std::vector<Received>& out);
    void HeaderComplete(std::vector<Received>& out);
    void DataComplete(std::vector<Received>& out);

    State state_ = State::Sync;
    std::array<std::uint8_t, 8> header_{};
    std::size_t headerCount_ = 0;
    std::size_t dataLength_ = 0;
    Frame frame_;
    Clock::time_point lastByte_{};
};

}  // namespace kvor::sim
