#include "game/content/WearableLooks.h"

#include <cmath>
#include <functional>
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

    MeshMaker& Add(const Mesh& m, Vector3 at, Vector3 scale, Color c, Vector3 euler = {}) {
        return Paint(m, at, scale, [c](Vector3) { return c; }, euler);
    }
    // Coloured per vertex by `paint` of the primitive's own (unscaled) vertex position.
    MeshMaker& Paint(const Mesh& m, Vector3 at, Vector3 scale, const std::function<Color(Vector3)>& paint,
                     Vector3 euler = {}) {
        const Quaternion q = Quaternion::Euler(euler);
        const uint32_t base = static_cast<uint32_t>(v_.size());
        for (const engine::Vertex& src : m.vertices()) {
            engine::Vertex out = src;
            out.position = (at + q * Vector3::Scale(src.position, scale)) * size;
            const Vector3 n{src.normal.x / scale.x, src.normal.y / scale.y, src.normal.z / scale.z};
            out.normal = (q * n).normalized();
            out.color = engine::Color32(paint(src.position));
            v_.push_back(out);
        }
        for (uint32_t i : m.indices()) i_.push_back(base + i);
        return *this;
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
    std::shared_ptr<Mesh> sphere, ball, box, rounded, cylinder, cone, ring, capsule;
};

// One look: a lit part (vertex colours) and an optional glowing part.
struct Look {
    MeshMaker lit, glow;
};

struct LookCache {
    bool registered = false;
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
    c.shapes.ball = Mesh::Sphere(1, 40, 28);  // fine enough for a painted pattern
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

// ---------------------------------------------------------------- palette

constexpr float kDeg2Rad = 3.14159265f / 180.0f;
constexpr Color kInk{0.12f, 0.08f, 0.08f};
constexpr Color kWhite{0.97f, 0.97f, 0.97f};
constexpr Color kGold{1.0f, 0.78f, 0.18f};
constexpr Color kRed{0.9f, 0.16f, 0.14f};
constexpr Color kBrown{0.55f, 0.33f, 0.16f};
constexpr Color kDarkBrown{0.36f, 0.2f, 0.1f};

// Where the face's front is: the body surface in front of a face pivot, so features sit on the
// squeezed ball rather than float or sink. (x, y) are offsets from the pivot at (0, py, pz).
float FaceZ(float py, float pz, float x, float y) {
    constexpr float r = PlayerRigSizes::bodyRadius;
    const float by = py + y;
    const float d = r * r - by * by - x * x;
    return (d > 0 ? 0.88f * std::sqrt(d) : 0.0f) - pz;
}

// The face pivots (bodyContainer space) the builder uses; features are placed against them.
constexpr float kEyesY = 0.4f, kEyesZ = 0.84f;
constexpr float kShoeSize = 1.3f;
constexpr float kSmileY = -0.2f, kSmileZ = 0.95f;

float EyeZ(float x, float y) { return FaceZ(kEyesY, kEyesZ, x, y); }
float MouthZ(float x, float y) { return FaceZ(kSmileY, kSmileZ, x, y); }

// A curved mouth: small overlapping balls along an arc under its centre.
void Arc(Look& l, const Shapes& s, float radius, float fromDeg, float toDeg, float thick, Color c, float lift = 0) {
    const int n = std::max(5, static_cast<int>(std::fabs(toDeg - fromDeg) / 11));
    for (int i = 0; i <= n; ++i) {
        const float a = (fromDeg + (toDeg - fromDeg) * i / n) * kDeg2Rad;
        const float x = radius * std::cos(a), y = lift + radius + radius * std::sin(a);
        l.lit.Add(*s.sphere, {x, y, MouthZ(x, y)}, {thick, thick, thick * 0.6f}, c);
    }
}

// ---------------------------------------------------------------- hats (hatPivot: the top of the head)

void Hat(const std::string& id, Look& l, const Shapes& s) {
    if (id == "hat_cap") {
        const Color red{0.92f, 0.2f, 0.18f};
        l.lit.Add(*s.sphere, {0, -0.22f, -0.02f}, {0.98f, 0.62f, 0.9f}, red)
            .Add(*s.cylinder, {0, -0.14f, 0.72f}, {0.66f, 0.07f, 0.58f}, {0.98f, 0.92f, 0.9f})
            .Add(*s.sphere, {0, 0.4f, -0.02f}, {0.1f, 0.08f, 0.1f}, kWhite);
    } else if (id == "hat_cowboy") {
        l.lit.Add(*s.cylinder, {0, -0.02f, 0}, {1.45f, 0.07f, 1.35f}, kBrown)
            .Add(*s.ring, {0, 0.05f, 0}, {1.42f, 0.9f, 1.32f}, kBrown)
            .Add(*s.rounded, {0, 0.34f, 0}, {1.15f, 0.7f, 1.0f}, kBrown)
            .Add(*s.cylinder, {0, 0.1f, 0}, {0.6f, 0.14f, 0.52f}, kDarkBrown)
            .Add(*s.box, {0, 0.7f, 0}, {0.12f, 0.06f, 0.8f}, {0.45f, 0.26f, 0.12f});
    } else if (id == "hat_tophat") {
        const Color black{0.1f, 0.1f, 0.13f};
        l.lit.Add(*s.cylinder, {0, 0.0f, 0}, {1.05f, 0.07f, 0.98f}, black)
            .Add(*s.cylinder, {0, 0.6f, 0}, {0.66f, 1.15f, 0.62f}, black)
            .Add(*s.cylinder, {0, 0.16f, 0}, {0.68f, 0.2f, 0.64f}, kRed);
    } else if (id == "hat_crown") {
        l.lit.Add(*s.sphere, {0, 0.05f, 0}, {0.62f, 0.42f, 0.58f}, {0.6f, 0.12f, 0.45f})
            .Add(*s.cylinder, {0, 0.12f, 0}, {0.72f, 0.42f, 0.66f}, kGold);
        for (int i = 0; i < 6; ++i) {
            const float a = i * 60.0f * kDeg2Rad;
            const float x = 0.64f * std::sin(a), z = 0.58f * std::cos(a);
            l.lit.Add(*s.cone, {x, 0.5f, z}, {0.15f, 0.36f, 0.15f}, kGold)
                .Add(*s.sphere, {x, 0.7f, z}, {0.07f, 0.07f, 0.07f}, kGold);
        }
        l.lit.Add(*s.sphere, {0, 0.14f, 0.66f}, {0.12f, 0.12f, 0.06f}, kRed)
            .Add(*s.sphere, {0.42f, 0.14f, 0.5f}, {0.08f, 0.08f, 0.05f}, {0.2f, 0.5f, 1.0f})
            .Add(*s.sphere, {-0.42f, 0.14f, 0.5f}, {0.08f, 0.08f, 0.05f}, {0.2f, 0.85f, 0.3f});
    } else if (id == "hat_viking") {
        const Color steel{0.66f, 0.68f, 0.74f};
        const Color horn{0.97f, 0.92f, 0.78f};
        l.lit.Add(*s.sphere, {0, -0.26f, 0}, {0.98f, 0.74f, 0.9f}, steel)
            .Add(*s.ring, {0, -0.3f, 0}, {0.98f, 1.1f, 0.9f}, kBrown)
            .Add(*s.box, {0, 0.12f, 0.0f}, {0.12f, 0.8f, 1.0f}, kBrown)
            .Add(*s.cone, {1.0f, 0.12f, 0}, {0.26f, 1.05f, 0.26f}, horn, {0, 0, -50})
            .Add(*s.cone, {-1.0f, 0.12f, 0}, {0.26f, 1.05f, 0.26f}, horn, {0, 0, 50});
    } else if (id == "hat_chef") {
        l.lit.Add(*s.cylinder, {0, 0.12f, 0}, {0.76f, 0.48f, 0.7f}, kWhite)
            .Add(*s.sphere, {0, 0.66f, 0}, {0.9f, 0.5f, 0.86f}, kWhite)
            .Add(*s.sphere, {0.42f, 0.62f, 0.2f}, {0.45f, 0.4f, 0.45f}, {0.99f, 0.99f, 0.99f})
            .Add(*s.sphere, {-0.42f, 0.62f, 0.2f}, {0.45f, 0.4f, 0.45f}, {0.99f, 0.99f, 0.99f})
            .Add(*s.sphere, {0, 0.62f, -0.42f}, {0.45f, 0.4f, 0.45f}, {0.99f, 0.99f, 0.99f})
            .Add(*s.cylinder, {0, -0.06f, 0}, {0.78f, 0.1f, 0.72f}, {0.85f, 0.85f, 0.88f});
    } else if (id == "hat_pirate") {
        const Color black{0.12f, 0.11f, 0.14f};
        l.lit.Add(*s.sphere, {0, -0.02f, 0}, {1.3f, 0.24f, 1.1f}, black)
            .Add(*s.sphere, {0, 0.06f, -0.05f}, {0.86f, 0.58f, 0.8f}, black)
            .Add(*s.rounded, {0, 0.28f, 0.62f}, {1.6f, 0.5f, 0.12f}, black, {-18, 0, 0})
            .Add(*s.sphere, {0, 0.3f, 0.72f}, {0.14f, 0.13f, 0.06f}, kWhite)
            .Add(*s.box, {0, 0.14f, 0.76f}, {0.36f, 0.05f, 0.03f}, kWhite, {-18, 0, 35})
            .Add(*s.box, {0, 0.14f, 0.76f}, {0.36f, 0.05f, 0.03f}, kWhite, {-18, 0, -35})
            .Add(*s.ring, {0, 0.02f, 0}, {1.28f, 0.5f, 1.08f}, kGold);
    } else if (id == "hat_beanie") {
        const Color knit{0.1f, 0.65f, 0.62f};
        l.lit.Add(*s.sphere, {0, -0.3f, -0.02f}, {1.0f, 0.74f, 0.92f}, knit)
            .Add(*s.ring, {0, -0.48f, -0.02f}, {0.97f, 1.3f, 0.9f}, {0.95f, 0.85f, 0.3f})
            .Add(*s.ring, {0, -0.1f, -0.02f}, {0.9f, 0.6f, 0.83f}, {0.08f, 0.52f, 0.5f})
            .Add(*s.sphere, {0, 0.5f, -0.02f}, {0.27f, 0.27f, 0.27f}, {0.98f, 0.95f, 0.9f});
    } else if (id == "hat_wizard") {
        const Color blue{0.22f, 0.24f, 0.78f};
        const Color star{1.0f, 0.9f, 0.3f};
        l.lit.Add(*s.cylinder, {0, 0.0f, 0}, {1.32f, 0.06f, 1.25f}, blue)
            .Add(*s.cone, {0, 0.98f, -0.08f}, {0.78f, 1.95f, 0.72f}, blue, {-8, 0, 0})
            .Add(*s.cylinder, {0, 0.1f, 0}, {0.79f, 0.14f, 0.73f}, star)
            .Add(*s.sphere, {0.18f, 0.7f, 0.48f}, {0.1f, 0.1f, 0.06f}, star)
            .Add(*s.sphere, {-0.26f, 1.1f, 0.26f}, {0.08f, 0.08f, 0.05f}, star)
            .Add(*s.sphere, {0.1f, 1.45f, 0.12f}, {0.07f, 0.07f, 0.05f}, star);
    }
    // hat_none and anything else: nothing to see.
}

// ---------------------------------------------------------------- shoes (a shoe pivot: the ankle)

void Shoe(const std::string& id, Look& l, const Shapes& s) {
    // Big cartoon shoes: the numbers below are a shoe of 0.62 x 0.4 x 0.98, grown by a third.
    l.lit.size = l.glow.size = kShoeSize;
    const Vector3 upper{0.62f, 0.4f, 0.98f};
    const Vector3 at{0, 0.02f, 0.18f};
    auto sneaker = [&](Color body, Color sole, Color lace) {
        l.lit.Add(*s.rounded, at, upper, body)
            .Add(*s.rounded, {0, -0.16f, 0.2f}, {0.66f, 0.12f, 1.04f}, sole)
            .Add(*s.sphere, {0, -0.04f, 0.6f}, {0.3f, 0.2f, 0.18f}, sole)
            .Add(*s.box, {0, 0.22f, 0.25f}, {0.36f, 0.04f, 0.06f}, lace)
            .Add(*s.box, {0, 0.22f, 0.05f}, {0.36f, 0.04f, 0.06f}, lace);
    };
    if (id == "shoes_sneakers") {
        sneaker({0.9f, 0.2f, 0.22f}, kWhite, kWhite);
    } else if (id == "shoes_boots") {
        const Color leather{0.5f, 0.3f, 0.14f};
        l.lit.Add(*s.rounded, at, upper, leather)
            .Add(*s.rounded, {0, 0.38f, -0.06f}, {0.56f, 0.62f, 0.56f}, leather)
            .Add(*s.rounded, {0, -0.17f, 0.2f}, {0.66f, 0.1f, 1.04f}, {0.22f, 0.14f, 0.08f})
            .Add(*s.cylinder, {0, 0.64f, -0.06f}, {0.3f, 0.07f, 0.3f}, kDarkBrown);
    } else if (id == "shoes_flippers") {
        const Color green{0.2f, 0.75f, 0.35f};
        l.lit.Add(*s.rounded, {0, 0.02f, 0.0f}, {0.6f, 0.36f, 0.66f}, green)
            .Add(*s.rounded, {0, -0.14f, 0.7f}, {0.95f, 0.08f, 1.1f}, {0.15f, 0.62f, 0.3f})
            .Add(*s.box, {0.25f, -0.1f, 0.85f}, {0.06f, 0.04f, 0.8f}, {0.1f, 0.45f, 0.22f})
            .Add(*s.box, {-0.25f, -0.1f, 0.85f}, {0.06f, 0.04f, 0.8f}, {0.1f, 0.45f, 0.22f});
    } else if (id == "shoes_slippers") {
        const Color pink{1.0f, 0.6f, 0.75f};
        l.lit.Add(*s.sphere, {0, -0.02f, 0.15f}, {0.36f, 0.22f, 0.56f}, pink)
            .Add(*s.sphere, {0, 0.16f, 0.42f}, {0.17f, 0.15f, 0.15f}, kWhite)
            .Add(*s.sphere, {0.1f, 0.12f, 0.6f}, {0.06f, 0.06f, 0.05f}, kInk)
            .Add(*s.sphere, {-0.1f, 0.12f, 0.6f}, {0.06f, 0.06f, 0.05f}, kInk);
    } else if (id == "shoes_rollers") {
        const Color wheel{0.6f, 0.25f, 0.85f};
        l.lit.Add(*s.rounded, {0, 0.1f, 0.18f}, {0.6f, 0.48f, 0.95f}, kWhite)
            .Add(*s.box, {0, -0.14f, 0.18f}, {0.5f, 0.08f, 0.9f}, {0.5f, 0.5f, 0.55f});
        for (float x : {-0.24f, 0.24f})
            for (float z : {-0.12f, 0.5f})
                l.lit.Add(*s.cylinder, {x, -0.24f, z}, {0.14f, 0.1f, 0.14f}, wheel, {0, 0, 90});
        l.lit.Add(*s.sphere, {0, -0.12f, 0.72f}, {0.1f, 0.08f, 0.08f}, kRed);
    } else if (id == "shoes_clogs") {
        const Color wood{0.95f, 0.78f, 0.3f};
        l.lit.Add(*s.rounded, {0, 0.0f, 0.1f}, {0.62f, 0.42f, 0.9f}, wood)
            .Add(*s.sphere, {0, -0.02f, 0.52f}, {0.31f, 0.21f, 0.34f}, wood)
            .Add(*s.rounded, {0, -0.19f, 0.2f}, {0.64f, 0.1f, 1.06f}, {0.7f, 0.5f, 0.2f})
            .Add(*s.sphere, {0, 0.1f, 0.62f}, {0.08f, 0.08f, 0.05f}, kRed);
    } else if (id == "shoes_rocket") {
        const Color metal{0.75f, 0.77f, 0.82f};
        l.lit.Add(*s.rounded, at, upper, metal)
            .Add(*s.sphere, {0, 0.0f, 0.64f}, {0.3f, 0.2f, 0.2f}, kRed)
            .Add(*s.box, {0.34f, 0.05f, -0.15f}, {0.08f, 0.3f, 0.35f}, kRed)
            .Add(*s.box, {-0.34f, 0.05f, -0.15f}, {0.08f, 0.3f, 0.35f}, kRed)
            .Add(*s.cylinder, {0, 0.02f, -0.36f}, {0.18f, 0.12f, 0.18f}, {0.35f, 0.35f, 0.4f}, {90, 0, 0});
        l.glow.Add(*s.cone, {0, 0.02f, -0.56f}, {0.14f, 0.3f, 0.14f}, {1.0f, 0.6f, 0.15f}, {-90, 0, 0});
    } else if (id == "shoes_golden") {
        sneaker(kGold, {1.0f, 0.95f, 0.7f}, {0.85f, 0.55f, 0.1f});
    } else {
        sneaker({0.25f, 0.3f, 0.75f}, kWhite, kWhite);
    }
}

// ---------------------------------------------------------------- eyes (eyesPivot)

void Eyes(const std::string& id, Look& l, const Shapes& s) {
    constexpr float kSide = 0.38f;
    auto ball = [&](float x, float r, Color c = kWhite) {
        l.lit.Add(*s.sphere, {x, 0, EyeZ(x, 0)}, {r, r * 1.12f, r * 0.72f}, c);
    };
    auto pupil = [&](float x, float y, float r, Color c = kInk) {
        const float z = EyeZ(x, 0) + 0.27f * 0.72f - r * 0.35f;
        l.lit.Add(*s.sphere, {x, y, z}, {r, r * 1.1f, r * 0.45f}, c)
            .Add(*s.sphere, {x - r * 0.35f, y + r * 0.4f, z + r * 0.3f}, {r * 0.3f, r * 0.3f, r * 0.2f}, kWhite);
    };
    if (id == "eyes_sleepy") {
        for (float x : {-kSide, kSide}) {
            ball(x, 0.27f);
            pupil(x, -0.08f, 0.12f);
            l.lit.Add(*s.sphere, {x, 0.05f, EyeZ(x, 0) + 0.01f}, {0.29f, 0.2f, 0.22f}, {0.55f, 0.45f, 0.7f});
        }
    } else if (id == "eyes_angry") {
        for (float x : {-kSide, kSide}) {
            ball(x, 0.26f);
            pupil(x * 0.94f, -0.03f, 0.12f, {0.15f, 0.05f, 0.05f});
            l.lit.Add(*s.rounded, {x, 0.32f, EyeZ(x, 0.3f) + 0.08f}, {0.44f, 0.1f, 0.12f}, kInk, {0, 0, x > 0 ? 22.0f : -22.0f});
        }
    } else if (id == "eyes_shades") {
        const Color lens{0.08f, 0.08f, 0.12f};
        for (float x : {-kSide, kSide}) {
            l.lit.Add(*s.rounded, {x, 0, EyeZ(x, 0) + 0.06f}, {0.56f, 0.34f, 0.1f}, lens, {0, x * 35, 0})
                .Add(*s.box, {x - 0.1f, 0.06f, EyeZ(x, 0) + 0.12f}, {0.06f, 0.22f, 0.02f}, {0.6f, 0.6f, 0.75f}, {0, x * 35, -35});
        }
        l.lit.Add(*s.box, {0, 0.07f, EyeZ(0, 0) + 0.08f}, {0.3f, 0.06f, 0.06f}, lens);
    } else if (id == "eyes_cyclops") {
        ball(0, 0.42f);
        const float z = EyeZ(0, 0) + 0.42f * 0.72f - 0.08f;
        l.lit.Add(*s.sphere, {0, 0, z}, {0.22f, 0.24f, 0.1f}, {0.2f, 0.7f, 0.35f})
            .Add(*s.sphere, {0, 0, z + 0.03f}, {0.11f, 0.12f, 0.08f}, kInk)
            .Add(*s.sphere, {-0.08f, 0.09f, z + 0.07f}, {0.05f, 0.05f, 0.03f}, kWhite);
    } else if (id == "eyes_hearts") {
        const Color heart{0.95f, 0.15f, 0.35f};
        for (float x : {-kSide, kSide}) {
            const float z = EyeZ(x, 0) + 0.06f;
            l.lit.Add(*s.sphere, {x - 0.1f, 0.06f, z}, {0.15f, 0.15f, 0.1f}, heart)
                .Add(*s.sphere, {x + 0.1f, 0.06f, z}, {0.15f, 0.15f, 0.1f}, heart)
                .Add(*s.box, {x, -0.06f, z - 0.02f}, {0.23f, 0.23f, 0.12f}, heart, {0, 0, 45})
                .Add(*s.sphere, {x - 0.12f, 0.12f, z + 0.08f}, {0.04f, 0.04f, 0.02f}, kWhite);
        }
    } else if (id == "eyes_stars") {
        const Color star{1.0f, 0.85f, 0.15f};
        for (float x : {-kSide, kSide}) {
            ball(x, 0.27f);
            const float z = EyeZ(x, 0) + 0.17f;
            for (float a : {0.0f, 60.0f, 120.0f})
                l.lit.Add(*s.box, {x, 0, z}, {0.26f, 0.07f, 0.04f}, star, {0, 0, a + 90});
        }
    } else if (id == "eyes_laser") {
        l.lit.Add(*s.rounded, {0, 0, EyeZ(0, 0) + 0.04f}, {1.25f, 0.32f, 0.2f}, {0.15f, 0.15f, 0.2f});
        for (float x : {-kSide, kSide}) l.glow.Add(*s.sphere, {x, 0, EyeZ(x, 0) + 0.13f}, {0.15f, 0.1f, 0.05f}, {1.0f, 0.15f, 0.1f});
    } else {  // eyes_round and the default
        for (float x : {-kSide, kSide}) {
            ball(x, 0.27f);
            pupil(x, -0.02f, 0.13f);
        }
    }
}

// ---------------------------------------------------------------- smiles (smilePivot)

void Smile(const std::string& id, Look& l, const Shapes& s) {
    const Color mouth{0.25f, 0.06f, 0.08f};
    if (id == "smile_grin") {
        Arc(l, s, 0.42f, -165, -15, 0.07f, kInk, -0.2f);
        l.lit.Add(*s.sphere, {0.42f, 0.02f, MouthZ(0.42f, 0)}, {0.05f, 0.05f, 0.03f}, kInk)
            .Add(*s.sphere, {-0.42f, 0.02f, MouthZ(-0.42f, 0)}, {0.05f, 0.05f, 0.03f}, kInk);
    } else if (id == "smile_teeth") {
        l.lit.Add(*s.sphere, {0, -0.04f, MouthZ(0, -0.04f)}, {0.36f, 0.2f, 0.06f}, mouth)
            .Add(*s.rounded, {0, 0.06f, MouthZ(0, 0.06f) + 0.02f}, {0.48f, 0.09f, 0.05f}, kWhite)
            .Add(*s.sphere, {0, -0.15f, MouthZ(0, -0.15f) + 0.015f}, {0.14f, 0.06f, 0.03f}, {0.95f, 0.45f, 0.5f});
    } else if (id == "smile_tongue") {
        Arc(l, s, 0.32f, -160, -20, 0.065f, kInk, -0.15f);
        l.lit.Add(*s.sphere, {0.05f, -0.2f, MouthZ(0.05f, -0.2f) + 0.02f}, {0.12f, 0.14f, 0.06f}, {0.95f, 0.35f, 0.45f});
    } else if (id == "smile_moustache") {
        Arc(l, s, 0.22f, -150, -30, 0.055f, kInk, -0.2f);
        for (float x : {-0.18f, 0.18f})
            l.lit.Add(*s.sphere, {x, 0.1f, MouthZ(x, 0.1f) + 0.02f}, {0.22f, 0.09f, 0.07f}, kDarkBrown, {0, 0, x > 0 ? 18.0f : -18.0f});
    } else if (id == "smile_vampire") {
        Arc(l, s, 0.34f, -160, -20, 0.065f, kInk, -0.12f);
        for (float x : {-0.14f, 0.14f})
            l.lit.Add(*s.cone, {x, -0.19f, MouthZ(x, -0.19f) + 0.02f}, {0.05f, 0.14f, 0.03f}, kWhite, {0, 0, 180});
    } else if (id == "smile_beard") {
        const Color beard{0.5f, 0.28f, 0.12f};
        l.lit.Add(*s.sphere, {0, -0.35f, MouthZ(0, -0.35f) - 0.16f}, {0.62f, 0.48f, 0.3f}, beard)
            .Add(*s.sphere, {0.18f, 0.08f, MouthZ(0.18f, 0.08f) + 0.02f}, {0.2f, 0.08f, 0.07f}, beard, {0, 0, 15})
            .Add(*s.sphere, {-0.18f, 0.08f, MouthZ(-0.18f, 0.08f) + 0.02f}, {0.2f, 0.08f, 0.07f}, beard, {0, 0, -15})
            .Add(*s.sphere, {0, -0.06f, MouthZ(0, -0.06f) + 0.03f}, {0.13f, 0.05f, 0.03f}, mouth);
    } else if (id == "smile_surprised") {
        l.lit.Add(*s.sphere, {0, -0.02f, MouthZ(0, -0.02f)}, {0.13f, 0.16f, 0.05f}, mouth)
            .Add(*s.ring, {0, -0.02f, MouthZ(0, -0.02f) + 0.01f}, {0.14f, 0.3f, 0.16f}, kInk, {90, 0, 0});
    } else {  // smile_happy and the default
        Arc(l, s, 0.3f, -155, -25, 0.065f, kInk, -0.12f);
    }
}

// ---------------------------------------------------------------- bitten face

void BittenEyes(Look& l, const Shapes& s) {
    for (float x : {-0.38f, 0.38f})
        for (float a : {45.0f, -45.0f})
            l.lit.Add(*s.rounded, {x, 0, EyeZ(x, 0) + 0.05f}, {0.36f, 0.08f, 0.06f}, kInk, {0, 0, a});
}

void BittenSmile(Look& l, const Shapes& s) {
    const Color green{0.3f, 0.45f, 0.2f};
    for (int i = 0; i < 5; ++i) {
        const float x = -0.3f + i * 0.15f;
        l.lit.Add(*s.rounded, {x, 0, MouthZ(x, 0) + 0.01f}, {0.18f, 0.06f, 0.05f}, green, {0, 0, i % 2 ? 35.0f : -35.0f});
    }
}

// ---------------------------------------------------------------- skins

// Pictures for the ball body, in its UVs: u runs round the ball (0.25 is the face), v from the
// bottom (0) to the top (1).
using Painter = std::function<Color(float u, float v)>;

std::shared_ptr<engine::Texture> Paint(const Painter& paint) {
    constexpr int kW = 128, kH = 64;
    engine::Image img(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            img.Set(x, y, engine::Color32(paint((x + 0.5f) / kW, (y + 0.5f) / kH)));
    return std::make_shared<engine::Texture>(std::move(img));
}

float Frac(float x) { return x - std::floor(x); }

// Round spots on a grid of `cols` x `rows`, shifted every other row.
bool Spot(float u, float v, int cols, int rows, float radius) {
    const float gy = v * rows;
    const float row = std::floor(gy);
    const float gx = u * cols + (static_cast<int>(row) % 2 ? 0.5f : 0.0f);
    const float dx = Frac(gx) - 0.5f, dy = Frac(gy) - 0.5f;
    return dx * dx + dy * dy < radius * radius;
}

std::shared_ptr<engine::Texture> MakeSkinTexture(const std::string& name) {
    auto solid = [](Color c) { return Paint([c](float, float) { return c; }); };
    if (name == "skin_skin_sunny") return solid({1.0f, 0.82f, 0.25f});
    if (name == "skin_skin_classic") return solid({0.36f, 0.66f, 1.0f});
    if (name == "skin_skin_grape")
        return Paint([](float u, float v) {
            return Spot(u, v, 10, 6, 0.22f) ? Color{0.72f, 0.45f, 0.95f} : Color{0.52f, 0.25f, 0.8f};
        });
    if (name == "skin_skin_lime")
        return Paint([](float u, float) {
            return Frac(u * 12) < 0.3f ? Color{0.45f, 0.78f, 0.18f} : Color{0.62f, 0.92f, 0.3f};
        });
    if (name == "skin_skin_zebra")
        return Paint([](float u, float v) {
            const float w = v * 9 + 0.18f * std::sin(u * 6.2832f * 5);
            return Frac(w) < 0.45f ? Color{0.12f, 0.12f, 0.14f} : Color{0.96f, 0.96f, 0.96f};
        });
    if (name == "skin_skin_tiger")
        return Paint([](float u, float v) {
            const Color orange{1.0f, 0.55f, 0.12f};
            // A pale belly on the front lower half.
            const float du = std::fabs(u - 0.25f);
            if (v < 0.42f && du < 0.12f) return Color{1.0f, 0.9f, 0.72f};
            // Wavy stripes that taper towards the top and bottom.
            const float s = Frac(u * 9 + 0.12f * std::sin(v * 14) + 0.6f * v);
            const float width = 0.3f * (1 - std::fabs(v - 0.55f) * 1.9f);
            return s < width ? Color{0.15f, 0.08f, 0.05f} : orange;
        });
    if (name == "skin_skin_ninja")
        return Paint([](float u, float v) {
            const float du = std::fabs(u - 0.25f);
            if (du < 0.17f && v > 0.53f && v < 0.74f) return Color{1.0f, 0.82f, 0.65f};  // the face slit
            if (std::fabs(v - 0.78f) < 0.03f) return Color{0.85f, 0.1f, 0.1f};             // the headband
            return Color{0.12f, 0.12f, 0.2f};
        });
    if (name == "skin_skin_clown")
        return Paint([](float u, float v) {
            const Color dots[] = {{0.95f, 0.2f, 0.2f}, {0.2f, 0.45f, 0.95f}, {1.0f, 0.85f, 0.15f}, {0.25f, 0.8f, 0.35f}};
            if (Spot(u, v, 8, 5, 0.25f)) {
                const int k = static_cast<int>(std::floor(u * 8) + std::floor(v * 5)) & 3;
                return dots[k];
            }
            return Color{0.98f, 0.97f, 0.95f};
        });
    if (name == "skin_skin_zombie")
        return Paint([](float u, float v) {
            const float n = std::sin(u * 37) * std::sin(v * 23) + std::sin(u * 61 + 1.3f) * std::sin(v * 41 + 0.7f);
            if (std::fabs(u - 0.55f) < 0.004f && std::fabs(v - 0.7f) < 0.12f) return Color{0.2f, 0.15f, 0.1f};
            return n > 0.7f ? Color{0.35f, 0.55f, 0.3f} : Color{0.55f, 0.78f, 0.45f};
        });
    if (name == "skin_skin_gold")
        return Paint([](float u, float v) {
            const float shine = 0.5f + 0.5f * std::sin((u * 2 + v) * 6.2832f);
            return Color::Lerp({0.95f, 0.68f, 0.12f}, {1.0f, 0.9f, 0.45f}, shine * shine);
        });
    if (name == "AstronautHelmet")
        return Paint([](float u, float v) {
            // A wide visor over the face (u 0.25), and a thin rim round it.
            const float du = (u - 0.25f) / 0.16f, dv = (v - 0.6f) / 0.17f;
            const float d = du * du + dv * dv;
            if (d < 1) return Color::Lerp({0.12f, 0.2f, 0.45f}, {0.3f, 0.5f, 0.85f}, std::max(0.0f, dv) * 0.6f);
            if (d < 1.3f) return Color{0.75f, 0.77f, 0.82f};
            return Color{0.95f, 0.95f, 0.97f};
        });
    if (name == "skin_skin_robot") return solid({0.7f, 0.74f, 0.8f});
    if (name == "skin_skin_astronaut") return solid({0.95f, 0.95f, 0.97f});
    if (name == "skin_skin_dice") return solid({0.97f, 0.97f, 0.97f});
    if (name == "skin_skin_crate") return solid({0.75f, 0.55f, 0.3f});
    if (name == "skin_skin_pancake") return solid({0.92f, 0.7f, 0.38f});
    return engine::Texture::Solid(Color::white());
}

// A skin whose body is a model of its own (meshType Mesh).
void SkinModel(const std::string& id, Look& l, const Shapes& s) {
    constexpr float r = PlayerRigSizes::bodyRadius;
    if (id == "skin_robot") {
        const Color steel{0.68f, 0.72f, 0.8f};
        l.lit.Add(*s.rounded, {0, 0, 0}, {2 * r, 2 * r, 2 * r}, steel)
            .Add(*s.rounded, {0, -0.45f, r}, {1.0f, 0.55f, 0.1f}, {0.3f, 0.35f, 0.45f})
            .Add(*s.cylinder, {r, 0.1f, 0}, {0.25f, 0.16f, 0.25f}, {0.45f, 0.48f, 0.55f}, {0, 0, 90})
            .Add(*s.cylinder, {-r, 0.1f, 0}, {0.25f, 0.16f, 0.25f}, {0.45f, 0.48f, 0.55f}, {0, 0, 90})
            .Add(*s.cylinder, {r + 0.15f, 0.45f, 0}, {0.04f, 0.7f, 0.04f}, {0.35f, 0.35f, 0.4f});
        l.glow.Add(*s.sphere, {r + 0.15f, 0.85f, 0}, {0.11f, 0.11f, 0.11f}, {1.0f, 0.25f, 0.2f})
            .Add(*s.sphere, {-0.25f, -0.45f, r + 0.04f}, {0.08f, 0.08f, 0.04f}, {0.3f, 1.0f, 0.4f})
            .Add(*s.sphere, {0.0f, -0.45f, r + 0.04f}, {0.08f, 0.08f, 0.04f}, {1.0f, 0.85f, 0.2f})
            .Add(*s.sphere, {0.25f, -0.45f, r + 0.04f}, {0.08f, 0.08f, 0.04f}, {0.3f, 0.6f, 1.0f});
    } else if (id == "skin_astronaut") {
        // The helmet is the textured ball (AstronautHelmet); these are the collar and the badge.
        l.lit.Add(*s.ring, {0, -0.78f, 0}, {0.82f, 1.4f, 0.82f}, {0.7f, 0.72f, 0.78f})
            .Add(*s.rounded, {0.62f, -0.4f, 0.82f}, {0.3f, 0.2f, 0.08f}, {0.9f, 0.3f, 0.2f}, {0, 30, 0});
    }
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

// The catalog's template names are the item's kind and its id: "Hat_hat_cap".
struct Item {
    const char* prefix;
    std::vector<const char*> ids;
    void (*make)(const std::string&, Look&, const Shapes&);
};

void RegisterItems(engine::Context& ctx, const Item& item) {
    for (const char* id : item.ids) {
        const std::string name = std::string(item.prefix) + id;
        const std::string shopId = id;
        auto make = item.make;
        ctx.RegisterTemplate(name, [name, shopId, make](engine::Context& c) {
            return BuildLook(c, name, [&](Look& l, const Shapes& s) { make(shopId, l, s); });
        });
    }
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

// The astronaut's helmet: the ball with the visor drawn on, so its edge is crisp.
void AddAstronautHelmet(engine::Context& ctx, engine::GameObject& body) {
    LookCache& c = Cache(ctx);
    engine::GameObject* helmet = ctx.CreateGameObject("helmet", &body.transform());
    auto mat = c.white->Clone();
    mat->texture = SkinTexture(ctx, "AstronautHelmet");
    mat->name = "AstronautHelmet";
    helmet->AddComponent<engine::MeshRenderer>(BallMesh(c), std::move(mat));
}

struct SkinTemplate {
    const char* id;
    MeshType meshType;
};

}  // namespace

std::shared_ptr<engine::Texture> SkinTexture(engine::Context& ctx, const std::string& textureName) {
    LookCache& c = Cache(ctx);
    auto it = c.textures.find(textureName);
    if (it != c.textures.end()) return it->second;
    auto tex = MakeSkinTexture(textureName);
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
    const auto& [pack, unused] = LookMeshes(ctx, "JetpackLook", [](Look& l, const Shapes& s) {
        const Color tank{0.85f, 0.25f, 0.2f};
        const Color metal{0.6f, 0.62f, 0.68f};
        const Color strap{0.25f, 0.22f, 0.2f};
        for (float x : {-0.27f, 0.27f}) {
            l.lit.Add(*s.capsule, {x, -0.05f, -0.1f}, {0.36f, 0.42f, 0.36f}, tank)
                .Add(*s.sphere, {x, 0.4f, -0.1f}, {0.08f, 0.06f, 0.08f}, metal)
                .Add(*s.cone, {x, -0.55f, -0.1f}, {0.13f, 0.18f, 0.13f}, metal, {180, 0, 0});
        }
        // The band that ties the tanks together, and the strap over the shoulders.
        l.lit.Add(*s.rounded, {0, -0.2f, -0.1f}, {0.75f, 0.12f, 0.26f}, metal)
            .Add(*s.rounded, {0, 0.3f, -0.02f}, {1.1f, 0.12f, 0.14f}, strap, {-12, 0, 0});
    });
    (void)unused;
    if (pack) jetpack.AddComponent<engine::MeshRenderer>(pack, c.white);
    engine::Transform* flames = jetpack.transform().Find("JetPackEngine/jetFlames");
    if (!flames) return;
    const auto& [unusedLit, fire] = LookMeshes(ctx, "JetFlames", [](Look& l, const Shapes& s) {
        for (float x : {-0.27f, 0.27f})
            l.glow.Add(*s.cone, {x, -0.05f, 0.1f}, {0.13f, 0.5f, 0.13f}, {1.0f, 0.65f, 0.15f}, {180, 0, 0});
    });
    (void)unusedLit;
    if (fire) {
        auto* r = flames->gameObject().AddComponent<engine::MeshRenderer>(fire, c.glow);
        r->castShadows = false;
    }
}

void AddDefaultBodyLook(engine::Context& ctx, engine::GameObject& skinBody) {
    LookCache& c = Cache(ctx);
    skinBody.AddComponent<engine::MeshRenderer>(BallMesh(c), SkinMaterial(ctx, "skin_skin_sunny"));
}

void RegisterWearableLooks(engine::Context& ctx) {
    LookCache& c = Cache(ctx);
    if (c.registered) return;
    c.registered = true;

    RegisterItems(ctx, {"Hat_", {"hat_none", "hat_cap", "hat_cowboy", "hat_tophat", "hat_crown", "hat_viking",
                                  "hat_chef", "hat_pirate", "hat_beanie", "hat_wizard"}, Hat});
    RegisterItems(ctx, {"Shoes_", {"shoes_sneakers", "shoes_boots", "shoes_flippers", "shoes_slippers",
                                    "shoes_rollers", "shoes_clogs", "shoes_rocket", "shoes_golden"}, Shoe});
    RegisterItems(ctx, {"Eyes_", {"eyes_round", "eyes_sleepy", "eyes_angry", "eyes_shades", "eyes_cyclops",
                                   "eyes_hearts", "eyes_stars", "eyes_laser"}, Eyes});
    RegisterItems(ctx, {"Smile_", {"smile_happy", "smile_grin", "smile_teeth", "smile_tongue", "smile_moustache",
                                    "smile_vampire", "smile_beard", "smile_surprised"}, Smile});

    ctx.RegisterTemplate(kBallBodyTemplate, BuildBallBody);
    ctx.RegisterTemplate(kBittedEyesTemplate, [](engine::Context& cx) {
        return BuildLook(cx, kBittedEyesTemplate, [](Look& l, const Shapes& s) { BittenEyes(l, s); });
    });
    ctx.RegisterTemplate(kBittedSmileTemplate, [](engine::Context& cx) {
        return BuildLook(cx, kBittedSmileTemplate, [](Look& l, const Shapes& s) { BittenSmile(l, s); });
    });

    // Skins: an object with its Skin data; a Mesh skin's object is the body model itself. The
    // Skin fields come from the catalog when the appearance applies a skin; these carry the kind.
    const SkinTemplate skins[] = {
        {"skin_sunny", MeshType::Ball},   {"skin_grape", MeshType::Ball},  {"skin_lime", MeshType::Ball},
        {"skin_zebra", MeshType::Ball},   {"skin_dice", MeshType::Cube},   {"skin_crate", MeshType::Cube},
        {"skin_pancake", MeshType::Disk}, {"skin_robot", MeshType::Mesh},  {"skin_classic", MeshType::Ball},
        {"skin_tiger", MeshType::Ball},   {"skin_ninja", MeshType::Ball},  {"skin_clown", MeshType::Ball},
        {"skin_astronaut", MeshType::Mesh}, {"skin_zombie", MeshType::Ball}, {"skin_gold", MeshType::Ball},
    };
    for (const SkinTemplate& st : skins) {
        const std::string name = std::string("Skin_") + st.id;
        const std::string id = st.id;
        const MeshType type = st.meshType;
        ctx.RegisterTemplate(name, [name, id, type](engine::Context& cx) {
            engine::GameObject* go = type == MeshType::Mesh
                                         ? BuildLook(cx, name, [&](Look& l, const Shapes& s) { SkinModel(id, l, s); })
                                         : cx.CreateGameObject(name);
            if (id == "skin_astronaut") AddAstronautHelmet(cx, *go);
            Skin* skin = go->AddComponent<Skin>();
            skin->meshType = type;
            skin->texture = "skin_" + id;
            return go;
        });
    }
    // The catalog also names the model skins' bodies; they are the same models.
    ctx.RegisterTemplate("RobotBody", [](engine::Context& cx) {
        return BuildLook(cx, "Skin_skin_robot", [](Look& l, const Shapes& s) { SkinModel("skin_robot", l, s); });
    });
    ctx.RegisterTemplate("AstronautBody", [](engine::Context& cx) {
        engine::GameObject* go =
            BuildLook(cx, "Skin_skin_astronaut", [](Look& l, const Shapes& s) { SkinModel("skin_astronaut", l, s); });
        AddAstronautHelmet(cx, *go);
        return go;
    });
}

}  // namespace game
