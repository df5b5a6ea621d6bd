#include <cmath>

#include "tests/physics/PhysicsFixture.h"

namespace tt_test {
namespace {

// A capsule of height 2 and radius 0.5 with its bottom at the object's origin.
class MoverTest : public PhysicsTest {
protected:
    void SetUp() override {
        Ground();
        player = ctx.CreateGameObject("Player");
        player->transform().SetPosition({0, 0.05f, 0});
        cc = player->AddComponent<CharacterController>();
        cc->SetCenter({0, 1, 0});
        cc->SetStepOffset(0.3f);
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) Walk({0, 0, 0});
    }
    // One frame of walking with gravity, as game code moves a character.
    uint32_t Walk(Vector3 velocity) {
        uint32_t flags = cc->Move((velocity + Vector3{0, -5, 0}) * kDt);
        Run(1);
        return flags;
    }
    Vector3 pos() const { return player->transform().position(); }
    GameObject* player = nullptr;
    CharacterController* cc = nullptr;
};

TEST_F(MoverTest, GroundedOnFlatGroundAndNotInTheAir) {
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_NEAR(pos().y, 0, cc->skinWidth() + 0.01f);
    EXPECT_EQ(Walk({3, 0, 0}) & CollisionBelow, CollisionBelow);
    EXPECT_NEAR(cc->velocity().x, 3, 0.05f);
    player->transform().SetPosition({0, 5, 0});
    EXPECT_EQ(cc->Move({0, -0.1f, 0}), CollisionNone);
    EXPECT_FALSE(cc->isGrounded());
    EXPECT_NEAR(pos().y, 4.9f, 1e-4f);
    EXPECT_EQ(cc->Move({0, 0.0001f, 0}), CollisionNone);  // under minMoveDistance: no move at all
    EXPECT_NEAR(pos().y, 4.9f, 1e-4f);
}

// A grounded walk whose fall per frame is shorter than the skin must stay grounded on every
// frame; a mover that only feels the ground once the gap closes drops it every few frames, and
// game code built on isGrounded then doubles its speed and re-arms jumps.
TEST_F(MoverTest, StaysGroundedEveryFrameWhenTheFallPerFrameIsWithinTheSkin) {
    struct Case { float fallPerSecond; float speed; };
    for (Case c : {Case{0.5f, 7}, Case{1.0f, 7}, Case{0.2f, 14}}) {
        SCOPED_TRACE(c.fallPerSecond);
        player->transform().SetPosition({0, 0.05f, 0});
        Settle();
        int airborne = 0;
        for (int i = 0; i < 60; ++i) {
            cc->Move(Vector3{c.speed, -c.fallPerSecond, 0} * kDt);
            Run(1);
            airborne += cc->isGrounded() ? 0 : 1;
        }
        EXPECT_EQ(airborne, 0);
        EXPECT_NEAR(cc->velocity().x, c.speed, 0.1f);
    }
}

struct StepCase {
    const char* name;
    float ledge;
    bool climbs;
};

class StepTest : public MoverTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, ClimbsLedgesUpToStepOffset) {
    const StepCase& c = GetParam();
    StaticBox({0, c.ledge / 2, 3}, {4, c.ledge, 2}, "Ledge");  // near face at z = 2
    for (int i = 0; i < 80; ++i) Walk({0, 0, 2});
    if (c.climbs) {
        EXPECT_NEAR(pos().y, c.ledge, cc->skinWidth() + 0.01f);
        EXPECT_GT(pos().z, 2.5f);
        EXPECT_TRUE(cc->isGrounded());
    } else {
        EXPECT_NEAR(pos().y, 0, cc->skinWidth() + 0.01f);
        EXPECT_NEAR(pos().z, 2 - 0.5f, cc->skinWidth() + 0.02f);
        EXPECT_EQ(Walk({0, 0, 2}) & CollisionSides, CollisionSides);
    }
}

INSTANTIATE_TEST_SUITE_P(Ledges, StepTest, ::testing::Values(
    StepCase{"Low", 0.15f, true}, StepCase{"AtLimit", 0.25f, true}, StepCase{"High", 0.45f, false},
    StepCase{"Wall", 3.0f, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(MoverTest, SlidesAlongAWallHitAt45Degrees) {
    StaticBox({0, 1, 3}, {20, 2, 2});  // face at z = 2
    for (int i = 0; i < 60; ++i) Walk(Vector3{1, 0, 1}.normalized() * 3);
    EXPECT_NEAR(pos().z, 1.5f, cc->skinWidth() + 0.02f);
    // Walking for 1.2 s at 3 u/s; the part along the wall is kept once it touches.
    EXPECT_GT(pos().x, 2.3f);
    EXPECT_LT(pos().x, 2.6f);
    EXPECT_TRUE(cc->collisionFlags() & CollisionSides);
}

struct SlopeCase {
    const char* name;
    float degrees;
    bool climbs;
};

class SlopeTest : public MoverTest, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(SlopeTest, WalksUpSlopesUpToTheLimitOnly) {
    const SlopeCase& c = GetParam();
    // A thick slab tilted about X, its upper face rising along +z from z = 2.
    GameObject* ramp = ctx.CreateGameObject("Ramp");
    const float a = c.degrees * Mathf::Deg2Rad();
    const float half = 10;
    ramp->transform().SetRotation(Quaternion::Euler(-c.degrees, 0, 0));
    // Place the slab so the bottom edge of its top face sits at (y 0, z 2).
    Vector3 topEdgeLocal{0, 0.5f, -half};
    Vector3 world0 = ramp->transform().rotation() * topEdgeLocal;
    ramp->transform().SetPosition(Vector3{0, 0, 2} - world0);
    ramp->AddComponent<BoxCollider>(Vector3{6, 1, 2 * half});
    for (int i = 0; i < 150; ++i) Walk({0, 0, 2});
    const float expectedIfClimbing = (pos().z - 2) * std::tan(a);
    if (c.climbs) {
        EXPECT_GT(pos().y, 0.8f);
        EXPECT_NEAR(pos().y, expectedIfClimbing, 0.25f);
    } else {
        EXPECT_LT(pos().y, cc->stepOffset() + 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P(Slopes, SlopeTest, ::testing::Values(
    SlopeCase{"Gentle20", 20, true}, SlopeCase{"Walkable40", 40, true},
    SlopeCase{"Steep55", 55, false}, SlopeCase{"Steep70", 70, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(MoverTest, WalkingThroughATriggerFiresEnterAndExit) {
    GameObject* zone = Trigger({0, 1, 4}, {3, 2, 1});
    auto* onZone = zone->AddComponent<Recorder>();
    auto* onPlayer = player->AddComponent<Recorder>();
    for (int i = 0; i < 200; ++i) Walk({0, 0, 4});
    EXPECT_GT(pos().z, 10);
    EXPECT_EQ(onZone->triggerEnter, 1);
    EXPECT_EQ(onZone->triggerExit, 1);
    EXPECT_EQ(onPlayer->triggerEnter, 1);
    EXPECT_EQ(onPlayer->triggerExit, 1);
}

TEST_F(MoverTest, SwitchedOffItNeitherMovesNorIsSeen) {
    cc->SetEnabled(false);
    EXPECT_EQ(cc->Move({1, 0, 0}), CollisionNone);
    EXPECT_NEAR(pos().x, 0, 1e-6f);
    EXPECT_FALSE(world.Raycast({-5, 1, 0}, Vector3::right(), 10));
    cc->SetEnabled(true);
    EXPECT_TRUE(world.Raycast({-5, 1, 0}, Vector3::right(), 10));
    // Collider alone off: still moves, others pass through.
    cc->SetDetectCollisions(false);
    EXPECT_FALSE(world.Raycast({-5, 1, 0}, Vector3::right(), 10));
    Walk({2, 0, 0});
    EXPECT_GT(pos().x, 0.03f);
}

TEST_F(MoverTest, DoesNotPushBodiesButBodiesMeetIt) {
    GameObject* crate = BodyBox({0, 0.5f, 2}, {1, 1, 1}, 5, "Crate");
    Run(20);
    const Vector3 before = crate->transform().position();
    for (int i = 0; i < 50; ++i) Walk({0, 0, 2});
    EXPECT_LT(pos().z, 1.0f + 0.05f);  // stopped at the crate
    EXPECT_NEAR(crate->transform().position().z, before.z, 0.02f);
    // A ball dropped onto the capsule lands on it.
    GameObject* ball = BodySphere({0, 4, pos().z}, 0.3f);
    Run(40);
    EXPECT_GT(ball->transform().position().y, 1.9f);
}

}  // namespace
}  // namespace tt_test
