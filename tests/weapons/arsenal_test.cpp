// The weapon set across the members of a room: the owner's choice shows on every copy, and
// calls about a character from anyone but its owner are dropped.
#include "game/catalog/CatalogLoader.h"
#include "game/character/CharacterCalls.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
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
// dies after the hits its hit points allow, and the frag reaches A.
TEST_F(ArsenalTest, AShooterKillsATargetInFrontOfIt) {
    TwoMembers();
    // B stands 6 m in front of A, facing it.
    const engine::Vector3 at = a->ours()->transform().position();
    b->In([&] { b->ours()->transform().SetPosition(at + engine::Vector3{0, 0, 6}); return 0; });
    Steps(30);
    PlayerWeaponManager* mine = Set(*a, av);
    ASSERT_TRUE(mine);
    ASSERT_EQ(b->ours()->HP(), 70);
    ASSERT_EQ(b->ours()->health->DeathsCount, 0);
    ASSERT_EQ(a->ours()->health->FragsCount, 0);
    ASSERT_EQ(mine->CurrentGunId(), "pistol");
    a->In([&] {
        mine->bulletTargetPoint = at + engine::Vector3{0, 1.0f, 6};
        a->ours()->StartShoot(0.0f);
        return 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return b->ours() && b->ours()->HP() < 70; }, 300)) << "B's owner took no damage";
    EXPECT_GT(b->copyOf(av)->shotsFired, 0) << "B's copy of A plays the shots";
    ASSERT_TRUE(PumpUntil([&] { return b->ours() && b->ours()->health->DeathsCount > 0; }, 1000)) << "B never died";
    // 70 hit points, 10 a pistol hit: the seventh push kills. Had B's copy of A hurt B as well, B
    // would have died after four.
    EXPECT_EQ(a->ours()->shotsFired, 7);
    ASSERT_TRUE(PumpUntil([&] { return a->ours()->health->FragsCount > 0; }, 200)) << "A got no frag";
}

}  // namespace
