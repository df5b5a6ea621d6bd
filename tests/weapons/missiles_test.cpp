// Missiles on one member: they go off on contact (not on triggers), hurt every collider in their
// radius once (from the shooter's copy only), show the explosion and go back; and one that touches two things at once goes off
// once.
#include "tests/weapons/Fixtures.h"

using namespace game;
using namespace weapontest;
using engine::Vector3;

namespace {

class MissileTest : public WeaponWorld {
protected:
    MissileTest() { StartPools(); }
    game::Missile* Launch(Vector3 from = {0, 0, 0}, Vector3 dir = {0, 0, 1}, bool original = true) {
        auto* m = pools->CreateBullet<game::Missile>(BulletType::Missile1, from, engine::Quaternion::LookRotation(dir),
                                                     3, original);
        if (m) m->SetDamage(20);
        return m;
    }
    int StepsUntilGone(BaseBulletScript* b, int limit = 200) {
        for (int i = 1; i <= limit; ++i) {
            ctx.Step();
            if (!Out(b)) return i;
        }
        return -1;
    }
};

TEST_F(MissileTest, GoesOffAtAWallHurtingWhatIsInItsRadiusOnce) {
    engine::GameObject* wall = Box("Wall", {0, 0, 10}, {6, 6, 1});
    engine::GameObject* nearby = Box("Nearby", {3, 0, 8}, {1, 1, 1});
    engine::GameObject* far = Box("Far", {12, 0, 8}, {1, 1, 1});
    engine::GameObject* plain = Box("Plain", {-2, 0, 8}, {1, 1, 1}, false);  // no receiver
    (void)plain;
    game::Missile* m = Launch();
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->damageRadius, 5);
    const int steps = StepsUntilGone(m);
    ASSERT_GT(steps, 0);
    // 30 units a second reach the wall's face (9.5, less the missile's own radius) in about 18.
    EXPECT_NEAR(steps, 9.35f / (m->speed * kDt), 2);
    EXPECT_EQ(HitsOf(wall).hits, (std::vector<std::pair<float, int>>{{20.0f, 3}}));
    EXPECT_EQ(HitsOf(nearby).hits.size(), 1u);
    EXPECT_TRUE(HitsOf(far).hits.empty());
    auto booms = Spawned(ctx, kMissile1ExplosionTemplate);
    ASSERT_EQ(booms.size(), 1u);
    EXPECT_NEAR(booms[0]->transform().position().z, m->transform().position().z, 1e-4f);
    Frames(30);
    EXPECT_EQ(HitsOf(wall).hits.size(), 1u);
    EXPECT_EQ(Live(kMissile1ExplosionTemplate), 1);
    Frames(150);
    EXPECT_EQ(Live(kMissile1ExplosionTemplate), 0) << "back after 2.7 s";
}

TEST_F(MissileTest, OnlyTheShootersCopyHurtsAndEachReceiverOnce) {
    // A target with two colliders on one object in the radius takes the damage once; a copy
    // that is not the shooter's shows its blast and hurts nobody (the shooter's copy speaks).
    engine::GameObject* wall = Box("Wall", {0, 0, 10}, {6, 6, 1});
    engine::GameObject* twin = Box("Twin", {2, 0, 8}, {1, 1, 1});
    twin->AddComponent<engine::SphereCollider>(0.5f)->SetCenter({0, 1, 0});
    Launch({0, 0, 0}, {0, 0, 1}, false);
    Frames(40);
    EXPECT_EQ(Live(kMissile1ExplosionTemplate), 1);
    EXPECT_TRUE(HitsOf(wall).hits.empty());
    EXPECT_TRUE(HitsOf(twin).hits.empty());
    Launch({0, 0, 0}, {0, 0, 1}, true);
    Frames(40);
    EXPECT_EQ(HitsOf(wall).hits.size(), 1u);
    EXPECT_EQ(HitsOf(twin).hits, (std::vector<std::pair<float, int>>{{20.0f, 3}}));
}

TEST_F(MissileTest, TriggersDoNotSetItOff) {
    engine::GameObject* zone = Box("Zone", {0, 0, 5}, {6, 6, 2});
    zone->GetComponent<engine::BoxCollider>()->SetTrigger(true);
    engine::GameObject* wall = Box("Wall", {0, 0, 20}, {6, 6, 1});
    game::Missile* m = Launch();
    Frames(20);
    EXPECT_TRUE(Out(m)) << "through the trigger";
    EXPECT_GT(m->transform().position().z, 7);
    EXPECT_EQ(Live(kMissile1ExplosionTemplate), 0);
    Frames(30);
    EXPECT_FALSE(Out(m));
    EXPECT_EQ(HitsOf(wall).hits.size(), 1u);
}

TEST_F(MissileTest, TouchingTwoThingsInOneStepGoesOffOnce) {
    // Two walls side by side, the missile flies into the seam between them.
    engine::GameObject* left = Box("Left", {-0.5f, 0, 10}, {1, 4, 1});
    engine::GameObject* right = Box("Right", {0.5f, 0, 10}, {1, 4, 1});
    game::Missile* m = Launch();
    ASSERT_GT(StepsUntilGone(m), 0);
    Frames(5);
    EXPECT_EQ(HitsOf(left).hits.size(), 1u);
    EXPECT_EQ(HitsOf(right).hits.size(), 1u);
    EXPECT_EQ(Live(kMissile1ExplosionTemplate), 1);
    EXPECT_EQ(EffectPool(kMissile1ExplosionTemplate)->spawnedCount(), 1);
}

TEST_F(MissileTest, OneThatMeetsNothingComesBackAfterItsLife) {
    game::Missile* m = Launch({0, 50, 0}, {0, 1, 0});
    const int frames = static_cast<int>(std::lround(m->lifeTime / kDt));
    Frames(frames - 2);
    EXPECT_TRUE(Out(m));
    Frames(3);
    EXPECT_FALSE(Out(m));
    EXPECT_EQ(Live(kMissile1ExplosionTemplate), 0) << "running out is no explosion";
    EXPECT_EQ(Pool(BulletType::Missile1).freeCount(), 2);
}

TEST_F(MissileTest, EveryContactKindGoesOffAtAWall) {
    for (BulletType t : {BulletType::SingleTank1, BulletType::DoubleTank1, BulletType::FireBall}) {
        SCOPED_TRACE(static_cast<int>(t));
        engine::GameObject* wall = Box("Wall", {0, 0, 6}, {6, 6, 1});
        auto* m = pools->CreateBullet<game::Missile>(t, {0, 0, 0}, {}, 3, true);
        ASSERT_NE(m, nullptr);
        m->SetDamage(4);
        ASSERT_GT(StepsUntilGone(m), 0);
        EXPECT_EQ(HitsOf(wall).hits.size(), 1u);
        ctx.Destroy(wall);
        Frames(200);
    }
}

}  // namespace
