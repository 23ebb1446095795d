/*
 * Derives the checksum table bit by bit, then folds a byte range into one register, one lookup per
 * byte.
 */
#include "link/Crc8.h"

namespace kvor::link {

namespace {
constexpr std::array<std::uint8_t, 256> MakeTable() {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        std::uint8_t crc = static_cast<std::uint8_t>(i);
        // Entry 1 runs through 0x8C, 0x46, 0x23, 0x9D, 0xC2, 0x61, 0xBC to 0x5E.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C)
                            : static_cast<std::uint8_t>(crc >> 1);
        t[i] = crc;
    }
    return t;
}
}  // namespace

const std::array<std::uint8_t, 256> kCrc8Table = MakeTable();

std::uint8_t Crc8(const std::uint8_t* buf, std::size_t start, std::size_t count,
                  const std::array<std::uint8_t, 256>& table) {
    std::uint8_t reg = kCrc8Start;
    // A count of 0 returns the start value, matching what PrepareRequest puts in tx[6] without
    // data.
    for (std::size_t i = start; i < start + count; ++i) reg = table[reg ^ buf[i]];
    return reg;
}

}  // namespace kvor::link
