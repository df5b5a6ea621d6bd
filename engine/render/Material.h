#pragma once
// How a surface looks: base colour and texture, the cartoon light with its rim, emission, and how
// it blends. Shared between renderers; MeshRenderer::material() gives a renderer its own copy
// when one object alone changes colour (hit flashes, team colours).
#include <memory>
#include <string>

#include "engine/core/Color.h"
#include "engine/core/Vector2.h"
#include "engine/render/Texture.h"

namespace engine {

enum class BlendMode { Opaque, Cutout, Transparent, Additive };
enum class LightingModel { Toon, Unlit };

class Material {
public:
    Material() = default;
    explicit Material(Color c) : color(c) {}

    Color color = Color::white();
    std::shared_ptr<Texture> texture;
    Vector2 textureScale{1, 1};
    Vector2 textureOffset{0, 0};
    Color emission = Color::black();
    BlendMode blend = BlendMode::Opaque;
    LightingModel lighting = LightingModel::Toon;
    bool doubleSided = false;
    float cutoff = 0.5f;     // Cutout: texels with less alpha are dropped
    float rim = 0.35f;       // strength of the bright edge on the lit side
    Color rimColor = Color::white();
    float shadowTint = 0;    // > 0 pulls shaded parts towards the ambient colour
    // > 0: the texture is laid in world space, one repeat per this many metres, projected along the
    // face's main axis (so scaled unit shapes of one material share a pattern of one size);
    // textureOffset still moves it. 0: the mesh's own UVs with textureScale.
    float worldTile = 0;
    std::string name;

    static std::shared_ptr<Material> Create(Color c, BlendMode blend = BlendMode::Opaque) {
        auto m = std::make_shared<Material>(c);
        m->blend = blend;
        return m;
    }
    static std::shared_ptr<Material> Unlit(Color c, BlendMode blend = BlendMode::Opaque) {
        auto m = Create(c, blend);
        m->lighting = LightingModel::Unlit;
        return m;
    }
    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }
    bool transparent() const { return blend == BlendMode::Transparent || blend == BlendMode::Additive; }
};

}  // namespace engine
