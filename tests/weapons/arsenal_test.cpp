// The weapon set across the members of a room: the owner's choice shows on every copy, calls
// about a character from anyone but its owner are dropped, shots kill, magazines reload, pickups
// count, each weapon keeps its pace, and each member marks whom its player sees.
#include <algorithm>

#include "engine/physics/Collider.h"
#include "game/catalog/CatalogLoader.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterCalls.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/character/Pickups.h"
#include "game/weapons/Weapons.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using gametest::Member;
using gametest::RoomTest;

namespace {

class ArsenalTest : public RoomTest {
protected:
    void TwoMembers() {
        catalog = game::LoadCatalogDir(gametest::kRoomData + "/catalog").content;
        a = &Join(GameMode::PvP);
        b = &Join(GameMode::PvP);
        ASSERT_TRUE(PumpUntil([&] { return a->gc()->OtherPlayers.size() == 1 && b->gc()->OtherPlayers.size() == 1; }));
        av = a->viewOf(a->ours());
        Steps(20);
    }
    PlayerWeaponManager* Set(Member& m, int view) {
        CharacterMotor* c = m.copyOf(view);
        return c ? c->GetComponent<PlayerWeaponManager>() : nullptr;
    }
    BaseWeaponScript* Gun(Member& m, int view) {
        PlayerWeaponManager* set = Set(m, view);
        return set ? set->CurrentWeapon.get() : nullptr;
    }
    // A picks the weapon up and holds it; every copy follows.
    void Arm(const std::string& id) {
        PlayerWeaponManager* mine = Set(*a, av);
        a->In([&] { mine->PickupThisGun(id); mine->SelectWeaponById(id); return 0; });
        Steps(10);
        ASSERT_EQ(mine->CurrentGunId(), id);
        ASSERT_EQ(Set(*b, av)->CurrentGunId(), id);
    }
    // A holds the trigger, aiming at a point 20 m ahead at chest height.
    void HoldTrigger() {
        const engine::Vector3 at = a->ours()->transform().position();
        a->In([&] {
            Set(*a, av)->bulletTargetPoint = at + engine::Vector3{0, 1.0f, 20};
            a->ours()->StartShoot(0.0f);
            return 0;
        });
    }
    // The state B's copy of A plays on the attack layer.
    std::string CopysTopState() {
        CharacterMotor* c = b->copyOf(av);
        engine::Animator* anim = c && c->characterAnimation ? c->characterAnimation->animator.get() : nullptr;
        if (!anim || !anim->controller()) return {};
        return std::string(anim->GetCurrentState(anim->controller()->FindLayer("TopLayer")).name);
    }
    Member* a = nullptr;
    Member* b = nullptr;
    int av = 0;
};

TEST_F(ArsenalTest, TheOwnersChoiceShowsOnEveryCopyAndOthersCannotChooseForIt) {
    TwoMembers();
    PlayerWeaponManager* mine = Set(*a, av);
    PlayerWeaponManager* theirs = Set(*b, av);
    ASSERT_TRUE(mine && theirs);
    // A fresh player owns the free pistol only; another id falls back to it.
    a->In([&] { mine->SelectWeaponById("sniper_rifle"); return 0; });
    Steps(10);
    EXPECT_EQ(mine->CurrentGunId(), "pistol");
    EXPECT_EQ(theirs->CurrentGunId(), "pistol");
    // Picked up, then chosen: every member follows.
    a->In([&] { mine->PickupThisGun("shotgun"); mine->SelectWeaponById("shotgun"); return 0; });
    Steps(10);
    EXPECT_EQ(mine->CurrentGunId(), "shotgun");
    EXPECT_EQ(theirs->CurrentGunId(), "shotgun");
    // B speaks for A's character: dropped on both members.
    b->In([&] { b->copyOf(av)->view()->RPC(kCreateWeaponRPC, net::RpcTarget::All, std::string("pistol")); return 0; });
    Steps(10);
    EXPECT_EQ(mine->CurrentGunId(), "shotgun");
    EXPECT_EQ(theirs->CurrentGunId(), "shotgun");
}

TEST_F(ArsenalTest, NextAndPreviousWrapOverTheOwnedWeapons) {
    TwoMembers();
    PlayerWeaponManager* mine = Set(*a, av);
    ASSERT_TRUE(mine);
    a->In([&] { mine->PickupThisGun("revolver"); return 0; });
    ASSERT_EQ(mine->ActiveGunIds(), (std::vector<std::string>{"pistol", "revolver"}));
    const struct { int sign; const char* id; } steps[] = {{+1, "revolver"}, {+1, "pistol"}, {-1, "revolver"}, {-1, "pistol"}};
    for (const auto& s : steps) {
        a->In([&] { mine->SelectNextWeapon(s.sign); return 0; });
        Steps(5);
        EXPECT_EQ(mine->CurrentGunId(), s.id) << s.sign;
    }
}

// A's shots at B: B's copy of A fires too, only A's bullets hurt, B's owner takes the damage and
// dies after the hits its hit points allow, and the frag reaches A. For weapons of different
// damage: 70 hit points take seven pistol hits (10) and three revolver hits (24).
struct KillCase {
    const char* weapon;
    int pushes;
};

class ArsenalKillTest : public ArsenalTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(ArsenalKillTest, AShooterKillsATargetInFrontOfIt) {
    const KillCase k = GetParam();
    TwoMembers();
    if (std::string(k.weapon) != "pistol") Arm(k.weapon);
    // B stands 6 m in front of A, facing it.
    const engine::Vector3 at = a->ours()->transform().position();
    b->In([&] { b->ours()->transform().SetPosition(at + engine::Vector3{0, 0, 6}); return 0; });
    Steps(30);
    PlayerWeaponManager* mine = Set(*a, av);
    ASSERT_TRUE(mine);
    ASSERT_EQ(b->ours()->HP(), 70);
    ASSERT_EQ(b->ours()->health->DeathsCount, 0);
    ASSERT_EQ(a->ours()->health->FragsCount, 0);
    ASSERT_EQ(mine->CurrentGunId(), k.weapon);
    a->In([&] {
        mine->bulletTargetPoint = at + engine::Vector3{0, 1.0f, 6};
        a->ours()->StartShoot(0.0f);
        return 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return b->ours() && b->ours()->HP() < 70; }, 300)) << "B's owner took no damage";
    EXPECT_GT(b->copyOf(av)->shotsFired, 0) << "B's copy of A plays the shots";
    ASSERT_TRUE(PumpUntil([&] { return b->ours() && b->ours()->health->DeathsCount > 0; }, 1000)) << "B never died";
    // Had B's copy of A hurt B as well, B would have died after about half the pushes.
    EXPECT_EQ(a->ours()->shotsFired, k.pushes);
    ASSERT_TRUE(PumpUntil([&] { return a->ours()->health->FragsCount > 0; }, 200)) << "A got no frag";
}

INSTANTIATE_TEST_SUITE_P(Weapons, ArsenalKillTest, ::testing::Values(KillCase{"pistol", 7}, KillCase{"revolver", 3}),
                         [](const auto& p) { return std::string(p.param.weapon); });

// The pistol's 12 rounds with 14 in reserve: two reloads (the second a short one), then dry fire.
TEST_F(ArsenalTest, AnEmptyMagazineReloadsOnEveryCopyUntilTheReserveRunsOut) {
    TwoMembers();
    BaseWeaponScript* w = Gun(*a, av);
    BaseWeaponScript* copy = Gun(*b, av);
    ASSERT_TRUE(w && copy);
    ASSERT_EQ(w->ID(), "pistol");
    ASSERT_EQ(w->ammo, 12);
    w->totalAmmoCount = copy->totalAmmoCount = 14;
    int started = 0, reloaded = 0;
    a->In([&] {
        CharacterEvents& ev = GetCharacterEvents(a->ctx);
        ev.WeaponReloadStarted.Subscribe([&](CharacterMotor*, const std::string&) { ++started; });
        ev.WeaponReloaded.Subscribe([&](CharacterMotor*, const std::string&) { ++reloaded; });
        return 0;
    });
    HoldTrigger();
    int copyReloads = 0;
    std::string last;
    const bool done = PumpUntil([&] {
        const std::string now = CopysTopState();
        if (now == "Reload" && last != "Reload") ++copyReloads;
        last = now;
        return w->dryFires > 0;
    }, 2000);
    ASSERT_TRUE(done) << "never ran dry; shots " << a->ours()->shotsFired;
    EXPECT_EQ(a->ours()->shotsFired, 12 + 12 + 2) << "each reload refilled the magazine, and the shooting went on";
    EXPECT_EQ(started, 2);
    EXPECT_EQ(reloaded, 2);
    EXPECT_EQ(copyReloads, 2) << "B's copy of A plays both reloads";
    EXPECT_EQ(w->ammo, 0);
    EXPECT_EQ(w->totalAmmoCount, 0);
    // The trigger still held: only clicks, no shot and no further reload.
    const int dry = w->dryFires;
    Steps(60);
    EXPECT_EQ(a->ours()->shotsFired, 26);
    EXPECT_GT(w->dryFires, dry);
    EXPECT_FALSE(w->isReloading);
    EXPECT_EQ(started, 2);
}

// The reload key tops up the magazine, keeping the rounds still in it; only the owner's asks count.
TEST_F(ArsenalTest, AnAskedReloadTopsTheMagazineUp) {
    TwoMembers();
    PlayerWeaponManager* mine = Set(*a, av);
    PlayerWeaponManager* theirs = Set(*b, av);
    BaseWeaponScript* w = Gun(*a, av);
    ASSERT_TRUE(w && theirs);
    const int reserve = w->totalAmmoCount;
    a->In([&] { mine->Reload(); return 0; });
    EXPECT_FALSE(w->isReloading) << "a full magazine does not reload";
    w->ammo = 5;
    b->In([&] { theirs->Reload(); return 0; });
    Steps(5);
    EXPECT_FALSE(w->isReloading) << "B cannot reload A's weapon";
    a->In([&] { mine->Reload(); return 0; });
    EXPECT_TRUE(w->isReloading);
    ASSERT_TRUE(PumpUntil([&] { return !w->isReloading; }, 200));
    EXPECT_EQ(w->ammo, 12);
    EXPECT_EQ(w->totalAmmoCount, reserve - 7);
}

// Shots a second with the trigger held follow each weapon's rate in data, on both copies.
TEST_F(ArsenalTest, EachWeaponFiresAtItsOwnRate) {
    TwoMembers();
    const char* ids[] = {"pistol", "machine_gun"};
    float measured[2] = {};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(ids[i]);
        if (i > 0) Arm(ids[i]);
        const float rate = a->In([&] { return FindWeaponData(a->ctx, ids[i])->fireRate; });
        HoldTrigger();
        ASSERT_TRUE(PumpUntil([&] { return Gun(*a, av)->shootedBulletsCount > 0; }, 100));
        const int a0 = a->ours()->shotsFired, b0 = b->copyOf(av)->shotsFired;
        Steps(150);  // 3 s
        const int shots = a->ours()->shotsFired - a0;
        measured[i] = shots / 3.0f;
        // A cycle ends on a frame: at most one frame (0.02 s) longer than the rate asks.
        EXPECT_LE(measured[i], rate * 1.05f);
        EXPECT_GE(measured[i], 1.0f / (1.0f / rate + 0.02f) * 0.95f);
        EXPECT_NEAR(b->copyOf(av)->shotsFired - b0, shots, 2) << "B's copy of A keeps the same pace";
        a->In([&] { a->ours()->StopShooting(); return 0; });
        Steps(30);
    }
    EXPECT_GT(measured[1], 2.5f * measured[0]);
}

// Pickups touched by A: every member removes its own copy; the owner's counts change as the
// pickup says, and B's copy of A takes ammunition too.
TEST_F(ArsenalTest, AmmunitionAndWeaponPickups) {
    TwoMembers();
    struct Case {
        const char* tag;
        const char* gun;
        int ammo, reserve;  // A's pistol afterwards, from 12 and 48
        int copyAmmo;
        bool ownsShotgun;
    } cases[] = {
        {kAmmoTag, "", 18, 48, 18, false},
        {kPickupGunTag, "shotgun", 12, 48, 12, true},   // owned, not chosen
        {kPickupGunTag, "pistol", 12, 60, 12, true},    // the shown one: a magazine more in reserve
    };
    PlayerWeaponManager* mine = Set(*a, av);
    BaseWeaponScript* w = Gun(*a, av);
    BaseWeaponScript* copy = Gun(*b, av);
    ASSERT_TRUE(w && copy);
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.gun);
        w->ammo = copy->ammo = 12;
        w->totalAmmoCount = copy->totalAmmoCount = 48;
        x += 4;
        const engine::Vector3 spot = a->ours()->transform().position() + engine::Vector3{x, 0, 0};
        auto place = [&](Member& m) {
            return m.In([&] {
                engine::GameObject* p = m.ctx.CreateGameObject("pickup");
                p->SetTag(c.tag);
                p->transform().SetPosition(spot + engine::Vector3{0, 0.5f, 0});
                p->AddComponent<engine::SphereCollider>(0.5f)->SetTrigger(true);
                if (*c.gun) p->AddComponent<WeaponPickup>()->gunId = c.gun;
                return engine::Ref<engine::GameObject>(p);
            });
        };
        engine::Ref<engine::GameObject> onA = place(*a), onB = place(*b);
        Steps(2);
        a->In([&] { a->ours()->transform().SetPosition(spot); return 0; });
        ASSERT_TRUE(PumpUntil([&] { return !onA && !onB; }, 200)) << "still on A: " << bool(onA) << ", on B: " << bool(onB);
        EXPECT_EQ(w->ammo, c.ammo);
        EXPECT_EQ(w->totalAmmoCount, c.reserve);
        EXPECT_EQ(copy->ammo, c.copyAmmo);
        const auto owned = mine->ActiveGunIds();
        EXPECT_EQ(std::find(owned.begin(), owned.end(), "shotgun") != owned.end(), c.ownsShotgun);
        EXPECT_EQ(mine->CurrentGunId(), "pistol");
        EXPECT_EQ(Set(*b, av)->CurrentGunId(), "pistol");
    }
}

// The owner alone decides an owner-decided gun's shots: its push reaches every member's copy of
// the holder; the same push on another member's copy sends nothing.
TEST_F(ArsenalTest, AnOwnerDecidedGunFiresOnEveryMemberFromTheOwnerOnly) {
    TwoMembers();
    auto mount = [&](Member& m, bool withHolder) {
        return m.In([&] {
            CharacterMotor* c = m.copyOf(av);
            engine::GameObject* go = m.ctx.CreateGameObject("turret");
            go->transform().SetParent(&c->transform(), false);
            go->transform().SetLocalPosition({0, 1.5f, 0});
            auto* gun = go->AddComponent<SyncShootGun>();
            gun->data = *FindWeaponData(m.ctx, "machine_gun");
            gun->Prepare();
            gun->parentNetworkView = c->view();
            if (withHolder) gun->shootRPCDelegate = c;
            return gun;
        });
    };
    SyncShootGun* ownerGun = mount(*a, true);
    SyncShootGun* otherGun = mount(*b, true);
    SyncShootGun* loose = mount(*a, false);
    BaseWeaponScript* copy = Gun(*b, av);
    ASSERT_TRUE(copy);
    const int full = ownerGun->ammo;

    b->In([&] { otherGun->PushBulletEvent(); return 0; });
    a->In([&] { loose->PushBulletEvent(); return 0; });
    Steps(5);
    EXPECT_FALSE(copy->currentBullet) << "nothing left B's member, nor the gun without a holder";
    EXPECT_EQ(otherGun->ammo, full);
    EXPECT_EQ(loose->ammo, full);

    a->In([&] { ownerGun->PushBulletEvent(); ownerGun->PushBulletEvent(); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return bool(copy->currentBullet); }, 50)) << "B's member replays the shot";
    EXPECT_TRUE(Gun(*a, av)->currentBullet) << "and so does the owner's";
    EXPECT_EQ(ownerGun->ammo, full - 2);
    EXPECT_EQ(ownerGun->shootedBulletsCount, 2);
}

// Each member marks the other characters its local player sees with a clear line.
TEST_F(ArsenalTest, CharactersInClearViewAreMarkedOnTheMemberThatSeesThem) {
    TwoMembers();
    const engine::Vector3 at = a->ours()->transform().position();
    b->In([&] { b->ours()->transform().SetPosition(at + engine::Vector3{0, 0, 6}); return 0; });
    Steps(30);
    CharacterMotor* bOnA = a->copyOf(b->viewOf(b->ours()));
    CharacterMotor* aOnB = b->copyOf(av);
    ASSERT_TRUE(bOnA && aOnB);
    auto fresh = [](Member& m, CharacterMotor* c) {
        return m.In([&] { return m.ctx.time().time - c->lastAtGunPointTime < 0.13; });
    };
    EXPECT_TRUE(fresh(*a, bOnA));
    EXPECT_TRUE(fresh(*b, aOnB));
    // A wall between them on A's member only: A loses sight of B; B still sees A.
    a->In([&] {
        engine::GameObject* wall = a->ctx.CreateGameObject("wall");
        wall->transform().SetPosition(at + engine::Vector3{0, 1, 3});
        wall->AddComponent<engine::BoxCollider>(engine::Vector3{6, 4, 0.5f});
        return 0;
    });
    Steps(20);
    EXPECT_FALSE(fresh(*a, bOnA));
    EXPECT_TRUE(fresh(*b, aOnB));
}

}  // namespace
