#pragma once
// The video signal of order 9: the line image reduced to 256 samples.
#include <array>
#include <cstddef>
#include <cstdint>

#include "LineModel.h"
#include "core/MeasurementFrame.h"

namespace kvor::sim {

using measure::kVideoSamples;
// Two bytes a sample.
inline constexpr std::size_t kVideoFrameSize = 2 * kVideoSamples;

// Sample i shows pixel i x (pixels / 256): a dark background, the line at full scale with
// edges a few samples wide, and a little noise drawn from seed, so equal seeds give equal
// frames. The brightest sample is exactly fullScale.
std::array<std::uint8_t, kVideoFrameSize> MakeVideoFrame(const Edges& edges, int pixels,
                                                         int fullScale, std::uint32_t seed);

}  // namespace kvor::sim
