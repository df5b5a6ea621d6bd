#pragma once
// Colliders for map scenes: every primitive gets a static collider of its shape (boxes, spheres,
// cylinders and ramps as convex hulls), the ground a box, water and lava a trigger volume under
// their surface, and the "KillFloor" object a wide FloorTrigger.
namespace engine { class Context; }

namespace game {

struct MapData;

inline constexpr float kKillFloorSize = 4000;      // wide enough for any map and whatever flies off it
inline constexpr float kKillFloorThickness = 10;   // fast fallers cannot skip it in one step
inline constexpr float kSurfaceDepth = 2;
inline constexpr int kMapCylinderSides = 16;       // collider hulls and navigation meshes alike          // water and lava volumes below their top

// Adds the collider step to every map scene built in `ctx` from now on (once per context).
void RegisterMapPhysics(engine::Context& ctx);
// The step itself, for a scene whose objects already exist.
void AddMapColliders(engine::Context& ctx, const MapData& map);

}  // namespace game
