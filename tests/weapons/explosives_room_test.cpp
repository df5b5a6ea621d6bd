// Networked explosives across two members: a chain of barrels set off by one member goes off in
// order, once each, on both; a placed mine fires when something steps on it, or by its fuse.
#include <array>

#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Rigidbody.h"
#include "game/weapons/Explosives.h"
#include "game/weapons/Grenades.h"
#include "tests/game/RoomFixture.h"
#include "tests/weapons/Fixtures.h"

using namespace game;
using engine::Vector3;
using gametest::Member;
using gametest::RoomTest;

namespace {

class ExplosivesRoomTest : public RoomTest {
protected:
    void TwoMembers() {
        a = &Join(GameMode::PvP);
        b = &Join(GameMode::PvP);
        ASSERT_TRUE(AllSeeEachOther());
        av = a->viewOf(a->ours());
        bv = b->viewOf(b->ours());
        Steps(100);
    }
    // Placed by `m` for the room; its view id, 0 when refused.
    int Place(Member& m, const char* templateName, Vector3 at) {
        return m.In([&] {
            engine::GameObject* go = m.net->Instantiate(templateName, at, engine::Quaternion::identity());
            auto* v = go ? go->GetComponent<engine::NetworkView>() : nullptr;
            return v ? v->viewID() : 0;
        });
    }
    template <class T> T* On(Member& m, int view) {
        engine::NetworkView* v = m.net->FindView(view);
        return v ? v->GetComponent<T>() : nullptr;
    }
    Member* a = nullptr;
    Member* b = nullptr;
    int av = 0, bv = 0;
};

TEST_F(ExplosivesRoomTest, AChainOfThreeBarrelsGoesOffInOrderOnceEachOnEveryMember) {
    TwoMembers();
    // A owns the barrels, 3 m apart in a row (each blast reaches the next); B shoots the first.
    std::array<int, 3> barrels{};
    for (int i = 0; i < 3; ++i) barrels[i] = Place(*a, kExplodableBarrelTemplate, {20.0f + 3 * i, 0, 20});
    for (int v : barrels) ASSERT_NE(v, 0);
    ASSERT_TRUE(PumpUntil([&] {
        for (int v : barrels)
            if (!On<ExplodableObject>(*b, v)) return false;
        return true;
    }));
    Steps(5);
    b->In([&] { On<DamageReciver2>(*b, barrels[0])->Damage(40, bv); return 0; });

    // The step at which each copy went off, per member.
    std::array<std::array<int, 3>, 2> wentOff{};
    for (auto& row : wentOff) row.fill(-1);
    for (int step = 0; step < 60; ++step) {
        Step();
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < 3; ++i) {
                auto* e = On<ExplodableObject>(m == 0 ? *a : *b, barrels[i]);
                if (e && e->exploded() && wentOff[m][i] < 0) wentOff[m][i] = step;
            }
    }
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m == 0 ? "owner" : "shooter");
        EXPECT_GE(wentOff[m][0], 0);
        EXPECT_LT(wentOff[m][0], wentOff[m][1]) << "the second after the first";
        EXPECT_LT(wentOff[m][1], wentOff[m][2]) << "the third after the second";
        EXPECT_EQ(weapontest::Spawned(members[m]->ctx, kBigBarrelBombExplosionTemplate).size(), 3u) << "one blast each";
    }
    // A member that counts its own hits later sends the call again: nothing more goes off.
    a->In([&] { On<ExplodableObject>(*a, barrels[0])->_hp = 5; On<DamageReciver2>(*a, barrels[0])->Damage(40, av); return 0; });
    Steps(5);
    for (auto& m : members) EXPECT_EQ(weapontest::Spawned(m->ctx, kBigBarrelBombExplosionTemplate).size(), 3u);
    for (int i = 1; i < 3; ++i) EXPECT_EQ(On<ExplodableObject>(*b, barrels[i])->lastAttacker(), bv) << "credited to B";
    // The owner removes them for everyone two seconds on.
    Steps(static_cast<int>(ExplodableObject::kRemoveAfter / 0.02f) + 20);
    for (int v : barrels)
        for (auto& m : members) EXPECT_EQ(m->net->FindView(v), nullptr);
    for (auto& m : members) EXPECT_FLOAT_EQ(m->copyOf(av)->HP(), 70) << "nobody stood near";
}

TEST_F(ExplosivesRoomTest, APlacedMineFiresWhenSteppedOnOrByItsFuse) {
    TwoMembers();
    const int stepped = Place(*a, kGroundMineTemplate, {-20, 0, 20});
    const int untouched = Place(*a, kGroundMineTemplate, {-30, 0, 20});
    ASSERT_TRUE(PumpUntil([&] { return On<GroundMine>(*b, stepped) && On<GroundMine>(*b, untouched); }));
    // The placer's member speaks for its damage; the other copies have no thrower.
    EXPECT_EQ(On<GroundMine>(*a, stepped)->parentNetworkView->viewID(), av);
    EXPECT_EQ(On<GroundMine>(*b, stepped)->parentNetworkView.get(), nullptr);

    // On A, something that can be hurt drops onto the first mine.
    weapontest::Dummy* dummy = a->In([&] {
        engine::GameObject* go = a->ctx.CreateGameObject("Walker");
        go->transform().SetPosition({-20, 1.5f, 20});
        go->AddComponent<engine::Rigidbody>()->SetMass(60);
        go->AddComponent<engine::BoxCollider>(Vector3{0.6f, 1, 0.6f});
        return go->AddComponent<weapontest::Dummy>();
    });
    ASSERT_TRUE(PumpUntil([&] { return On<GroundMine>(*a, stepped)->exploded(); }, 60)) << "fired when stepped on";
    ASSERT_EQ(dummy->hits.size(), 1u);
    EXPECT_EQ(dummy->hits[0].second, av);
    EXPECT_TRUE(On<GroundMine>(*a, untouched)->gameObject().activeInHierarchy());

    // The other one fires by its fuse, three seconds after it was placed, on both members.
    ASSERT_TRUE(PumpUntil([&] { return On<GroundMine>(*a, untouched)->exploded(); }, 200));
    Steps(25);  // B's copy was placed when the creation reached it
    for (auto& m : members) {
        EXPECT_FALSE(On<GroundMine>(*m, untouched)->gameObject().activeInHierarchy());
        EXPECT_FLOAT_EQ(m->copyOf(av)->HP(), 70);
    }
    EXPECT_EQ(dummy->hits.size(), 1u);
}

}  // namespace
