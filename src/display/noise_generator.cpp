#include "display/noise_generator.h"

float next_noise(NoiseGenerator& g)
{
    constexpr uint64_t kMultiplier = 16598013;
    constexpr uint64_t kIncrement = 12820163;
    constexpr uint64_t kModulus = 1u << 24;
    g.state = static_cast<uint32_t>((g.state * kMultiplier + kIncrement) % kModulus);
    return static_cast<float>(g.state) / static_cast<float>(kModulus);
}
