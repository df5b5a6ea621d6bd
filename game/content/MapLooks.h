#pragma once
// The pictures of a map: renderers for its primitives, ground, water and lava; the sky, fog and
// ambient light; the sun. Map scenes stay data-only until EnableMapLooks
// registers the builder as an afterBuild hook, so runs without pictures do not pay for them.
//
// Looks live on children named "Look" under the map's objects (the primitive's own transform
// keeps no scale, so colliders built from map data stay exact). Pieces of the same shape, colour
// and material share one mesh and one material, so the renderer draws them as one instanced batch.
#include <cstddef>
#include <memory>
#include <string_view>

#include "engine/core/Color.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "game/content/MapData.h"

namespace engine {
class Context;
class Material;
class Mesh;
}  // namespace engine

namespace game {

// Adds the looks to a map scene that BuildMapScene just built into ctx.
void BuildMapLooks(engine::Context& ctx, const MapData& map);

// Registers BuildMapLooks with the context's MapSceneHooks (once, however often it is called).
void EnableMapLooks(engine::Context& ctx);

// Where the main camera stands before the player cameras take it: behind and above the first respawn point, looking the way
// the point faces (into the map).
struct CameraPose {
    engine::Vector3 position;
    engine::Quaternion rotation;
};
CameraPose StartCameraPose(const MapData& map);
// The same view from respawn point `point` (the first when out of range).
CameraPose StartCameraPose(const MapData& map, size_t point);

// The shared material for a map colour and material name (unknown names: plain toon). `flat`
// pieces (floors, roads, platforms) go without the bright rim. Small props (`detail`) are drawn
// only within 70 m of the camera, and not at all on a weak device, which also goes without sun
// shadows (the log says what was left out). The same arguments give the same
// object within one context.
// `texture` is the map's surface pattern ("" picks one by material, "none" keeps flat colour);
// patterns are laid in world space, `tileScale` times their usual size.
std::shared_ptr<engine::Material> MapMaterial(engine::Context& ctx, engine::Color color, std::string_view material,
                                              bool flat = false, std::string_view texture = "", float tileScale = 1);

// Meshes of size one that the looks scale per piece. The ramp's base lies at y = 0 and it rises
// along +Z to y = 1 at z = +0.5, as the map format places ramps.
std::shared_ptr<engine::Mesh> MapMesh(engine::Context& ctx, MapShape shape);

}  // namespace game
