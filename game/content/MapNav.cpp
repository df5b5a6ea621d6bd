#include "game/content/MapNav.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Quaternion.h"
#include "engine/nav/NavMeshFile.h"
#include "engine/nav/NavWorld.h"
#include "game/content/MapData.h"
#include "game/content/MapPhysics.h"
#include "game/content/MapScene.h"
#include "game/content/PlayerTemplate.h"
#include "game/core/GameTypes.h"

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
    // Every character stands at globalScaleKoeff; the mover scales its capsule but not its step.
    s.agentRadius = PlayerRigSizes::capsuleRadius * globalScaleKoeff;
    s.agentHeight = PlayerRigSizes::capsuleHeight * globalScaleKoeff;
    s.agentMaxClimb = PlayerRigSizes::stepOffset;
    s.agentMaxSlope = PlayerRigSizes::slopeLimit;
    // Half the radius: walls are eroded by exactly the capsule's width, and the widest map
    // (400 m) stays a few million cells.
    s.cellSize = s.agentRadius / 2;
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

namespace {

struct Note {
    bool warning = false;
    std::string text;
};

// Touches nothing of the context, so it may run off the game's thread; what it has to say comes
// back as notes for the game's log.
MapNavResult LoadOrBuild(const std::string& dataDir, const MapData& map, const engine::NavMeshBuildSettings& settings,
                         std::vector<Note>& notes) {
    MapNavResult result;
    const std::string path = MapNavCachePath(dataDir, map.name);
    if (!path.empty()) {
        engine::NavMeshLoadResult cached = engine::NavMeshFile::Load(path, map.sourceHash, settings);
        if (cached) {
            result.mesh = std::move(cached.mesh);
            result.fromCache = true;
            result.milliseconds = cached.milliseconds;
            notes.push_back({false, fmt::format("navmesh: {} loaded from {}: {} polygons in {:.1f} ms", map.name, path,
                                                result.mesh->polygonCount(), result.milliseconds)});
            return result;
        }
        if (!cached.missing)
            notes.push_back({true, fmt::format("navmesh: {}: the cached mesh is not used, building it again: {}", map.name, cached.error)});
    }
    const engine::NavGeometry geometry = MapNavGeometry(map);
    engine::NavMeshBuildResult built = engine::NavMeshBuilder::Build(geometry, settings);
    result.milliseconds = built.milliseconds;
    if (!built) {
        result.error = built.error;
        notes.push_back({true, fmt::format("navmesh: {} has no navigation mesh: {}", map.name, built.error)});
        // A stale file would only be read and refused again next time.
        if (!path.empty()) std::remove(path.c_str());
        return result;
    }
    result.mesh = std::move(built.mesh);
    notes.push_back({false, fmt::format("navmesh: {}: built {} polygons from {} triangles in {:.1f} ms", map.name,
                                        result.mesh->polygonCount(), geometry.triangleCount(), result.milliseconds)});
    if (!path.empty()) {
        std::string why;
        if (!engine::NavMeshFile::Save(path, *result.mesh, map.sourceHash, &why))
            notes.push_back({true, fmt::format("navmesh: {}: the mesh could not be cached: {}", map.name, why)});
    }
    return result;
}

void Tell(engine::Log& log, const std::vector<Note>& notes) {
    for (const Note& n : notes) {
        if (n.warning) log.Warn("{}", n.text);
        else log.Info("{}", n.text);
    }
}

struct PendingBuild {
    MapNavResult result;
    std::vector<Note> notes;
};

// A build of a second or more (the widest maps) would stall the frame loop, and with it the
// network and the signals: on the real clock it runs on a worker and the mesh turns up when done.
// The scene waits for it only when it goes.
class MapNavBuild final : public engine::Component {
public:
    std::future<PendingBuild> pending;

protected:
    void Update() override {
        if (!pending.valid() || pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        PendingBuild done = pending.get();
        Tell(context().log(), done.notes);
        engine::NavWorld::Of(context()).SetMesh(context(), done.result.mesh);
    }
    void OnDestroy() override {
        if (pending.valid()) pending.wait();
    }
};

}  // namespace

MapNavResult LoadOrBuildMapNavMesh(engine::Context& ctx, const MapData& map, const engine::NavMeshBuildSettings& settings) {
    std::vector<Note> notes;
    MapNavResult result = LoadOrBuild(ctx.dataDir(), map, settings, notes);
    Tell(ctx.log(), notes);
    return result;
}

void RegisterMapNav(engine::Context& ctx) {
    auto& registered = ctx.Static<MapNavRegistered>();
    if (registered.done) return;
    registered.done = true;
    ctx.Static<MapSceneHooks>().afterBuild.push_back([](engine::Context& c, const MapData& map) {
        // A cached mesh is ready at once; a run on the virtual clock waits for its build so it
        // plays the same for a seed.
        const engine::NavMeshBuildSettings settings = CharacterNavSettings();
        const std::string path = MapNavCachePath(c.dataDir(), map.name);
        if (!path.empty()) {
            engine::NavMeshLoadResult hit = engine::NavMeshFile::Load(path, map.sourceHash, settings);
            if (hit) {
                c.log().Info("navmesh: {} loaded from {}: {} polygons in {:.1f} ms", map.name, path, hit.mesh->polygonCount(),
                             hit.milliseconds);
                engine::NavWorld::Of(c).SetMesh(c, hit.mesh);
                return;
            }
        }
        if (c.virtualClock()) {
            engine::NavWorld::Of(c).SetMesh(c, LoadOrBuildMapNavMesh(c, map, settings).mesh);
            return;
        }
        engine::NavWorld::Of(c).Clear();
        auto* build = c.CreateGameObject("NavMeshBuild")->AddComponent<MapNavBuild>();
        build->pending = std::async(std::launch::async, [dataDir = c.dataDir(), map, settings] {
            PendingBuild out;
            out.result = LoadOrBuild(dataDir, map, settings, out.notes);
            return out;
        });
    });
}

}  // namespace game
