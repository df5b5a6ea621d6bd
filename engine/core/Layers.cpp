/*
 * Maps layer numbers to names and back through a fixed table, and builds masks from names.
 */
#include "engine/core/Layers.h"

namespace engine {

Layers::Layers() {
    names_[0] = "Default";
    names_[1] = "TransparentFX";
    names_[2] = "Ignore Raycast";
    names_[4] = "Water";
    names_[5] = "UI";
}

const std::string& Layers::LayerToName(int layer) const {
    return (layer >= 0 && layer < kCount) ? names_[layer] : empty_;
}

int Layers::NameToLayer(std::string_view name) const {
    // Unnamed slots hold empty strings, so without this check an empty name would match slot 3.
    if (name.empty()) return -1;
    for (int i = 0; i < kCount; ++i)
        if (names_[i] == name) return i;
    return -1;
}

void Layers::SetLayerName(int layer, std::string name) {
    if (layer >= 0 && layer < kCount) names_[layer] = std::move(name);
}

LayerMask Layers::GetMask(std::initializer_list<std::string_view> names) const {
    LayerMask mask;
    // An unknown name gives -1, which Of turns into no bits; "Default" and "UI" give 1 | 32 = 33.
    for (auto n : names) mask = mask | LayerMask::Of(NameToLayer(n));
    return mask;
}

}  // namespace engine
