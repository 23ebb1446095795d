#pragma once
// What goes back on the line, and when: answers are queued as chunks of bytes.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

#include "Frame.h"
#include "FrameParser.h"

namespace kvor::sim {

struct Chunk {
    Bytes bytes;
    std::chrono::duration<double> delay{0};  // pause before the first byte
    int bitsPerSecond = 0;                   // 0: as fast as the channel takes them
    bool closeAfter = false;                 // end the connection once the bytes are out
};

// The chunks waiting for one connection, with their timing.
class OutputQueue {
  public:
    using WriteFn = long (*)(int fd, const std::uint8_t* data, std::size_t n);

    void Push(Chunk chunk, Clock::time_point now);
    bool Empty() const { return chunks_.empty(); }
    // When the next byte may go out; nothing when the queue is empty.
    std::optional<Clock::time_point> NextDue() const;

    enum class Result { Ok, Close };
    // Writes what is due by now to fd. Close when a chunk asked for it or the write failed.
    Result Send(int fd, Clock::time_point now, WriteFn write);
    void Clear() { chunks_.clear(); }

  private:
    // Bytes of the head chunk that its pacing allows to have gone out by now.
    std::size_t Allowed(Clock::time_point now) const;
    void StartHead(Clock::time_point from);

    std::deque<Chunk> chunks_;
    Clock::time_point headDue_{};
    std::size_t headSent_ = 0;
};

}  // namespace kvor::sim
