#pragma once
// Numbers from JSON documents into C++ types without an out-of-range conversion: a double of
// 1e20 cast to int is undefined behaviour, a large unsigned value read as a signed one wraps to
// a negative, and a double past the float range has no float. Content readers use these and
// name the offending field themselves. Header-only: include it where nlohmann_json is linked.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace engine {

// The value of `j` as a whole number in [lo, hi]; nothing when it is not a number, has a
// fraction or lies outside. 5.0 counts as 5: JSON writers differ in how they print it.
inline std::optional<int64_t> JsonWholeNumber(const nlohmann::json& j, int64_t lo, int64_t hi) {
    int64_t v = 0;
    if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        v = static_cast<int64_t>(u);
    } else if (j.is_number_integer()) {
        v = j.get<int64_t>();
    } else if (j.is_number_float()) {
        const double d = j.get<double>();
        // Checked as a double first: only then is the conversion defined. 2^63 itself does not fit.
        constexpr double kTwo63 = 9223372036854775808.0;
        if (!std::isfinite(d) || d != std::floor(d) || d < -kTwo63 || d >= kTwo63) return std::nullopt;
        v = static_cast<int64_t>(d);
    } else {
        return std::nullopt;
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

// The value of `j` as a float; nothing when it is not a number or not finite as a float.
inline std::optional<float> JsonFloat(const nlohmann::json& j) {
    if (!j.is_number()) return std::nullopt;
    const double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(d);
}

}  // namespace engine
