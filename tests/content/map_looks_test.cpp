// Map looks: every piece of a map drawn where its data puts it, the sky, sun and start camera,
// the draw-call budget of the start view; and the game executable's pictures from the outside
// (--frame-stats, --screenshot).
#include <array>
#include <iostream>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderers.h"
#include "game/cameras/PlayerCameras.h"
#include "game/content/MapData.h"
#include "game/content/MapLooks.h"
#include "game/content/MapScene.h"
#include "game/core/GameTypes.h"
#include "game/services/Device.h"

using namespace game;

namespace {

const std::string kMapsDir = std::string(TT_SOURCE_DIR) + "/data/maps";

// A function that returns a value cannot use the ASSERT macros, so a map that does not load is
// recorded as a failure and an empty map is returned.
MapData LoadMap(const std::string& name) {
    std::string error;
    auto map = LoadMapFile(kMapsDir + "/" + name + ".json", error);
    EXPECT_TRUE(map) << error;
    return map ? *map : MapData{};
}

// Looks only at direct children and returns the renderer of the first one named Look. Null means
// that there is no such child or that it carries no renderer, and the tests use this to tell that
// a piece is not drawn.
engine::MeshRenderer* LookOf(engine::GameObject& go) {
    for (int i = 0; i < go.transform().childCount(); ++i) {
        engine::GameObject& child = go.transform().GetChild(i)->gameObject();
        if (child.name() == "Look") return child.GetComponent<engine::MeshRenderer>();
    }
    return nullptr;
}

// A map scene built with looks on the counting renderer, one frame rendered.
class MapLooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log().SetStderr(false);
        // The looks are enabled before any scene is loaded, so each map in these tests is built
        // with them.
        EnableMapLooks(ctx);
        render.SetScreenSize(1280, 720);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // partial set of maps.
        ASSERT_EQ(RegisterMapScenes(ctx, kMapsDir), kMapIDCount);
    }
    // The assertion at the end only returns from this helper. The calling test carries on, with
    // the failure recorded.
    void Load(const std::string& name) {
        ctx.LoadScene(name);
        ctx.Step();  // the scene is built at the end of this frame
        ctx.Step();  // and drawn in this one
        ASSERT_EQ(ctx.activeSceneName(), name);
    }
    // The context has to be declared before the render system, which is constructed from it and
    // must be destroyed first. The fixed seed and time step make each run the same.
    engine::Context ctx{engine::Context::Options{.seed = 1, .virtualDt = 1.0 / 60}};
    engine::RenderSystem render{ctx, engine::CreateNullBackend()};
};

TEST_F(MapLooksTest, EveryMapHasARendererPerPieceACameraALightAndFitsTheWeakPhoneBudget) {
    for (std::string_view name : kMapIDNames) {
        SCOPED_TRACE(std::string(name));
        Load(std::string(name));
        for (MapPrimitive* p : ctx.FindObjectsOfType<MapPrimitive>()) {
            engine::MeshRenderer* mr = LookOf(p->gameObject());
            // This must stop the test, because the next line reads through the pointer.
            ASSERT_NE(mr, nullptr) << p->gameObject().name();
            EXPECT_TRUE(mr->mesh && mr->sharedMaterial);
        }
        for (MapSurface* s : ctx.FindObjectsOfType<MapSurface>()) {
            ASSERT_NE(LookOf(s->gameObject()), nullptr);
            const bool lava = s->data.kind == SurfaceKind::Lava;
            // Checks both directions at once: lava must have a particle system and every other
            // kind of surface must have none.
            EXPECT_EQ(s->gameObject().GetComponentInChildren<engine::ParticleSystem>() != nullptr, lava);
        }
        engine::Camera* cam = engine::Camera::main(ctx);
        ASSERT_NE(cam, nullptr);
        // All maps are loaded into one context, so a camera or light that outlived its scene would
        // make the count 2 from the second map on.
        EXPECT_EQ(ctx.FindObjectsOfType<engine::Camera>().size(), 1u);
        EXPECT_EQ(ctx.FindObjectsOfType<engine::Light>().size(), 1u);
        const auto& f = render.lastFrame();
        EXPECT_GT(f.visibleRenderers, 0);
        EXPECT_LE(f.drawCalls, 100);
        EXPECT_LE(f.triangles, 100000);
    }
}

// The budget of a weak phone (100 draw calls, 100k triangles) from every respawn view of every
// map, on both tiers. The weak tier leaves the small props and the sun's shadows out and says so.
TEST(MapLookBudgetTest, EveryRespawnViewFitsOnBothTiersAndTheWeakOneDropsDetail) {
    // The worst view is tracked separately for draw calls and triangles, because the two peaks can
    // come from different maps or points.
    struct Worst {
        int calls = 0, triangles = 0;
        std::string callsAt, trianglesAt;
    };
    // Each tier gets a fresh context and render system, so nothing cached or logged for one tier
    // can leak into the other.
    for (const bool weak : {false, true}) {
        SCOPED_TRACE(weak ? "weak tier" : "normal tier");
        engine::Context ctx{engine::Context::Options{.seed = 1, .virtualDt = 1.0 / 60}};
        engine::RenderSystem render{ctx, engine::CreateNullBackend()};
        ctx.log().SetStderr(false);
        ctx.log().StartCapture();
        // The tier is set before the looks are enabled and any scene is built, so all scenes of
        // this pass belong to the same tier.
        if (weak) Device::SimulateWeakDevice(ctx);
        EnableMapLooks(ctx);
        render.SetScreenSize(1280, 720);
        ASSERT_EQ(RegisterMapScenes(ctx, kMapsDir), kMapIDCount);
        Worst worst;
        int detailPieces = 0;
        for (std::string_view view : kMapIDNames) {
            const std::string name(view);
            SCOPED_TRACE(name);
            // The file is read again next to the loaded scene because the camera poses below are
            // worked out from the map data, not from scene objects.
            const MapData map = LoadMap(name);
            ctx.LoadScene(name);
            // One step is enough to build the scene. The frames that count are drawn by hand
            // further down.
            ctx.Step();
            ASSERT_EQ(ctx.activeSceneName(), name);
            engine::Camera* cam = engine::Camera::main(ctx);
            ASSERT_NE(cam, nullptr);
            for (MapPrimitive* p : ctx.FindObjectsOfType<MapPrimitive>()) {
                if (!p->data.detail) continue;
                ++detailPieces;
                // On the weak tier a detail piece must have no look, on the normal tier it must
                // have one. The piece itself exists on both and only its picture is dropped.
                EXPECT_EQ(LookOf(p->gameObject()) == nullptr, weak) << p->gameObject().name();
            }
            auto* sun = ctx.FindObjectOfType<engine::Light>();
            ASSERT_NE(sun, nullptr);
            EXPECT_EQ(sun->shadows, !weak);
            for (size_t i = 0; i < map.respawnPoints.size(); ++i) {
                const CameraPose pose = StartCameraPose(map, i);
                cam->transform().SetPosition(pose.position);
                cam->transform().SetRotation(pose.rotation);
                // Draws directly without stepping the context, so the simulation stands still and
                // the figures belong to exactly the pose set above.
                render.RenderFrame();
                const engine::FrameStats& f = render.lastFrame();
                const std::string at = name + " point " + std::to_string(i);
                // The triangle figures are carried over unchanged, since only the draw-call peak
                // moved. The strict comparison keeps the first view that reached a peak.
                if (f.drawCalls > worst.calls) worst = {f.drawCalls, worst.triangles, at, worst.trianglesAt};
                if (f.triangles > worst.triangles) {
                    worst.triangles = f.triangles;
                    worst.trianglesAt = at;
                }
                EXPECT_LE(f.drawCalls, 100) << at;
                EXPECT_LE(f.triangles, 100000) << at;
                if (weak) {
                    EXPECT_EQ(f.shadowDrawCalls, 0) << at;
                }
            }
        }
        // The count runs over all maps of one tier. Without it, maps that mark nothing as detail
        // would pass the check on dropped pieces without testing anything.
        EXPECT_GT(detailPieces, 100) << "the maps mark their small props";
        // Printed for the reader only, to show how much of the budget is left; the limits
        // themselves are checked for each view above.
        std::cout << (weak ? "weak" : "normal") << " tier: most draw calls " << worst.calls << " (" << worst.callsAt
                  << "), most triangles " << worst.triangles << " (" << worst.trianglesAt << ")\n";
        bool said = false;
        for (const std::string& line : ctx.log().TakeCaptured())
            said = said || line.find("small props and without sun shadows") != std::string::npos;
        // The normal tier must stay silent, so the message is also wrong when it turns up there.
        EXPECT_EQ(said, weak) << "the weak tier says what it left out";
    }
}

TEST_F(MapLooksTest, LikePiecesShareOneMeshAndOneMaterial) {
    Load("RaceTrack2");
    std::set<const engine::Material*> materials;
    std::set<std::tuple<float, float, float, std::string, std::string>> looks;
    size_t pieces = 0;
    for (MapPrimitive* p : ctx.FindObjectsOfType<MapPrimitive>()) {
        // The ground is a map primitive too, but this test is about the many pieces placed on it.
        if (p->gameObject().name() == "Ground") continue;
        // Materials are told apart by address, not by content. Two equal materials created
        // separately count as two, which is exactly the missing sharing this test looks for.
        materials.insert(LookOf(p->gameObject())->sharedMaterial.get());
        looks.insert({p->data.color.r, p->data.color.g, p->data.color.b, p->data.material, p->data.texture});
        ++pieces;
    }
    // Some 300 pieces in a handful of colours: at most a flat and a raised variant of each, and a
    // frame of a few dozen calls at most.
    EXPECT_GT(pieces, 250u);
    EXPECT_LE(materials.size(), 2 * looks.size());
    // Written as a product to avoid integer division: with 300 pieces, 37 draw calls pass (296)
    // and 38 do not (304).
    EXPECT_LT(render.lastFrame().drawCalls * 8, static_cast<int>(pieces));
}

TEST_F(MapLooksTest, StartCameraStandsBehindTheFirstRespawnPointAndLooksIntoTheMap) {
    Load("City");
    const MapData map = LoadMap("City");
    engine::Camera* cam = engine::Camera::main(ctx);
    ASSERT_NE(cam, nullptr);
    // The same point that the start camera is meant to stand behind, read from the file and not
    // from the scene.
    const engine::Vector3 spawn = map.respawnPoints.front().position;
    engine::Vector3 eye = cam->transform().position();
    EXPECT_GT(eye.y, spawn.y + 2);
    // The respawn point is on screen, in the lower half, and the centre of the map is ahead.
    engine::Vector3 v = cam->WorldToViewportPoint(spawn);
    // A point behind the camera can still give x and y values that look right, so the depth is
    // checked first.
    EXPECT_GT(v.z, 0);
    // Viewport x runs from 0 to 1 across the screen, so 0.5 is the middle: the camera stands in
    // line with the spawn and not off to one side.
    EXPECT_NEAR(v.x, 0.5f, 0.05f);
    EXPECT_LT(v.y, 0.5f);
    // The dot product of two unit vectors is the cosine of the angle between them, so above 0.5
    // means that the map's origin lies within 60 degrees of the view direction.
    EXPECT_GT(engine::Vector3::Dot(cam->transform().forward(), (engine::Vector3{0, 0, 0} - eye).normalized()), 0.5f);
}

TEST_F(MapLooksTest, TheEnvironmentBecomesSkyFogAmbientAndSun) {
    Load("ZArena1");
    const MapEnvironmentData e = LoadMap("ZArena1").environment;
    const engine::RenderSettings& rs = engine::RenderSettings::Of(ctx);
    // Colours are compared exactly, since they should be handed from the map data to the render
    // settings without any conversion.
    EXPECT_EQ(rs.skyTop, e.skyTop);
    EXPECT_EQ(rs.skyHorizon, e.skyHorizon);
    EXPECT_EQ(rs.fogColor, e.fogColor);
    EXPECT_TRUE(rs.fog);
    EXPECT_FLOAT_EQ(rs.fogEnd, e.fogEnd);
    auto* light = ctx.FindObjectOfType<engine::Light>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->color, e.sunColor);
    // The sun's rotation is given as Euler angles, and the light shines along its forward axis.
    // Comparing directions instead of angles avoids trouble with different angles that describe
    // the same rotation.
    engine::Vector3 along = engine::Quaternion::Euler(e.sunRotation) * engine::Vector3::forward();
    EXPECT_NEAR(engine::Vector3::Distance(light->transform().forward(), along), 0, 1e-4f);
    EXPECT_LT(light->transform().forward().y, 0) << "the sun shines down";
}

// Each shape's picture covers exactly the space its data describes.
struct PlacementCase {
    const char* name;
    MapPrimitiveData piece;
    // The expected corners of the picture's axis-aligned bounds in world space.
    engine::Vector3 min, max;
};

// Boxes and ramps use size, cylinders use radius and height, spheres only the radius. Values that
// a shape does not use stay at zero.
MapPrimitiveData Piece(MapShape shape, engine::Vector3 pos, engine::Vector3 size, float yaw = 0, float radius = 0,
                       float height = 0) {
    MapPrimitiveData p;
    p.shape = shape;
    p.position = pos;
    p.size = size;
    p.rotation = {0, yaw, 0};
    p.radius = radius;
    p.height = height;
    p.material = "concrete";
    return p;
}

TEST(MapLookPlacementTest, PiecesCoverTheirDataNotMore) {
    // Boxes, cylinders and spheres are centred on their position, while a ramp stands on it: at y
    // 1 with height 2 it reaches from 1 to 3. Turning the 4 by 10 ramp by 90 degrees swaps its
    // extents to 5 either way in x and 2 in z. The cylinder of radius 2 and height 6 at (5, 3, 0)
    // spans x 3 to 7 and y 0 to 6.
    const PlacementCase cases[] = {
        {"box centred", Piece(MapShape::Box, {1, 2, 3}, {2, 4, 6}), {0, 0, 0}, {2, 4, 6}},
        {"ramp on its base", Piece(MapShape::Ramp, {0, 1, 0}, {4, 2, 10}), {-2, 1, -5}, {2, 3, 5}},
        {"ramp turned", Piece(MapShape::Ramp, {0, 0, 0}, {4, 2, 10}, 90), {-5, 0, -2}, {5, 2, 2}},
        {"cylinder centred", Piece(MapShape::Cylinder, {5, 3, 0}, {}, 0, 2, 6), {3, 0, -2}, {7, 6, 2}},
        {"sphere centred", Piece(MapShape::Sphere, {0, 10, 0}, {}, 0, 3), {-3, 7, -3}, {3, 13, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Context ctx;
        engine::Context::Scope scope(ctx);
        MapData map;
        // Without a ground the piece under test is the only map primitive, which the size check
        // below relies on.
        map.environment.hasGround = false;
        // This map does not come from the parser, which insists on at least one respawn point, so
        // the test adds a default one itself.
        map.respawnPoints.push_back({});
        map.geometry.push_back(c.piece);
        EnableMapLooks(ctx);
        BuildMapScene(ctx, map);
        auto prims = ctx.FindObjectsOfType<MapPrimitive>();
        ASSERT_EQ(prims.size(), 1u);
        engine::MeshRenderer* mr = LookOf(prims[0]->gameObject());
        ASSERT_NE(mr, nullptr);
        engine::Bounds b = mr->worldBounds();
        EXPECT_NEAR(engine::Vector3::Distance(b.min(), c.min), 0, 0.01f) << b.min();
        EXPECT_NEAR(engine::Vector3::Distance(b.max(), c.max), 0, 0.01f) << b.max();
        // The primitive's own transform keeps its data (colliders are built from it).
        EXPECT_EQ(prims[0]->transform().localScale(), engine::Vector3::one());
    }
}

TEST(MapLookPlacementTest, RampsRiseTowardsTheirLocalForward) {
    engine::Context ctx;
    // The mesh is a unit ramp with z from -0.5 to 0.5 and y from 0 to 1, which each piece then
    // stretches to its own size.
    auto mesh = MapMesh(ctx, MapShape::Ramp);
    // Every vertex's height equals how far along +Z it is: 0 at the near end, 1 at the far end.
    for (const engine::Vertex& v : mesh->vertices()) {
        EXPECT_GE(v.position.y, -1e-5f);
        // An upper limit and not an equality, since the base has vertices at height 0 along its
        // whole length. In the middle, at z 0, no vertex may be higher than 0.5.
        EXPECT_LE(v.position.y, v.position.z + 0.5f + 1e-5f) << v.position;
    }
    EXPECT_NEAR(mesh->bounds().min().y, 0, 1e-5f);
    // A flat sheet at y 0 would pass the loop above, so the bounds have to show that the ramp
    // really reaches its full height.
    EXPECT_NEAR(mesh->bounds().max().y, 1, 1e-5f);
    // And the slope's normal leans back towards -Z, the way up.
    bool slope = false;
    // The slope of the unit ramp rises at 45 degrees, so its normal is about (0, 0.71, -0.71).
    // Vertical sides and the flat base cannot meet both limits.
    for (const engine::Vertex& v : mesh->vertices())
        if (v.normal.y > 0.3f && v.normal.z < -0.3f) slope = true;
    EXPECT_TRUE(slope);
}

TEST(MapLookMaterialTest, NamesPickTheLookAndUnknownOnesFallBackToToon) {
    engine::Context ctx;
    const engine::Color c{0.5f, 0.4f, 0.3f, 1};
    auto glass = MapMaterial(ctx, c, "glass");
    EXPECT_TRUE(glass->transparent());
    // The colour passed in is opaque, so the lower alpha can only come from the material's name.
    EXPECT_LT(glass->color.a, 1);
    auto metal = MapMaterial(ctx, c, "metal");
    auto fabric = MapMaterial(ctx, c, "fabric");
    EXPECT_GT(metal->rim, fabric->rim);
    auto unknown = MapMaterial(ctx, c, "no-such-material");
    EXPECT_EQ(unknown->blend, engine::BlendMode::Opaque);
    EXPECT_EQ(unknown->lighting, engine::LightingModel::Toon);
    EXPECT_EQ(unknown->color, c);
    // Both sides are pointers, so this asks for the very same object and not just an equal one.
    // Anyone who changes a returned material changes it for each piece that shares it.
    EXPECT_EQ(MapMaterial(ctx, c, "metal"), metal) << "the same look is one shared material";
    // The floor variant is a separate object, so taking its rim away does not touch the raised
    // pieces of the same colour.
    EXPECT_NE(MapMaterial(ctx, c, "metal", true), metal);
    EXPECT_EQ(MapMaterial(ctx, c, "metal", true)->rim, 0) << "floors do not glow at the horizon";
}

TEST(MapLookHookTest, WithoutLooksMapScenesStayDataOnlyButKeepTheCamera) {
    engine::Context ctx;
    engine::Context::Scope scope(ctx);
    const MapData map = LoadMap("Farm");
    // The looks are never enabled on this context, so the scene holds only what the builder makes
    // without them.
    BuildMapScene(ctx, map);
    for (engine::MeshRenderer* mr : ctx.FindObjectsOfType<engine::MeshRenderer>())
        EXPECT_NE(mr->gameObject().name(), "Look");
    EXPECT_EQ(ctx.Find("Sun"), nullptr);
    // The camera is the game's, not the pictures': headless, the first-person camera still turns
    // the character and aims its shots.
    engine::GameObject* cam = ctx.Find("Main Camera");
    ASSERT_NE(cam, nullptr);
    EXPECT_NE(cam->GetComponent<FPSCamera>(), nullptr);
    EXPECT_FALSE(ctx.FindObjectsOfType<MapPrimitive>().empty());
}

TEST(MapLookHookTest, EnablingTwiceBuildsTheLooksOnce) {
    engine::Context ctx;
    engine::Context::Scope scope(ctx);
    EnableMapLooks(ctx);
    // The second call must add nothing. If it registered the looks again, each piece would get two
    // Look children and the scene a second camera.
    EnableMapLooks(ctx);
    BuildMapScene(ctx, LoadMap("Farm"));
    EXPECT_EQ(ctx.FindObjectsOfType<engine::Camera>().size(), 1u);
    size_t looks = 0;
    for (engine::MeshRenderer* mr : ctx.FindObjectsOfType<engine::MeshRenderer>())
        if (mr->gameObject().name() == "Look") ++looks;
    // Equal totals mean one look per primitive on average, ground included; a doubled build would
    // give twice as many.
    EXPECT_EQ(looks, ctx.FindObjectsOfType<MapPrimitive>().size());
}

// ---- the game executable

struct GameRun {
    // Stays at -1 when the program could not be started or was ended by a signal, so a crash can
    // never pass for one of the game's own exit codes.
    int exitCode = -1;
    std::string out, err;
};

class GameRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run in parallel out of each other's
        // files. The folder is cleared first because an earlier run that was cut short may have
        // left one with the same name.
        dir = std::filesystem::temp_directory_path() /
              ("tt-looks-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the game once through the shell and waits for it to end. The env text goes in front of
    // the command as NAME=value, and args are pasted in as they are, so callers put their own
    // quotes around paths.
    GameRun Game(const std::string& args, const std::string& env = "") {
        // popen hands back a single stream, so stdout comes through the pipe and stderr goes to a
        // file. Keeping them apart lets the tests parse stdout as pure JSON.
        const std::string errFile = (dir / "stderr.txt").string();
        std::string cmd = env + " '" + TUMBLETOWN_BIN + "' --data-dir '" + (dir / "data").string() + "' " + args +
                          " 2>'" + errFile + "' </dev/null";
        GameRun r;
        FILE* pipe = popen(cmd.c_str(), "r");
        if (!pipe) return r;
        std::array<char, 4096> buf{};
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
        // Waits for the process to end, so the stderr file is complete when it is read below. The
        // pipe has been drained to its end before this.
        int status = pclose(pipe);
        // The status from pclose is packed: the exit code is only valid when the process ended by
        // itself, and has to be unpacked.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream e(errFile);
        r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
        return r;
    }
    // The game exits 2 when it cannot make a GL context at all.
    bool NoGl(const GameRun& r) const { return r.exitCode == 2 && r.err.find("no GL context") != std::string::npos; }
    std::filesystem::path dir;
};

TEST_F(GameRunTest, FrameStatsOnAHeadlessRunEndTheSummaryLine) {
    GameRun r = Game("--headless --offline --mode Sandbox --map Farm --frames 20 --fixed-dt 0.02 --frame-stats");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole of stdout is parsed as one JSON document, so a stray line printed there by the
    // game would also fail the test.
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["scene"], "Farm");
    // Indexing a missing key of a non-const JSON object yields null, so a missing field fails here
    // with the output shown instead of throwing further on.
    ASSERT_TRUE(j["draw_calls"].is_number_integer()) << r.out;
    ASSERT_TRUE(j["triangles"].is_number_integer()) << r.out;
    EXPECT_GT(j["draw_calls"].get<int>(), 2);
    EXPECT_GT(j["triangles"].get<int>(), 100);
    // Appended after the older fields, so line-oriented scripts keep working.
    EXPECT_LT(r.out.find("\"teamScores\""), r.out.find("\"draw_calls\""));
    EXPECT_LT(r.out.find("\"draw_calls\""), r.out.find("\"triangles\""));

    // The same run without the flag: the extra fields may only appear when they are asked for.
    GameRun plain = Game("--headless --offline --mode Sandbox --map Farm --frames 20 --fixed-dt 0.02");
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_FALSE(nlohmann::json::parse(plain.out).contains("draw_calls"));
}

// Width and height from a PNG's header (the signature, then IHDR).
bool PngSize(const std::filesystem::path& file, int& w, int& h) {
    std::ifstream in(file, std::ios::binary);
    // 24 bytes reach just far enough: 8 of signature, 4 of chunk length, 4 of chunk type, then 4
    // each for width and height.
    unsigned char b[24] = {};
    // A missing file or one shorter than the header fails here, so the bytes are never judged half
    // filled.
    if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return false;
    const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(sig, sig + 8, b) || std::string(reinterpret_cast<char*>(b + 12), 4) != "IHDR") return false;
    // PNG stores numbers with the highest byte first: a width of 320 is 00 00 01 40, which gives
    // 256 + 64.
    w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
    h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
    return true;
}

TEST_F(GameRunTest, ScreenshotOfTheCityShowsSkyAboveADifferentGround) {
    const auto png = dir / "city.png";
    GameRun r = Game("--offline --mode Sandbox --map City --screenshot '" + png.string() +
                 "' --frames 30 --width 320 --height 180 --frame-stats");
    // A machine without GL says nothing about the picture, so the test is skipped. Any other
    // failure still counts, because the helper wants both the exit code and the message to match.
    if (NoGl(r)) GTEST_SKIP() << "no GL context on this machine: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["scene"], "City");
    EXPECT_GT(j["draw_calls"].get<int>(), 2);

    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(png, w, h)) << "not a PNG";
    // The size is read from the raw header before the engine's own loader is used, so the file is
    // checked independently of it.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
    engine::Image shot;
    std::string error;
    ASSERT_TRUE(engine::Image::Load(png.string(), shot, &error)) << error;
    // The sky at the top middle (up the avenue), the street at the bottom.
    engine::Color sky = shot.Average(160, 4, 3), ground = shot.Average(160, 172, 6);
    EXPECT_GT(sky.b, sky.r) << "a blue sky";
    // The differences of the three channels are added up, so the ground may differ from the sky in
    // brightness, in hue or in both.
    float diff = std::abs(sky.r - ground.r) + std::abs(sky.g - ground.g) + std::abs(sky.b - ground.b);
    EXPECT_GT(diff, 0.3f);
    std::set<uint32_t> colours;
    // Every fourth pixel in both directions gives 80 by 45 samples of the 320 by 180 picture,
    // plenty for counting colours.
    for (int y = 0; y < shot.height; y += 4)
        for (int x = 0; x < shot.width; x += 4) {
            engine::Color32 c = shot.At(x, y);
            // Keeps the upper four bits of each channel, so close shades from lighting or fog
            // mostly fall together: red 200 and red 205 both become 12. More than 20 different
            // values thus means clearly different colours.
            colours.insert((c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4));
        }
    EXPECT_GT(colours.size(), 20u) << "buildings in many colours, not one flat fill";
}

TEST_F(GameRunTest, AWindowedRunDrawsTheMapAndStopsAtItsFrameLimit) {
    // SDL's offscreen video driver: a real window and GL context without a display.
    GameRun r = Game("--offline --mode Sandbox --map Port --frames 20 --fixed-dt 0.02 --frame-stats --free-camera "
                     "--width 200 --height 120",
                     "SDL_VIDEODRIVER=offscreen");
    if (r.exitCode == 2 && r.err.find("no window") != std::string::npos)
        GTEST_SKIP() << "no window on SDL's offscreen driver here: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["scene"], "Port");
    // The window has no one to close it, so the frame limit has to end the run, at exactly the
    // number asked for.
    EXPECT_EQ(j["frames"], 20);
    EXPECT_GT(j["draw_calls"].get<int>(), 2);
}

TEST_F(GameRunTest, AScreenshotThatCannotBeWrittenFailsTheRun) {
    // The parent folder is never created, so the picture can be drawn but its file cannot be
    // opened for writing.
    GameRun r = Game("--offline --mode Sandbox --map Empty --screenshot '" + (dir / "no-such-dir" / "x.png").string() +
                 "' --frames 5 --width 64 --height 64");
    if (NoGl(r)) GTEST_SKIP() << "no GL context on this machine: " << r.err;
    // A code of its own, apart from the 2 for a missing GL context, so scripts can tell the two
    // failures apart.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("screenshot failed"), std::string::npos) << r.err;
}

TEST_F(GameRunTest, WithoutAnyGlTheScreenshotRunFailsClearlyAndWritesNothing) {
    // glvnd finds no EGL vendor at all: no GL context can be made.
    const auto png = dir / "none.png";
    GameRun r = Game("--offline --mode Sandbox --map City --screenshot '" + png.string() + "' --frames 5",
                     "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json");
    // A zero exit means that a context was made in spite of the setting, so the situation this
    // test needs cannot be produced here.
    if (r.exitCode == 0) GTEST_SKIP() << "this EGL does not take the vendor override";
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no GL context"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << "no summary line for a run that never started";
    // Not even an empty file may be left behind, or a script could take it for a finished picture.
    EXPECT_FALSE(std::filesystem::exists(png));
}

TEST_F(GameRunTest, ABadInputScriptIsRefusedClearly) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the game opens it.
    std::ofstream(dir / "bad.json") << R"([{"t": 0.1, "key": "NoSuchKey", "down": true}])";
    GameRun r = Game("--headless --frame-stats --frames 5 --input-script '" + (dir / "bad.json").string() + "'");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("--input-script"), std::string::npos) << r.err;

    // The counterpart to the bad script, with a known key: it shows that the refusal above is not
    // aimed at the option itself. Ten frames of 0.02 s last 0.2 s, long enough for both the press
    // at 0.05 and the release at 0.1.
    std::ofstream(dir / "good.json") << R"([{"t": 0.05, "key": "W", "down": true}, {"t": 0.1, "key": "W", "down": false}])";
    GameRun ok = Game("--headless --frame-stats --frames 10 --fixed-dt 0.02 --input-script '" + (dir / "good.json").string() + "'");
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
}

}  // namespace
