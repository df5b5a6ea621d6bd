#include "game/content/MapLooks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderers.h"
#include "engine/render/SurfacePatterns.h"
#include "engine/render/Surfaces.h"
#include "engine/render/Texture.h"
#include "game/content/MapScene.h"
#include "game/services/Device.h"

namespace game {

namespace {

using engine::Color;
using engine::Vector3;

// How each map material name reads on screen. Colours come from the map; these only shape the
// light on them.
struct MaterialLook {
    std::string_view name;
    float rim;          // bright edge on the lit side: shiny things more, soft things less
    float shadowTint;   // pulls shaded sides towards the ambient colour (soft, matte stuff)
    float alpha;        // < 1: see-through
    float glow;         // emission as a share of the base colour
};

constexpr MaterialLook kLooks[] = {
    {"grass", 0.08f, 0.2f, 1, 0},     {"asphalt", 0.05f, 0, 1, 0},     {"concrete", 0.15f, 0.1f, 1, 0},
    {"wood", 0.2f, 0.1f, 1, 0},       {"metal", 0.4f, 0, 1, 0},        {"glass", 0.5f, 0, 0.6f, 0.12f},
    {"plaster", 0.2f, 0.15f, 1, 0},   {"roof", 0.12f, 0.1f, 1, 0},     {"sand", 0.08f, 0.25f, 1, 0},
    {"dirt", 0.05f, 0.15f, 1, 0},     {"stone", 0.15f, 0.1f, 1, 0},    {"plastic", 0.35f, 0, 1, 0},
    {"fabric", 0.1f, 0.3f, 1, 0},     {"leaves", 0.25f, 0.25f, 1, 0},  {"paint", 0.2f, 0, 1, 0},
    {"hay", 0.1f, 0.3f, 1, 0},        {"rock", 0.2f, 0.1f, 1, 0},      {"snow", 0.3f, 0.4f, 1, 0.05f},
    {"ice", 0.6f, 0.2f, 0.85f, 0.08f},
};

const MaterialLook* FindLook(std::string_view name) {
    for (const MaterialLook& l : kLooks)
        if (l.name == name) return &l;
    return nullptr;
}

// The surface pattern a material shows unless the map names one: smooth stuff (plaster, paint,
// plastic, glass) stays flat colour.
constexpr std::pair<std::string_view, engine::SurfacePattern> kMaterialPatterns[] = {
    {"asphalt", engine::SurfacePattern::Asphalt}, {"grass", engine::SurfacePattern::Grass},
    {"sand", engine::SurfacePattern::Sand},       {"wood", engine::SurfacePattern::Wood},
    {"metal", engine::SurfacePattern::Metal},     {"concrete", engine::SurfacePattern::Concrete},
    {"stone", engine::SurfacePattern::Stone},     {"rock", engine::SurfacePattern::Stone},
    {"dirt", engine::SurfacePattern::Dirt},       {"roof", engine::SurfacePattern::Roof},
    {"fabric", engine::SurfacePattern::Fabric},   {"hay", engine::SurfacePattern::Fabric},
    {"tiles", engine::SurfacePattern::Tiles},     {"leaves", engine::SurfacePattern::Grass},
    {"brick", engine::SurfacePattern::Brick},     {"snow", engine::SurfacePattern::Sand},
};

std::optional<engine::SurfacePattern> PatternFor(std::string_view material, std::string_view texture) {
    if (texture == "none") return std::nullopt;
    if (!texture.empty()) return engine::SurfacePatternFromName(texture);
    for (const auto& [name, pattern] : kMaterialPatterns)
        if (name == material) return pattern;
    return std::nullopt;
}

// How far a small prop is drawn: past this it would cost a batch for a few pixels.
constexpr float kDetailDistance = 70;

// One per context: the unit meshes and the materials handed out so far, so every map (and every
// piece in it) with the same look shares them.
struct MapLookLibrary {
    std::shared_ptr<engine::Mesh> meshes[4];
    std::map<std::tuple<float, float, float, float, std::string, bool, std::string, float>, std::shared_ptr<engine::Material>>
        materials;
    std::map<engine::SurfacePattern, std::shared_ptr<engine::Texture>> patterns;
    bool hooked = false;
};

std::shared_ptr<engine::Texture> PatternTexture(engine::Context& ctx, engine::SurfacePattern p) {
    auto& slot = ctx.Static<MapLookLibrary>().patterns[p];
    if (!slot) slot = engine::MakeSurfaceTexture(p, 128, 7);
    return slot;
}

// Light kept off the lower part of each shape, as if the ground and the corners around it hid some
// sky: baked into vertex colours of the unit meshes, so it costs nothing per frame. `low` is the
// brightness at the bottom (y = bottom), 1 at the top.
void DarkenTowardsBase(engine::Mesh& mesh, float bottom, float height, float low) {
    std::vector<engine::Vertex> v = mesh.vertices();
    for (auto& vert : v) {
        const float t = std::clamp((vert.position.y - bottom) / height, 0.0f, 1.0f);
        // Most of the darkening sits near the base, where the contact shadow would be.
        const float k = low + (1 - low) * std::sqrt(t);
        const auto b = static_cast<uint8_t>(std::lround(255 * k));
        vert.color = {b, b, b, 255};
    }
    mesh.SetData(std::move(v), mesh.indices());
}

std::shared_ptr<engine::Mesh> UnitRamp() {
    // Mesh::Wedge is centred; lift it so its base sits at y = 0.
    auto centred = engine::Mesh::Wedge(Vector3::one());
    std::vector<engine::Vertex> v = centred->vertices();
    for (auto& vert : v) vert.position.y += 0.5f;
    auto m = std::make_shared<engine::Mesh>(std::move(v), centred->indices());
    m->name = "MapRamp";
    return m;
}

engine::GameObject* AddLook(engine::Context& ctx, engine::GameObject& owner, std::shared_ptr<engine::Mesh> mesh,
                            std::shared_ptr<engine::Material> material, Vector3 scale, Vector3 offset = {}) {
    engine::GameObject* look = ctx.CreateGameObject("Look", &owner.transform());
    look->SetLayer(owner.layer());
    look->transform().SetLocalPosition(offset);
    look->transform().SetLocalScale(scale);
    look->AddComponent<engine::MeshRenderer>(std::move(mesh), std::move(material));
    return look;
}

Vector3 PrimitiveScale(const MapPrimitiveData& p) {
    switch (p.shape) {
        case MapShape::Box:
        case MapShape::Ramp: return p.size;
        case MapShape::Cylinder: return {2 * p.radius, p.height, 2 * p.radius};
        case MapShape::Sphere: return Vector3::one() * (2 * p.radius);
    }
    return Vector3::one();
}

// Floors, roads and platforms: seen at a grazing angle their whole top would light up with rim.
bool IsFlat(const MapPrimitiveData& p) {
    if (p.shape == MapShape::Box) return std::min(p.size.x, p.size.z) > 3 * p.size.y && std::abs(p.rotation.x) < 30 &&
                                         std::abs(p.rotation.z) < 30;
    if (p.shape == MapShape::Cylinder) return p.radius * 2 > 3 * p.height;
    return false;
}

// The second colour of a ground's noise: a little darker and warmer, so grass and sand show
// patches without turning into a pattern.
Color GroundShade(Color c, std::string_view material) {
    float k = material == "sand" ? 0.9f : material == "asphalt" || material == "concrete" ? 0.92f : 0.84f;
    Color shade = c * k;
    shade.r = std::min(1.0f, shade.r + 0.02f);
    shade.a = 1;
    return shade;
}

void BuildGround(engine::Context& ctx, const MapEnvironmentData& e) {
    engine::GameObject* ground = ctx.Find("Ground");
    if (!ground || ground->transform().parent() || !ground->GetComponent<MapPrimitive>()) return;
    const MapPrimitiveData& g = ground->GetComponent<MapPrimitive>()->data;
    std::shared_ptr<engine::Material> mat;
    if (auto pattern = PatternFor(e.groundMaterial, e.groundTexture)) {
        mat = engine::Material::Create(g.color);
        mat->texture = PatternTexture(ctx, *pattern);
        mat->worldTile = engine::SurfacePatternTile(*pattern) * e.textureScale;
        mat->rim = 0;  // big flat grounds would glow at the horizon
    } else {
        mat = engine::surfaces::Ground(g.color, GroundShade(g.color, e.groundMaterial), 1.0f);
        // One patch of noise every 8 m either way.
        mat->textureScale = {std::max(1.0f, g.size.x / 8), std::max(1.0f, g.size.z / 8)};
    }
    mat->name = "Ground";
    engine::GameObject* look = AddLook(ctx, *ground, MapMesh(ctx, MapShape::Box), mat, g.size);
    auto* mr = look->GetComponent<engine::MeshRenderer>();
    mr->castShadows = false;  // it is under everything; casting would only cost a draw call
}

// Lava with slow dark patches: one flat colour reads as paint, not as something molten.
std::shared_ptr<engine::Material> LavaLook() {
    auto m = engine::surfaces::Lava({0.62f, 0.2f, 0.04f, 1});
    m->texture = engine::Texture::Noise(128, Color::white(), Color{0.5f, 0.42f, 0.42f, 1}, 7);
    m->name = "Lava";
    return m;
}

void BuildSurface(engine::Context& ctx, MapSurface& s) {
    const MapSurfaceData& d = s.data;
    engine::GameObject& go = s.gameObject();
    const bool lava = d.kind == SurfaceKind::Lava;
    auto& lib = ctx.Static<MapLookLibrary>();
    // Lava's patches tile by the pool's size, so pools of one size share a material.
    const Color tint = d.color.value_or(Color{0.32f, 0.66f, 1.0f, 1});
    auto& mat = lava ? lib.materials[{d.sizeX, d.sizeZ, 0, 0, "#lava", false, "", 0}]
                     : lib.materials[{tint.r, tint.g, tint.b, 0, "#water", false, "", 0}];
    if (!mat) {
        mat = lava ? LavaLook() : engine::surfaces::Water();
        if (!lava) {
            // Ripples laid in world space, drifted by MapLookMotion.
            mat->color = {tint.r, tint.g, tint.b, 0.7f};
            mat->emission = Color{tint.r * 0.15f, tint.g * 0.15f, tint.b * 0.15f, 1};
            mat->texture = PatternTexture(ctx, engine::SurfacePattern::Water);
            mat->worldTile = engine::SurfacePatternTile(engine::SurfacePattern::Water);
        }
    }
    auto plane = engine::Mesh::Plane(1, 1, 1);
    engine::GameObject* look = AddLook(ctx, go, plane, mat, {d.sizeX, 1, d.sizeZ});
    look->GetComponent<engine::MeshRenderer>()->castShadows = false;
    if (lava) {
        mat->textureScale = {std::max(1.0f, d.sizeX / 12), std::max(1.0f, d.sizeZ / 12)};  // every 12 m
    } else {
        // A deep floor under the water: see-through water over an open sky would look white.
        auto& bed = lib.materials[{tint.r, tint.g, tint.b, 0, "#seabed", false, "", 0}];
        if (!bed) {
            // The deep takes the water's hue, darker (the default water gives the old deep blue).
            bed = engine::Material::Unlit({tint.r * 0.16f, tint.g * 0.36f, tint.b * 0.42f, 1});
            bed->name = "Seabed";
        }
        engine::GameObject* floor = AddLook(ctx, go, plane, bed, {d.sizeX, 1, d.sizeZ}, {0, -2.5f, 0});
        floor->SetName("Seabed");
        floor->GetComponent<engine::MeshRenderer>()->castShadows = false;
        floor->GetComponent<engine::MeshRenderer>()->receiveShadows = false;
        return;
    }
    // Embers over a few spots of the pool: one big emitter would fill the sky over a lava sea.
    const float radius = std::clamp(std::min(d.sizeX, d.sizeZ) * 0.25f, 1.0f, 7.0f);
    const int across = std::min(d.sizeX, d.sizeZ) > 60 ? 2 : 1;
    for (int i = 0; i < across; ++i)
        for (int j = 0; j < across; ++j) {
            engine::GameObject* fx = ctx.CreateGameObject("Embers", &go.transform());
            const float x = across == 1 ? 0 : (i == 0 ? -0.15f : 0.15f) * d.sizeX;
            const float z = across == 1 ? 0 : (j == 0 ? -0.15f : 0.15f) * d.sizeZ;
            fx->transform().SetLocalPosition({x, 0.2f, z});
            engine::surfaces::AddEmbers(*fx, radius);
        }
}

constexpr float kSunScale = 0.6f;

// Water ripples and clouds drift slowly while the map runs.
class MapLookMotion : public engine::Component {
protected:
    void Update() override {
        const float dt = context().time().deltaTime;
        engine::RenderSettings& rs = engine::RenderSettings::Of(context());
        rs.cloudOffset = rs.cloudOffset + engine::Vector2{0.012f, 0.004f} * dt;
        for (auto& [key, mat] : context().Static<MapLookLibrary>().materials) {
            if (std::get<4>(key) == "#water" && mat) {
                engine::Vector2& o = mat->textureOffset;
                o = o + engine::Vector2{0.035f, 0.02f} * dt;
                // Kept small so the float offset never loses precision over a long match.
                o.x = std::fmod(o.x, 64.0f);
                o.y = std::fmod(o.y, 64.0f);
            }
        }
        rs.cloudOffset.x = std::fmod(rs.cloudOffset.x, 256.0f);
        rs.cloudOffset.y = std::fmod(rs.cloudOffset.y, 256.0f);
    }
};

void BuildEnvironment(engine::Context& ctx, const MapEnvironmentData& e) {
    engine::RenderSettings& rs = engine::RenderSettings::Of(ctx);
    rs.skyTop = e.skyTop;
    rs.skyHorizon = e.skyHorizon;
    rs.skyBottom = e.skyBottom;
    rs.cloudCover = e.cloudCover;
    rs.cloudColor = e.cloudColor;
    rs.stars = e.stars;
    rs.sunSize = e.sunSize;
    rs.fog = e.fogEnd > e.fogStart;
    rs.fogColor = e.fogColor;
    rs.fogStart = e.fogStart;
    rs.fogEnd = e.fogEnd;
    // A bright cartoon wants soft contrast and no burnt-out floors: shaded sides stay close to
    // their colour and the sun is a little lower than the map's figure.
    rs.ambientSky = e.ambient;
    // Light bounced off the ground is only a little dimmer and takes a little of its colour.
    rs.ambientGround = Color::Lerp(e.ambient * 0.9f, e.groundColor, e.hasGround ? 0.2f : 0.0f);
    rs.ambientSky.a = rs.ambientGround.a = 1;

    engine::GameObject* sun = ctx.CreateGameObject("Sun");
    sun->transform().SetRotation(engine::Quaternion::Euler(e.sunRotation));
    auto* light = sun->AddComponent<engine::Light>();
    light->color = e.sunColor;
    light->intensity = e.sunIntensity * kSunScale;
    light->shadowDistance = 60;
    sun->AddComponent<MapLookMotion>();
}


}  // namespace

std::shared_ptr<engine::Mesh> MapMesh(engine::Context& ctx, MapShape shape) {
    auto& lib = ctx.Static<MapLookLibrary>();
    auto& slot = lib.meshes[static_cast<int>(shape)];
    if (!slot) {
        switch (shape) {
            case MapShape::Box: slot = engine::Mesh::Box(Vector3::one()); break;
            case MapShape::Ramp: slot = UnitRamp(); break;
            case MapShape::Cylinder: slot = engine::Mesh::Cylinder(0.5f, 1.0f, 20); break;
            case MapShape::Sphere: slot = engine::Mesh::Sphere(0.5f, 16, 10); break;
        }
        const bool ramp = shape == MapShape::Ramp;
        DarkenTowardsBase(*slot, ramp ? 0.0f : -0.5f, 1.0f, shape == MapShape::Sphere ? 0.8f : 0.68f);
    }
    return slot;
}

std::shared_ptr<engine::Material> MapMaterial(engine::Context& ctx, Color color, std::string_view material, bool flat,
                                              std::string_view texture, float tileScale) {
    auto& lib = ctx.Static<MapLookLibrary>();
    const auto pattern = PatternFor(material, texture);
    const std::string patternName = pattern ? std::string(engine::SurfacePatternName(*pattern)) : "";
    tileScale = pattern ? std::max(0.1f, tileScale) : 0;
    auto& mat = lib.materials[{color.r, color.g, color.b, color.a, std::string(material), flat, patternName, tileScale}];
    if (mat) return mat;
    mat = engine::Material::Create(color);
    mat->name = material.empty() ? "toon" : std::string(material);
    if (pattern) {
        mat->texture = PatternTexture(ctx, *pattern);
        mat->worldTile = engine::SurfacePatternTile(*pattern) * tileScale;
    }
    if (const MaterialLook* look = FindLook(material)) {
        mat->rim = look->rim;
        mat->shadowTint = look->shadowTint;
        if (look->alpha < 1) {
            mat->blend = engine::BlendMode::Transparent;
            mat->color.a = std::min(color.a, look->alpha);
            mat->doubleSided = true;
        }
        if (look->glow > 0) mat->emission = Color(color.r * look->glow, color.g * look->glow, color.b * look->glow, 1);
    }
    if (flat) mat->rim = 0;
    return mat;
}

CameraPose StartCameraPose(const MapData& map) { return StartCameraPose(map, 0); }

CameraPose StartCameraPose(const MapData& map, size_t point) {
    Vector3 at{0, 0, 0};
    float yaw = 0;
    if (!map.respawnPoints.empty()) {
        if (point >= map.respawnPoints.size()) point = 0;
        at = map.respawnPoints[point].position;
        yaw = map.respawnPoints[point].yaw;
    } else {
        at = {0, map.environment.groundY, -20};
    }
    const float rad = yaw * 3.14159265f / 180.0f;
    const Vector3 forward{std::sin(rad), 0, std::cos(rad)};
    // A third-person view: a few metres behind and above the player, looking a little down past
    // them into the map.
    const Vector3 eye = at - forward * 7.0f + Vector3{0, 4.0f, 0};
    const Vector3 target = at + forward * 12.0f + Vector3{0, 1.0f, 0};
    return {eye, engine::Quaternion::LookRotation((target - eye).normalized())};
}

void BuildMapLooks(engine::Context& ctx, const MapData& map) {
    BuildEnvironment(ctx, map.environment);
    BuildGround(ctx, map.environment);
    const bool weak = Device::IsWeak(Device::Current(ctx));
    const engine::GameObject* ground = ctx.Find("Ground");
    int dropped = 0;
    for (MapPrimitive* p : ctx.FindObjectsOfType<MapPrimitive>(true)) {
        engine::GameObject& go = p->gameObject();
        if (&go == ground && !go.transform().parent()) continue;  // drawn by BuildGround
        const MapPrimitiveData& d = p->data;
        if (d.detail && weak) {
            ++dropped;  // its collider stays: only the picture goes
            continue;
        }
        engine::GameObject* look = AddLook(ctx, go, MapMesh(ctx, d.shape),
                                           MapMaterial(ctx, d.color, d.material, IsFlat(d), d.texture, map.environment.textureScale),
                                           PrimitiveScale(d));
        if (d.detail) look->GetComponent<engine::MeshRenderer>()->cullDistance = kDetailDistance;
    }
    if (weak) {
        if (auto* light = ctx.FindObjectOfType<engine::Light>()) light->shadows = false;
        ctx.log().Info("weak device: {} drawn without its {} small props and without sun shadows", map.name, dropped);
    }
    for (MapSurface* s : ctx.FindObjectsOfType<MapSurface>(true)) BuildSurface(ctx, *s);
}

void EnableMapLooks(engine::Context& ctx) {
    auto& lib = ctx.Static<MapLookLibrary>();
    if (lib.hooked) return;
    lib.hooked = true;
    ctx.Static<MapSceneHooks>().afterBuild.push_back(BuildMapLooks);
}

}  // namespace game
