#include "game/content/MapScene.h"
#include "game/content/VehicleTemplates.h"

#include "game/bots/BotManager.h"

#include <algorithm>
#include <memory>

#include "engine/audio/AudioSource.h"
#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkView.h"
#include "engine/render/Camera.h"
#include "game/cameras/PlayerCameras.h"
#include "game/content/MapLooks.h"
#include "game/arena/ArenaScript.h"
#include "game/match/GameController.h"
#include "game/core/GameTypes.h"
#include "game/ui/GameWindow.h"
#include "game/ui/KickOutWindow.h"
#include "game/weapons/WeaponsPoolManager.h"
#include "game/core/MatchState.h"
#include "game/zombies/ZombieManager.h"
#include "game/zombies/ZombieTemplates.h"

namespace game {

namespace {

engine::GameObject* Child(engine::Context& ctx, engine::GameObject* parent, const std::string& name, engine::Vector3 pos) {
    engine::GameObject* go = ctx.CreateGameObject(name, parent ? &parent->transform() : nullptr);
    go->transform().SetLocalPosition(pos);
    return go;
}

const char* ShapeName(MapShape s) {
    switch (s) {
        case MapShape::Box: return "Box";
        case MapShape::Ramp: return "Ramp";
        case MapShape::Cylinder: return "Cylinder";
        case MapShape::Sphere: return "Sphere";
    }
    return "Shape";
}

}  // namespace

// The main camera and its player cameras belong to the game, not to the pictures: the first-person
// camera turns the character and both on-foot cameras aim its shots, in headless runs as well.
static void BuildMainCamera(engine::Context& ctx, const MapData& map) {
    CameraPose pose = StartCameraPose(map);
    engine::GameObject* go = ctx.CreateGameObject("Main Camera");
    go->SetTag("MainCamera");
    go->transform().SetPosition(pose.position);
    go->transform().SetRotation(pose.rotation);
    auto* cam = go->AddComponent<engine::Camera>();
    go->AddComponent<engine::AudioListener>();
    cam->fieldOfView = 60;
    // Past the end of the fog everything is fog colour anyway; keep some margin for big skies.
    cam->farClipPlane = std::max(300.0f, map.environment.fogEnd * 1.5f);
    // The player cameras wait on this object and take over once the local character exists.
    AddPlayerCameras(ctx, *go);
}

void BuildMapScene(engine::Context& ctx, const MapData& map) {
    engine::GameObject* env = ctx.CreateGameObject("Environment");
    env->AddComponent<MapEnvironment>()->data = map.environment;

    const MapEnvironmentData& e = map.environment;
    if (e.hasGround) {
        engine::GameObject* ground = Child(ctx, nullptr, "Ground", {e.groundCenterX, e.groundY - 0.5f, e.groundCenterZ});
        MapPrimitiveData g;
        g.name = "Ground";
        g.shape = MapShape::Box;
        g.position = ground->transform().position();
        g.size = {e.groundSizeX, 1.0f, e.groundSizeZ};
        g.color = e.groundColor;
        g.material = e.groundMaterial;
        ground->AddComponent<MapPrimitive>()->data = g;
    }

    engine::GameObject* geometry = ctx.CreateGameObject("Geometry");
    for (const MapPrimitiveData& p : map.geometry) {
        engine::GameObject* go = Child(ctx, geometry, p.name.empty() ? ShapeName(p.shape) : p.name, p.position);
        go->transform().SetLocalEulerAngles(p.rotation);
        go->AddComponent<MapPrimitive>()->data = p;
    }

    engine::GameObject* surfaces = ctx.CreateGameObject("Surfaces");
    for (const MapSurfaceData& s : map.surfaces) {
        engine::GameObject* go = Child(ctx, surfaces, s.kind == SurfaceKind::Water ? "Water" : "Lava", s.position);
        go->SetTag(s.kind == SurfaceKind::Water ? "Water" : "Lava");
        go->AddComponent<MapSurface>()->data = s;
    }

    // The match controller carries the scene's first network view, so its id is the same on
    // every member.
    engine::GameObject* controller = ctx.CreateGameObject("GameController");
    controller->AddComponent<engine::NetworkView>();
    controller->AddComponent<GameController>();
    // The master's bot roster: no network view of its own, so the scene's view ids stay as they are.
    ctx.CreateGameObject("BotManager")->AddComponent<BotManager>();
    // The survival waves: a scene view right after the controller's, the same id on every member.
    if (GetMatchState(ctx).gameType == GameMode::ZombieSurvival && !map.zombieSpawnPoints.empty()) {
        engine::GameObject* zm = ctx.CreateGameObject("ZombieManager");
        zm->AddComponent<engine::NetworkView>();
        auto* manager = zm->AddComponent<zombies::ZombieManager>();
        for (const char* kind : zombies::kZombieKinds) manager->zombieTemplates.emplace_back(kind);
    }

    engine::GameObject* respawns = ctx.CreateGameObject("RespawnPointsContainer");
    for (size_t i = 0; i < map.respawnPoints.size(); ++i) {
        const MapSpawnPoint& sp = map.respawnPoints[i];
        engine::GameObject* go = Child(ctx, respawns, "RespawnPoint" + std::to_string(i), sp.position);
        go->transform().SetLocalEulerAngles({0, sp.yaw, 0});
    }
    engine::GameObject* zombies = nullptr;
    if (!map.zombieSpawnPoints.empty()) {
        zombies = ctx.CreateGameObject("ZombieRespawnPointsContainer");
        for (size_t i = 0; i < map.zombieSpawnPoints.size(); ++i)
            Child(ctx, zombies, "ZombieSpawnPoint" + std::to_string(i), map.zombieSpawnPoints[i]);
    }
    // Parked vehicles: scene objects, numbered alike on every member (the room owns them).
    PlaceParkedVehicles(ctx, map);
    engine::GameObject* hidden = Child(ctx, nullptr, "HiddenPoint", map.hiddenPoint);
    Child(ctx, nullptr, "KillFloor", {0, map.killFloorY, 0});

    engine::GameObject* arena = ctx.CreateGameObject("Arena");
    auto* info = arena->AddComponent<MapInfo>();
    info->mapName = map.name;
    info->maxInvObjectsCount = map.maxInvObjectsCount;
    info->maxVehiclesCount = map.maxVehiclesCount;
    info->isNavMeshArena = map.isNavMeshArena;
    info->killFloorY = map.killFloorY;
    auto* arenaScript = arena->AddComponent<ArenaScript>();
    arenaScript->RespawnPointsContainer = &respawns->transform();
    if (zombies) arenaScript->ZombieRespawnPointsContainer = &zombies->transform();
    arenaScript->HiddenPoint = &hidden->transform();
    arenaScript->maxInvObjectsCount = map.maxInvObjectsCount;
    arenaScript->maxVehiclesCount = map.maxVehiclesCount;
    arenaScript->isNavMeshArena = map.isNavMeshArena;

    BuildMainCamera(ctx, map);
    // Every shot and hit effect of the match comes from its pools.
    ctx.CreateGameObject("WeaponsPoolManager")->AddComponent<WeaponsPoolManager>();
    engine::GameObject* gameWindow = ctx.CreateGameObject("GameWindow");
    gameWindow->AddComponent<GameWindow>();
    // The players' list sends the master's kick on a view of its own, so it is built here on
    // every member whether or not the controls are.
    engine::GameObject* kick = ctx.CreateGameObject("KickOutWindow", &gameWindow->transform());
    kick->AddComponent<engine::NetworkView>();
    kick->AddComponent<KickOutWindow>();

    for (const MapPlacedObject& o : map.objects) {
        // Unknown templates are logged by Instantiate and skipped.
        ctx.Instantiate(o.templateName, o.position, engine::Quaternion::Euler(o.rotation));
    }

    if (auto* hooks = ctx.FindStatic<MapSceneHooks>())
        for (auto& hook : hooks->afterBuild) hook(ctx, map);
}

int RegisterMapScenes(engine::Context& ctx, const std::string& mapsDir) {
    int registered = 0;
    for (std::string_view name : kMapIDNames) {
        std::string error;
        const std::string path = mapsDir + "/" + std::string(name) + ".json";
        auto map = LoadMapFile(path, error);
        if (!map) {
            ctx.log().Error("map {} left out: {}", name, error);
            continue;
        }
        if (map->name != name) {
            ctx.log().Error("map {} left out: the file names itself \"{}\"", name, map->name);
            continue;
        }
        auto shared = std::make_shared<const MapData>(std::move(*map));
        ctx.RegisterScene(std::string(name), [shared](engine::Context& c) { BuildMapScene(c, *shared); });
        ++registered;
    }
    return registered;
}

}  // namespace game
