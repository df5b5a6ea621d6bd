/*
 * Gives the objects of an already built map scene their collision shapes. Registration puts a hook
 * on the context's afterBuild list, and the hook runs one pass over the scene: primitives first,
 * then water and lava surfaces, then the kill floor. The pass takes shapes and sizes from the data
 * held by the scene's components, and uses the map itself only to name it in a warning. Objects
 * that already have their collider are passed over, so running the pass again adds nothing twice.
 */
#include "game/content/MapPhysics.h"

#include <cmath>
#include <memory>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "game/content/MapScene.h"
#include "game/core/FloorTrigger.h"

namespace game {

namespace {

struct MapPhysicsRegistered {
    bool done = false;
};

std::shared_ptr<const engine::PhysicsMesh> RampHull(engine::Vector3 size) {
    // Centred like its box: full height at +z, zero at -z.
    const engine::Vector3 h = size * 0.5f;
    auto mesh = std::make_shared<engine::PhysicsMesh>();
    // Corners 0 to 3 are the base, 4 and 5 the top edge at +z; the index triples below rely on
    // this order.
    mesh->vertices = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z},
                      {-h.x, -h.y, h.z},  {h.x, h.y, h.z},   {-h.x, h.y, h.z}};
    mesh->indices = {0, 2, 1, 0, 3, 2,   // bottom
                     3, 4, 2, 3, 5, 4,   // back wall at +z
                     0, 1, 4, 0, 4, 5,   // slope
                     0, 5, 3, 1, 2, 4};  // sides
    return mesh;
}

std::shared_ptr<const engine::PhysicsMesh> CylinderHull(float radius, float height) {
    constexpr int kSides = kMapCylinderSides;
    auto mesh = std::make_shared<engine::PhysicsMesh>();
    for (int i = 0; i < kSides; ++i) {
        const float a = 2.0f * 3.14159265f * static_cast<float>(i) / kSides;
        const float x = radius * std::cos(a), z = radius * std::sin(a);
        // Each side adds its bottom point, then its top one, so side i owns vertices 2i and 2i +
        // 1.
        mesh->vertices.push_back({x, -height / 2, z});
        mesh->vertices.push_back({x, height / 2, z});
    }
    for (int i = 0; i < kSides; ++i) {  // the sides; a hull only needs the points, the caps follow
        // The modulo closes the ring: for i = 15, a is 30 and b wraps to 0.
        const int a = 2 * i, b = 2 * ((i + 1) % kSides);
        mesh->indices.insert(mesh->indices.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
    return mesh;
}

void AddPrimitiveCollider(engine::GameObject& go, const MapPrimitiveData& p) {
    switch (p.shape) {
        case MapShape::Box: go.AddComponent<engine::BoxCollider>(p.size); break;
        case MapShape::Sphere: go.AddComponent<engine::SphereCollider>(p.radius); break;
        case MapShape::Cylinder: go.AddComponent<engine::MeshCollider>(CylinderHull(p.radius, p.height), true); break;
        case MapShape::Ramp: go.AddComponent<engine::MeshCollider>(RampHull(p.size), true); break;
    }
}

}  // namespace

void AddMapColliders(engine::Context& ctx, const MapData& map) {
    for (MapPrimitive* prim : ctx.FindObjectsOfType<MapPrimitive>(true))
        if (!prim->GetComponent<engine::Collider>()) AddPrimitiveCollider(prim->gameObject(), prim->data);
    const int water = ctx.layers().NameToLayer("Water");
    for (MapSurface* surface : ctx.FindObjectsOfType<MapSurface>(true)) {
        if (surface->GetComponent<engine::Collider>()) continue;
        const MapSurfaceData& s = surface->data;
        auto* volume = surface->gameObject().AddComponent<engine::BoxCollider>(engine::Vector3{s.sizeX, kSurfaceDepth, s.sizeZ});
        // Half the depth down puts the top face at the object's own height: with a depth of 2 the
        // box spans y = -2 to 0.
        volume->SetCenter({0, -kSurfaceDepth / 2, 0});
        volume->SetTrigger(true);
        // Lava keeps the layer it has, and so does water when the lookup gives a negative index.
        if (s.kind == SurfaceKind::Water && water >= 0) surface->gameObject().SetLayer(water);
    }
    // The FloorTrigger doubles as the mark that this floor is done, since it is added together
    // with the box.
    if (engine::GameObject* floor = ctx.Find("KillFloor"); floor && floor->GetComponent<FloorTrigger>()) {
        // already done for this scene
    } else if (floor) {
        auto* box = floor->AddComponent<engine::BoxCollider>(engine::Vector3{kKillFloorSize, kKillFloorThickness, kKillFloorSize});
        box->SetTrigger(true);
        floor->AddComponent<FloorTrigger>();
    } else {
        ctx.log().Warn("map {}: no KillFloor object, nothing catches what falls off", map.name);
    }
}

void RegisterMapPhysics(engine::Context& ctx) {
    auto& registered = ctx.Static<MapPhysicsRegistered>();
    if (registered.done) return;
    registered.done = true;
    ctx.Static<MapSceneHooks>().afterBuild.push_back([](engine::Context& c, const MapData& map) { AddMapColliders(c, map); });
}

}  // namespace game
