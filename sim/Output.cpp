/*
 * Releases queued chunks in order, each after its delay and, if paced, no faster than its bit
 * rate. headDue_ and headSent_ describe the front chunk alone, so StartHead must run whenever
 * another chunk becomes the front. NextDue tells when Send has something to do again.
 */
#include "Output.h"

#include <algorithm>
#include <cerrno>

namespace kvor::sim {

namespace {
constexpr double kBitsPerByte = 10.0;  // start bit, 8 data bits, stop bit

Clock::duration ByteTime(int bitsPerSecond, std::size_t bytes) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(bytes * kBitsPerByte / bitsPerSecond));
}
}  // namespace

void OutputQueue::Push(Chunk chunk, Clock::time_point now) {
    chunks_.push_back(std::move(chunk));
    // A chunk queued behind others starts its delay only when it reaches the front.
    if (chunks_.size() == 1) StartHead(now);
}

void OutputQueue::StartHead(Clock::time_point from) {
    headSent_ = 0;
    if (!chunks_.empty())
        headDue_ = from + std::chrono::duration_cast<Clock::duration>(chunks_.front().delay);
}

std::optional<Clock::time_point> OutputQueue::NextDue() const {
    if (chunks_.empty()) return std::nullopt;
    const Chunk& head = chunks_.front();
    if (head.bitsPerSecond <= 0 || headSent_ == 0) return headDue_;
    return headDue_ + ByteTime(head.bitsPerSecond, headSent_);
}

std::size_t OutputQueue::Allowed(Clock::time_point now) const {
    const Chunk& head = chunks_.front();
    if (now < headDue_) return 0;
    if (head.bitsPerSecond <= 0) return head.bytes.size();
    double seconds = std::chrono::duration<double>(now - headDue_).count();
    // The extra byte lets the first one go at headDue_ itself. At 9600 baud, 5 ms later, 4.8 byte
    // times have passed and 5 bytes are allowed.
    auto bytes = static_cast<std::size_t>(seconds * head.bitsPerSecond / kBitsPerByte) + 1;
    return std::min(bytes, head.bytes.size());
}

OutputQueue::Result OutputQueue::Send(int fd, Clock::time_point now, WriteFn write) {
    while (!chunks_.empty()) {
        if (now < headDue_) return Result::Ok;
        Chunk& head = chunks_.front();
        std::size_t allowed = Allowed(now);
        if (allowed > headSent_) {
            long n = write(fd, head.bytes.data() + headSent_, allowed - headSent_);
            // A full channel or an interrupted call leaves the rest for a later Send.
            if (n < 0) return errno == EAGAIN || errno == EINTR ? Result::Ok : Result::Close;
            headSent_ += static_cast<std::size_t>(n);
        }
        if (headSent_ < head.bytes.size()) return Result::Ok;
        if (head.closeAfter) return Result::Close;
        chunks_.pop_front();
        // With no delay the next chunk is due at once, and the loop carries on with it.
        StartHead(now);
    }
    return Result::Ok;
}

}  // namespace kvor::sim
