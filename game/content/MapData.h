#pragma once
// A map as stored in data/maps/<MapID name>.json: its environment, static geometry built from
// primitives, water and lava surfaces, respawn and zombie spawn points, the hidden point, the
// kill floor, the sandbox limits, and objects placed from templates.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Vector3.h"

namespace game {

enum class MapShape { Box, Ramp, Cylinder, Sphere };
enum class SurfaceKind { Water, Lava };

struct MapPrimitiveData {
    std::string name;          // "" when the file gives none
    MapShape shape = MapShape::Box;
    engine::Vector3 position;
    engine::Vector3 rotation;  // Euler degrees
    engine::Vector3 size;      // box and ramp; a ramp rises along +Z from 0 to size.y
    float radius = 0;          // cylinder and sphere
    float height = 0;          // cylinder
    engine::Color color = engine::Color::white();
    std::string material;
    std::string texture;       // a surface pattern ("asphalt", "tiles", ...); "" picks one by material, "none" is flat
    bool detail = false;       // a small prop: drawn only near the camera, left out on weak phones
};

struct MapSurfaceData {
    SurfaceKind kind = SurfaceKind::Water;
    engine::Vector3 position;  // the surface's top
    float sizeX = 0, sizeZ = 0;  // extent of the flat surface
    std::optional<engine::Color> color;  // the water's own tint; lava keeps its glow
};

struct MapSpawnPoint {
    engine::Vector3 position;
    float yaw = 0;
};

struct MapPlacedObject {
    std::string templateName;
    engine::Vector3 position;
    engine::Vector3 rotation;
};

struct MapEnvironmentData {
    engine::Color skyTop, skyHorizon, skyBottom;
    float cloudCover = 0;      // 0 clear .. 1 overcast
    engine::Color cloudColor = engine::Color::white();
    float stars = 0;           // 0..1
    float sunSize = 0.035f;    // of the sun disc in the sky; 0 hides it
    float textureScale = 1;    // surface patterns this many times their usual size (toy-scale rooms)
    engine::Color fogColor;
    float fogStart = 60, fogEnd = 220;
    engine::Color ambient;
    engine::Vector3 sunRotation{50, -30, 0};
    engine::Color sunColor = engine::Color::white();
    float sunIntensity = 1;
    float gravity = -9.81f;
    bool hasGround = true;
    float groundY = 0;
    float groundSizeX = 200, groundSizeZ = 200;
    float groundCenterX = 0, groundCenterZ = 0;
    engine::Color groundColor;
    std::string groundMaterial;
    std::string groundTexture;  // as a primitive's texture
};

struct MapData {
    std::string name;
    std::uint64_t sourceHash = 0;  // of the file's bytes: keys what is cached from the map
    MapEnvironmentData environment;
    int maxInvObjectsCount = 100;
    int maxVehiclesCount = 10;
    bool isNavMeshArena = false;
    float killFloorY = -40;
    engine::Vector3 hiddenPoint;
    std::vector<MapSpawnPoint> respawnPoints;
    std::vector<engine::Vector3> zombieSpawnPoints;
    std::vector<MapSurfaceData> surfaces;
    std::vector<MapPrimitiveData> geometry;
    std::vector<MapPlacedObject> objects;
};

// Reads and checks one map text. On failure returns nothing and says why in `error`
// (with the JSON path of the offending value).
std::optional<MapData> ParseMap(const std::string& text, std::string& error);
std::optional<MapData> LoadMapFile(const std::string& path, std::string& error);

}  // namespace game
