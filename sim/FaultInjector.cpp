/*
 * Decides for each answer whether the configured fault applies and returns the chunks to send.
 * Plan asks Matches first; only a hit is counted and handed to Misbehave, while other answers are
 * encoded unchanged. Faults that alter a header field reseal the header, so the receiver meets
 * just the intended defect.
 */
#include "FaultInjector.h"

#include "core/Bytes.h"
#include "link/Crc8.h"
#include "link/Link.h"

namespace kvor::sim {

namespace {

// Recomputes the header checksum after a header field was changed.
void SealHeader(Bytes& frame) { frame[7] = link::Crc8(frame.data(), 0, 7); }

std::uint8_t OtherOrder(std::uint8_t order) {
    // Flipping the top bit changes any order, but 0x80 would become 0, the order of an error
    // answer, so it maps to 0x81.
    auto other = static_cast<std::uint8_t>(order ^ 0x80);
    return other != 0 ? other : 0x81;
}

// A header announcing more data than any receive buffer holds, followed by that much data.
Bytes OversizeFrame(const Frame& answer, std::uint16_t length) {
    Frame big = answer;
    big.data.resize(length, 0x5A);
    return EncodeFrame(big);
}

}  // namespace

void FaultInjector::Set(const FaultOptions& options) {
    options_ = options;
    applied_ = 0;
}

bool FaultInjector::Matches(std::uint8_t requestOrder) const {
    if (options_.kind == FaultKind::None) return false;
    if (options_.order != kEveryOrder && options_.order != requestOrder) return false;
    return options_.count == kUnlimited || applied_ < options_.count;
}

std::vector<Chunk> FaultInjector::Plan(std::uint8_t requestOrder, const Frame& answer) {
    if (!Matches(requestOrder)) return {Chunk{EncodeFrame(answer)}};
    // With count 2, the first two matching requests raise this to 2 and the third is answered
    // normally.
    ++applied_;
    return Misbehave(answer);
}

std::vector<Chunk> FaultInjector::Misbehave(const Frame& answer) {
    Bytes bytes = EncodeFrame(answer);
    switch (options_.kind) {
        case FaultKind::None:
            break;
        case FaultKind::NoAnswer:
            return {};
        case FaultKind::Late:
            return {Chunk{bytes, std::chrono::duration<double>(options_.lateSeconds)}};
        case FaultKind::BadHeaderCrc:
            bytes[7] ^= 0xFF;
            break;
        case FaultKind::BadDataCrc:
            // The header is resealed after the data checksum is spoiled, so the frame passes the
            // header check and fails only on its data.
            bytes[6] ^= 0xFF;
            SealHeader(bytes);
            break;
        case FaultKind::Error:
            bytes = EncodeFrame(ErrorAnswer(options_.errorCode));
            break;
        case FaultKind::OtherOrder:
            bytes[1] = OtherOrder(bytes[1]);
            SealHeader(bytes);
            break;
        case FaultKind::Oversize:
            bytes = OversizeFrame(answer, options_.oversizeLength);
            break;
        case FaultKind::Close:
            // The chunk has no bytes, so OutputQueue::Send writes nothing and returns Close as
            // soon as it comes due.
            return {Chunk{{}, {}, 0, true}};
        case FaultKind::Garbage:
            return {Chunk{Random(options_.garbageLength)}, Chunk{bytes}};
        case FaultKind::Drip: {
            std::vector<Chunk> drops;
            for (std::uint8_t b : bytes)
                drops.push_back(Chunk{{b}, std::chrono::duration<double>(options_.dripSeconds)});
            // An encoded frame has at least its header, so front() exists. The first byte goes out
            // at once; the delay only separates the others.
            drops.front().delay = {};
            return drops;
        }
    }
    return {Chunk{bytes}};
}

// random_ carries over between calls, and Set leaves it alone, so successive bursts continue one
// sequence. The seed must not be 0, which xorshift maps to itself.
Bytes FaultInjector::Random(std::size_t n) {
    Bytes out(n);
    for (auto& b : out) {
        // xorshift32: cheap, and the same burst every run
        random_ ^= random_ << 13;
        random_ ^= random_ >> 17;
        random_ ^= random_ << 5;
        b = static_cast<std::uint8_t>(random_);
    }
    return out;
}

}  // namespace kvor::sim
