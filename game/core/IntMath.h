#pragma once
// Stored counters (coins, experience, wins) are 32-bit and may hold anything a previous run or
// the prefs command wrote; adding to them saturates instead of overflowing.
#include <cstdint>
#include <limits>

namespace game {

constexpr int Saturate(int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}
constexpr int SaturatingAdd(int a, int b) { return Saturate(static_cast<int64_t>(a) + b); }
constexpr int SaturatingSub(int a, int b) { return Saturate(static_cast<int64_t>(a) - b); }

}  // namespace game
