// Billboards: where a map's signs go, and that a sign opens its page once, only for the local
// player's own hit, on a room of two members where every blast reaches every member's copy.
#include <string>
#include <vector>

#include "engine/platform/Browser.h"
#include "game/content/AdsCanvas.h"
#include "tests/game/RoomFixture.h"
#include "tests/weapons/Fixtures.h"

using namespace game;
using engine::Vector3;
using gametest::Member;
using gametest::RoomTest;

namespace {

MapPrimitiveData Box(Vector3 pos, Vector3 size, float yaw = 0, float tilt = 0) {
    MapPrimitiveData p;
    p.shape = MapShape::Box;
    p.position = pos;
    p.size = size;
    p.rotation = {tilt, yaw, 0};
    return p;
}

TEST(BillboardSpots, SignsGoOnTheBroadFaceOfWallsAndBuildingsAtEyeHeight) {
    MapData map;
    map.geometry = {
        Box({0, 0, 0}, {40, 0.5f, 40}),              // a floor
        Box({5, 1, 5}, {2, 2, 2}),                   // a crate
        Box({0, 2, 10}, {12, 4, 1}),                 // a wall along X: its +Z face
        Box({20, 3, 0}, {1, 6, 20}),                 // a larger wall along Z: its +X face, first
        Box({-20, 2, 0}, {10, 4, 1}, 0, 40),         // tilted: not a wall
        Box({-10, 2, -10}, {8, 4, 0.5f}, 90),        // along X turned a quarter: faces +X
        Box({-40, 10, 40}, {12, 20, 10}),            // a building: the largest face, the sign low on it
        Box({40, 1.5f, 40}, {3, 3, 3}),              // a short shed: no face long enough
    };
    map.geometry.push_back(map.geometry[2]);
    map.geometry.back().shape = MapShape::Ramp;  // a ramp of a wall's size is not one
    const std::vector<BillboardSpot> spots = FindBillboardSpots(map, 5);
    ASSERT_EQ(spots.size(), 4u);
    struct Expect {
        Vector3 position;
        float yaw;
    };
    const Expect expected[] = {
        {{-40, 2.5f, 40 + 5 + 0.07f}, 0},
        {{20 + 0.5f + 0.07f, 2.5f, 0}, 90},
        {{0, 2, 10 + 0.5f + 0.07f}, 0},
        {{-10 + 0.25f + 0.07f, 2, -10}, 90},
    };
    for (size_t i = 0; i < spots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR((spots[i].position - expected[i].position).magnitude(), 0, 1e-3f);
        EXPECT_FLOAT_EQ(spots[i].yaw, expected[i].yaw);
        EXPECT_LE(spots[i].size.y, 2.0f + 1e-3f);
    }
    EXPECT_EQ(FindBillboardSpots(map, 1).size(), 1u) << "a few at most";
    EXPECT_TRUE(FindBillboardSpots(MapData{}).empty());
}

class BillboardRoomTest : public RoomTest {
protected:
    void TwoMembers() {
        a = &Join(GameMode::PvP);
        b = &Join(GameMode::PvP);
        ASSERT_TRUE(AllSeeEachOther());
        av = a->viewOf(a->ours());
        bv = b->viewOf(b->ours());
        for (Member* m : {a, b}) {
            std::vector<std::string>* sink = m == a ? &openedOnA : &openedOnB;
            m->In([&] {
                engine::SetUrlOpener(m->ctx, [sink](const std::string& url) {
                    sink->push_back(url);
                    return true;
                });
                m->ctx.CreateGameObject("WeaponsPool")->AddComponent<WeaponsPoolManager>();
                return 0;
            });
        }
    }
    AdsCanvas* Sign(Member& m, const std::string& url) {
        return m.In([&] { return CreateBillboard(m.ctx, {{30, 2, 30}, 0}, url); });
    }
    Member* a = nullptr;
    Member* b = nullptr;
    int av = 0, bv = 0;
    std::vector<std::string> openedOnA, openedOnB;
};

TEST_F(BillboardRoomTest, OnlyTheLocalPlayersOwnHitOpensThePageAndOnlyOnce) {
    TwoMembers();
    const std::string url = "https://tumbletown.example/play";
    AdsCanvas* onA = Sign(*a, url);
    AdsCanvas* onB = Sign(*b, url);
    // a's blast reaches the sign on both members: only a's own member opens it.
    a->In([&] { onA->Damage(20, av); return 0; });
    b->In([&] { onB->Damage(20, av); return 0; });
    EXPECT_EQ(openedOnA, std::vector<std::string>{url});
    EXPECT_TRUE(openedOnB.empty()) << "another member's blast opens nothing";
    EXPECT_FALSE(onA->gameObject().activeSelf());
    EXPECT_TRUE(onB->gameObject().activeSelf());
    EXPECT_FALSE(onB->hasOpened);
    // Again on a: nothing more. Damage from no one, or a scene's, opens nothing on b either.
    a->In([&] { onA->Damage(20, av); return 0; });
    b->In([&] { onB->Damage(20, 0); onB->Damage(20, 999); return 0; });
    EXPECT_EQ(openedOnA.size(), 1u);
    EXPECT_TRUE(openedOnB.empty());
    // b's own hit opens b's.
    b->In([&] { onB->Damage(20, bv); return 0; });
    EXPECT_EQ(openedOnB, std::vector<std::string>{url});
}

TEST_F(BillboardRoomTest, AGunBulletOfTheLocalPlayerReachesTheSignAndAnEmptyAddressKeepsIt) {
    TwoMembers();
    Steps(20);
    for (const std::string& url : {std::string("https://tumbletown.example/play"), std::string()}) {
        SCOPED_TRACE(url);
        openedOnA.clear();
        AdsCanvas* sign = Sign(*a, url);
        Steps(2);
        for (int shot = 0; shot < 2; ++shot) {
            BaseBulletScript* fired = a->In([&] {
                const Vector3 from = sign->transform().position() + Vector3{0, 0, 6};
                return WeaponsPoolManager::instance()->Shoot(BulletType::SmallBullet, from,
                                                              engine::Quaternion::LookRotation({0, 0, -1}, {0, 1, 0}), av, true);
            });
            ASSERT_NE(fired, nullptr);
            a->In([&] { fired->SetDamage(12); return 0; });  // the hit is decided with the damage
            Steps(10);
        }
        EXPECT_EQ(openedOnA.size(), url.empty() ? 0u : 1u);
        EXPECT_EQ(sign->gameObject().activeSelf(), url.empty()) << "an empty address stays in place";
        a->In([&] { a->ctx.Destroy(&sign->gameObject()); return 0; });
        Steps(1);
    }
}

}  // namespace
