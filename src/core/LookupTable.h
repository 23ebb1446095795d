#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kvor::calib {

inline constexpr std::size_t kLookupEntries = 2048;

// The linearisation table: 2048 signed 16-bit entries.
using LookupTable = std::array<std::int16_t, kLookupEntries>;

}  // namespace kvor::calib
