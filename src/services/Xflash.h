#pragma once
// Block writes into the sensor's extended flash and the lookup-table write sequence.
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/Context.h"

namespace kvor::services {

inline constexpr std::uint16_t kXflashFirst = 0x1000;
inline constexpr std::uint16_t kXflashLast = 0x1FFF;
inline constexpr std::size_t kXflashPageBytes = 512;
// The lookup table fills the pages from 0x1200 on: 4 pages for 1024 entries, 8 for 2048.
inline constexpr std::uint16_t kLookupFirstPage = 0x1200;

// Writes at most 512 bytes from wordAddress on (order 182). 1 on success, -1 on failure,
// -2 without a request when the address lies outside 0x1000 to 0x1FFF.
int WriteXflashBlock(link::Context& c, std::uint16_t wordAddress, const std::uint8_t* data,
                     std::size_t length);

// Erases the table's pages, then writes the table into them, 512 bytes per page, pausing
// 0.1 s after every request. The 2048-entry form when the calibration header's XF-SIZE is
// 2048, otherwise the first 1024 entries. Failures are reported step by step and do not
// stop the sequence.
void WriteLookupTable(link::Context& c, std::span<const std::int16_t> table);

}  // namespace kvor::services
