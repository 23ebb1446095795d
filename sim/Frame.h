#pragma once
// Frames as the sensor sends them: 8-byte header (0x55, order, parameter, length, data
// checksum, header checksum) and the data.
#include <cstdint>
#include <vector>

namespace kvor::sim {

using Bytes = std::vector<std::uint8_t>;

// A request as the sensor received it, or an answer it is about to send.
struct Frame {
    std::uint8_t order = 0;
    std::uint16_t parameter = 0;
    Bytes data;
};

// Error codes of an error answer (order 0).
inline constexpr std::uint16_t kErrorUnknownOrder = 0;
inline constexpr std::uint16_t kErrorCommunication = 0x19;

// The bytes of a frame, header and data, checksums filled in.
Bytes EncodeFrame(const Frame& frame);
// The error answer: order 0, the code as parameter word, no data.
Frame ErrorAnswer(std::uint16_t code);

}  // namespace kvor::sim
