#pragma once
// A small stable 64-bit hash (FNV-1a) for keying caches by content: the same bytes give the same
// value on every run and machine. Not for security.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

inline constexpr std::uint64_t kHashSeed = 14695981039346656037ull;

inline std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t seed = kHashSeed) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = seed;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

inline std::uint64_t HashBytes(std::string_view text, std::uint64_t seed = kHashSeed) {
    return HashBytes(text.data(), text.size(), seed);
}

}  // namespace engine
