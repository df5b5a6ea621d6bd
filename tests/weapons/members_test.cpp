// Projectiles across the members of a room: every member has its own copy of each shot; the gun
// bullet hurts only from the shooter's copy and never its own character; a missile hurts from
// the shooter's copy only, once per receiver, and passes its shooter.
#include "game/character/CharacterHealth.h"
#include "tests/game/RoomFixture.h"
#include "tests/weapons/Fixtures.h"

using namespace game;
using gametest::Member;
using gametest::RoomTest;
using engine::Vector3;

namespace {

constexpr float kMaxHP = 70;

class RoomShotTest : public RoomTest {
protected:
    void ThreeMembers() {
        a = &Join(GameMode::PvP);
        b = &Join(GameMode::PvP);
        c = &Join(GameMode::PvP);
        ASSERT_TRUE(AllSeeEachOther());
        av = a->viewOf(a->ours());
        bv = b->viewOf(b->ours());
        cv = c->viewOf(c->ours());
        for (auto& m : members)
            m->In([&] { return m->ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
        // The characters start on one spawn point and push apart; let every member's copies settle.
        Steps(150);
    }
    // On `m`, a projectile of `type` 4 units above its copy of `target`, heading down.
    BaseBulletScript* ShootDownAt(Member& m, BulletType type, int target, int shooter, int damage,
                                  float radius = 0) {
        return m.In([&]() -> BaseBulletScript* {
            const Vector3 top = m.copyOf(target)->transform().position() + Vector3{0, 4, 0};
            BaseBulletScript* shot = WeaponsPoolManager::instance()->Shoot(
                type, top, engine::Quaternion::LookRotation({0, -1, 0}, {0, 0, 1}), shooter, shooter == m.viewOf(m.ours()));
            if (!shot) return nullptr;
            if (auto* missile = dynamic_cast<game::Missile*>(shot); missile && radius > 0) missile->damageRadius = radius;
            shot->SetDamage(damage);
            return shot;
        });
    }
    float HP(Member& m, int view) { return m.copyOf(view)->HP(); }
    int Live(Member& m, const char* templateName) {
        return static_cast<int>(weapontest::Spawned(m.ctx, templateName).size());
    }

    Member* a = nullptr;
    Member* b = nullptr;
    Member* c = nullptr;
    int av = 0, bv = 0, cv = 0;
};

TEST_F(RoomShotTest, AGunBulletHurtsOnlyFromTheShootersCopyAndOnlyOthers) {
    ThreeMembers();
    // a fires at b on every member, as the shot's replay does: only a's copy is the original.
    for (auto& m : members) ASSERT_NE(ShootDownAt(*m, BulletType::SmallBullet, bv, av, 12), nullptr);
    for (auto& m : members) EXPECT_EQ(Live(*m, kBulletParticlesTemplate), 1) << "every copy shows its sparks";
    Steps(20);
    for (auto& m : members) {
        EXPECT_FLOAT_EQ(HP(*m, bv), kMaxHP - 12) << "damaged once, by a's copy";
        EXPECT_EQ(m->copyOf(bv)->health->lastDamagedMeViewId, av);
    }
    // a fires at itself point-blank: sparks and a hole, no damage.
    ASSERT_NE(ShootDownAt(*a, BulletType::SmallBullet, av, av, 12), nullptr);
    EXPECT_EQ(Live(*a, kBulletHoleTemplate), 2);
    Steps(20);
    for (auto& m : members) EXPECT_FLOAT_EQ(HP(*m, av), kMaxHP);
}

TEST_F(RoomShotTest, AMissileHurtsOnceFromTheShootersCopyOnly) {
    ThreeMembers();
    // a's missile at c: each of the three copies goes off at c's capsule; only a's reports it.
    for (auto& m : members) ASSERT_NE(ShootDownAt(*m, BulletType::Missile1, cv, av, 10, 1.0f), nullptr);
    Steps(40);
    for (auto& m : members) {
        EXPECT_EQ(Live(*m, kMissile1ExplosionTemplate), 1);
        EXPECT_FLOAT_EQ(HP(*m, cv), kMaxHP - 10) << "three copies, one damage call";
    }
}

TEST_F(RoomShotTest, AMissileLeavesItsShootersBodyAndDoesNotHurtIt) {
    ThreeMembers();
    // Launched from inside the shooter's own capsule, downwards: it passes the shooter and goes
    // off at the ground below, sparing the shooter though it is in the radius.
    BaseBulletScript* m = a->In([&]() -> BaseBulletScript* {
        const Vector3 chest = a->ours()->transform().position() + Vector3{0, 1, 0};
        auto* shot = WeaponsPoolManager::instance()->Shoot(BulletType::Missile1, chest,
                                                           engine::Quaternion::LookRotation({0, -1, 0}, {0, 0, 1}), av, true);
        shot->SetDamage(25);
        return shot;
    });
    ASSERT_NE(m, nullptr);
    Steps(40);
    EXPECT_FALSE(m->gameObject().activeInHierarchy());
    auto booms = weapontest::Spawned(a->ctx, kMissile1ExplosionTemplate);
    ASSERT_EQ(booms.size(), 1u);
    EXPECT_LT(booms[0]->transform().position().y, 0.3f) << "it went off at the ground, not in the chest";
    for (auto& mem : members) EXPECT_FLOAT_EQ(HP(*mem, av), kMaxHP);
}

}  // namespace
