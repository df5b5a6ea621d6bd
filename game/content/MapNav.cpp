#include "game/content/MapNav.h"

#include <cstdio>

#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/core/Quaternion.h"
#include "engine/nav/NavMeshFile.h"
#include "engine/nav/NavWorld.h"
#include "game/content/MapData.h"
#include "game/content/MapPhysics.h"
#include "game/content/MapScene.h"
#include "game/content/PlayerTemplate.h"

namespace game {

namespace {

struct MapNavRegistered {
    bool done = false;
};

bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

}  // namespace

engine::NavMeshBuildSettings CharacterNavSettings() {
    engine::NavMeshBuildSettings s;
    s.agentRadius = PlayerRigSizes::capsuleRadius;
    s.agentHeight = PlayerRigSizes::capsuleHeight;
    s.agentMaxClimb = PlayerRigSizes::stepOffset;
    s.agentMaxSlope = PlayerRigSizes::slopeLimit;
    // A quarter of the radius: the walls are eroded by the capsule's own width, not a cell more.
    s.cellSize = PlayerRigSizes::capsuleRadius / 4;
    s.cellHeight = 0.1f;
    return s;
}

engine::NavGeometry MapNavGeometry(const MapData& map) {
    engine::NavGeometry g;
    const MapEnvironmentData& e = map.environment;
    if (e.hasGround)
        g.AddBox({e.groundCenterX, e.groundY - 0.5f, e.groundCenterZ}, engine::Quaternion::identity(), {e.groundSizeX, 1.0f, e.groundSizeZ});
    for (const MapPrimitiveData& p : map.geometry) {
        const engine::Quaternion r = engine::Quaternion::Euler(p.rotation);
        switch (p.shape) {
            case MapShape::Box: g.AddBox(p.position, r, p.size); break;
            case MapShape::Ramp: g.AddWedge(p.position, r, p.size); break;
            case MapShape::Cylinder: g.AddCylinder(p.position, r, p.radius, p.height, kMapCylinderSides); break;
            case MapShape::Sphere: g.AddSphere(p.position, p.radius); break;
        }
    }
    return g;
}

std::string MapNavCachePath(const std::string& dataDir, const std::string& mapName) {
    if (dataDir.empty() || !PlainName(mapName)) return {};
    return dataDir + "/navmesh/" + mapName + ".navmesh";
}

MapNavResult LoadOrBuildMapNavMesh(engine::Context& ctx, const MapData& map, const engine::NavMeshBuildSettings& settings) {
    MapNavResult result;
    engine::Log& log = ctx.log();
    const std::string path = MapNavCachePath(ctx.dataDir(), map.name);
    if (!path.empty()) {
        engine::NavMeshLoadResult cached = engine::NavMeshFile::Load(path, map.sourceHash, settings);
        if (cached) {
            result.mesh = std::move(cached.mesh);
            result.fromCache = true;
            result.milliseconds = cached.milliseconds;
            log.Info("navmesh: {} loaded from {}: {} polygons in {:.1f} ms", map.name, path, result.mesh->polygonCount(),
                     result.milliseconds);
            return result;
        }
        if (!cached.missing) log.Warn("navmesh: {}: the cached mesh is not used, building it again: {}", map.name, cached.error);
    }
    engine::NavMeshBuildResult built = engine::NavMeshBuilder::Build(MapNavGeometry(map), settings, &log);
    result.milliseconds = built.milliseconds;
    if (!built) {
        result.error = built.error;
        log.Warn("navmesh: {} has no navigation mesh: {}", map.name, built.error);
        // A stale file would only be read and refused again next time.
        if (!path.empty()) std::remove(path.c_str());
        return result;
    }
    result.mesh = std::move(built.mesh);
    if (!path.empty()) {
        std::string why;
        if (!engine::NavMeshFile::Save(path, *result.mesh, map.sourceHash, &why))
            log.Warn("navmesh: {}: the mesh could not be cached: {}", map.name, why);
    }
    return result;
}

void RegisterMapNav(engine::Context& ctx) {
    auto& registered = ctx.Static<MapNavRegistered>();
    if (registered.done) return;
    registered.done = true;
    ctx.Static<MapSceneHooks>().afterBuild.push_back([](engine::Context& c, const MapData& map) {
        MapNavResult r = LoadOrBuildMapNavMesh(c, map);
        engine::NavWorld::Of(c).SetMesh(c, r.mesh);
    });
}

}  // namespace game
