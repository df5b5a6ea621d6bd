// The map files and the map-scene builder.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "game/content/MapData.h"
#include "game/content/MapLooks.h"
#include "game/content/MapScene.h"
#include "game/core/GameTypes.h"
#include "game/weapons/WeaponsPoolManager.h"

using namespace game;

namespace {

// The tests read the shipped map files from the source tree, so an edit to a map's JSON is tested
// without copying it anywhere first.
const std::string kMapsDir = std::string(TT_SOURCE_DIR) + "/data/maps";

// The expectations for zombie maps hang on this fixed list, not on the map data. A new zombie map
// has to be added here, or the scene test will demand that it has no zombie container and no nav
// mesh arena.
bool IsZombieMap(std::string_view name) { return name == "ZArena1" || name == "ZombieTown2" || name == "ZTown3"; }

// All maps go through one context, one after another, so the lookups by name also depend on the
// previous scene being gone: a zombie container left over from an earlier map would fail the null
// check of the next ordinary one.
TEST(MapScenesTest, EveryMapBuildsWithItsPointsAndKillFloor) {
    engine::Context ctx({.virtualDt = 0.02});
    ctx.log().SetStderr(false);
    ctx.log().StartCapture();
    // A map that fails to register would make every later lookup pointless, so the test stops here
    // and prints the captured log, which is otherwise kept off stderr.
    ASSERT_EQ(RegisterMapScenes(ctx, kMapsDir), kMapIDCount) << ::testing::PrintToString(ctx.log().TakeCaptured());
    for (std::string_view name : kMapIDNames) {
        SCOPED_TRACE(std::string(name));
        ctx.LoadScene(std::string(name));
        // The requested scene only becomes the active one during a step, so nothing may be looked
        // up before this call.
        ctx.Step();
        ASSERT_EQ(ctx.activeSceneName(), name);
        engine::GameObject* respawns = ctx.Find("RespawnPointsContainer");
        ASSERT_NE(respawns, nullptr);
        EXPECT_GE(respawns->transform().childCount(), 1);
        engine::GameObject* hidden = ctx.Find("HiddenPoint");
        engine::GameObject* floor = ctx.Find("KillFloor");
        ASSERT_NE(hidden, nullptr);
        ASSERT_NE(floor, nullptr);
        auto* info = ctx.FindObjectOfType<MapInfo>();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->mapName, name);
        EXPECT_EQ(WeaponsPoolManager::instance(ctx), ctx.FindObjectOfType<WeaponsPoolManager>());
        // Two nulls would satisfy the comparison above, so this check is what proves that the pool
        // manager exists.
        EXPECT_NE(WeaponsPoolManager::instance(ctx), nullptr) << "shots come from the scene's pools";
        for (int i = 0; i < respawns->transform().childCount(); ++i)
            EXPECT_GT(respawns->transform().GetChild(i)->position().y, floor->transform().position().y);
        // The hidden point obeys the same rule as the respawn points: strictly above the kill
        // floor, equal height is not enough.
        EXPECT_GT(hidden->transform().position().y, floor->transform().position().y);
        EXPECT_EQ(info->isNavMeshArena, IsZombieMap(name));
        engine::GameObject* zombies = ctx.Find("ZombieRespawnPointsContainer");
        if (IsZombieMap(name)) {
            ASSERT_NE(zombies, nullptr);
            EXPECT_GE(zombies->transform().childCount(), 3);
        } else {
            EXPECT_EQ(zombies, nullptr);
        }
        EXPECT_FALSE(ctx.FindObjectsOfType<MapPrimitive>().empty());
    }
}

// How far along the ray a piece starts (its oriented box; cylinders and spheres by their box): 0
// when the origin is inside, negative when the ray misses.
float RayToPiece(const MapPrimitiveData& p, engine::Vector3 origin, engine::Vector3 dir) {
    // The ray is moved into the piece's own frame, where the turned box is axis-aligned, and is
    // then clipped against the three pairs of faces one axis at a time.
    const engine::Quaternion q = engine::Quaternion::Euler(p.rotation);
    engine::Vector3 half, centre = p.position;
    switch (p.shape) {
        case MapShape::Box: half = p.size * 0.5f; break;
        case MapShape::Ramp:
            half = p.size * 0.5f;
            // A ramp's position is the middle of its base, so the box centre lies half its height
            // up along the ramp's own up axis: position y 0 and size y 2 give a centre at y 1 when
            // unturned. The empty wedge above the slope counts as solid here.
            centre = p.position + q * engine::Vector3{0, p.size.y * 0.5f, 0};
            break;
        case MapShape::Cylinder: half = {p.radius, p.height * 0.5f, p.radius}; break;
        case MapShape::Sphere: half = engine::Vector3::one() * p.radius; break;
    }
    const engine::Quaternion inv = engine::Quaternion::Inverse(q);
    // The direction is only rotated, never scaled, so distances along the ray stay in map units as
    // long as the caller passes a unit vector.
    const engine::Vector3 o = inv * (origin - centre), d = inv * dir;
    // Starting at 0 instead of minus infinity cuts off everything behind the origin. It also makes
    // an origin inside the box return 0, because all its entry distances are negative.
    float enter = 0, leave = 1e9f;
    const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, hs[3] = {half.x, half.y, half.z};
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to a pair of faces would divide by almost zero. It either runs between
        // them for its whole length, and the axis sets no limit, or it never gets between them and
        // misses.
        if (std::fabs(ds[a]) < 1e-6f) {
            if (std::fabs(os[a]) > hs[a]) return -1;
            continue;
        }
        // With half size 1, origin -5 and direction 1, the faces are met at 4 and 6. From origin 5
        // with direction -1 the same formulas give 6 and 4, which is why the two are put in order
        // next.
        float t0 = (-hs[a] - os[a]) / ds[a], t1 = (hs[a] - os[a]) / ds[a];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        // The box is hit only where the stretches of all three axes overlap. Once the latest entry
        // lies beyond the earliest exit, no further axis can bring them together again.
        if (enter > leave) return -1;
    }
    return enter;
}

// Posts, legs and trunks (a footprint of at most 1.2 m either way) cannot fill a view.
bool Slender(const MapPrimitiveData& p) {
    // The size is taken in the piece's own axes, so turning a piece does not change the answer,
    // and height plays no part. Both x and z must be small: a wall 0.3 by 10 still counts as able
    // to fill a view.
    const engine::Vector3 s = p.shape == MapShape::Box || p.shape == MapShape::Ramp ? p.size
                                                                                     : engine::Vector3::one() * (2 * p.radius);
    return s.x <= 1.2f && s.z <= 1.2f;
}

// Returns the distance to the nearest piece that is not slender, or 1e9 when none is hit. In that
// case the pointer behind what stays as it was, so callers set it to null beforehand. Only the
// geometry list is tested, not the ground, and dir must have length 1.
float FirstHit(const MapData& map, engine::Vector3 origin, engine::Vector3 dir, const MapPrimitiveData** what) {
    float best = 1e9f;
    for (const MapPrimitiveData& p : map.geometry) {
        if (Slender(p)) continue;
        float t = RayToPiece(p, origin, dir);
        if (p.shape == MapShape::Sphere) {  // exact: a tree's crown by its box would be generous
            // Solves for the distance t at which origin + t * dir lies on the sphere, which takes
            // this short form only for a unit dir. Ten units from the centre of a sphere of radius
            // 3, looking straight at it, b is -10, c is 91, disc is 9 and the hit is at 10 - 3 =
            // 7.
            const engine::Vector3 oc = origin - p.position;
            const float b = engine::Vector3::Dot(oc, dir), c = oc.sqrMagnitude() - p.radius * p.radius;
            const float disc = b * b - c;
            // The cases in order: the origin is inside the sphere, the line misses it, the sphere
            // lies behind the origin, or the nearer of the two crossings is the hit.
            t = c <= 0 ? 0 : disc < 0 || -b - std::sqrt(disc) < 0 ? -1 : -b - std::sqrt(disc);
        }
        // Misses are negative and drop out here. On equal distances the piece that comes first in
        // the map is kept.
        if (t >= 0 && t < best) {
            best = t;
            *what = &p;
        }
    }
    return best;
}

// What a player sees first: from every respawn point the way ahead is open for some metres, the
// start camera behind the player stands in the open with nothing between it and the player, and
// no two points share a spot (two players would spawn inside each other).
TEST(MapScenesTest, EveryRespawnPointLooksIntoTheOpenAndStandsApart) {
    for (std::string_view name : kMapIDNames) {
        SCOPED_TRACE(std::string(name));
        std::string error;
        // The test works on the parsed data alone and needs no context or scene.
        auto map = LoadMapFile(kMapsDir + "/" + std::string(name) + ".json", error);
        ASSERT_TRUE(map) << error;
        const auto& points = map->respawnPoints;
        for (size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE("respawn point " + std::to_string(i));
            for (size_t j = i + 1; j < points.size(); ++j) {
                engine::Vector3 gap = points[i].position - points[j].position;
                // Height is ignored, so two points directly above each other also count as sharing
                // a spot.
                gap.y = 0;
                EXPECT_GT(gap.magnitude(), 1.5f) << "points " << i << " and " << j << " coincide";
            }
            // Yaw is in degrees, with 0 looking along +Z and 90 along +X: sin 90° is 1 and cos 90°
            // is 0, which gives the direction (1, 0, 0).
            const float rad = points[i].yaw * 3.14159265f / 180.0f;
            // The rays start 1.2 above the point, at about chest height, so low kerbs and floor
            // slabs do not block them.
            const engine::Vector3 chest = points[i].position + engine::Vector3{0, 1.2f, 0};
            const MapPrimitiveData* what = nullptr;
            const float ahead = FirstHit(*map, chest, {std::sin(rad), 0, std::cos(rad)}, &what);
            EXPECT_GT(ahead, 6.0f) << "a piece right ahead: " << (what ? what->name : "") << " at "
                                   << (what ? what->position.x : 0) << ", " << (what ? what->position.z : 0);
            const CameraPose eye = StartCameraPose(*map, i);
            const engine::Vector3 back = eye.position - chest;
            // Without this reset, a failure message could name the piece found by the forward ray
            // above.
            what = nullptr;
            // The first piece on the way from the chest to the camera must lie farther off than
            // the camera itself. That covers a wall between the two as well as a camera inside a
            // piece, since the ray enters that piece before it reaches the camera.
            EXPECT_GT(FirstHit(*map, chest, back.normalized(), &what), back.magnitude())
                << "the start camera is behind or inside " << (what ? what->name : "");
        }
    }
}

TEST(MapScenesTest, RespawnPointsFaceTheirYaw) {
    engine::Context ctx;
    std::string error;
    auto map = LoadMapFile(kMapsDir + "/City.json", error);
    ASSERT_TRUE(map) << error;
    // The scene is built by a direct call here instead of through LoadScene, so the test opens the
    // context's scope itself.
    engine::Context::Scope scope(ctx);
    BuildMapScene(ctx, *map);
    engine::Transform* first = ctx.Find("RespawnPointsContainer")->transform().GetChild(0);
    const float yaw = map->respawnPoints[0].yaw;
    // The angles are compared as plain numbers without wrapping, so 360 and 0 would count as
    // different although they face the same way.
    EXPECT_NEAR(first->eulerAngles().y, yaw, 0.01f);
    EXPECT_EQ(first->position(), map->respawnPoints[0].position);
}

// A small valid map; each case breaks one thing.
const char* kMinimal = R"({
  "name": "Empty",
  "environment": {
    "sky": {"top": "#112233", "horizon": "#445566", "bottom": "#778899"},
    "fog": {"color": "#AABBCC", "start": 10, "end": 100},
    "ambient": "#808080",
    "sun": {"rotation": [50, -30, 0], "color": "#FFFFFF", "intensity": 1},
    "ground": {"size": [100, 100], "y": 0, "color": "#00FF00", "material": "grass"}
  },
  "killFloorY": -40,
  "hiddenPoint": [0, -30, 0],
  "respawnPoints": [{"position": [0, 0, 0], "yaw": 90}],
  "geometry": [{"shape": "box", "position": [0, 1, 0], "size": [2, 2, 2], "color": "#FF0000"}]
})";

TEST(MapDataTest, ParsesAMinimalMap) {
    std::string error;
    auto map = ParseMap(kMinimal, error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->name, "Empty");
    EXPECT_EQ(map->maxInvObjectsCount, 100) << "the limits default when absent";
    EXPECT_EQ(map->maxVehiclesCount, 10);
    ASSERT_EQ(map->geometry.size(), 1u);
    // Two hex digits per channel map 00 to 0 and FF to 1, and alpha is 1 when the colour names
    // none.
    EXPECT_EQ(map->geometry[0].color, engine::Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(map->respawnPoints[0].yaw, 90);
}

TEST(MapDataTest, LookFieldsAreReadAndDefaultWhenAbsent) {
    std::string error;
    auto plain = ParseMap(kMinimal, error);
    ASSERT_TRUE(plain) << error;
    // These defaults keep maps without look fields valid: no clouds, unscaled textures, no named
    // texture, and pieces that count as more than detail.
    EXPECT_EQ(plain->environment.cloudCover, 0);
    EXPECT_EQ(plain->environment.textureScale, 1);
    EXPECT_EQ(plain->geometry[0].texture, "");
    EXPECT_FALSE(plain->geometry[0].detail);

    std::string text = kMinimal;
    // Replaces the first match only, so each search text carries its key as well as its value. The
    // assertion leaves just this lambda, not the test, but it still marks the test as failed.
    auto put = [&text](const std::string& find, const std::string& with) {
        const size_t at = text.find(find);
        ASSERT_NE(at, std::string::npos) << find;
        text.replace(at, find.size(), with);
    };
    put("\"bottom\": \"#778899\"", "\"bottom\": \"#778899\", \"clouds\": 0.6, \"cloudColor\": \"#808080\", \"stars\": 0.5");
    put("\"intensity\": 1", "\"intensity\": 1, \"size\": 0");
    put("\"ambient\": \"#808080\"", "\"ambient\": \"#808080\", \"textureScale\": 4");
    put("\"material\": \"grass\"", "\"material\": \"grass\", \"texture\": \"sand\"");
    put("\"color\": \"#FF0000\"", "\"color\": \"#FF0000\", \"texture\": \"none\", \"detail\": true");
    put("\"geometry\"", "\"surfaces\": [{\"kind\": \"water\", \"position\": [0, 0, 0], \"size\": [9, 9], \"color\": \"#00FFFF\"}], \"geometry\"");
    auto map = ParseMap(text, error);
    ASSERT_TRUE(map) << error;
    const MapEnvironmentData& e = map->environment;
    EXPECT_FLOAT_EQ(e.cloudCover, 0.6f);
    // 0x80 is 128 of 255, or about 0.502, hence the tolerance instead of an exact 0.5.
    EXPECT_NEAR(e.cloudColor.r, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(e.stars, 0.5f);
    EXPECT_EQ(e.sunSize, 0) << "a sky without a sun disc";
    EXPECT_FLOAT_EQ(e.textureScale, 4);
    EXPECT_EQ(e.groundTexture, "sand");
    EXPECT_EQ(map->geometry[0].texture, "none");
    EXPECT_TRUE(map->geometry[0].detail);
    ASSERT_EQ(map->surfaces.size(), 1u);
    // The colour of a surface is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(map->surfaces[0].color.has_value());
    EXPECT_EQ(*map->surfaces[0].color, engine::Color(0, 1, 1, 1));
}

TEST(MapDataTest, BrokenFilesSayWhatAndWhere) {
    struct Case { const char* find; const char* replace; const char* expected; };
    // Each row is one edit to the minimal map and a part of the error it must cause, mostly the
    // path to the bad field. The edits keep the JSON well formed except where that is the point:
    // the sky row moves the old object to a key x so the braces still match, and 1e400 is too
    // large for a double and fails in the JSON parser itself.
    const Case cases[] = {
        {"\"name\": \"Empty\",", "", "$.name"},
        {"[{\"position\": [0, 0, 0], \"yaw\": 90}]", "[]", "$.respawnPoints: needs at least one"},
        {"#FF0000", "#FF00", "$.geometry[0].color"},
        {"#FF0000", "#GG0000", "bad hexadecimal"},
        {"\"shape\": \"box\"", "\"shape\": \"teapot\"", "unknown shape \"teapot\""},
        {"\"size\": [2, 2, 2]", "\"size\": [2, -2, 2]", "$.geometry[0].size: must be positive"},
        {"\"hiddenPoint\": [0, -30, 0]", "\"hiddenPoint\": [0, -30]", "$.hiddenPoint"},
        {"\"position\": [0, 0, 0], \"yaw\": 90", "\"position\": [0, -50, 0], \"yaw\": 90", "below the kill floor"},
        {"\"start\": 10, \"end\": 100", "\"start\": 100, \"end\": 10", "end must lie beyond start"},
        {"\"killFloorY\": -40", "\"killFloorY\": 1e400", "not valid JSON"},
        {"\"killFloorY\": -40", "\"killFloorY\": \"deep\"", "$.killFloorY: expected a number"},
        {"\"sky\": {", "\"sky\": 5, \"x\": {", "unexpected value"},
        {"\"color\": \"#FF0000\"", "\"color\": \"#FF0000\", \"texture\": \"marble\"", "$.geometry[0].texture: unknown texture \"marble\""},
        {"\"color\": \"#FF0000\"", "\"color\": \"#FF0000\", \"detail\": \"yes\"", "$.geometry[0].detail: expected true or false"},
        {"\"bottom\": \"#778899\"", "\"bottom\": \"#778899\", \"clouds\": 1.5", "$.environment.sky.clouds: must lie from 0 to 1"},
        {"\"bottom\": \"#778899\"", "\"bottom\": \"#778899\", \"cloudColor\": \"white\"", "$.environment.sky.cloudColor"},
        {"\"intensity\": 1", "\"intensity\": 1, \"size\": -1", "$.environment.sun.size"},
        {"\"material\": \"grass\"", "\"material\": \"grass\", \"texture\": 3", "$.environment.ground.texture: expected a string"},
        {"\"ambient\": \"#808080\"", "\"ambient\": \"#808080\", \"textureScale\": 0", "$.environment.textureScale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string text = kMinimal;
        size_t at = text.find(c.find);
        // A search text that no longer occurs in the minimal map would leave the case testing an
        // unbroken file, so that is reported as its own failure.
        ASSERT_NE(at, std::string::npos) << c.find;
        text.replace(at, std::string(c.find).size(), c.replace);
        std::string error;
        EXPECT_FALSE(ParseMap(text, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
    }
    std::string error;
    EXPECT_FALSE(ParseMap("", error));
    EXPECT_FALSE(ParseMap("[1, 2]", error));
    EXPECT_FALSE(LoadMapFile("/nonexistent/Nowhere.json", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// The limits are integers: a value that has no int (1e20 would be undefined to convert, a huge
// unsigned wraps, 2^32 + 1 truncates to 1) or is not whole is refused by name, never bent.
TEST(MapDataTest, LimitsTakeOnlyWholeNumbersThatFitAnInt) {
    struct Case { const char* field; const char* value; int expected; };  // expected < 0: refused
    // The last two accepted and refused neighbours are 2147483647, the largest 32-bit int, and
    // 2147483648. 40.0 passes because the value is whole even though it is written as a float.
    const Case cases[] = {
        {"maxInvObjectsCount", "1e20", -1},
        {"maxInvObjectsCount", "-1e20", -1},
        {"maxInvObjectsCount", "3e9", -1},
        {"maxInvObjectsCount", "2147483648", -1},
        {"maxInvObjectsCount", "4294967297", -1},
        {"maxInvObjectsCount", "18446744073709551615", -1},
        {"maxInvObjectsCount", "-1", -1},
        {"maxInvObjectsCount", "2.5", -1},
        {"maxInvObjectsCount", "\"many\"", -1},
        {"maxVehiclesCount", "1e20", -1},
        {"maxVehiclesCount", "true", -1},
        {"maxInvObjectsCount", "0", 0},
        {"maxInvObjectsCount", "250", 250},
        {"maxInvObjectsCount", "40.0", 40},
        {"maxInvObjectsCount", "2147483647", 2147483647},
        {"maxVehiclesCount", "3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value);
        std::string text = kMinimal;
        // The last closing brace ends the whole map, so the new member lands at the top level: for
        // the last row the text becomes , "limits": {"maxVehiclesCount": 3} followed by that
        // brace.
        text.insert(text.rfind('}'), std::string(R"(, "limits": {")") + c.field + "\": " + c.value + "}");
        std::string error;
        auto map = ParseMap(text, error);
        if (c.expected < 0) {
            EXPECT_FALSE(map);
            EXPECT_NE(error.find(std::string("$.limits.") + c.field + ": expected a whole number"), std::string::npos)
                << "got: " << error;
            continue;
        }
        ASSERT_TRUE(map) << error;
        // The field is a plain char pointer, and comparing it directly with the literal would
        // compare addresses instead of text.
        const bool inv = std::string(c.field) == "maxInvObjectsCount";
        EXPECT_EQ(inv ? map->maxInvObjectsCount : map->maxVehiclesCount, c.expected);
        // Checking the limit that was not set catches a parser that writes one field's value into
        // the other.
        EXPECT_EQ(inv ? map->maxVehiclesCount : map->maxInvObjectsCount, inv ? 10 : 100) << "the other keeps its default";
    }
    std::string text = kMinimal;
    text.insert(text.rfind('}'), R"(, "limits": [1, 2])");
    std::string error;
    EXPECT_FALSE(ParseMap(text, error));
    EXPECT_NE(error.find("$.limits: expected an object"), std::string::npos) << error;
}

TEST(MapDataTest, PlacedObjectsComeFromTemplatesAndUnknownOnesAreSkipped) {
    std::string text = kMinimal;
    text.insert(text.rfind('}'), R"(, "objects": [{"template": "Barrel", "position": [3, 0, 3]},
                                                 {"template": "NoSuchTemplate", "position": [0, 0, 0]}])");
    std::string error;
    auto map = ParseMap(text, error);
    ASSERT_TRUE(map) << error;
    engine::Context ctx;
    ctx.log().SetStderr(false);
    ctx.log().StartCapture();
    // The template does not place the object, so the position checked below can only come from the
    // map data. The second template is never registered, and the build has to carry on past it and
    // log its name.
    ctx.RegisterTemplate("Barrel", [](engine::Context& c) { return c.CreateGameObject("Barrel"); });
    engine::Context::Scope scope(ctx);
    BuildMapScene(ctx, *map);
    ASSERT_NE(ctx.Find("Barrel"), nullptr);
    EXPECT_EQ(ctx.Find("Barrel")->transform().position(), engine::Vector3(3, 0, 3));
    EXPECT_TRUE(ctx.log().CapturedContains("NoSuchTemplate"));
}

}  // namespace
