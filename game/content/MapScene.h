#pragma once
// Turns map data into a scene: the environment, the static geometry, water and lava, the respawn
// and zombie spawn points, the hidden point, the kill floor and the placed objects.
//
// Scene layout (names other code looks up):
//   "Environment"                  MapEnvironment
//   "Ground"                       MapPrimitive (a thin box), when the map has ground
//   "Geometry"/...                 one child per primitive, each with a MapPrimitive
//   "Surfaces"/...                 one child per surface, each with a MapSurface
//   "RespawnPointsContainer"/...   one child per respawn point, turned to its yaw
//   "ZombieRespawnPointsContainer" (only when the map has zombie spawn points)
//   "HiddenPoint", "KillFloor"
//   "Arena"                        MapInfo (name, limits, isNavMeshArena)
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "game/content/MapData.h"

namespace engine { class Context; class GameObject; }

namespace game {

class MapEnvironment : public engine::Component {
public:
    MapEnvironmentData data;
};

class MapPrimitive : public engine::Component {
public:
    MapPrimitiveData data;
};

class MapSurface : public engine::Component {
public:
    MapSurfaceData data;
};

class MapInfo : public engine::Component {
public:
    std::string mapName;
    int maxInvObjectsCount = 100;
    int maxVehiclesCount = 10;
    bool isNavMeshArena = false;
    float killFloorY = -40;
};

// Builds the map's objects into the context (called from inside a scene builder).
void BuildMapScene(engine::Context& ctx, const MapData& map);

// Hooks that later subsystems add to every map scene (renderers, colliders, the match
// controller). They run after the map's own objects exist.
struct MapSceneHooks {
    std::vector<std::function<void(engine::Context&, const MapData&)>> afterBuild;
};

// Reads every map file of `mapsDir` named after a MapID and registers a scene of that name.
// A missing or broken file is logged and its scene left out. Returns the number registered.
int RegisterMapScenes(engine::Context& ctx, const std::string& mapsDir);

}  // namespace game
