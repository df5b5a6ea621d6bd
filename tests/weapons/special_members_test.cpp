// The special weapons across two members of one room: a swing hurts once, from the swinger's
// member only; the flamethrower burns on every copy but hurts from the owner's alone; the
// launchers' owner counts the rounds and replays each shot on every member until the magazine
// is empty, and then only clicks.
#include "engine/render/Renderers.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterHealth.h"
#include "game/weapons/Grenades.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/SpecialWeapons.h"
#include "tests/game/RoomFixture.h"
#include "tests/weapons/Fixtures.h"

using namespace game;
using gametest::Member;
using gametest::RoomTest;
using engine::Vector3;

namespace {

constexpr float kMaxHP = 70;

class SpecialRoomTest : public RoomTest {
protected:
    // A and B in a PvP room; B stands `ahead` m in front of A, both facing +z.
    void TwoMembers(float ahead) {
        a = &Join(GameMode::PvP);
        b = &Join(GameMode::PvP);
        ASSERT_TRUE(AllSeeEachOther());
        av = a->viewOf(a->ours());
        bv = b->viewOf(b->ours());
        for (auto& m : members)
            m->In([&] { return m->ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>(); });
        const Vector3 at = a->ours()->transform().position();
        a->In([&] { a->ours()->transform().SetEulerAngles({0, 0, 0}); return 0; });
        b->In([&] { b->ours()->transform().SetPosition(at + Vector3{0, 0, ahead}); return 0; });
        Steps(40);
    }
    // A takes up a weapon it owns from now on; every member shows it.
    BaseWeaponScript* Arm(const char* id) {
        a->In([&] {
            auto* set = a->ours()->GetComponent<PlayerWeaponManager>();
            BaseWeaponScript* w = set->GetGunById(id);
            if (w) set->ActiveGuns.push_back(w);
            set->SelectWeaponById(id);
            return 0;
        });
        Steps(10);
        return Weapon(*a, id);
    }
    // `m`'s copy of A's weapon, when it is the current one there.
    BaseWeaponScript* Weapon(Member& m, const char* id) {
        auto* set = m.copyOf(av)->GetComponent<PlayerWeaponManager>();
        BaseWeaponScript* w = set->CurrentWeapon.get();
        EXPECT_TRUE(w && w->ID() == id) << "member shows " << (w ? w->ID() : "nothing");
        return w && w->ID() == id ? w : nullptr;
    }
    // A presses the shoot button, looking at B.
    void Press() {
        a->In([&] {
            CharacterMotor* me = a->ours();
            me->SetTargetAndLookPoint(me->transform().position() + Vector3{0, 1, 30});
            me->StartShoot(0);
            return 0;
        });
    }
    void Release() { a->In([&] { a->ours()->StopShooting(); return 0; }); }
    float HP(Member& m, int view) { return m.copyOf(view)->HP(); }
    int Live(Member& m, const char* templateName) {
        return static_cast<int>(weapontest::Spawned(m.ctx, templateName).size());
    }

    Member* a = nullptr;
    Member* b = nullptr;
    int av = 0, bv = 0;
};

TEST_F(SpecialRoomTest, ASwingHurtsOnceFromTheSwingersMemberOnly) {
    TwoMembers(1.8f);
    auto* katana = dynamic_cast<BaseMeleeWeapon*>(Arm("katana"));
    ASSERT_NE(katana, nullptr);
    // The melee event on both copies of A: only A's own strikes.
    for (auto& m : members) m->In([&] { m->copyOf(av)->ApplyMeleeAttack(); return 0; });
    Steps(20);
    for (auto& m : members) EXPECT_FLOAT_EQ(HP(*m, bv), kMaxHP - katana->damagePerHit);
    EXPECT_EQ(b->copyOf(bv)->health->lastDamagedMeViewId, av);
    // The attack clip's own melee event lands the next blow while the button is held.
    Press();
    ASSERT_TRUE(PumpUntil([&] { return HP(*b, bv) < kMaxHP - katana->damagePerHit; }, 100));
    Release();
    Steps(20);
    const float left = HP(*b, bv);
    EXPECT_FLOAT_EQ(std::fmod(kMaxHP - left, katana->damagePerHit), 0) << "whole blows only";
    // Out of reach: nothing.
    b->In([&] { b->ours()->transform().Translate({0, 0, 3}); return 0; });
    Steps(20);
    a->In([&] { a->ours()->ApplyMeleeAttack(); return 0; });
    Steps(20);
    EXPECT_FLOAT_EQ(HP(*b, bv), left);
}

TEST_F(SpecialRoomTest, TheFlameBurnsOnEveryCopyButHurtsFromTheOwnersOnly) {
    TwoMembers(3.0f);
    ASSERT_NE(Arm("flamethrower"), nullptr);
    int burntOn = 0;
    for (auto& m : members) {
        auto* f = dynamic_cast<FlameThrowerGun*>(Weapon(*m, "flamethrower"));
        ASSERT_NE(f, nullptr);
        m->In([&] { f->PushBullet(); return 0; });
        burntOn += f->lastBurnt() == &m->copyOf(bv)->gameObject();
        EXPECT_TRUE(f->fireFlameAttack->isPlaying());
    }
    EXPECT_EQ(burntOn, 2) << "each copy's flame reaches B";
    Steps(20);
    const float damage = static_cast<float>(Weapon(*a, "flamethrower")->data.bulletDamage);
    for (auto& m : members) EXPECT_FLOAT_EQ(HP(*m, bv), kMaxHP - damage) << "one burn, not one per member";
}

TEST_F(SpecialRoomTest, TheMissileLauncherCountsItsRoundsOnTheOwner) {
    TwoMembers(12.0f);
    auto* rpg = dynamic_cast<MiniRPG*>(Arm("rocket_launcher"));
    ASSERT_NE(rpg, nullptr);
    auto* remote = dynamic_cast<MiniRPG*>(Weapon(*b, "rocket_launcher"));
    ASSERT_NE(remote, nullptr);
    const int rounds = rpg->ammo;
    ASSERT_GT(rounds, 0);
    int replayed = 0;
    for (int shot = 0; shot < rounds + 2; ++shot) {
        // The shoot event on both copies: only the owner decides, the call replays it on both.
        const int before = Live(*b, "Missile1Template");
        for (auto& m : members) m->In([&] { Weapon(*m, "rocket_launcher")->PushBullet(); return 0; });
        Steps(2);
        replayed += Live(*b, "Missile1Template") > before;
        Steps(30);  // the missile goes off far away or expires
    }
    EXPECT_EQ(replayed, rounds) << "one missile a round on the other member, none once empty";
    EXPECT_EQ(rpg->ammo, 0);
    EXPECT_EQ(rpg->dryFires, 2);
    EXPECT_FALSE(rpg->missileInBarrel->activeSelf()) << "the owner's barrel is empty";
    EXPECT_EQ(remote->ammo, rounds) << "other copies keep their starting count";
    EXPECT_TRUE(remote->missileInBarrel->activeSelf());
}

TEST_F(SpecialRoomTest, TheGrenadeLaunchersCountTheirRoundsAndTheArmLauncherThrowsOncePerPress) {
    TwoMembers(15.0f);
    struct Case {
        const char* id;
        bool contactFuse;
        bool stopsAfterEachThrow;
    } cases[] = {{"grenade_launcher", true, false}, {"arm_grenade_launcher", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BaseWeaponScript* w = Arm(c.id);
        ASSERT_NE(w, nullptr);
        const int rounds = w->ammo;
        ASSERT_GT(rounds, 0);
        int thrown = 0;
        for (int press = 0; press < rounds + 1; ++press) {
            // A short press: the attack clip's shoot event pushes once on every copy.
            const int before = Live(*b, "grenadeTemplate");
            Press();
            Steps(8);
            const auto live = weapontest::Spawned(b->ctx, "grenadeTemplate");
            if (static_cast<int>(live.size()) > before) {
                ++thrown;
                const auto* fuse = live.back()->GetComponent<ContactFuse>();
                EXPECT_EQ(fuse && fuse->armed, c.contactFuse);
            }
            if (press < rounds) {
                EXPECT_EQ(a->ours()->isNowShooting, !c.stopsAfterEachThrow) << "press " << press;
            }
            Release();
            Steps(200);  // every grenade has gone off
            // A short press lands the grenade close by, and a blast hurts its thrower too.
            a->In([&] { a->ours()->ApplyHeal(1000); return 0; });
        }
        EXPECT_EQ(thrown, rounds);
        EXPECT_EQ(w->ammo, 0);
        EXPECT_EQ(Weapon(*b, c.id)->ammo, rounds);
    }
}

}  // namespace
