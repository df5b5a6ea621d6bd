// The headless hunt: whom it picks, and that it fires only along a clear line, over the members of
// one room.
#include "engine/physics/Physics.h"
#include "game/catalog/CatalogLoader.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/controls/HeadlessDriver.h"
#include "tests/game/RoomFixture.h"

using namespace game;
using gametest::Member;
using gametest::RoomTest;

namespace {

class HuntTest : public RoomTest {
protected:
    // A, B and C in a PvP room on the round map; B stands 8 m in front of A, C 20 m to its side.
    void ThreeMembers() {
        catalog = game::LoadCatalogDir(gametest::kRoomData + "/catalog").content;
        a = &Join(GameMode::PvP);
        b = &Join(GameMode::PvP);
        c = &Join(GameMode::PvP);
        ASSERT_TRUE(AllSeeEachOther());
        bv = b->viewOf(b->ours());
        cv = c->viewOf(c->ours());
        at = a->ours()->transform().position();
        b->In([&] { b->ours()->transform().SetPosition(at + engine::Vector3{0, 0, 8}); return 0; });
        c->In([&] { c->ours()->transform().SetPosition(at + engine::Vector3{20, 0, 0}); return 0; });
        Steps(30);
    }
    Member* a = nullptr;
    Member* b = nullptr;
    Member* c = nullptr;
    int bv = 0, cv = 0;
    engine::Vector3 at;
};

TEST_F(HuntTest, TheNearestLivingCharacterOffTheHuntersTeamIsTheTarget) {
    ThreeMembers();
    CharacterMotor* me = a->ours();
    CharacterMotor* nearB = a->copyOf(bv);
    CharacterMotor* farC = a->copyOf(cv);
    ASSERT_TRUE(me && nearB && farC);
    const struct {
        const char* what;
        TeamID mine, bs, cs;
        bool bDead, bPaused;
        CharacterMotor* expected;
    } cases[] = {
        {"no teams: the nearest", TeamID::None, TeamID::None, TeamID::None, false, false, nearB},
        {"the nearer one is a team mate", TeamID::TeamA, TeamID::TeamA, TeamID::TeamB, false, false, farC},
        {"both on the other team", TeamID::TeamA, TeamID::TeamB, TeamID::TeamB, false, false, nearB},
        {"everybody a team mate", TeamID::TeamB, TeamID::TeamB, TeamID::TeamB, false, false, nullptr},
        {"the nearer one is dead", TeamID::None, TeamID::None, TeamID::None, true, false, farC},
        {"the nearer one is paused", TeamID::None, TeamID::None, TeamID::None, false, true, farC},
    };
    const float hp = nearB->playerInfo.hitPoints;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        me->myTeam = k.mine;
        nearB->myTeam = k.bs;
        farC->myTeam = k.cs;
        nearB->playerInfo.hitPoints = k.bDead ? 0 : hp;
        nearB->health->isInPauseMode = k.bPaused;
        EXPECT_EQ(a->In([&] { return NearestEnemy(*me); }), k.expected);
    }
}

// B stands behind A, behind a wall: A turns to B but holds its fire; with the wall gone its shots
// reach B's owner.
TEST_F(HuntTest, TheHunterTurnsToItsTargetAndFiresOnlyAlongAClearLine) {
    ThreeMembers();
    engine::GameObject* wall = a->In([&] {
        a->ours()->transform().SetEulerAngles({0, 180, 0});
        engine::GameObject* w = a->ctx.CreateGameObject("Wall");
        w->transform().SetPosition(at + engine::Vector3{0, 1.5f, 4});
        w->AddComponent<engine::BoxCollider>(engine::Vector3{6, 5, 0.5f});
        StartHeadlessDriver(a->ctx, DriveMode::Hunt);
        return w;
    });
    Steps(60);
    CharacterMotor* me = a->ours();
    EXPECT_NEAR(WrapDegrees(me->transform().eulerAngles().y), 0, HeadlessDriver::kHuntFireCone) << "faces B";
    EXPECT_EQ(me->shotsFired, 0) << "no shot into the wall";
    EXPECT_FALSE(me->isNowShooting);
    EXPECT_EQ(b->ours()->HP(), 70);
    EXPECT_LT(engine::Vector3::Distance(me->transform().position(), at), 0.5f) << "8 m is close enough: it stands";

    a->In([&] { a->ctx.Destroy(wall); return 0; });
    ASSERT_TRUE(PumpUntil([&] { return b->ours()->HP() < 70; }, 300)) << "B's owner took no damage";
    EXPECT_GT(me->shotsFired, 0);
}

}  // namespace
