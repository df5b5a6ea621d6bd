// Map navigation meshes: built from the map's shapes for the character's size, reaching every
// respawn point, cached in the data folder and rebuilt when the cache cannot be used.
#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/nav/Nav.h"
#include "game/content/MapData.h"
#include "game/content/MapNav.h"
#include "game/content/MapScene.h"
#include "game/core/GameTypes.h"
#include "tests/store/TempDir.h"

using namespace game;

namespace {

const std::string kMapsDir = std::string(TT_SOURCE_DIR) + "/data/maps";
// A respawn point may stand closer to a wall than the capsule's radius: the mesh is eroded there.
constexpr float kSpawnReach = 1.0f;

MapData LoadMap(const std::string& name) {
    std::string error;
    auto map = LoadMapFile(kMapsDir + "/" + name + ".json", error);
    EXPECT_TRUE(map) << error;
    return map ? *map : MapData{};
}


}  // namespace

// A few maps of every kind: a town, a flat one, a zombie arena, ones without ground over water
// and in space, the one with the most shapes, the widest.
class MapNavEveryKind : public ::testing::TestWithParam<const char*> {};

TEST_P(MapNavEveryKind, BuildsAndReachesEveryRespawnPoint) {
    const MapData map = LoadMap(GetParam());
    engine::Context ctx({.seed = 1});
    ctx.log().SetStderr(false);
    MapNavResult r = LoadOrBuildMapNavMesh(ctx, map);
    ASSERT_TRUE(r.mesh) << r.error;
    EXPECT_FALSE(r.fromCache);
    EXPECT_GT(r.mesh->polygonCount(), 0);
    EXPECT_EQ(r.mesh->settings().agentRadius, CharacterNavSettings().agentRadius);
    for (size_t i = 0; i < map.respawnPoints.size(); ++i) {
        engine::NavMeshHit hit;
        EXPECT_TRUE(r.mesh->SamplePosition(map.respawnPoints[i].position, kSpawnReach, hit))
            << "respawn point " << i << " at " << map.respawnPoints[i].position << " is off the mesh";
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, MapNavEveryKind,
                         ::testing::Values("City", "Empty", "ZArena1", "Islands", "Space", "RaceTrack2", "Airport"),
                         [](const auto& p) { return std::string(p.param); });

TEST(MapNav, CacheIsUsedWhenItMatchesAndRebuiltWhenItDoesNot) {
    store_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    MapData map = LoadMap("ZArena1");
    engine::Context ctx({.seed = 1, .dataDir = dir.path()});
    ctx.log().SetStderr(false);
    const std::string path = MapNavCachePath(dir.path(), "ZArena1");
    ASSERT_EQ(path, dir.path() + "/navmesh/ZArena1.navmesh");

    MapNavResult first = LoadOrBuildMapNavMesh(ctx, map);
    ASSERT_TRUE(first.mesh) << first.error;
    EXPECT_FALSE(first.fromCache);
    ASSERT_TRUE(std::filesystem::exists(path));

    MapNavResult second = LoadOrBuildMapNavMesh(ctx, map);
    ASSERT_TRUE(second.mesh);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.mesh->polygonCount(), first.mesh->polygonCount());

    // A damaged cache is reported, rebuilt and replaced by a good one.
    const std::string bytes = store_test::ReadBytes(path);
    store_test::WriteBytes(path, bytes.substr(0, 100));
    ctx.log().StartCapture();
    MapNavResult rebuilt = LoadOrBuildMapNavMesh(ctx, map);
    ASSERT_TRUE(rebuilt.mesh);
    EXPECT_FALSE(rebuilt.fromCache);
    EXPECT_NE(::testing::PrintToString(ctx.log().TakeCaptured()).find("not used"), std::string::npos);
    EXPECT_TRUE(LoadOrBuildMapNavMesh(ctx, map).fromCache);

    // Another version of the map (other bytes) and other settings both miss.
    MapData edited = map;
    edited.sourceHash ^= 1;
    EXPECT_FALSE(LoadOrBuildMapNavMesh(ctx, edited).fromCache);
    EXPECT_TRUE(LoadOrBuildMapNavMesh(ctx, edited).fromCache);
    engine::NavMeshBuildSettings finer = CharacterNavSettings();
    finer.cellSize = 0.3f;
    EXPECT_FALSE(LoadOrBuildMapNavMesh(ctx, edited, finer).fromCache);

    // One file per map, nothing else in the data folder.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        names.push_back(std::filesystem::relative(e.path(), dir.path()).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"navmesh", "navmesh/ZArena1.navmesh"}));
}

TEST(MapNav, CachePathsStayInsideTheDataFolder) {
    EXPECT_EQ(MapNavCachePath("", "City"), "");
    for (const char* bad : {"", "../City", "a/b", "..", "City.json", "x\\y"}) EXPECT_EQ(MapNavCachePath("/data", bad), "") << bad;
    EXPECT_EQ(MapNavCachePath("/data", "Sea_2-b"), "/data/navmesh/Sea_2-b.navmesh");
}

TEST(MapNav, MapFileBytesKeyTheCache) {
    std::string error;
    const std::string text = store_test::ReadBytes(kMapsDir + "/Empty.json");
    auto a = ParseMap(text, error);
    auto b = ParseMap(text + " ", error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_NE(a->sourceHash, 0u);
    EXPECT_EQ(a->sourceHash, ParseMap(text, error)->sourceHash);
    EXPECT_NE(a->sourceHash, b->sourceHash);
}

TEST(MapNav, EveryLoadedMapSceneGetsItsMeshActive) {
    store_test::TempDir dir;
    engine::Context ctx({.seed = 1, .virtualDt = 0.02, .dataDir = dir.path()});
    ctx.log().SetStderr(false);
    ASSERT_EQ(RegisterMapScenes(ctx, kMapsDir), kMapIDCount);
    RegisterMapNav(ctx);
    RegisterMapNav(ctx);  // once per context, however often it is asked
    ASSERT_EQ(ctx.Static<MapSceneHooks>().afterBuild.size(), 1u);

    ctx.LoadScene("Islands");
    ctx.Step();
    const engine::NavMesh* islands = engine::NavWorld::Of(ctx).mesh();
    ASSERT_NE(islands, nullptr);

    ctx.LoadScene("ZArena1");
    ctx.Step();
    const engine::NavMesh* arena = engine::NavWorld::Of(ctx).mesh();
    ASSERT_NE(arena, nullptr);
    EXPECT_NE(arena, islands);
    EXPECT_TRUE(std::filesystem::exists(MapNavCachePath(dir.path(), "ZArena1")));
}

// On the town, the farthest respawn point from the first one is a long walk around the blocks;
// an agent walks all of it on the virtual clock.
TEST(MapNav, AnAgentWalksAcrossTheTown) {
    const MapData map = LoadMap("City");
    engine::Context ctx({.seed = 1, .virtualDt = 0.02});
    ctx.log().SetStderr(false);
    MapNavResult r = LoadOrBuildMapNavMesh(ctx, map);
    ASSERT_TRUE(r.mesh) << r.error;
    ASSERT_GE(map.respawnPoints.size(), 2u);

    const engine::Vector3 start = map.respawnPoints[0].position;
    engine::Vector3 goal;
    float longest = 0;
    for (size_t i = 1; i < map.respawnPoints.size(); ++i) {
        engine::NavMeshPath path;
        if (!r.mesh->FindPath(start, map.respawnPoints[i].position, path) || path.status != engine::NavMeshPathStatus::Complete) continue;
        if (path.Length() > longest) {
            longest = path.Length();
            goal = map.respawnPoints[i].position;
        }
    }
    ASSERT_GT(longest, 60.0f);

    engine::NavWorld::Of(ctx).SetMesh(ctx, r.mesh);
    engine::GameObject* go = ctx.CreateGameObject("Walker");
    go->transform().SetPosition(start);
    auto* agent = go->AddComponent<engine::NavMeshAgent>();
    agent->SetSpeed(8);
    agent->SetAcceleration(30);
    ctx.Step();
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination(goal));
    EXPECT_EQ(agent->pathStatus(), engine::NavMeshPathStatus::Complete);
    EXPECT_NEAR(agent->remainingDistance(), longest, 1.0f);

    // Twice the time the walk takes at full speed.
    const int frames = static_cast<int>(2 * longest / 8 / 0.02f);
    float walked = 0;
    engine::Vector3 last = go->transform().position();
    for (int i = 0; i < frames && engine::Vector3::Distance(go->transform().position(), goal) > 0.5f; ++i) {
        ctx.Step();
        walked += engine::Vector3::Distance(last, go->transform().position());
        last = go->transform().position();
        engine::NavMeshHit hit;
        ASSERT_TRUE(r.mesh->SamplePosition(last, 0.3f, hit)) << "left the mesh at " << last;
    }
    EXPECT_LT(engine::Vector3::Distance(go->transform().position(), goal), 0.5f);
    EXPECT_GT(walked, 60.0f);
}

// On the real clock a build runs beside the frame loop: frames go on while it runs, the mesh
// turns up when it is done, and a scene left before its build ends never gets the old mesh.
TEST(MapNav, OnTheRealClockTheMeshTurnsUpForTheActiveScene) {
    engine::Context ctx({.seed = 1});
    ctx.log().SetStderr(false);
    ASSERT_FALSE(ctx.virtualClock());
    ASSERT_EQ(RegisterMapScenes(ctx, kMapsDir), kMapIDCount);
    RegisterMapNav(ctx);

    ctx.LoadScene("City");
    ctx.Step();
    ctx.LoadScene("ZArena1");  // while City's build may still run
    ctx.Step();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!engine::NavWorld::Of(ctx).mesh() && std::chrono::steady_clock::now() < until) {
        ctx.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const engine::NavMesh* mesh = engine::NavWorld::Of(ctx).mesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(ctx.activeSceneName(), "ZArena1");
    // ZArena1 is 140 m wide, City 178 m.
    EXPECT_LT(mesh->boundsMax().x - mesh->boundsMin().x, 150.0f);
    for (int i = 0; i < 5; ++i) ctx.Step();
    EXPECT_EQ(engine::NavWorld::Of(ctx).mesh(), mesh);
}
