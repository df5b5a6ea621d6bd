#pragma once
// The 32 named layers of a Context and masks over them.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

struct LayerMask {
    uint32_t value = 0;
    static constexpr LayerMask Everything() { return {0xFFFFFFFFu}; }
    static constexpr LayerMask Nothing() { return {0}; }
    static constexpr LayerMask Of(int layer) { return {(layer >= 0 && layer < 32) ? (1u << layer) : 0u}; }
    constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
    constexpr LayerMask operator|(LayerMask o) const { return {value | o.value}; }
    constexpr LayerMask operator&(LayerMask o) const { return {value & o.value}; }
    constexpr LayerMask operator~() const { return {~value}; }
    constexpr bool operator==(const LayerMask&) const = default;
};

class Layers {
public:
    static constexpr int kCount = 32;
    Layers();

    // "" for an unnamed or out-of-range layer.
    const std::string& LayerToName(int layer) const;
    // -1 for an unknown name.
    int NameToLayer(std::string_view name) const;
    void SetLayerName(int layer, std::string name);
    // Unknown names are skipped.
    LayerMask GetMask(std::initializer_list<std::string_view> names) const;

private:
    std::array<std::string, kCount> names_;
    std::string empty_;
};

}  // namespace engine
