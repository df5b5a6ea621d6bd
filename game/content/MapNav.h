#pragma once
// The navigation mesh of a map scene: built from the same shapes its colliders use, for the
// player's capsule, and kept in the data folder so the next load of the same map (same file
// bytes, same settings) reads it instead of building it. The mesh becomes the scene's active
// one: reach it with engine::NavWorld::Of(ctx).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/nav/NavGeometry.h"
#include "engine/nav/NavMesh.h"

namespace engine { class Context; }

namespace game {

struct MapData;

// Sized for the character's capsule, step and slope, so a mesh reaches where a player walks.
// Drops from ledges and jetpack ledges are not links in it.
engine::NavMeshBuildSettings CharacterNavSettings();

// The map's walkable shapes: the ground and every primitive, posed as their colliders are.
engine::NavGeometry MapNavGeometry(const MapData& map);

// "<dataDir>/navmesh/<map>.navmesh"; empty when there is no data folder or the map's name is
// not a plain file name.
std::string MapNavCachePath(const std::string& dataDir, const std::string& mapName);

struct MapNavResult {
    std::shared_ptr<engine::NavMesh> mesh;  // null when the map has no walkable ground
    std::string error;
    bool fromCache = false;
    double milliseconds = 0;  // loading or building
};

// Loads the cached mesh when it matches the map and settings; else builds it and writes the
// cache (atomically). A bad or stale cache file is logged and replaced. No data folder in the
// context: builds and writes nothing.
MapNavResult LoadOrBuildMapNavMesh(engine::Context& ctx, const MapData& map,
                                   const engine::NavMeshBuildSettings& settings = CharacterNavSettings());

// Makes every map scene built in `ctx` from now on get its mesh as the active one (once per context).
void RegisterMapNav(engine::Context& ctx);

}  // namespace game
