// Explosions on one member: how far a blast reaches, what it pushes, the
// fire a bottle leaves, explosive props and their hit points, a barrel bomb's two fuses.
#include <cmath>

#include "engine/network/NetworkView.h"
#include "engine/physics/Rigidbody.h"
#include "game/core/MatchState.h"
#include "game/weapons/Explosives.h"
#include "game/weapons/Grenades.h"
#include "tests/weapons/Fixtures.h"

using namespace game;
using namespace weapontest;
using engine::Vector3;

namespace {

// Sets off pooled projectiles and a placed barrel in a one-member world, then reads the results
// from the receivers' hit lists, the live effects and the pool counts. The constructor starts the
// pools and creates a distant thrower, which Body hands to each projectile because a blast without
// one hurts nobody. Tests build their boxes around the origin, step a frame, then either call
// Explode directly or step until a fuse or impact does the work. In a hit entry, first is the
// damage and second the attacker's view id.
class BlastTest : public WeaponWorld {
protected:
    BlastTest() {
        StartPools();
        thrower = ctx.CreateGameObject("Thrower")->AddComponent<engine::NetworkView>();
        thrower->transform().SetPosition({0, 0, -40});
    }
    // Takes a projectile from its pool facing dir and gives it the shared thrower, which the pool
    // call is not passed. The result is null when the pool yields nothing.
    template <class T = ArmGrenade>
    T* Body(BulletType kind, Vector3 at, Vector3 dir = {0, 0, 1}) {
        T* g = pools->CreateBullet<T>(kind, at, engine::Quaternion::LookRotation(dir), 0, false);
        if (g) g->parentNetworkView = thrower;
        return g;
    }
    engine::NetworkView* thrower = nullptr;
};

// Reach is measured to the nearest surface, not the centre: at 4.9 the box's centre lies 5.4 out,
// yet it takes the full 40. Damage does not fall off with distance.
TEST_F(BlastTest, AreaDamageIsWholeUpToTheEdgeAndStopsOutside) {
    // A unit box whose nearest face is `distance` from the blast; a blast passes walls.
    struct Case {
        const char* name;
        float distance;
        bool wallBetween;
        float expected;
    };
    const Case cases[] = {
        {"at the centre", -0.5f, false, 40},   // the blast inside the box
        {"half way", 2.5f, false, 40},
        {"just inside the edge", 4.9f, false, 40},
        {"just outside", 5.3f, false, 0},
        {"far away", 30, false, 0},
        {"behind a wall", 3, true, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The box is one unit wide, so shifting its centre by half a unit puts the near face at
        // the stated distance. For -0.5 the centre lands on the blast itself.
        engine::GameObject* target = Box("Target", {k.distance + 0.5f, 0, 0}, {1, 1, 1});
        engine::GameObject* wall = k.wallBetween ? Box("Wall", {1.5f, 0, 0}, {0.3f, 3, 3}, false) : nullptr;
        Frames(1);
        ArmGrenade* g = Body(BulletType::Grenade, {0, 0, 0});
        ASSERT_NE(g, nullptr);
        g->Explode();
        const auto& hits = HitsOf(target).hits;
        // Out of reach means no hit is recorded at all, not a hit of zero damage.
        if (k.expected == 0) {
            EXPECT_TRUE(hits.empty());
        } else {
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_NEAR(hits[0].first, k.expected, 0.05f);
        }
        ctx.Destroy(target);
        if (wall) ctx.Destroy(wall);
        Frames(1);
    }
}

// Both colliders of the twin lie within reach, so a blast that counted colliders instead of
// receivers would record two hits.
TEST_F(BlastTest, EachReceiverIsHurtOnceAndOnlyWhenTheThrowerIsThere) {
    engine::GameObject* twin = Box("Twin", {1.5f, 0, 0}, {1, 1, 1});
    twin->AddComponent<engine::SphereCollider>(0.5f)->SetCenter({0, 1, 0});
    Frames(1);
    Body(BulletType::Grenade, {0, 0, 0})->Explode();
    EXPECT_EQ(HitsOf(twin).hits.size(), 1u) << "two colliders, one hit";

    // No thrower, then a thrower that has left: the effect plays, nobody is hurt.
    ArmGrenade* orphan = Body(BulletType::Grenade, {0, 0, 0});
    orphan->parentNetworkView.Reset();
    orphan->Explode();
    // Created while the thrower still exists, so it holds a view that is destroyed before the
    // blast, unlike the orphan, whose reference was cleared.
    ArmGrenade* left = Body(BulletType::Grenade, {0, 0, 0});
    ctx.Destroy(&thrower->gameObject());
    Frames(1);
    left->Explode();
    EXPECT_EQ(HitsOf(twin).hits.size(), 1u);
    // One effect for each of the three blasts, including the two that hurt nobody.
    EXPECT_EQ(Live(kMissile1ExplosionTemplate), 3);
}

// The push scales with mass, so the resulting speed does not: 25 times 7 is an impulse of 175,
// which divided by 7 gives 25.
TEST_F(BlastTest, OnlyThePhysicsPlaygroundThrowsBodiesAway) {
    struct Case {
        GameMode mode;
        float speed;
    };
    for (Case k : {Case{GameMode::PvP, 0}, Case{GameMode::FunPhysics, kBlastPushPerMass}}) {
        SCOPED_TRACE(static_cast<int>(k.mode));
        GetMatchState(ctx).gameType = k.mode;
        engine::GameObject* crate = Box("Crate", {3, 0, 0}, {1, 1, 1}, false);
        auto* body = crate->AddComponent<engine::Rigidbody>();
        body->SetMass(7);
        // Without gravity, any vertical speed could only come from the blast.
        body->SetUseGravity(false);
        crate->AddComponent<engine::SphereCollider>(0.3f)->SetCenter({0, 0.5f, 0});  // one push per body
        Frames(1);
        Body(BulletType::Grenade, {0, 0, 0})->Explode();
        Frames(1);
        EXPECT_NEAR(body->velocity().x, k.speed, 0.5f) << "25 times the mass, along the way out";
        EXPECT_NEAR(body->velocity().y, 0, 0.5f);
        ctx.Destroy(crate);
        Frames(1);
    }
}

// The near box is hit first by the breaking bottle and then once per fire tick, so entry 0 is the
// splash and the rest are ticks.
TEST_F(BlastTest, AFireBottleBreaksAndItsFireBurnsForItsDuration) {
    Box("Ground", {0, -0.5f, 0}, {40, 1, 40}, false);
    engine::GameObject* near = Box("Near", {1, 0.5f, 0}, {0.5f, 1, 0.5f});
    engine::GameObject* far = Box("Far", {8, 0.5f, 0}, {0.5f, 1, 0.5f});
    Frames(1);
    auto* bottle = Body<MolotovBullet>(BulletType::MolotovBottle, {0, 2, 0}, {0, -1, 0});
    ASSERT_NE(bottle, nullptr);
    bottle->Throw(0);
    // Checks before each step and stops as soon as the fire appears, so the splash is still the
    // only hit when it is counted.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 60; ++i, ctx.Step())
            if (Live(kGroundFireTemplate) == 1) return true;
        return false;
    }()) << "it broke on the ground";
    EXPECT_FALSE(bottle->gameObject().activeInHierarchy());
    EXPECT_EQ(Live(kMolotovExplosionTemplate), 1);
    ASSERT_EQ(HitsOf(near).hits.size(), 1u) << "the splash";
    const float splash = HitsOf(near).hits[0].first;
    EXPECT_GT(splash, 0);

    GroundFire* fire = Spawned(ctx, kGroundFireTemplate)[0]->GetComponent<GroundFire>();
    // Rounded rather than truncated, so a quotient such as 5.9999 still counts as 6 ticks.
    const int ticks = static_cast<int>(std::lround(fire->duration / fire->tickInterval));
    // Stops ten frames short of the duration; the next twenty frames end about ten past it,
    // bracketing the moment the fire goes out.
    Frames(static_cast<int>(fire->duration / kDt) - 10);
    EXPECT_EQ(Live(kGroundFireTemplate), 1) << "still burning";
    Frames(20);
    EXPECT_EQ(Live(kGroundFireTemplate), 0) << "out after its duration";
    // Read after the fire is out, which relies on the object outliving its burn.
    EXPECT_EQ(fire->ticks(), ticks);
    ASSERT_EQ(HitsOf(near).hits.size(), 1u + ticks);
    for (size_t i = 1; i < HitsOf(near).hits.size(); ++i) EXPECT_FLOAT_EQ(HitsOf(near).hits[i].first, fire->damagePerTick);
    EXPECT_TRUE(HitsOf(far).hits.empty());
    Frames(60);
    EXPECT_EQ(HitsOf(near).hits.size(), 1u + ticks) << "no tick after it went out";
}

TEST_F(BlastTest, ABarrelBombWithTwoFusesGoesOffOnce) {
    engine::GameObject* target = Box("Target", {2, 0, 0}, {1, 1, 1});
    Frames(1);
    auto* bomb = Body<BigBarrelBomb>(BulletType::BigBarrelBomb, {0, 0, 0});
    ASSERT_NE(bomb, nullptr);
    auto* body = bomb->GetComponent<engine::Rigidbody>();
    // There is no floor here, so gravity would carry the bomb away from the target during its
    // fuse.
    body->SetUseGravity(false);
    Frames(static_cast<int>(ArmGrenade::kFuse / kDt) + 10);
    EXPECT_FALSE(bomb->gameObject().activeInHierarchy());
    EXPECT_EQ(HitsOf(target).hits.size(), 1u);
    EXPECT_EQ(EffectPool(kBigBarrelBombExplosionTemplate)->spawnedCount(), 1);
    // A second fuse that also returned the bomb would leave two free entries, and one instance
    // could then be handed out twice.
    EXPECT_EQ(Pool(BulletType::BigBarrelBomb).freeCount(), 1) << "back in its pool once";
    // Spawned again it is the same instance with fresh fuses.
    auto* again = Body<BigBarrelBomb>(BulletType::BigBarrelBomb, {0, 0, 0});
    EXPECT_EQ(again, bomb);
    again->GetComponent<engine::Rigidbody>()->SetUseGravity(false);
    Frames(static_cast<int>(ArmGrenade::kFuse / kDt) + 10);
    // The total covers both lives of the instance, one hit each.
    EXPECT_EQ(HitsOf(target).hits.size(), 2u);
}

// Four hits of 9.9 take 39.6 of the 40 points and leave 0.4, so the fifth sets it off.
TEST_F(BlastTest, AnExplosivePropTakesFiveHitsAndIgnoresBadNumbers) {
    engine::GameObject* barrel = ctx.Instantiate(kExplodableBarrelTemplate, {0, 0, 0}, {});
    ASSERT_NE(barrel, nullptr);
    engine::GameObject* bystander = Box("Bystander", {2, 0, 0}, {1, 1, 1});
    Frames(1);
    auto* e = barrel->GetComponent<ExplodableObject>();
    IDamageReciver* r = barrel->GetComponent<DamageReciver2>();
    // Subtracting these unchecked would turn the hit points into NaN, raise them to 90, or empty
    // them at once.
    for (float bad : {std::nanf(""), -50.0f, INFINITY}) r->Damage(bad, 4);
    EXPECT_FLOAT_EQ(e->_hp, 40);
    for (int i = 0; i < 4; ++i) r->Damage(9.9f, 4);
    EXPECT_FALSE(e->exploded()) << "four hits of 9.9 leave it standing";
    // The last hit comes from a different attacker than the first four, which shows that credit
    // follows the final blow.
    r->Damage(9.9f, 5);
    EXPECT_TRUE(e->exploded());
    EXPECT_EQ(e->lastAttacker(), 5);
    EXPECT_EQ(Live(kBigBarrelBombExplosionTemplate), 1);
    // The effect appears at once, but the damage to others is only checked after the chain delay.
    Frames(static_cast<int>(ExplodableObject::kChainDelay / kDt) + 2);
    ASSERT_EQ(HitsOf(bystander).hits.size(), 1u) << "its blast hurts what stands around, once";
    EXPECT_EQ(HitsOf(bystander).hits[0].second, 5) << "credited to whoever set it off";
    // Hitting the prop after it went off must neither start a second blast nor stop its removal.
    r->Damage(30, 4);
    Frames(static_cast<int>(ExplodableObject::kRemoveAfter / kDt) + 5);
    EXPECT_EQ(HitsOf(bystander).hits.size(), 1u);
    EXPECT_EQ(ctx.FindObjectsOfType<ExplodableObject>().size(), 0u) << "removed 2 s after";
}

}  // namespace
