// Characters on real map data with the map's colliders: the headless walk, ramps and walls,
// and the kill floor.
#include <cmath>
#include <optional>

#include "game/controls/HeadlessDriver.h"
#include "game/ui/MatchScreens.h"
#include "game/content/MapData.h"
#include "game/arena/ArenaScript.h"
#include "game/core/FloorTrigger.h"
#include "game/content/MapPhysics.h"
#include "tests/character/Fixtures.h"

using namespace game;
using chartest::Member;

namespace {

// An offline single game on a map, as the headless app runs it.
struct OfflineGame {
    // `--offline --mode Sandbox --map <map>`, optionally with `--drive`.
    OfflineGame(MapID map, std::optional<DriveMode> drive = std::nullopt) : network(clock), m(clock, network, /*connect=*/false) {
        // The driver starts before there is a room or a character, so it has to wait for them
        // itself. A test that wants its drive time counted from the join passes no mode and starts
        // the driver later.
        if (drive) StartHeadlessDriver(m.ctx, *drive);
        m.In([&] {
            // Offline mode, game type and map have to be set before CreateRoom, whose arguments
            // carry none of them.
            m.mc->SetOfflineMode(true);
            MultiplayerController::SetGameType(GameMode::Sandbox);
            m.mc->selectedMapID = map;
            m.mc->CreateRoom("", 1);
            return 0;
        });
    }
    void Seconds(double s) {
        // Rounds to whole steps, because the quotient can land just under an integer and
        // truncation would then lose a step. Four seconds are 200 steps.
        for (int i = 0; i < static_cast<int>(std::lround(s / 0.02)); ++i) Step();
    }
    // The network is built on the manual clock while the context is given its step as an argument.
    // Both must advance by the same amount or their times drift apart.
    void Step() {
        clock.Advance(0.02);
        m.ctx.StepBy(0.02);
    }
    // Members are built in the order they are declared: the network needs the clock and the member
    // needs both, so this order must stay. Destruction runs the other way and takes the member
    // down first.
    net::ManualClock clock;
    net::MemoryNetwork network;
    Member m;
};

TEST(MapWalkTest, DrivenForwardForFourSecondsOnEmptyItEndsGroundedFarFromItsSpawn) {
    // Four seconds from the start of the run, the wait for the shared clock included.
    OfflineGame game(MapID::Empty, DriveMode::Forward);
    game.Seconds(4);
    ASSERT_NE(game.m.ours(), nullptr);
    auto summary = PlayerSummary(game.m.ctx);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->grounded);
    EXPECT_EQ(summary->state, "Grounded");
    EXPECT_FLOAT_EQ(summary->hp, 70);
    const engine::Vector3 d = summary->pos - summary->spawn;
    const float walked = std::sqrt(d.x * d.x + d.z * d.z);
    RecordProperty("walked", std::to_string(walked));
    // At 7 units per second, 15 units take about 2.1 s, which leaves almost 1.9 s of the four for
    // joining and starting.
    EXPECT_GE(walked, 15.0f);
    EXPECT_NEAR(summary->pos.y, 0, 0.1f) << "on the ground, not through it";
    const std::string json = PlayerSummaryJson(*summary);
    EXPECT_NE(json.find("\"grounded\":true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"state\":\"Grounded\""), std::string::npos) << json;
}

TEST(MapWalkTest, DriveModes) {
    struct Case { const char* name; bool valid; };
    // Parsing is case-sensitive and rejects the empty name. Each accepted name must also come back
    // unchanged from DriveModeName.
    for (Case c : {Case{"forward", true}, Case{"back", true}, Case{"left", true}, Case{"right", true}, Case{"circle", true},
                   Case{"jump", true}, Case{"hunt", true}, Case{"grenade", true}, Case{"Forward", false}, Case{"", false},
                   Case{"fly", false}}) {
        SCOPED_TRACE(c.name);
        auto mode = ParseDriveMode(c.name);
        EXPECT_EQ(mode.has_value(), c.valid);
        if (mode) { EXPECT_EQ(DriveModeName(*mode), c.name); }
    }
}

TEST(MapWalkTest, JumpModeJumpsEverySecond) {
    OfflineGame game(MapID::Empty);
    // Waits at most 300 steps, or 6 s. Running out of steps doesn't fail by itself; the assertion
    // after the loop catches a character that never appeared.
    for (int i = 0; i < 300 && !(game.m.ours() && game.m.gc()->isJoinedRoom); ++i) game.Step();
    ASSERT_NE(game.m.ours(), nullptr);
    StartHeadlessDriver(game.m.ctx, DriveMode::Jump);
    int takeOffs = 0;
    bool wasGrounded = true;
    for (int i = 0; i < 175; ++i) {  // 3.5 s
        game.Step();
        const bool grounded = game.m.ours()->IsGrounded();
        // Counts only the change from ground to air, so a jump counts once however many steps it
        // lasts.
        if (wasGrounded && !grounded) ++takeOffs;
        wasGrounded = grounded;
    }
    // At one jump a second, 3.5 s hold three, and the spare half second keeps the end of the run
    // away from a fourth.
    EXPECT_EQ(takeOffs, 3);
}

// Map colliders on hand-made map data.
class MapCollidersTest : public chartest::SoloWorld {
protected:
    MapCollidersTest() {
        // The fixture's own ground has to be gone before this map's ground is added, or ray casts
        // and characters could meet it instead.
        ctx.Destroy(ground);
        ctx.Step();
        MapData map;
        map.name = "Test";
        map.killFloorY = -40;
        MapPrimitiveData wall;
        wall.shape = MapShape::Box;
        wall.position = {0, 2, 10};
        wall.size = {20, 4, 1};
        MapPrimitiveData ramp;
        ramp.shape = MapShape::Ramp;
        // The centre is at height 1 and the ramp is 2 high and 8 long, so its surface goes from 0
        // at z = -4 to 2 at z = 4 and passes 1 in the middle.
        ramp.position = {30, 1, 0};
        ramp.size = {6, 2, 8};  // rises towards +z: 14 degrees
        MapPrimitiveData pillar;
        pillar.shape = MapShape::Cylinder;
        pillar.position = {-20, 2, 0};
        pillar.radius = 1;
        pillar.height = 4;
        map.geometry = {wall, ramp, pillar};
        MapSurfaceData water;
        water.position = {0, 0.01f, -30};
        water.sizeX = water.sizeZ = 10;
        map.surfaces = {water};
        // The objects a map scene holds, then the collider step (twice: still one collider each).
        auto add = [&](const char* name, engine::Vector3 pos) {
            engine::GameObject* go = ctx.CreateGameObject(name);
            go->transform().SetPosition(pos);
            return go;
        };
        // The ground is only a scene object and is not listed in map.geometry, so its collider has
        // to come from the MapPrimitive on the object. Its top is at -0.5 + 0.5 = 0.
        MapPrimitiveData g;
        g.name = "Ground";
        g.shape = MapShape::Box;
        g.size = {100, 1, 100};
        add("Ground", {0, -0.5f, 0})->AddComponent<MapPrimitive>()->data = g;
        for (const MapPrimitiveData& p : map.geometry) add("Shape", p.position)->AddComponent<MapPrimitive>()->data = p;
        add("Water", water.position)->AddComponent<MapSurface>()->data = water;
        // Added bare, with only a name and a position. The FloorTrigger that the kill floor test
        // expects on it has to come from AddMapColliders.
        add("KillFloor", {0, map.killFloorY, 0});
        AddMapColliders(ctx, map);
        AddMapColliders(ctx, map);
        ctx.Step();
    }
    engine::PhysicsWorld& physics() { return engine::GetPhysics(ctx); }
};

TEST_F(MapCollidersTest, EveryShapeAndTheGroundGetOneStaticCollider) {
    for (MapPrimitive* p : ctx.FindObjectsOfType<MapPrimitive>()) {
        SCOPED_TRACE(p->gameObject().name());
        int colliders = 0;
        // The cast matches every collider type and adds 1 for each, so a duplicate from the second
        // AddMapColliders call would show as 2.
        for (const auto& c : p->gameObject().components()) colliders += dynamic_cast<engine::Collider*>(c.get()) != nullptr;
        EXPECT_EQ(colliders, 1);
    }
    engine::RaycastHit hit;
    ASSERT_TRUE(physics().Raycast({0, 5, 0}, engine::Vector3::down(), hit, 10));
    EXPECT_NEAR(hit.point.y, 0, 1e-3f) << "the ground's top";
    ASSERT_TRUE(physics().Raycast({-20, 10, 0}, engine::Vector3::down(), hit, 20));
    EXPECT_NEAR(hit.point.y, 4, 0.05f) << "the pillar's top";
    ASSERT_TRUE(physics().Raycast({30, 10, 0}, engine::Vector3::down(), hit, 20));
    EXPECT_NEAR(hit.point.y, 1, 0.05f) << "halfway up the ramp";
    // The ray starts 5 up and ends at 0.01, the water's own height and just short of the ground.
    // The check passes if nothing is hit, or if the hit is no higher than 0.001.
    EXPECT_FALSE(physics().Raycast({0, 5, -30}, engine::Vector3::down(), hit, 4.99f, engine::kDefaultRaycastLayers,
                                   engine::QueryTriggerInteraction::Ignore) &&
                 hit.point.y > 0.001f)
        << "water is no floor";
}

TEST_F(MapCollidersTest, AWallStopsTheCharacterAndARampCarriesItUp) {
    CharacterMotor* m = Spawn({0, 0.05f, 0});
    m->moveNormalDir = {0, 1};
    // Two seconds at 7 units per second would reach z = 14 with nothing in the way. The wall's
    // near face is at 10 - 0.5 = 9.5.
    Frames(120);
    EXPECT_LT(m->transform().position().z, 9.5f) << "stopped by the wall";
    EXPECT_GT(m->transform().position().z, 8.5f);

    CharacterMotor* climber = Spawn({30, 0.05f, -8});
    climber->moveNormalDir = {0, 1};
    float highest = 0;
    for (int i = 0; i < 100; ++i) {
        ctx.Step();
        // Keeps the highest point rather than the last one, since a character that has walked over
        // the ramp's end would already be coming down. A height of 1.8 is reached at z = 3.2,
        // close to the top end at 4.
        highest = std::max(highest, climber->transform().position().y);
    }
    EXPECT_GT(highest, 1.8f) << "walked up to the ramp's top";
}

TEST_F(MapCollidersTest, TheKillFloorKillsCharactersWithNoKillerAndHandsOtherThingsOver) {
    // A component that also implements the receiver interface, so the kill floor can reach it
    // through the object that falls in. It counts the calls to expose a repeated report.
    struct Crate : engine::Component, IKillFloorReceiver {
        int fell = 0;
        void OnFellOnKillFloor() override { ++fell; }
    };
    engine::GameObject* floorObject = ctx.Find("KillFloor");
    ASSERT_NE(floorObject, nullptr);
    ASSERT_NE(floorObject->GetComponent<FloorTrigger>(), nullptr);
    EXPECT_NEAR(floorObject->transform().position().y, -40, 1e-3f);

    engine::GameObject* crate = ctx.CreateGameObject("Crate");
    crate->transform().SetPosition({80, 0, 80});  // off the ground
    crate->AddComponent<engine::BoxCollider>();
    crate->AddComponent<engine::Rigidbody>();
    auto* receiver = crate->AddComponent<Crate>();
    CharacterMotor* m = Spawn({85, 0, 85});
    m->health->lastDamagedMeViewId = 9;  // somebody hit it on the way down: the fall is still nobody's
    int deaths = 0;
    m->PlayerCrashed.Subscribe([&](CharacterMotor*) { ++deaths; });
    // The character falls the 40 units in about 2.1 s: 22.5 while speeding up to the cap of 30,
    // the rest at the cap. Four seconds leave time for a second report, so the counts of 1 also
    // show that there is none.
    Frames(240);
    EXPECT_EQ(receiver->fell, 1);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(m->health->DeathsCount, 1);
    EXPECT_EQ(m->HP(), 0.0f);
    EXPECT_EQ(m->health->lastKillerId, 0);
    EXPECT_EQ(m->LastKiller(), nullptr);
    EXPECT_GT(m->transform().position().y, -40) << "caught at the floor, not falling on";
}

// The first point beside `from`, going out along +x, with nothing under it (not even water) down
// to the kill floor.
std::optional<engine::Vector3> OverTheEdge(engine::Context& ctx, engine::Vector3 from, float floorY) {
    // The floor's position is its centre, so its upper face is half a thickness higher.
    const float floorTop = floorY + kKillFloorThickness / 2;
    for (float x = from.x; x < from.x + 2000; x += 2) {
        const engine::Vector3 p{x, from.y + 0.5f, from.z};
        // The ray starts 50 above the point, so that geometry overhead counts as well, and stops 1
        // above the kill floor so that the floor itself is no hit. With the floor's top at -39 and
        // the point at 0.5, it is 88.5 long and ends at -38. Triggers are included, which rules
        // out points over water.
        if (!engine::GetPhysics(ctx).Raycast(p + engine::Vector3{0, 50, 0}, engine::Vector3::down(), 50 + p.y - floorTop - 1,
                                            engine::LayerMask::Everything(), engine::QueryTriggerInteraction::Collide))
            return p;
    }
    return std::nullopt;
}

TEST(MapFallTest, OnEveryMapACharacterOffTheEdgeDiesWithNoKillerAndRespawnsOnTheMap) {
    for (std::string_view name : kMapIDNames) {
        SCOPED_TRACE(std::string(name));
        // Dereferenced without a check, so every name in kMapIDNames has to parse back to an ID.
        const MapID map = *MapIDFromName(name);
        OfflineGame game(map);
        for (int i = 0; i < 300 && !(game.m.ours() && game.m.gc()->isJoinedRoom); ++i) game.Step();
        CharacterMotor* m = game.m.ours();
        ASSERT_NE(m, nullptr);
        const float floorY = game.m.ctx.Find("KillFloor")->transform().position().y;
        const auto edge = OverTheEdge(game.m.ctx, m->transform().position(), floorY);
        ASSERT_TRUE(edge) << "no way off the map";
        m->transform().SetPosition(*edge);
        double fell = 0;
        // The limit of 10 simulated seconds turns a character that never dies into a failure
        // instead of an endless loop.
        while (m->IsAlive() && fell < 10) {
            game.Step();
            fell += 0.02;
        }
        ASSERT_FALSE(m->IsAlive()) << "still alive at y = " << m->transform().position().y;
        EXPECT_EQ(m->health->DeathsCount, 1);
        EXPECT_EQ(m->LastKiller(), nullptr);
        EXPECT_GT(m->transform().position().y, floorY - kKillFloorThickness / 2);
        double down = 0;
        while (!m->IsAlive() && down < 10) {
            game.Step();
            down += 0.02;
        }
        ASSERT_TRUE(m->IsAlive()) << "never came back";
        // The wait is the killer window's lock, one step of 0.02 s and the heal delay. The
        // tolerance of 0.1 s allows five steps either way.
        EXPECT_NEAR(down, static_cast<float>(MyKillerWindow::kLockSeconds) + 0.02 + CharacterHealth::kRespawnHealDelay, 0.1);
        // A character put back over a gap would be falling again by now, so its health, death
        // count and position are checked a second after the respawn.
        game.Seconds(1);
        EXPECT_TRUE(m->IsAlive());
        EXPECT_FLOAT_EQ(m->HP(), 70);
        EXPECT_EQ(m->health->DeathsCount, 1) << "stays on the map";
        const engine::Vector3 at = m->transform().position();
        // The search runs inside In because ArenaScript::instance() takes no context of its own.
        // Any respawn point will do, since the test doesn't fix which one is picked.
        const bool onAPoint = game.m.In([&] {
            for (auto& point : ArenaScript::instance()->RespawnPoints)
                if (ArenaScript::StandsOn(at, point->position())) return true;
            return false;
        });
        EXPECT_TRUE(onAPoint) << at.x << " " << at.y << " " << at.z;
    }
}

}  // namespace
