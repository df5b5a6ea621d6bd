// The hand grenade across the members of a room: the throw plays on every copy, the grenade
// leaves the hand on every member at the clip's release, goes off after its fuse, and hurts only
// from the thrower's member (once per victim); the weapon is hidden during the throw.
#include <vector>

#include "game/character/CharacterCalls.h"
#include "game/character/CharacterEvents.h"
#include "game/weapons/Grenades.h"
#include "tests/game/RoomFixture.h"
#include "tests/weapons/Fixtures.h"

using namespace game;
using engine::Vector3;
using gametest::Member;
using gametest::RoomTest;

namespace {

constexpr const char* kGrenade = "grenadeTemplate";

class GrenadeRoomTest : public RoomTest {
protected:
    void ThreeMembers() {
        a = &Join(GameMode::PvP);
        b = &Join(GameMode::PvP);
        c = &Join(GameMode::PvP);
        ASSERT_TRUE(AllSeeEachOther());
        av = a->viewOf(a->ours());
        bv = b->viewOf(b->ours());
        Steps(150);  // the characters start on one spawn point and push apart
    }
    int Live(Member& m) { return static_cast<int>(weapontest::Spawned(m.ctx, kGrenade).size()); }
    ArmGrenade* GrenadeOn(Member& m) {
        auto live = weapontest::Spawned(m.ctx, kGrenade);
        return live.empty() ? nullptr : live.front()->GetComponent<ArmGrenade>();
    }

    Member* a = nullptr;
    Member* b = nullptr;
    Member* c = nullptr;
    int av = 0, bv = 0;
};

TEST_F(GrenadeRoomTest, TheThrowSpawnsTheGrenadeOnEveryMemberAtTheRelease) {
    ThreeMembers();
    std::vector<std::pair<Member*, bool>> hidden;
    for (Member* m : {a, b, c})
        GetCharacterEvents(m->ctx).WeaponHidden.Subscribe([&, m](CharacterMotor* who, bool h) {
            if (who->ViewId() == av) hidden.push_back({m, h});
        });
    const Vector3 hand = a->ours()->grenagePivot->position();
    a->In([&] { a->ours()->ThrowGrenade(); return 0; });

    // The clip releases a third of a second in: nothing flies before, the weapon is already hidden.
    Steps(8);
    for (Member* m : {a, b, c}) EXPECT_EQ(Live(*m), 0) << "not before the release";
    int steps = 8;
    ASSERT_TRUE(PumpUntil([&] { ++steps; return Live(*a) == 1 && Live(*b) == 1 && Live(*c) == 1; }, 100));
    EXPECT_LT(steps * 0.02, 0.6) << "released with the clip's event";
    for (Member* m : {a, b, c}) {
        ArmGrenade* g = GrenadeOn(*m);
        ASSERT_NE(g, nullptr);
        EXPECT_LT((g->transform().position() - hand).magnitude(), 2.0f) << "from A's hand";
        ASSERT_NE(g->parentNetworkView.get(), nullptr);
        EXPECT_EQ(g->parentNetworkView->viewID(), av) << "held by A's character on every member";
    }
    // The weapon came back at the clip's end, on every copy.
    Steps(30);
    for (Member* m : {a, b, c}) {
        int downs = 0, ups = 0;
        for (auto& [who, h] : hidden)
            if (who == m) (h ? downs : ups)++;
        EXPECT_EQ(downs, 1);
        EXPECT_EQ(ups, 1);
    }
    // The fuse: gone on every member about three seconds after the release.
    Steps(static_cast<int>(ArmGrenade::kFuse / 0.02f) + 5);
    for (Member* m : {a, b, c}) EXPECT_EQ(Live(*m), 0);
}

TEST_F(GrenadeRoomTest, TheBlastHurtsAVictimOnceFromTheThrowersMemberOnly) {
    ThreeMembers();
    CharacterMotor* victim = b->ours();
    const float before = victim->HP();
    // Each member places its own copy at B's feet and lets it go off: three copies, one hit.
    for (Member* m : {a, b, c})
        m->In([&] {
            ArmGrenade* g = WeaponsPoolManager::instance()->ThrowGrenade(m->copyOf(av), m->copyOf(bv)->transform().position(),
                                                                          {0, 0, 1});
            g->Explode();
            return 0;
        });
    Steps(20);
    EXPECT_NEAR(victim->HP(), before - 40, 0.01f) << "full damage at the centre, once";
}

TEST(GrenadeDamage, TheWholeDamageEverywhereInReachAndNothingBeyond) {
    ArmGrenade g;
    struct Case { float distance, expected; };
    for (Case k : {Case{0, 40}, Case{2.5f, 40}, Case{5, 40}, Case{5.01f, 0}, Case{50, 0}})
        EXPECT_NEAR(g.DamageAt(k.distance), k.expected, 0.01f) << k.distance;
}

TEST_F(GrenadeRoomTest, AReleaseFromSomeoneElseOrWithABadPoseIsDropped) {
    ThreeMembers();
    // B claims A's release; then A itself sends one going nowhere.
    b->In([&] { return b->copyOf(av)->view()->RPC(kThrowGrenadeEvR, net::RpcTarget::All, Vector3{0, 1, 0}, Vector3{0, 0, 1}); });
    a->In([&] {
        return a->ours()->view()->RPC(kThrowGrenadeEvR, net::RpcTarget::All, Vector3{0, 1, 0}, Vector3{0, 0, 0});
    });
    Steps(20);
    for (Member* m : {a, b, c}) EXPECT_EQ(Live(*m), 0);
}

}  // namespace
