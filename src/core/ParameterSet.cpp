/*
 * Turns the parameter values into their link block and back, both in field order.
 */
#include "core/ParameterSet.h"

#include "core/Bytes.h"

namespace kvor::params {

std::array<std::uint8_t, kParameterBlockSize> ParameterSet::Pack() const {
    std::array<std::uint8_t, kParameterBlockSize> b{};
    for (std::size_t i = 0; i < kParameterCount; ++i) link::PutU16(&b[2 * i], v[i]);
    return b;
}

void ParameterSet::Unpack(const std::uint8_t* block) {
    // The last field, number 22, takes bytes 44 and 45, so block must hold all 46.
    for (std::size_t i = 0; i < kParameterCount; ++i) v[i] = link::GetU16(&block[2 * i]);
}

}  // namespace kvor::params
