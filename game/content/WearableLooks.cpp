#include "game/content/WearableLooks.h"

#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Transform.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderers.h"
#include "engine/render/Texture.h"
#include "game/character/PlayerClothingManager.h"
#include "game/content/PlayerTemplate.h"
#include "game/content/WearableLookData.h"

namespace game {

namespace {

using engine::Color;
using engine::Mesh;
using engine::Quaternion;
using engine::Vector3;

// ---------------------------------------------------------------- merging primitives

// Primitives placed, scaled and coloured into one mesh. Normals follow the non-uniform scale.
class MeshMaker {
public:
    // Everything added is also scaled by this about the item's origin.
    float size = 1;

    void Add(const Mesh& m, Vector3 at, Vector3 scale, Color c, Vector3 euler = {}) {
        const engine::Color32 colour(c);
        const Quaternion q = Quaternion::Euler(euler);
        const uint32_t base = static_cast<uint32_t>(v_.size());
        for (const engine::Vertex& src : m.vertices()) {
            engine::Vertex out = src;
            out.position = (at + q * Vector3::Scale(src.position, scale)) * size;
            const Vector3 n{src.normal.x / scale.x, src.normal.y / scale.y, src.normal.z / scale.z};
            out.normal = (q * n).normalized();
            out.color = colour;
            v_.push_back(out);
        }
        for (uint32_t i : m.indices()) i_.push_back(base + i);
    }
    bool empty() const { return v_.empty(); }
    std::shared_ptr<Mesh> Finish(const std::string& name) {
        auto mesh = std::make_shared<Mesh>(std::move(v_), std::move(i_));
        mesh->name = name;
        return mesh;
    }

private:
    std::vector<engine::Vertex> v_;
    std::vector<uint32_t> i_;
};

// Unit primitives every look is made of.
struct Shapes {
    std::shared_ptr<Mesh> sphere, box, rounded, cylinder, cone, ring, capsule;
};

// One look: a lit part (vertex colours) and an optional glowing part.
struct Look {
    MeshMaker lit, glow;
};

struct LookCache {
    bool registered = false;
    LookLibrary library;
    Shapes shapes;
    std::shared_ptr<engine::Material> white, glow;
    std::unordered_map<std::string, std::pair<std::shared_ptr<Mesh>, std::shared_ptr<Mesh>>> meshes;
    std::unordered_map<std::string, std::shared_ptr<engine::Texture>> textures;
    std::unordered_map<std::string, std::shared_ptr<engine::Material>> skinMaterials;
};

LookCache& Cache(engine::Context& ctx) {
    LookCache& c = ctx.Static<LookCache>();
    if (c.shapes.sphere) return c;
    c.shapes.sphere = Mesh::Sphere(1, 16, 12);
    c.shapes.box = Mesh::Box({1, 1, 1});
    c.shapes.rounded = Mesh::RoundedBox({1, 1, 1}, 0.22f, 3);
    c.shapes.cylinder = Mesh::Cylinder(1, 1, 20);
    c.shapes.cone = Mesh::Cone(1, 1, 16);
    c.shapes.ring = Mesh::Torus(1, 0.12f, 24, 8);
    c.shapes.capsule = Mesh::Capsule(0.5f, 2, 12, 4);
    c.white = engine::Material::Create(Color::white());
    c.white->name = "Wardrobe";
    c.glow = engine::Material::Unlit(Color::white());
    c.glow->name = "WardrobeGlow";
    return c;
}

// ---------------------------------------------------------------- placing parts

constexpr float kDeg2Rad = 3.14159265f / 180.0f;

// Where the face's front is: the body surface in front of a face pivot, so features sit on the
// squeezed ball rather than float or sink. (x, y) are offsets from the pivot at (0, py, pz).
float FaceZ(float py, float pz, float x, float y) {
    constexpr float r = PlayerRigSizes::bodyRadius;
    const float by = py + y;
    const float d = r * r - by * by - x * x;
    return (d > 0 ? 0.88f * std::sqrt(d) : 0.0f) - pz;
}

// The face pivots of the rig (bodyContainer space); face parts are placed against them.
float FaceZ(LookFace face, float x, float y) {
    return face == LookFace::Eyes ? FaceZ(0.4f, 0.84f, x, y) : FaceZ(-0.2f, 0.95f, x, y);
}

const Mesh& ShapeMesh(const Shapes& s, LookShape shape) {
    switch (shape) {
        case LookShape::Box: return *s.box;
        case LookShape::Rounded: return *s.rounded;
        case LookShape::Cylinder: return *s.cylinder;
        case LookShape::Cone: return *s.cone;
        case LookShape::Ring: return *s.ring;
        case LookShape::Capsule: return *s.capsule;
        case LookShape::Sphere:
        case LookShape::Arc: break;
    }
    return *s.sphere;
}

// A curved mouth: small overlapping balls along an arc under its centre, each on the face.
void AddArc(MeshMaker& m, const Shapes& s, const LookPart& p, LookFace face) {
    const int n = std::max(5, static_cast<int>(std::fabs(p.to - p.from) / 11));
    for (int i = 0; i <= n; ++i) {
        const float a = (p.from + (p.to - p.from) * i / n) * kDeg2Rad;
        const float x = p.radius * std::cos(a), y = p.lift + p.radius + p.radius * std::sin(a);
        m.Add(*s.sphere, {x, y, FaceZ(face, x, y)}, {p.thick, p.thick, p.thick * 0.6f}, p.color);
    }
}

void AddParts(Look& l, const Shapes& s, const LookDef& def) {
    l.lit.size = l.glow.size = def.size;
    for (const LookPart& p : def.parts) {
        MeshMaker& m = p.glow ? l.glow : l.lit;
        if (p.shape == LookShape::Arc) {
            AddArc(m, s, p, def.face);
            continue;
        }
        Vector3 at = p.at;
        if (p.onFace) {
            const engine::Vector2 under = p.faceAt.value_or(engine::Vector2{p.at.x, p.at.y});
            at.z = FaceZ(def.face, under.x, under.y) + p.at.z;
        }
        m.Add(ShapeMesh(s, p.shape), at, p.scale, p.color, p.euler);
    }
}

// ---------------------------------------------------------------- skin pictures

// Pictures for the ball body, in its UVs: u runs round the ball (0.25 is the face), v from the
// bottom (0) to the top (1).
float Frac(float x) { return x - std::floor(x); }

// Round spots on a grid of `cols` x `rows`, shifted every other row.
bool Spot(float u, float v, int cols, int rows, float radius) {
    const float gy = v * rows;
    const float row = std::floor(gy);
    const float gx = u * cols + (static_cast<int>(row) % 2 ? 0.5f : 0.0f);
    const float dx = Frac(gx) - 0.5f, dy = Frac(gy) - 0.5f;
    return dx * dx + dy * dy < radius * radius;
}

// The layer's colour at (u, v), or nothing where it leaves the texel to the layers below.
std::optional<Color> PaintAt(const PaintLayer& l, float u, float v) {
    switch (l.kind) {
        case PaintKind::Solid: return l.color;
        case PaintKind::Rect:
            if (u > l.u.x && u < l.u.y && v > l.v.x && v < l.v.y) return l.color;
            return std::nullopt;
        case PaintKind::Spots: {
            if (!Spot(u, v, l.cols, l.rows, l.radius)) return std::nullopt;
            // The colours take turns along both directions of the grid.
            const int k = static_cast<int>(std::floor(u * l.cols) + std::floor(v * l.rows));
            return l.colors[static_cast<size_t>(k) % l.colors.size()];
        }
        case PaintKind::Stripes: {
            const float across = l.acrossV ? v : u, along = l.acrossV ? u : v;
            const float s = across * l.count + l.amplitude * std::sin(along * l.frequency) + l.slant * along;
            const float width = l.width * (1 - std::fabs(along - l.taperCentre) * l.taperRate);
            if (Frac(s) < width) return l.color;
            return std::nullopt;
        }
        case PaintKind::Blotches: {
            float n = 0;
            for (const auto& w : l.waves) n += std::sin(u * w[0] + w[1]) * std::sin(v * w[2] + w[3]);
            if (n > l.above) return l.color;
            return std::nullopt;
        }
        case PaintKind::Sheen: {
            const float shine = 0.5f + 0.5f * std::sin((u * l.su + v * l.sv) * 6.2832f);
            return Color::Lerp(l.color, l.to, shine * shine);
        }
        case PaintKind::Ellipse: {
            const float du = (u - l.centre.x) / l.radii.x, dv = (v - l.centre.y) / l.radii.y;
            if (du * du + dv * dv >= l.within) return std::nullopt;
            if (l.shaded) return Color::Lerp(l.color, l.shade, std::max(0.0f, dv) * l.shadeAmount);
            return l.color;
        }
    }
    return std::nullopt;
}

std::shared_ptr<engine::Texture> MakeSkinTexture(const PictureDef* pic) {
    if (!pic) return engine::Texture::Solid(Color::white());
    constexpr int kW = 128, kH = 64;
    engine::Image img(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float u = (x + 0.5f) / kW, v = (y + 0.5f) / kH;
            Color c = Color::white();  // where no layer covers the texel
            for (const PaintLayer& layer : pic->layers)
                if (auto painted = PaintAt(layer, u, v)) {
                    c = *painted;
                    break;
                }
            img.Set(x, y, engine::Color32(c));
        }
    return std::make_shared<engine::Texture>(std::move(img));
}

// ---------------------------------------------------------------- building templates

// The look's meshes, made on first use and shared by every copy.
const std::pair<std::shared_ptr<Mesh>, std::shared_ptr<Mesh>>& LookMeshes(
    engine::Context& ctx, const std::string& key, const std::function<void(Look&, const Shapes&)>& make) {
    LookCache& c = Cache(ctx);
    auto it = c.meshes.find(key);
    if (it != c.meshes.end()) return it->second;
    Look look;
    make(look, c.shapes);
    std::shared_ptr<Mesh> lit = look.lit.empty() ? nullptr : look.lit.Finish(key);
    std::shared_ptr<Mesh> glow = look.glow.empty() ? nullptr : look.glow.Finish(key + "_glow");
    return c.meshes.emplace(key, std::make_pair(std::move(lit), std::move(glow))).first->second;
}

engine::GameObject* BuildLook(engine::Context& ctx, const std::string& name,
                              const std::function<void(Look&, const Shapes&)>& make) {
    engine::GameObject* go = ctx.CreateGameObject(name);
    const auto& [lit, glow] = LookMeshes(ctx, name, make);
    LookCache& c = Cache(ctx);
    if (lit) go->AddComponent<engine::MeshRenderer>(lit, c.white);
    if (glow) {
        engine::GameObject* g = ctx.CreateGameObject("glow", &go->transform());
        auto* r = g->AddComponent<engine::MeshRenderer>(glow, c.glow);
        r->castShadows = false;
    }
    return go;
}

std::shared_ptr<Mesh>& BallMesh(LookCache& c);

engine::GameObject* BuildBallBody(engine::Context& ctx) {
    engine::GameObject* go = ctx.CreateGameObject(kBallBodyTemplate);
    LookCache& c = Cache(ctx);
    go->AddComponent<engine::MeshRenderer>(BallMesh(c), c.white);
    return go;
}

std::shared_ptr<Mesh>& BallMesh(LookCache& c) {
    auto& ball = c.meshes[kBallBodyTemplate].first;
    if (!ball) ball = Mesh::Sphere(PlayerRigSizes::bodyRadius, 28, 18);
    return ball;
}

// A helmet: the ball with a picture drawn on, so its edge is crisp (the astronaut's visor).
void AddHelmet(engine::Context& ctx, engine::GameObject& body, const std::string& picture) {
    LookCache& c = Cache(ctx);
    engine::GameObject* helmet = ctx.CreateGameObject("helmet", &body.transform());
    auto mat = c.white->Clone();
    mat->texture = SkinTexture(ctx, picture);
    mat->name = picture;
    helmet->AddComponent<engine::MeshRenderer>(BallMesh(c), std::move(mat));
}

// A copy of a look of the data. A skin also carries its Skin data: a Mesh skin's object is the
// body model itself; the others are bare objects. The Skin fields come from the catalog when
// the appearance applies a skin; these carry the kind.
engine::GameObject* BuildFromData(engine::Context& ctx, const LookDef& def) {
    const LookLibrary& lib = Cache(ctx).library;
    const LookDef* model = def.modelOf.empty() ? &def : lib.FindLook(def.modelOf);
    if (!model) return nullptr;
    // A copy of another's model is that look's object (same meshes, same batch).
    engine::GameObject* go = BuildLook(ctx, model->id, [model](Look& l, const Shapes& s) { AddParts(l, s, *model); });
    if (!model->helmet.empty()) AddHelmet(ctx, *go, model->helmet);
    if (def.isSkin) {
        Skin* skin = go->AddComponent<Skin>();
        skin->meshType = def.meshType;
        skin->texture = def.texture;
    }
    return go;
}

}  // namespace

std::shared_ptr<engine::Texture> SkinTexture(engine::Context& ctx, const std::string& textureName) {
    LookCache& c = Cache(ctx);
    auto it = c.textures.find(textureName);
    if (it != c.textures.end()) return it->second;
    auto tex = MakeSkinTexture(c.library.FindPicture(textureName));
    tex->name = textureName;
    // Round the ball the picture wraps; top and bottom must not bleed into each other.
    tex->wrap = engine::TextureWrap::Repeat;
    return c.textures.emplace(textureName, std::move(tex)).first->second;
}

std::shared_ptr<engine::Material> SkinMaterial(engine::Context& ctx, const std::string& textureName) {
    LookCache& c = Cache(ctx);
    auto it = c.skinMaterials.find(textureName);
    if (it != c.skinMaterials.end()) return it->second;
    auto mat = c.white->Clone();
    mat->texture = SkinTexture(ctx, textureName);
    mat->name = "Skin " + textureName;
    return c.skinMaterials.emplace(textureName, std::move(mat)).first->second;
}

void AddJetpackLook(engine::Context& ctx, engine::GameObject& jetpack) {
    LookCache& c = Cache(ctx);
    // Meshes of a look the data may not have: none then.
    auto meshesOf = [&](const char* id) -> std::pair<std::shared_ptr<Mesh>, std::shared_ptr<Mesh>> {
        const LookDef* def = c.library.FindLook(id);
        if (!def) return {};
        return LookMeshes(ctx, id, [def](Look& l, const Shapes& s) { AddParts(l, s, *def); });
    };
    if (auto pack = meshesOf(kJetpackLook).first) jetpack.AddComponent<engine::MeshRenderer>(pack, c.white);
    engine::Transform* flames = jetpack.transform().Find("JetPackEngine/jetFlames");
    if (!flames) return;
    if (auto fire = meshesOf(kJetFlamesLook).second) {
        auto* r = flames->gameObject().AddComponent<engine::MeshRenderer>(fire, c.glow);
        r->castShadows = false;
    }
}

const LookDef* FindLookDef(engine::Context& ctx, const std::string& id) { return Cache(ctx).library.FindLook(id); }

const LookLibrary& LoadedLooks(engine::Context& ctx) { return Cache(ctx).library; }

void AddDefaultBodyLook(engine::Context& ctx, engine::GameObject& skinBody) {
    LookCache& c = Cache(ctx);
    skinBody.AddComponent<engine::MeshRenderer>(BallMesh(c), SkinMaterial(ctx, "skin_skin_sunny"));
}

void RegisterWearableLooks(engine::Context& ctx, const std::string& dataRoot) {
    LookCache& c = Cache(ctx);
    if (c.registered) return;
    c.registered = true;
    ctx.Static<SkinPainter>().material = SkinMaterial;
    ctx.RegisterTemplate(kBallBodyTemplate, BuildBallBody);
    if (dataRoot.empty()) return;  // the caller reports the missing data folder

    c.library = LoadLooksDir(dataRoot + "/looks");
    for (const std::string& e : c.library.errors) ctx.log().Error("looks: {}", e);
    for (const LookDef& def : c.library.looks) {
        if (ctx.HasTemplate(def.id)) {
            ctx.log().Error("looks: {}: {}: a template of that name is built in code", def.file, def.id);
            continue;
        }
        const std::string id = def.id;
        // Found again at build time: the library lives as long as the context.
        ctx.RegisterTemplate(id, [id](engine::Context& cx) -> engine::GameObject* {
            const LookDef* d = Cache(cx).library.FindLook(id);
            return d ? BuildFromData(cx, *d) : nullptr;
        });
    }
}

}  // namespace game
