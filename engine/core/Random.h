#pragma once
// Seedable pseudo-random numbers, one generator per game context. The sequence for a seed is
// the same on every platform and standard library: xoshiro128** seeded through splitmix64, with
// our own integer-to-range mappings (no std distributions).
#include <cstdint>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"

namespace engine {

// A fresh seed from the system's entropy: different in every call and every process.
std::uint64_t EntropySeed();

class Random {
public:
    explicit Random(std::uint64_t seed = 0) { InitState(seed); }

    // Restarts the sequence for seed.
    void InitState(std::uint64_t seed);

    std::uint32_t NextUInt();
    // [0, 1], both ends included.
    float value();
    // Between min and max, both included (either order).
    float Range(float min, float max);
    // [min, max) for max > min; min when max == min; (max, min] when max < min.
    int Range(int min, int max);

    Vector3 insideUnitSphere();
    Vector3 onUnitSphere();
    Vector2 insideUnitCircle();
    // Uniformly distributed rotation.
    Quaternion rotation();

private:
    // Uniform in [0, bound), bound > 0, without modulo bias.
    std::uint32_t Below(std::uint32_t bound);

    std::uint32_t s_[4] = {};
};

}  // namespace engine
