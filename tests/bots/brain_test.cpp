/*
 * Sets up senses by hand, steps a BotBrain through them and checks the commands that come back,
 * with no scene, physics or network. Most tests hand the brain to Sim::Step, which feeds each
 * command back into the next frame's senses; where a fixed distance matters, sim.speed is 0 so the
 * brain's walking cannot change the case. Frames last 0.02 s, so loop counts are game time: 150
 * frames are 3 s. Seeds are fixed, which keeps the random choices repeatable. Sim spends no
 * ammunition and deals no damage, so a fight goes on for as long as the loop does.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

#include "engine/core/Context.h"
#include "engine/nav/NavMesh.h"
#include "game/bots/BotBrain.h"
#include "game/weapons/Weapons.h"
#include "tests/bots/BrainSim.h"
#include "tests/nav/NavScenes.h"

namespace {

using namespace bottest;
using game::BotDifficulty;
using game::BotGoal;

// Uses EXPECT because gtest's ASSERT cannot return from a function with a result. Callers must
// keep the returned pointer for as long as the brain lives, since the brain is given only the raw
// mesh.get().
std::shared_ptr<engine::NavMesh> Build(const engine::NavGeometry& g) {
    engine::NavMeshBuildResult r = engine::NavMeshBuilder::Build(g);
    EXPECT_TRUE(r) << r.error;
    return r.mesh;
}

// Weapon() has no parameter for explosive, so the flag is set afterwards. With four rounds and no
// reserve it still counts as loaded, so a refusal to fire or pick it comes from the distance.
BotWeaponInfo Launcher() {
    BotWeaponInfo w = Weapon("launcher", WeaponRange::Middle, 4, 0);
    w.explosive = true;
    return w;
}

// ---- walking

TEST(BotBrainWalk, FollowsThePathAroundAWallToAFarPickup) {
    // The wall stands across x = 0 for z < 5; the pickup is straight across it.
    auto mesh = Build(navtest::WallWithGap());
    BotBrain brain(mesh.get(), BotDifficulty::Normal, 1);
    Sim sim({-5, 0, -6});
    const Vector3 pickup{5, 0, -6};
    sim.s.weaponPickups = {pickup};

    bool reached = false;
    // 30 s at the most. The way round the wall's end at z = 5 is about 24 m, some 3.5 s at 7 m/s,
    // so the limit leaves plenty of room for detours.
    for (int i = 0; i < 1500 && !reached; ++i) {
        sim.Step(brain);
        const Vector3 p = sim.s.position;
        // Checked after each step: a step at full speed covers 0.14 m and the forbidden strip is 1
        // m wide, so the bot cannot cross it between two checks.
        ASSERT_FALSE(std::abs(p.x) < 0.5f && p.z < 5) << "walked through the wall at " << p.x << ", " << p.z;
        reached = Vector3::Distance(p, pickup) < 1.2f;
    }
    EXPECT_TRUE(reached) << "ended at " << sim.s.position.x << ", " << sim.s.position.z;
}

// With no pickups and no enemies in the senses, wandering is all that is left to do.
TEST(BotBrainWalk, WandersToFarPointsOnBothSidesOfTheWall) {
    auto mesh = Build(navtest::WallWithGap());
    BotBrain brain(mesh.get(), BotDifficulty::Normal, 5);
    Sim sim({-5, 0, -6});
    bool left = false, right = false;
    float walked = 0;
    for (int i = 0; i < 3000; ++i) {  // a minute of game time
        const Vector3 before = sim.s.position;
        sim.Step(brain);
        // Sums the length of each step rather than the net displacement, so walking to and fro
        // counts in full.
        walked += Vector3::Distance(before, sim.s.position);
        const Vector3 p = sim.s.position;
        // Starting at x = -5 sets left on the first frame; right needs a trip round the wall.
        left |= p.x < -3;
        right |= p.x > 3;
        ASSERT_FALSE(std::abs(p.x) < 0.5f && p.z < 5) << "walked through the wall at " << p.x << ", " << p.z;
        ASSERT_TRUE(std::abs(p.x) < 10 && std::abs(p.z) < 10) << "walked off the ground at " << p.x << ", " << p.z;
    }
    EXPECT_TRUE(left && right);
    // Full speed for the whole minute would give 420 m, so this asks for roughly a quarter of the
    // time spent walking.
    EXPECT_GT(walked, 100.0f);  // keeps going: no standing about
}

// The frozen body gives the brain walking commands with no progress, which is what it has to
// notice.
TEST(BotBrainWalk, JumpsAndPicksAnotherPointWhenStuck) {
    auto mesh = Build(navtest::FlatSquare());
    BotBrain brain(mesh.get(), BotDifficulty::Normal, 3);
    Sim sim({0, 0, 0});
    sim.frozen = true;
    std::optional<double> jumpedAt;
    Vector3 firstGoalCorner;
    for (int i = 0; i < 150 && !jumpedAt; ++i) {
        const BotCommand c = sim.Step(brain);
        if (i == 0) {
            ASSERT_EQ(brain.goal(), BotGoal::Wander);
            ASSERT_FALSE(brain.pathCorners().empty());
            // The last corner is where the path ends, so it stands for the chosen point and can be
            // compared with the one picked after the jump.
            firstGoalCorner = brain.pathCorners().back();
        }
        // Step has already advanced the clock, so this is the end of the jump's frame: a jump on
        // frame 74 is recorded as 1.5 s.
        if (c.jump) jumpedAt = sim.s.time;
    }
    ASSERT_TRUE(jumpedAt) << "never jumped while held in place";
    EXPECT_GE(*jumpedAt, 1.4);
    EXPECT_LE(*jumpedAt, 1.7);
    // One more frame before looking at the path, so the new point may be picked either with the
    // jump or on the next Think.
    sim.Step(brain);
    ASSERT_FALSE(brain.pathCorners().empty());
    EXPECT_GT(Vector3::Distance(brain.pathCorners().back(), firstGoalCorner), 0.5f) << "kept the same point";
}

TEST(BotBrainWalk, WithoutAMeshWalksStraightAndStillFights) {
    BotBrain brain(nullptr, BotDifficulty::Hard, 2);
    Sim sim({0, 0, 0});
    sim.s.weaponPickups = {{0, 0, 10}};
    // 50 frames cover at most 7 m of the 10 m to the pickup, so the bot does not arrive and the
    // direction has to stay +z throughout.
    for (int i = 0; i < 50; ++i) {
        const BotCommand c = sim.Step(brain);
        EXPECT_NEAR(c.moveDirection.x, 0, 1e-4f);
        EXPECT_GT(c.moveDirection.z, 0.99f);
    }
    // Takes the walking goal away, leaving the enemy as the only thing to react to.
    sim.s.weaponPickups.clear();
    sim.s.enemies = {Enemy(7, {0, 0, 20})};
    bool shot = false;
    for (int i = 0; i < 100; ++i) shot |= sim.Step(brain).shoot;
    EXPECT_TRUE(shot);
    EXPECT_EQ(brain.targetViewId(), 7);
}

// ---- goals when not fighting

TEST(BotBrainGoals, FetchesWhatItLacks) {
    struct Case {
        const char* name;
        float hp;
        int ammo, reserve;
        Vector3 expected;
    };
    // The three lie equally far from the origin in different directions, so distance cannot decide
    // and the first move direction shows which one was chosen.
    const Vector3 health{10, 0, 0}, ammo{-10, 0, 0}, weapon{0, 0, 10};
    // The hurt bot also has no ammunition, which shows that health outranks it. Between 30 and 40
    // hp lies the mark below which health comes first.
    const Case cases[] = {
        {"healthy and stocked: the weapon", 100, 12, 40, weapon},
        {"hurt: health first", 30, 0, 0, health},
        {"hurt but above the mark: the weapon", 40, 12, 40, weapon},
        {"guns nearly empty: ammunition", 100, 2, 3, ammo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotBrain brain(nullptr, BotDifficulty::Normal, 1);
        Sim sim;
        sim.s.hp = c.hp;
        // The katana's zeros are there in every case: they must not make a stocked bot look short
        // of ammunition, nor may holding a blade hide that the pistol is nearly empty.
        sim.s.weapons = {Weapon("pistol", WeaponRange::Middle, c.ammo, c.reserve), Weapon("katana", WeaponRange::Melee, 0, 0)};
        sim.s.healthPickups = {health};
        sim.s.ammoPickups = {ammo};
        sim.s.weaponPickups = {weapon};
        const BotCommand cmd = sim.Step(brain);
        // The bot starts at the origin, so the pickup's position is also its direction; 0.99
        // allows about 8 degrees off.
        EXPECT_GT(Vector3::Dot(cmd.moveDirection, c.expected.normalized()), 0.99f);
    }
}

TEST(BotBrainGoals, GoesWhereALostEnemyWasLastSeenThenForgets) {
    BotBrain brain(nullptr, BotDifficulty::Hard, 1);
    Sim sim;
    // Held at the origin while it sees the enemy, so the last seen place stays straight ahead at z
    // = 12.
    sim.speed = 0;
    sim.s.enemies = {Enemy(4, {0, 0, 12})};
    for (int i = 0; i < 20; ++i) sim.Step(brain);
    sim.s.enemies = {Enemy(4, {30, 0, 30}, false)};  // it ran off out of sight
    const BotCommand c = sim.Step(brain);
    EXPECT_EQ(brain.goal(), BotGoal::LastSeen);
    // Tells the remembered place from the real one: heading for the enemy's present position at
    // (30, 0, 30) would give a z of only about 0.71.
    EXPECT_GT(c.moveDirection.z, 0.99f);
    sim.speed = 0.6f;  // slow enough never to get there: the memory runs out first
    // About 3 s after losing sight the bot has covered at most 1.8 m of the 12 and must still
    // remember; the next loop takes it to about 5 s, by when it must have forgotten.
    for (int i = 0; i < 150; ++i) sim.Step(brain);
    EXPECT_EQ(brain.goal(), BotGoal::LastSeen);
    for (int i = 0; i < 100; ++i) sim.Step(brain);
    EXPECT_EQ(brain.goal(), BotGoal::Wander);
}

// ---- fighting

TEST(BotBrainFight, PicksTheNearestVisibleEnemy) {
    struct Case {
        const char* name;
        std::vector<BotEnemy> enemies;
        // View id of the enemy to be targeted; 0 means no target.
        int expected;
    };
    const Case cases[] = {
        {"nearest of two", {Enemy(1, {0, 0, 20}), Enemy(2, {0, 0, 8})}, 2},
        {"a hidden nearer one is ignored", {Enemy(1, {0, 0, 20}), Enemy(2, {0, 0, 5}, false)}, 1},
        {"a dead nearer one is ignored", {Enemy(1, {0, 0, 20}), Enemy(2, {0, 0, 5}, true, 0)}, 1},
        {"all hidden: nobody", {Enemy(1, {0, 0, 20}, false)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotBrain brain(nullptr, BotDifficulty::Hard, 1);
        Sim sim;
        sim.s.enemies = c.enemies;
        BotCommand cmd;
        for (int i = 0; i < 20; ++i) cmd = sim.Step(brain);
        EXPECT_EQ(brain.targetViewId(), c.expected);
        if (c.expected == 0) {
            EXPECT_FALSE(cmd.shoot);
            // Nobody in the list has id 0, so the lookup below would give end(), which must not be
            // dereferenced.
            continue;
        }
        const BotEnemy& target = *std::find_if(c.enemies.begin(), c.enemies.end(),
                                               [&](const BotEnemy& e) { return e.viewId == c.expected; });
        ASSERT_TRUE(cmd.aimPoint);
        // A tolerance rather than equality, as the brain's aim carries an error of its own.
        EXPECT_LT(Vector3::Distance(*cmd.aimPoint, target.aimPoint), 1.0f);
    }
}

// Calls Think directly instead of Sim::Step, so the body stays in place and the yaw the brain
// judged by is still at hand when its shot is checked.
TEST(BotBrainFight, ShootsOnlyWhenFacingItsAimAfterItsReaction) {
    for (BotDifficulty d : {BotDifficulty::Easy, BotDifficulty::Normal, BotDifficulty::Hard}) {
        SCOPED_TRACE(std::string(game::BotDifficultyName(d)));
        BotBrain brain(nullptr, d, 9);
        Sim sim;
        sim.s.yaw = 180;  // back to the enemy: it has to turn first
        sim.s.enemies = {Enemy(1, {3, 0, 15})};
        std::optional<double> firstShot;
        int shots = 0;
        for (int i = 0; i < 300; ++i) {
            const float yawBefore = sim.s.yaw;
            const Vector3 eyes = sim.s.eyes;
            const BotCommand c = brain.Think(sim.s);
            sim.s.time += sim.s.dt;
            // At 12 degrees a frame, turning from 180 to the enemy at about 11 degrees takes some
            // 14 frames, near 0.3 s. That is longer than the reaction on Hard, so there the turn
            // sets the time of the first shot.
            if (c.aimPoint) sim.s.yaw = Mathf::MoveTowardsAngle(yawBefore, YawTowards(eyes, *c.aimPoint), kTurnSpeed * sim.s.dt);
            if (!c.shoot) continue;
            ++shots;
            // The clock has already moved on, so dt is taken off to get the time the brain saw
            // when it fired.
            if (!firstShot) firstShot = sim.s.time - sim.s.dt;
            ASSERT_TRUE(c.aimPoint);
            // Measured from the yaw before this frame's turn; the yaw after it would hide a shot
            // fired too early.
            EXPECT_LE(std::abs(Mathf::DeltaAngle(yawBefore, YawTowards(eyes, *c.aimPoint))), 3.0f);
        }
        ASSERT_TRUE(firstShot);
        EXPECT_GE(*firstShot, brain.skill().reactionTime - 1e-6);
        EXPECT_GT(shots, 30);  // bursts, not a single shot
    }
}

TEST(BotBrainFight, ReactionAndAimGetBetterWithDifficulty) {
    // A still target 20 m away, a body of 0.45 m around its aim point; the bot stands and fires.
    auto run = [](BotDifficulty d, double& reaction) {
        BotBrain brain(nullptr, d, 11);
        Sim sim;
        sim.speed = 0;
        const BotEnemy target = Enemy(1, {0, 0, 20});
        sim.s.enemies = {target};
        // Already facing the target, so the time to the first shot is reaction alone, with no
        // turning in it.
        sim.FaceTowards(target.aimPoint);
        int shots = 0, hits = 0;
        // Stays -1 if no shot is ever fired, which then fails the reaction checks below.
        reaction = -1;
        for (int i = 0; i < 2000; ++i) {
            const Vector3 eyes = sim.s.eyes;
            const BotCommand c = sim.Step(brain);
            if (!c.shoot || !c.aimPoint) continue;
            if (reaction < 0) reaction = sim.s.time - sim.s.dt;
            ++shots;
            // At 20 m a radius of 0.45 m allows an aim error of about 1.3 degrees.
            hits += RayHitsSphere(eyes, *c.aimPoint, target.aimPoint, 0.45f);
        }
        EXPECT_GT(shots, 100);
        // The EXPECT above does not stop the run, so max keeps a bot that never fired from
        // dividing by zero.
        return static_cast<float>(hits) / static_cast<float>(std::max(shots, 1));
    };
    double easyReaction = 0, normalReaction = 0, hardReaction = 0;
    const float easy = run(BotDifficulty::Easy, easyReaction);
    const float normal = run(BotDifficulty::Normal, normalReaction);
    const float hard = run(BotDifficulty::Hard, hardReaction);
    EXPECT_GT(hard, normal);
    EXPECT_GT(normal, easy);
    EXPECT_GT(hard, 0.8f);
    EXPECT_LT(easy, 0.5f);
    EXPECT_GT(easyReaction, normalReaction);
    EXPECT_GT(normalReaction, hardReaction);
    // The tolerance is two and a half frames, since a reaction can only show on a frame boundary.
    EXPECT_NEAR(easyReaction, 0.8, 0.05);
    EXPECT_NEAR(hardReaction, 0.15, 0.05);
}

TEST(BotBrainFight, KeepsTheRangeOfItsWeaponAndStrafes) {
    struct Case {
        WeaponRange range;
        float startDistance;
    };
    // Each start is well off the weapon's preferred distance, so the bot has to close in or back
    // away to pass.
    for (const Case& c : {Case{WeaponRange::Close, 20}, Case{WeaponRange::Middle, 4}, Case{WeaponRange::Far, 12}}) {
        const float preferred = game::PreferredDistance(c.range);
        SCOPED_TRACE(preferred);
        BotBrain brain(nullptr, BotDifficulty::Hard, 4);
        Sim sim({0, 0, -c.startDistance});
        sim.s.weapons = {Weapon("gun", c.range)};
        sim.s.currentWeapon = "gun";
        sim.s.enemies = {Enemy(1, {0, 0, 0})};
        float sideways = 0;
        for (int i = 0; i < 500; ++i) {
            const BotCommand cmd = sim.Step(brain);
            const Vector3 toward = (Vector3{0, 0, 0} - sim.s.position).normalized();
            // The y of the cross product is the part of the move at right angles to the enemy:
            // moving along x with the enemy along z gives 1, walking straight at it gives 0.
            // Without abs, strafing left and right would cancel out.
            sideways += std::abs(Vector3::Cross(toward, cmd.moveDirection).y);
        }
        EXPECT_NEAR(Vector3::Distance(sim.s.position, {0, 0, 0}), preferred, 3.0f);
        EXPECT_GT(sideways / 500, 0.3f);
    }
}

TEST(BotBrainFight, ChoosesTheWeaponForTheDistance) {
    struct Case {
        const char* name;
        float distance;
        std::vector<BotWeaponInfo> weapons;
        const char* current;
        // Empty when the bot should keep what it holds.
        std::optional<std::string> expected;
    };
    const std::vector<BotWeaponInfo> kit = {Weapon("shotgun", WeaponRange::Close), Weapon("rifle", WeaponRange::Middle),
                                            Weapon("sniper", WeaponRange::Far), Weapon("katana", WeaponRange::Melee, 0, 0)};
    const Case cases[] = {
        {"far away: the scope", 32, kit, "shotgun", "sniper"},
        {"point blank: the blade", 1.5f, kit, "sniper", "katana"},
        {"close: the spread", 6, kit, "rifle", "shotgun"},
        {"the current one suits: no change", 14, kit, "rifle", std::nullopt},
        {"nothing better held: no change", 30, {Weapon("rifle", WeaponRange::Middle)}, "rifle", std::nullopt},
        {"an empty scope is no choice", 30,
         {Weapon("rifle", WeaponRange::Middle), Weapon("sniper", WeaponRange::Far, 0, 0)}, "rifle", std::nullopt},
        {"at range: the launcher", 14, {Launcher(), Weapon("shotgun", WeaponRange::Close)}, "shotgun", "launcher"},
        {"up close the launcher gives way", 3, {Launcher(), Weapon("shotgun", WeaponRange::Close)}, "launcher", "shotgun"},
        {"point blank: the blade, not the blast", 1.5f, {Launcher(), Weapon("katana", WeaponRange::Melee, 0, 0)}, "launcher",
         "katana"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotBrain brain(nullptr, BotDifficulty::Hard, 1);
        Sim sim;
        sim.speed = 0;
        sim.s.weapons = c.weapons;
        sim.s.currentWeapon = c.current;
        sim.s.enemies = {Enemy(1, {0, 0, c.distance})};
        std::optional<std::string> selected;
        // Stops at the first switch, so that is the one compared; a case that expects no change
        // has to go all 30 frames without one.
        for (int i = 0; i < 30 && !selected; ++i) selected = sim.Step(brain).selectWeapon;
        EXPECT_EQ(selected, c.expected);
    }
}

TEST(BotBrainFight, FiresALauncherOnlyAtRangeAndABladeOnlyInReach) {
    struct Case {
        const char* what;
        BotWeaponInfo weapon;
        float distance;
        bool fires;
    } cases[] = {
        {"launcher at range", Launcher(), 14, true},
        {"launcher up close", Launcher(), 3, false},
        {"blade in reach", Weapon("katana", WeaponRange::Melee, 0, 0), 1.5f, true},
        {"blade out of reach", Weapon("katana", WeaponRange::Melee, 0, 0), 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BotBrain brain(nullptr, BotDifficulty::Hard, 3);
        Sim sim;
        sim.speed = 0;  // it stays where the case puts it
        // The only weapon held, so the bot cannot switch to another and the result speaks for this
        // one alone.
        sim.s.weapons = {c.weapon};
        sim.s.currentWeapon = c.weapon.id;
        const BotEnemy target = Enemy(1, {0, 0, c.distance});
        sim.s.enemies = {target};
        sim.FaceTowards(target.aimPoint);
        int shots = 0;
        for (int i = 0; i < 300; ++i) shots += sim.Step(brain).shoot;
        EXPECT_EQ(shots > 0, c.fires) << shots;
    }
}

TEST(BotBrainFight, SwitchesAwayFromAnEmptyWeaponWhenIdle) {
    BotBrain brain(nullptr, BotDifficulty::Normal, 1);
    Sim sim;
    // The katana is listed before the rifle and has no ammunition either, so the bot has to pass
    // over it for the gun with rounds left.
    sim.s.weapons = {Weapon("pistol", WeaponRange::Middle, 0, 0), Weapon("katana", WeaponRange::Melee, 0, 0),
                     Weapon("rifle", WeaponRange::Middle, 5, 0)};
    EXPECT_EQ(sim.Step(brain).selectWeapon, std::optional<std::string>("rifle"));
}

TEST(BotBrainFight, SidestepsAndJumpsWhenHit) {
    BotBrain brain(nullptr, BotDifficulty::Normal, 6);
    Sim sim;
    sim.speed = 0;
    sim.s.weaponPickups = {{0, 0, 30}};  // walking straight ahead before the hits
    int jumps = 0;
    float sideways = 0;
    for (int i = 0; i < 200; ++i) {
        // Four hits a second apart, at frames 0, 50, 100 and 150. Step clears tookDamage, so each
        // lasts a single frame.
        if (i % 50 == 0) {
            sim.s.tookDamage = true;
            sim.s.hp -= 10;
        }
        const BotCommand c = sim.Step(brain);
        jumps += c.jump;
        // The pickup stays straight ahead along z because the body does not move, so a large x can
        // only be a step aside.
        sideways = std::max(sideways, std::abs(c.moveDirection.x));
    }
    EXPECT_GT(jumps, 0);
    EXPECT_GT(sideways, 0.7f);
}

TEST(BotBrainFight, ThrowsGrenadesAtGroupsOnlyFromNormalUp) {
    struct Case {
        BotDifficulty difficulty;
        bool grouped;
        bool throws;
    };
    for (const Case& c : {Case{BotDifficulty::Hard, true, true}, Case{BotDifficulty::Normal, true, true},
                          Case{BotDifficulty::Easy, true, false}, Case{BotDifficulty::Hard, false, false}}) {
        SCOPED_TRACE(std::string(game::BotDifficultyName(c.difficulty)) + (c.grouped ? " grouped" : " apart"));
        BotBrain brain(nullptr, c.difficulty, 8);
        Sim sim;
        sim.speed = 0;
        // Grouped enemies stand 2 m apart, the others 15 m; the first is 12 m away in both, so
        // only the spacing differs.
        sim.s.enemies = {Enemy(1, {0, 0, 12}), Enemy(2, c.grouped ? Vector3{2, 0, 12} : Vector3{15, 0, 12})};
        int throws = 0;
        for (int i = 0; i < 1500; ++i) {
            const BotCommand cmd = sim.Step(brain);
            if (!cmd.throwGrenade) continue;
            ++throws;
            // A throw and a shot must not come in the same frame.
            EXPECT_FALSE(cmd.shoot);
        }
        if (c.throws) {
            EXPECT_GE(throws, 1);
            EXPECT_LE(throws, 4);  // now and then, not a stream (30 s of game time)
        } else {
            EXPECT_EQ(throws, 0);
        }
    }
}

TEST(BotBrainFight, ADeadBotLetsGoOfEverything) {
    BotBrain brain(nullptr, BotDifficulty::Hard, 1);
    Sim sim;
    sim.s.enemies = {Enemy(1, {0, 0, 10})};
    // A second of fighting first, so there is a target and movement to let go of when it dies.
    for (int i = 0; i < 50; ++i) sim.Step(brain);
    sim.s.alive = false;
    const BotCommand c = sim.Step(brain);
    EXPECT_FALSE(c.shoot);
    EXPECT_FALSE(c.jump);
    EXPECT_EQ(c.moveDirection.sqrMagnitude(), 0.0f);
    EXPECT_FALSE(c.jetpack);
}

// ---- determinism

std::vector<std::string> Transcript(std::uint64_t seed, const engine::NavMesh* mesh) {
    // A fresh brain and Sim for each call, so nothing carries over from one transcript to the
    // next.
    BotBrain brain(mesh, BotDifficulty::Normal, seed);
    Sim sim({-5, 0, -6});
    std::vector<std::string> out;
    for (int i = 0; i < 800; ++i) {
        // Placed relative to the bot, so whichever way the seed has led it, the fight begins with
        // the same layout. The run is 4 s of wandering, 6 s with enemies and 6 s after they are
        // gone, to take in several kinds of decision.
        if (i == 200) sim.s.enemies = {Enemy(1, sim.s.position + Vector3{4, 0, 8}), Enemy(2, sim.s.position + Vector3{5, 0, 9})};
        if (i == 500) sim.s.enemies.clear();
        if (i % 97 == 0) sim.s.tookDamage = true;
        const BotCommand c = sim.Step(brain);
        const Vector3 aim = c.aimPoint.value_or(Vector3{});
        // Fixed decimals turn each frame into one comparable line, and a missing aim or weapon
        // still fills its field, so lines keep the same shape.
        out.push_back(fmt::format("{:.5f} {:.5f} {:.4f} {:.4f} {:.4f} {} {} {} {}", c.moveDirection.x, c.moveDirection.z,
                                  aim.x, aim.y, aim.z, c.jump, c.shoot, c.throwGrenade, c.selectWeapon.value_or("-")));
    }
    return out;
}

TEST(BotBrainDeterminism, TheSameSeedGivesTheSameCommands) {
    auto mesh = Build(navtest::WallWithGap());
    EXPECT_EQ(Transcript(42, mesh.get()), Transcript(42, mesh.get()));
    // Guards the check above: a brain that ignored its seed would pass that one but fail here.
    EXPECT_NE(Transcript(42, mesh.get()), Transcript(43, mesh.get()));
    EXPECT_EQ(Transcript(42, nullptr), Transcript(42, nullptr));
}

}  // namespace
