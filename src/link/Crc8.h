#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kvor::link {

// The 1-Wire CRC-8 table (reflected polynomial 0x8C): entry i is the CRC of byte i from 0.
extern const std::array<std::uint8_t, 256> kCrc8Table;

inline constexpr std::uint8_t kCrc8Start = 0xAA;

// Checksum over count bytes of buf from index start. The register starts at 0xAA and is
// not inverted at the end, so a header run through it with its own checksum gives 0.
std::uint8_t Crc8(const std::uint8_t* buf, std::size_t start, std::size_t count,
                  const std::array<std::uint8_t, 256>& table = kCrc8Table);

}  // namespace kvor::link
