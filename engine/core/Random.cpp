/*
 * Produces repeatable pseudo-random numbers from a 64-bit seed. InitState expands the seed into
 * the four words of s_, and NextUInt advances those words and returns 32 bits. The float, integer
 * and shape functions build on that one stream, so each call shifts what later calls return. Some
 * functions redraw until a value is acceptable, so they use a varying number of draws, and a
 * sequence repeats only if the same calls are made in the same order.
 */
#include "engine/core/Random.h"

#include <cmath>
#include <random>

namespace engine {

namespace {

std::uint64_t SplitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

}  // namespace

std::uint64_t EntropySeed() {
    std::random_device device;
    // One draw gives 32 bits, so two are needed to fill both halves of the seed.
    const std::uint64_t high = device(), low = device();
    return (high << 32) ^ low;
}

void Random::InitState(std::uint64_t seed) {
    std::uint64_t sm = seed;
    std::uint64_t a = SplitMix64(sm);
    std::uint64_t b = SplitMix64(sm);
    s_[0] = static_cast<std::uint32_t>(a);
    s_[1] = static_cast<std::uint32_t>(a >> 32);
    s_[2] = static_cast<std::uint32_t>(b);
    s_[3] = static_cast<std::uint32_t>(b >> 32);
    // xoshiro must not start from all zeros (splitmix64 practically never yields it).
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

std::uint32_t Random::NextUInt() {
    // xoshiro128**
    const std::uint32_t result = Rotl(s_[1] * 5u, 7) * 9u;
    // Taken before s_[1] is overwritten, because the xor into s_[2] below needs the old value.
    const std::uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

float Random::value() {
    // 24 bits fit a float exactly; dividing by 2^24 - 1 reaches both 0 and 1.
    return static_cast<float>(NextUInt() >> 8) / 16777215.0f;
}

float Random::Range(float min, float max) {
    float t = value();
    float r = (1.0f - t) * min + t * max;  // exact at both ends
    // The clamp needs ordered limits, and callers may pass min above max. It also removes rounding
    // that would land just outside the interval.
    float lo = min < max ? min : max;
    float hi = min < max ? max : min;
    return Mathf::Clamp(r, lo, hi);
}

std::uint32_t Random::Below(std::uint32_t bound) {
    // Lemire's multiply-and-reject.
    std::uint64_t m = static_cast<std::uint64_t>(NextUInt()) * bound;
    std::uint32_t low = static_cast<std::uint32_t>(m);
    if (low < bound) {
        // This is 2^32 mod bound, computed in 32 bits. For bound 6 it is 4, so products whose low
        // half is 0 to 3 are redrawn, leaving each result equally likely.
        const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
        while (low < threshold) {
            m = static_cast<std::uint64_t>(NextUInt()) * bound;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

int Random::Range(int min, int max) {
    if (max == min) return min;
    if (max > min) {
        // Subtracting in 64 bits avoids int overflow: from -2000000000 to 2000000000 the span is
        // 4000000000, which still fits 32 unsigned bits.
        std::uint32_t span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
        return static_cast<int>(static_cast<std::int64_t>(min) + Below(span));
    }
    // Counts down from min: for min 5 and max 2 the span is 3, giving 5, 4 or 3.
    std::uint32_t span = static_cast<std::uint32_t>(static_cast<std::int64_t>(min) - max);
    return static_cast<int>(static_cast<std::int64_t>(min) - Below(span));
}

// Rejection sampling keeps these to + * / and sqrt, which round the same everywhere.
Vector3 Random::insideUnitSphere() {
    for (;;) {
        // Braces evaluate the draws left to right, so x, y and z take the same numbers under every
        // compiler.
        Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 Random::onUnitSphere() {
    for (;;) {
        Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        float sqr = p.sqrMagnitude();
        // The lower bound rejects points so near the centre that dividing by their length would be
        // imprecise or a division by zero.
        if (sqr <= 1.0f && sqr > 1e-6f) return p / std::sqrt(sqr);
    }
}

Vector2 Random::insideUnitCircle() {
    for (;;) {
        Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Quaternion Random::rotation() {
    // Uniform on the unit 4-sphere, which is uniform over rotations.
    for (;;) {
        float x = Range(-1.0f, 1.0f), y = Range(-1.0f, 1.0f), z = Range(-1.0f, 1.0f), w = Range(-1.0f, 1.0f);
        float sqr = x * x + y * y + z * z + w * w;
        if (sqr <= 1.0f && sqr > 1e-6f) {
            float inv = 1.0f / std::sqrt(sqr);
            return {x * inv, y * inv, z * inv, w * inv};
        }
    }
}

}  // namespace engine
