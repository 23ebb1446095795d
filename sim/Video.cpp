/*
 * Renders a line between two edges as 16-bit samples: the geometry sets each level, seeded noise
 * roughens it, and a last write pins the peak.
 */
#include "Video.h"

#include <algorithm>
#include <cmath>

#include "core/Bytes.h"

namespace kvor::sim {

namespace {

// Small linear congruential generator: the noise must repeat for a given seed.
std::uint32_t NextNoise(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods.
    return state >> 16;
}

// Brightness between 0 and 1 at pixel x: 1 inside the line, ramps of rampWidth pixels.
double Brightness(double x, const Edges& edges, double rampWidth) {
    double rise = (x - edges.left) / rampWidth + 0.5;
    double fall = (edges.right - x) / rampWidth + 0.5;
    // A line narrower than the ramp peaks below 1: half a ramp wide, it reaches 0.75 at its
    // centre.
    return std::clamp(std::min(rise, fall), 0.0, 1.0);
}

}  // namespace

std::array<std::uint8_t, kVideoFrameSize> MakeVideoFrame(const Edges& edges, int pixels,
                                                         int fullScale, std::uint32_t seed) {
    double step = std::max(1, pixels) / double(kVideoSamples);
    int background = fullScale / 16;
    // At least 1, or a full scale below 64 would make the modulo divide by zero.
    int noiseSpan = std::max(1, fullScale / 64);
    std::uint32_t state = seed;
    std::array<std::uint8_t, kVideoFrameSize> out{};
    int brightest = 0;
    std::size_t brightestAt = 0;
    for (std::size_t i = 0; i < kVideoSamples; ++i) {
        double level = Brightness(i * step, edges, 2 * step);
        int noise = static_cast<int>(NextNoise(state) % noiseSpan);
        int sample = background + static_cast<int>(level * (fullScale - background));
        // Subtracting on the plateau keeps the noise from being clipped away at full scale.
        sample = level >= 1.0 ? sample - noise : sample + noise;
        sample = std::clamp(sample, 0, fullScale);
        if (sample > brightest) brightest = sample, brightestAt = i;
        link::PutU16(&out[2 * i], static_cast<std::uint16_t>(sample));
    }
    // Noise or a narrow line can leave the peak short; the first of equal peaks is raised.
    link::PutU16(&out[2 * brightestAt], static_cast<std::uint16_t>(fullScale));
    return out;
}

}  // namespace kvor::sim
