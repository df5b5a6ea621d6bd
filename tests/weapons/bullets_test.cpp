// Gun bullets (hit decided by one line test when the damage is set), plain contact projectiles,
// the hit effects and holes and their timed return, on one member.
#include <cmath>

#include "engine/network/NetworkView.h"
#include "engine/render/Renderers.h"
#include "game/character/CharacterHealth.h"
#include "game/content/PlayerTemplate.h"
#include "tests/weapons/Fixtures.h"

using namespace game;
using namespace weapontest;
using engine::Vector3;

namespace {

// Fires projectiles from the pools on a virtual clock of 60 frames a second and checks hits,
// damage, effects and the return of instances. The pools have to be started before the first shot,
// which this constructor does for the gun bullet tests. A gun bullet takes two calls in order:
// Shoot spawns it, then SetDamage runs the line test and settles damage, sparks, hole and flight
// time at once. Stepping frames then moves the tracer and runs the timers. The plain projectiles
// further down are decided by contact during the frames instead.
class GunBulletTest : public WeaponWorld {
protected:
    GunBulletTest() { StartPools(); }
};

TEST_F(GunBulletTest, ATracerFliesAtItsSpeedAndComesBackAtHalfItsLife) {
    // Nothing ahead: the tracer flies its whole (doubly counted) life.
    BaseBulletScript* b = Fire(BulletType::SmallBullet, {0, 5, 0}, {1, 0, 0});
    const float speed = b->speed;
    ASSERT_GT(speed, 0);
    // With no hit the flight time stays the full life; a hit replaces it with the time to the
    // target.
    ASSERT_FLOAT_EQ(b->bufLifeTime, b->lifeTime);
    Frames(30);
    EXPECT_NEAR(b->transform().position().x, speed * 30 * kDt, 1e-2f);
    EXPECT_NEAR(b->transform().position().y, 5, 1e-4f);
    EXPECT_NEAR(b->lifeCounter, 60 * kDt, 1e-4f) << "counted twice a frame";
    // Each frame uses up two frame times of life, so a life of 2 s would last 60 frames.
    const int frames = static_cast<int>(std::lround(b->lifeTime / (2 * kDt)));
    // With the 30 frames already run this stops one frame short of the end; the two frames after
    // it pass the end, which leaves room for rounding.
    Frames(frames - 31);
    EXPECT_TRUE(Out(b));
    Frames(2);
    EXPECT_FALSE(Out(b));
    // The counter has to be cleared on return, or the next shot from this instance would start
    // with its life used up.
    EXPECT_EQ(b->lifeCounter, 0);
    EXPECT_EQ(Live(kBulletParticlesTemplate), 0) << "a miss shows nothing";
}

TEST_F(GunBulletTest, TheFirstColliderOnItsLayersIsHitOnceWithTheDamageAndTheShooter) {
    // Along +z: a trigger, a box on a layer the bullet skips, then the wall it hits, then another.
    engine::GameObject* zone = Box("Zone", {0, 0, 3}, {4, 4, 0.5f});
    zone->GetComponent<engine::BoxCollider>()->SetTrigger(true);
    engine::GameObject* skipped = Box("Skipped", {0, 0, 5}, {4, 4, 0.5f});
    skipped->SetLayer(9);
    engine::GameObject* wall = Box("Wall", {0, 0, 10}, {4, 4, 1});
    engine::GameObject* behind = Box("Behind", {0, 0, 14}, {4, 4, 1});
    // Shoot is called directly instead of Fire, because the layer mask must be changed before
    // SetDamage runs the line test.
    BaseBulletScript* b = pools->Shoot(BulletType::SmallBullet, {0, 0, 0}, {}, 77, true);
    b->targetLayers = ~engine::LayerMask::Of(9);
    b->SetDamage(12);
    // Decided at once: the damage and the effects are there before any frame.
    EXPECT_EQ(HitsOf(wall).hits, (std::vector<std::pair<float, int>>{{12.0f, 77}}));
    EXPECT_TRUE(HitsOf(zone).hits.empty());
    EXPECT_TRUE(HitsOf(skipped).hits.empty());
    EXPECT_TRUE(HitsOf(behind).hits.empty());
    EXPECT_EQ(dynamic_cast<GunBullet*>(b)->targetDamageReciver(), wall->GetComponent<Dummy>());
    auto sparks = Spawned(ctx, kBulletParticlesTemplate);
    ASSERT_EQ(sparks.size(), 1u);
    // The wall is centred at z = 10 and is 1 thick, so its near face is at 9.5.
    EXPECT_LT(Vector3::Distance(sparks[0]->transform().position(), {0, 0, 9.5f}), 1e-3f);
    EXPECT_LT(Vector3::Distance(sparks[0]->transform().up(), {0, 0, -1}), 1e-3f) << "sparks fly back off the wall";
    auto holes = Spawned(ctx, kBulletHoleTemplate);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_EQ(holes[0]->transform().parent(), &wall->transform()) << "the hole sticks to what it hit";
    // Flight time: the distance at its speed and 0.7 of a frame; the tracer goes back on the way.
    EXPECT_NEAR(b->bufLifeTime, 9.5f / b->speed + 0.7f * ctx.time().deltaTime, 1e-5f);
    Frames(120);
    EXPECT_FALSE(Out(b));
    EXPECT_EQ(HitsOf(wall).hits.size(), 1u) << "exactly once";
}

// Two unrelated values are both 55 here: the hit points left, 70 - 15, and the shooter's id. The
// second shot passes original as false, so it adds sparks but leaves the hit points alone.
TEST_F(GunBulletTest, ACharacterIsDamagedThroughItsReceiverOnceAndNamesTheShooter) {
    engine::GameObject* ground = Box("Ground", {0, -0.5f, 0}, {200, 1, 200}, false);
    (void)ground;
    engine::GameObject* go = ctx.Instantiate(kPlayerPrefab, {0, 0, 10}, engine::Quaternion::Euler(0, 180, 0));
    auto* motor = go->GetComponent<CharacterMotor>();
    Frames(2);
    ASSERT_FLOAT_EQ(motor->HP(), 70);
    Fire(BulletType::SmallBullet, {0, 1, 0}, {0, 0, 1}, 55, true, 15);
    Frames(60);
    EXPECT_FLOAT_EQ(motor->HP(), 55);
    EXPECT_EQ(motor->health->lastDamagedMeViewId, 55);
    // The same shot from a copy that is not the shooter's own: effects only.
    const int sparksBefore = EffectPool(kBulletParticlesTemplate)->spawnedCount();
    Fire(BulletType::SmallBullet, {0, 1, 0}, {0, 0, 1}, 55, false, 15);
    EXPECT_EQ(EffectPool(kBulletParticlesTemplate)->spawnedCount(), sparksBefore + 1);
    Frames(60);
    EXPECT_FLOAT_EQ(motor->HP(), 55);
}

TEST_F(GunBulletTest, EffectsAndHolesFollowTheRules) {
    struct Case {
        const char* what;
        int layer;
        const char* tag;
        bool original;
        // Damage and hole are independent: a shot by another member's copy leaves a hole without
        // damage, and layer 11 takes damage without a hole.
        bool damaged, hole;
    };
    const Case cases[] = {
        {"a wall", 0, "Untagged", true, true, true},
        {"a wall seen by another member", 0, "Untagged", false, false, true},
        {"layer 11", kNoBulletHoleLayer, "Untagged", true, true, false},
        {"the shooter itself", 0, "Player", true, false, true},
        {"another player", 0, "Player", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::GameObject* wall = Box("Wall", {0, 0, 10}, {4, 4, 1});
        wall->SetLayer(c.layer);
        wall->SetTag(c.tag);
        const int sparks = Live(kBulletParticlesTemplate);
        const int holes = Live(kBulletHoleTemplate);
        // Offline objects have view id 0: the shooter is "itself" when it is 0 too.
        const int shooter = std::string(c.what) == "the shooter itself" ? 0 : 5;
        Fire(BulletType::BigBullet, {0, 0, 0}, {0, 0, 1}, shooter, c.original);
        EXPECT_EQ(HitsOf(wall).hits.size(), c.damaged ? 1u : 0u);
        EXPECT_EQ(Live(kBulletParticlesTemplate), sparks + 1) << "sparks always";
        EXPECT_EQ(Live(kBulletHoleTemplate), holes + (c.hole ? 1 : 0));
        // The next row puts its wall in the same place, so this one has to be gone first.
        ctx.Destroy(wall);
        Frames(150);  // every effect back, the wall gone
    }
}

// The far box's near face is at 225 - 0.5 = 224.5, out of reach; the near one's is at 214.5. The
// near box spans x from 4.5 to 5.5, so the first shot, along x = 0, passes it by and the single
// spark belongs to the second.
TEST_F(GunBulletTest, NothingWithin220UnitsMeansNoHitAndNoEffect) {
    engine::GameObject* far = Box("Far", {0, 0, 225}, {10, 10, 1});
    engine::GameObject* near = Box("Near", {5, 0, 215}, {1, 1, 1});
    Fire(BulletType::SmallBullet, {0, 0, 0}, {0, 0, 1});
    Fire(BulletType::SmallBullet, {5, 0, 0}, {0, 0, 1});
    EXPECT_TRUE(HitsOf(far).hits.empty());
    EXPECT_EQ(HitsOf(near).hits.size(), 1u);
    EXPECT_EQ(Live(kBulletParticlesTemplate), 1);
}

// SetDamage is never called here, so no line test runs and the shot stays a visual.
TEST_F(GunBulletTest, AReplayedShotWithoutDamageHitsNothing) {
    engine::GameObject* wall = Box("Wall", {0, 0, 10}, {4, 4, 1});
    BaseBulletScript* b = pools->Shoot(BulletType::SmallBullet, {0, 0, 0}, {}, 7, true);
    Frames(30);
    EXPECT_TRUE(HitsOf(wall).hits.empty());
    EXPECT_EQ(Live(kBulletParticlesTemplate), 0);
    EXPECT_GT(b->transform().position().z, 10) << "the tracer flies through: it has no collider";
}

TEST_F(GunBulletTest, APointBlankShotGoesBackOnceAndTwoLaterShotsGetTwoInstances) {
    // Flight time under a frame: the first life count of the next frame runs it out, the second
    // count must not send the same instance back again.
    Box("Wall", {0, 0, 0.6f}, {4, 4, 1});
    engine::ObjectPool& pool = Pool(BulletType::SmallBullet);
    BaseBulletScript* b = Fire(BulletType::SmallBullet, {0, 0, 0}, {0, 0, 1});
    // The wall's face is at 0.6 - 0.5 = 0.1. The flight time is 0.1 / speed plus 0.7 of a frame,
    // which stays under one frame when the speed is above 20.
    ASSERT_LT(b->bufLifeTime, kDt);
    Frames(1);
    EXPECT_FALSE(Out(b));
    // An instance sent back twice would be listed as free twice, and the two shots below could
    // then be handed the same one.
    EXPECT_EQ(pool.freeCount(), 20);
    EXPECT_EQ(pool.size(), 20);
    BaseBulletScript* first = Fire(BulletType::SmallBullet, {0, 50, 0}, {0, 1, 0});
    BaseBulletScript* second = Fire(BulletType::SmallBullet, {0, 60, 0}, {0, 1, 0});
    EXPECT_NE(first, second);
    EXPECT_EQ(pool.spawnedCount(), 2);
    // The second spawn must not have moved the first tracer.
    EXPECT_LT(Vector3::Distance(first->transform().position(), {0, 50, 0}), 1e-4f);
}

struct EffectCase {
    BulletType type;
    const char* effect;  // null: none
    float seconds;
};

// Calls the effect directly, without a bullet. The rows share templates and expect exactly one
// live effect, so each row has to run until its own effect is back. For 2.7 s that is 162 frames:
// still live after 160, gone after 164.
TEST_F(GunBulletTest, HitEffectsByKindGoBackAfterTheirTime) {
    const EffectCase cases[] = {
        {BulletType::SmallBullet, kBulletParticlesTemplate, 1},
        {BulletType::HotDog, kBulletParticlesTemplate, 1},
        {BulletType::SciFi02, kBulletParticlesTemplate, 1},
        {BulletType::Missile1, kMissile1ExplosionTemplate, 2.7f},
        {BulletType::Grenade, kMissile1ExplosionTemplate, 2.7f},
        {BulletType::FireBall, kMissile1ExplosionTemplate, 2.7f},
        {BulletType::DoubleTank1, kMissile1ExplosionTemplate, 2.7f},
        {BulletType::MolotovBottle, kMolotovExplosionTemplate, 2.7f},
        {BulletType::BigBarrelBomb, kBigBarrelBombExplosionTemplate, 2.7f},
        {BulletType::Bottle, nullptr, 0},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        pools->ShowBulletHitFX({1, 2, 3}, {0, 0, 1}, c.type);
        if (!c.effect) {
            // The kind without an effect must spawn none of the four, not merely a different one.
            for (const char* e : {kBulletParticlesTemplate, kMissile1ExplosionTemplate, kMolotovExplosionTemplate,
                                  kBigBarrelBombExplosionTemplate})
                EXPECT_EQ(Live(e), 0);
            continue;
        }
        auto live = Spawned(ctx, c.effect);
        ASSERT_EQ(live.size(), 1u);
        EXPECT_LT(Vector3::Distance(live[0]->transform().position(), {1, 2, 3}), 1e-4f);
        auto* burst = live[0]->GetComponentInChildren<engine::ParticleSystem>();
        ASSERT_NE(burst, nullptr);
        EXPECT_TRUE(burst->isPlaying()) << "replayed on every spawn";
        const int frames = static_cast<int>(std::ceil(c.seconds / kDt));
        Frames(frames - 2);
        EXPECT_EQ(Live(c.effect), 1);
        Frames(4);
        EXPECT_EQ(Live(c.effect), 0);
    }
}

// The hole is a child of the crate, so destroying the crate destroys a pooled instance that is
// still out. The pool drops from five to four and must not hand the dead one out again.
TEST_F(GunBulletTest, AHoleOnAnObjectThatDiesGoesWithItAndThePoolCarriesOn) {
    engine::GameObject* crate = Box("Crate", {0, 0, 10}, {2, 2, 2});
    Fire(BulletType::SmallBullet, {0, 0, 0}, {0, 0, 1});
    engine::ObjectPool* holes = EffectPool(kBulletHoleTemplate);
    ASSERT_EQ(holes->spawnedCount(), 1);
    ctx.Destroy(crate);
    Frames(1);
    EXPECT_EQ(holes->size(), 4) << "the dead hole is forgotten";
    Frames(150);  // its timer finds nothing to send back
    // Every later hole is a live one, prepared or new.
    Box("Wall", {0, 0, 10}, {2, 2, 2});
    // No frame runs between these shots, so no hole can return: six are out at once, and with four
    // left in the pool it has to make two more.
    for (int i = 0; i < 6; ++i) Fire(BulletType::SmallBullet, {0, 0, 0}, {0, 0, 1});
    for (engine::GameObject* h : Spawned(ctx, kBulletHoleTemplate)) EXPECT_FALSE(h->destroyPending());
    EXPECT_EQ(holes->spawnedCount(), 6);
}

TEST(FlowRotation, LooksAlongTheFlowThenTurnsItsUpOntoIt) {
    // Straight up and straight down are included because a look rotation is degenerate when its
    // direction is parallel to the up axis.
    for (Vector3 dir : {Vector3{0, 0, 1}, Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, -1, 0},
                        Vector3{1, 1, 1}.normalized(), Vector3{-0.3f, 0.2f, -0.9f}.normalized()}) {
        SCOPED_TRACE(::testing::Message() << dir.x << "," << dir.y << "," << dir.z);
        EXPECT_LT(Vector3::Distance(FlowRotation(dir) * Vector3::up(), dir), 1e-4f);
    }
    // A zero flow has no direction to turn to, so the result is no rotation.
    EXPECT_EQ(FlowRotation({}), engine::Quaternion::identity());
}

// ---------------------------------------------------------------- plain contact projectiles

// A kind whose template is a plain projectile with a trigger, as a scene may give one.
class PlainProjectileTest : public WeaponWorld {
protected:
    // The template has to be registered before StartPools, which steps the frame in which the
    // manager prepares its pools.
    PlainProjectileTest() {
        ctx.RegisterTemplate("HotDogTemplate", [](engine::Context& c) {
            engine::GameObject* root = c.CreateGameObject("HotDogTemplate");
            auto* b = root->AddComponent<BaseBulletScript>();
            b->speed = 20;
            b->type = BulletType::HotDog;
            b->isCollider = true;
            auto* body = root->AddComponent<engine::Rigidbody>();
            // Kinematic and without gravity, so the body flies straight at the script's speed.
            body->SetKinematic(true);
            body->SetUseGravity(false);
            // A trigger reports the overlap without pushing the target.
            root->AddComponent<engine::SphereCollider>(0.2f)->SetTrigger(true);
            return root;
        });
        StartPools();
    }
    // Leaves the damage unset, unlike Fire; a test that needs it calls SetDamage itself. The
    // shooter is 9, the id the car's hit is checked against.
    BaseBulletScript* Throw(bool original) {
        return pools->Shoot(BulletType::HotDog, {0, 0, 0}, engine::Quaternion::identity(), 9, original);
    }
};

TEST_F(PlainProjectileTest, ACarIsDamagedOnlyByTheShootersCopyAndAWallJustEndsIt) {
    struct Case {
        const char* what;
        const char* tag;
        bool original;
        size_t hits;
    };
    const Case cases[] = {
        {"a car, shooter's copy", "Car", true, 1},
        {"a car, another copy", "Car", false, 0},
        {"a wall", "Untagged", true, 0},
        {"a player", "Player", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::GameObject* target = Box("Target", {0, 0, 5}, {4, 4, 1});
        target->SetTag(c.tag);
        BaseBulletScript* b = Throw(c.original);
        b->SetDamage(8);
        int frames = 0;
        while (Out(b) && frames < 60) {
            ctx.Step();
            ++frames;
        }
        // The target's face is at 4.5 and the sphere's radius is 0.2, so they meet near z = 4.3,
        // about 13 frames at 20 units a second. The limit of 30 tells a contact from a projectile
        // that flew on.
        EXPECT_LT(frames, 30) << "recycled on the contact";
        EXPECT_LT(b->transform().position().z, 5) << "it went back where it met the target";
        EXPECT_EQ(HitsOf(target).hits.size(), c.hits);
        // The hit is read only when one is expected, since the list is empty in the other rows.
        if (c.hits) {
            EXPECT_EQ(HitsOf(target).hits[0], (std::pair<float, int>{8.0f, 9}));
        }
        ctx.Destroy(target);
        Frames(1);
    }
}

TEST_F(PlainProjectileTest, TheShootersOwnCarIsPassedThroughUntouched) {
    // A view outside a room has id 0: a shot whose shooter id is 0 counts the car as its own.
    engine::GameObject* car = Box("Car", {0, 0, 3}, {4, 4, 1});
    car->SetTag("Car");
    car->AddComponent<engine::NetworkView>();
    engine::GameObject* wall = Box("Wall", {0, 0, 8}, {4, 4, 1});
    BaseBulletScript* b = pools->Shoot(BulletType::HotDog, {0, 0, 0}, engine::Quaternion::identity(), 0, true);
    b->SetDamage(8);
    // 12 frames at a third of a unit each reach z = 4, beyond the car's back face at 3.5.
    Frames(12);  // 20 units a second: through the car by now
    EXPECT_TRUE(Out(b)) << "no contact ends it";
    EXPECT_GT(b->transform().position().z, 3.5f);
    EXPECT_TRUE(HitsOf(car).hits.empty());
    // In all 32 frames would cover 10.7 units, enough to meet the wall's face at 7.5. The wall is
    // not tagged as a car, so it ends the flight without taking damage.
    Frames(20);
    EXPECT_FALSE(Out(b)) << "the wall behind does";
    EXPECT_TRUE(HitsOf(wall).hits.empty());
}

TEST_F(PlainProjectileTest, OneThatHitsNothingComesBackAfterItsLife) {
    BaseBulletScript* b = Throw(true);
    // A gun bullet's life is divided by two frame times; here it is one, so the same life lasts
    // twice as many frames.
    const int frames = static_cast<int>(std::lround(b->lifeTime / kDt));
    Frames(frames - 2);
    EXPECT_TRUE(Out(b)) << "counted once a frame";
    Frames(3);
    EXPECT_FALSE(Out(b));
}

}  // namespace
