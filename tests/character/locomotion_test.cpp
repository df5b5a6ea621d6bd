// The owner's movement on a virtual clock: speeds, the fall cap, buffered jumps, turning,
// landing reports and the shadow.
#include <cmath>

#include "tests/character/Fixtures.h"

using namespace game;
using chartest::SoloWorld;

namespace {

// Runs one CharacterMotor through a solo world frame by frame and checks the position, yaw,
// vertical speed and animator flag that come out. A test spawns a character, lets it settle on the
// ground where that matters, writes its inputs or state directly (move direction, look point,
// vertical speed, air time), steps the context and reads the transform back. Expected distances
// are speeds multiplied by kDt, which is 1/60 s: 600 degrees per second is 10 a frame. Tests that
// loop over cases destroy the character and step once before the next case spawns.
class LocomotionTest : public SoloWorld {
protected:
    // Failing to land only records a failure here, because ASSERT returns without a value and
    // can't be used in a function that returns one. The caller then goes on with a character that
    // may still be in the air.
    CharacterMotor* Standing(engine::Vector3 at = {0, 0.05f, 0}) {
        CharacterMotor* m = Spawn(at);
        EXPECT_GT(FramesUntil([&] { return m->IsGrounded(); }), 0);
        Frames(10);
        return m;
    }
    // Drops the height difference, so that a fall doesn't count as walking speed: from (0, 80, 0)
    // to (3, 60, 4) is 5.
    static float Horizontal(engine::Vector3 a, engine::Vector3 b) {
        return engine::Vector3{a.x - b.x, 0, a.z - b.z}.magnitude();
    }
};

TEST_F(LocomotionTest, GroundSpeedIsSevenAndAirSpeedFourteen) {
    struct Case { const char* name; engine::Vector3 start; bool grounded; float speed; };
    // The air case starts 80 up. At a gravity of 20, its 35 frames (about 0.58 s) drop it only
    // some 3.4 units, so it is still airborne when IsGrounded is compared at the end.
    const Case cases[] = {
        {"on the ground", {0, 0.05f, 0}, true, 7},
        {"in the air", {40, 80, 40}, false, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterMotor* m = Spawn(c.start);
        if (c.grounded) { ASSERT_GT(FramesUntil([&] { return m->IsGrounded(); }), 0); }
        // The second component is forward, which is +z for a character that hasn't turned. Travel
        // should therefore show in z alone.
        m->moveNormalDir = {0, 1};
        Frames(5);
        const engine::Vector3 before = m->transform().position();
        Frames(30);
        const engine::Vector3 after = m->transform().position();
        EXPECT_EQ(m->IsGrounded(), c.grounded);
        EXPECT_NEAR(Horizontal(after, before) / (30 * kDt), c.speed, 0.05f);
        EXPECT_NEAR(after.x, before.x, 1e-3f) << "straight ahead, no drift sideways";
        ctx.Destroy(&m->gameObject());
        ctx.Step();
    }
}

TEST_F(LocomotionTest, TheInputIsNotNormalised) {
    CharacterMotor* m = Standing();
    // The vector (1, 1) is 1.414 long and scales the speed as it is, so the diagonal runs at about
    // 9.9 units per second rather than 7.
    m->moveNormalDir = {1, 1};
    Frames(5);
    const engine::Vector3 before = m->transform().position();
    Frames(30);
    EXPECT_NEAR(Horizontal(m->transform().position(), before) / (30 * kDt), 7 * std::sqrt(2.0f), 0.1f);
}

TEST_F(LocomotionTest, FallingIsCappedAtThirty) {
    CharacterMotor* m = Spawn({0, 400, 60});  // beyond the ground's edge: nothing below
    ctx.Destroy(ground);
    Frames(120);  // 2 s: 20 * 2 = 40 would be past the cap
    // At 20 per second squared the cap is reached after 1.5 s. The last half second runs at a
    // constant speed, which allows an exact comparison.
    EXPECT_FLOAT_EQ(m->vertVelocity, -30);
    const float y0 = m->transform().position().y;
    // One more frame at the cap must move the body 30 / 60 = 0.5 units, so the position has to
    // follow the capped speed too.
    ctx.Step();
    EXPECT_NEAR(y0 - m->transform().position().y, 30 * kDt, 1e-3f);
}

TEST_F(LocomotionTest, AJumpPressedUpToNineFramesBeforeLandingHappens) {
    // Find the landing frame of a drop from 3 units, then press the jump k frames before it.
    int landing = 0;
    {
        CharacterMotor* m = Spawn({0, 3, 0});
        landing = FramesUntil([&] { return m->IsGrounded(); });
        // The earliest press below comes 15 frames before landing, so the drop has to last longer
        // than that for every press to fall after the spawn.
        ASSERT_GT(landing, 20);
        ctx.Destroy(&m->gameObject());
        ctx.Step();
    }
    struct Case { int framesBefore; bool jumps; };
    for (Case c : {Case{0, true}, Case{1, true}, Case{9, true}, Case{10, false}, Case{15, false}}) {
        SCOPED_TRACE(c.framesBefore);
        CharacterMotor* m = Spawn({0, 3, 0});
        Frames(landing - c.framesBefore);
        ASSERT_EQ(m->IsGrounded(), c.framesBefore == 0);
        m->Jump();
        // Runs the remaining frames to the landing and one more for the buffered jump to act. A
        // press 9 frames early therefore gets 10 frames.
        Frames(c.framesBefore + 1);
        EXPECT_EQ(m->vertVelocity > 5, c.jumps) << "vertical speed " << m->vertVelocity;
        ctx.Destroy(&m->gameObject());
        ctx.Step();
    }
}

TEST_F(LocomotionTest, RisingFastAfterAWhileInTheAirQueuesJumps) {
    // A frame rising faster than 2 after 0.2 s in the air queues a jump; touching ground within
    // the next 10 frames bounces straight back up.
    struct Case { float rising; float airTime; bool bounces; };
    // Each failing case breaks one condition only: 1.5 is not above 2, and 0.1 s is not past 0.2
    // s.
    const Case cases[] = {{5, 0.3f, true}, {1.5f, 0.3f, false}, {5, 0.1f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rising " << c.rising << " after " << c.airTime << " s");
        CharacterMotor* m = Spawn({0, 20, 0});
        m->vertVelocity = c.rising;
        m->timeInAir = c.airTime;
        // This step has to see the rising speed and the air time together, before both the height
        // and the speed are overwritten below.
        ctx.Step();
        m->transform().SetPosition({0, 0.1f, 0});  // the ground is right there
        // With the rise replaced by a fall, an upward speed after contact can only come from a
        // queued jump. The limit of 8 frames below keeps the contact inside the 10-frame window.
        m->vertVelocity = -3;
        ASSERT_GT(FramesUntil([&] { return m->IsGrounded(); }, 8), 0);
        ctx.Step();
        EXPECT_EQ(m->vertVelocity > 5, c.bounces) << "vertical speed " << m->vertVelocity;
        ctx.Destroy(&m->gameObject());
        ctx.Step();
    }
}

TEST_F(LocomotionTest, AGroundedCharacterStaysPressedToTheGround) {
    CharacterMotor* m = Standing();
    for (int i = 0; i < 120; ++i) {
        ctx.Step();
        ASSERT_TRUE(m->IsGrounded()) << "frame " << i;
        // A fall speed that kept building up on the ground at 20 / 60 = 0.33 a frame would pass
        // this bound within five frames.
        ASSERT_GE(m->vertVelocity, -1.4f);
        ASSERT_LE(m->vertVelocity, 0.0f);
    }
}

TEST_F(LocomotionTest, StartingToMoveTurnsAtSixHundredDegreesPerSecondInThirdPerson) {
    CharacterMotor* m = Standing();
    m->SetTargetAndLookPoint(m->transform().position() + engine::Vector3{-50, 0, 0});  // yaw 270: 90 to the left
    EXPECT_NEAR(WrapDegrees(m->transform().eulerAngles().y), 0, 0.01f) << "standing still: no snap";
    m->moveNormalDir = {0, 1};
    // The yaw goes down from 0, which is 360 on the way round. Starting at 360 makes the first
    // difference 360 - 350 = 10 instead of -350.
    float previous = 360;
    int frames = 0;
    for (; frames < 30; ++frames) {
        ctx.Step();
        const float yaw = WrapDegrees(m->transform().eulerAngles().y);
        if (frames < 8) { EXPECT_NEAR(previous - yaw, 600 * kDt, 0.05f) << "frame " << frames; }
        previous = yaw;
        if (!m->isInRotatingState()) break;
    }
    EXPECT_NEAR(previous, 270, 1.0f);
    // The break skips the increment, so 9 is the index of the tenth step: nine steps turn 10
    // degrees each and the tenth finds the turn over.
    EXPECT_EQ(frames, 9) << "90 degrees at 10 per frame, and the frame that sees it done";
}

TEST_F(LocomotionTest, FirstPersonNeverTurnsTheBodyTowardsTheAimPoint) {
    CameraMode(CameraMode::FPS);
    CharacterMotor* m = Standing();
    m->SetTargetAndLookPoint(m->transform().position() + engine::Vector3{-50, 0, 0});
    m->moveNormalDir = {0, 1};
    // The third-person turn to the same aim needs only 9 frames, so 30 would be plenty for a turn
    // to show.
    Frames(30);
    EXPECT_NEAR(WrapDegrees(m->transform().eulerAngles().y), 0, 0.01f);
    EXPECT_FALSE(m->isInRotatingState());
}

TEST_F(LocomotionTest, ATurnEndsAcrossTheNorthSeam) {
    // Yaws a hair either side of 0/360 are the same heading: the turn must end, not spin.
    CharacterMotor* m = Standing();
    // The short way to the target is about 0.1 degrees, while the plain difference between the two
    // yaws is nearly 360.
    m->transform().SetEulerAngles({0, 359.9f, 0});
    m->SetTargetAndLookPoint(m->transform().position() + engine::Vector3{0.0001f, 0, 50});
    m->moveNormalDir = {1, 0};
    Frames(3);
    EXPECT_FALSE(m->isInRotatingState());
    EXPECT_NEAR(m->HorizontalDeltaAngleToTarget(), 0, 1.0f);
}

TEST_F(LocomotionTest, MovingAimsAtOnceOnceTheBodyHasSpeed) {
    CharacterMotor* m = Standing();
    m->moveNormalDir = {0, 1};
    Frames(20);  // the start turn (already facing the aim) is over and the body moves
    // No step runs between this call and the checks, so the call itself has to turn the body. The
    // point is also 10 up, about 11 degrees of pitch, which must not reach the body.
    m->SetTargetAndLookPoint(m->transform().position() + engine::Vector3{50, 10, 0});
    EXPECT_NEAR(WrapDegrees(m->transform().eulerAngles().y), 90, 0.01f);
    EXPECT_NEAR(m->transform().eulerAngles().x, 0, 0.01f) << "yaw only";
}

TEST_F(LocomotionTest, LandingIsReportedOnlyAfterMoreThanATenthInTheAir) {
    struct Case { float drop; bool reported; };
    // From rest, a fall of 0.05 takes about 0.07 s and a fall of 1 about 0.32 s, one on each side
    // of the tenth of a second.
    for (Case c : {Case{0.05f, false}, Case{1.0f, true}}) {
        SCOPED_TRACE(c.drop);
        CharacterMotor* m = Standing();
        auto* anim = m->GetComponent<engine::Animator>();
        ASSERT_NE(anim->controller(), nullptr);
        anim->SetBool("IsInAir", true);  // as if a jetpack flight had begun
        m->transform().SetPosition(m->transform().position() + engine::Vector3{0, c.drop, 0});
        // The character has to be seen leaving the ground first. Otherwise the wait for the
        // landing could end at once on the old contact.
        ASSERT_GT(FramesUntil([&] { return !m->IsGrounded(); }, 3), 0);
        ASSERT_GT(FramesUntil([&] { return m->IsGrounded(); }), 0);
        ctx.Step();  // the next step sees the landing
        EXPECT_EQ(!anim->GetBool("IsInAir"), c.reported) << "air time counted " << m->timeInAir;
        ctx.Destroy(&m->gameObject());
        ctx.Step();
    }
}

TEST_F(LocomotionTest, DeadOrSeatedCharactersDoNotMove) {
    CharacterMotor* m = Standing();
    m->moveNormalDir = {0, 1};
    m->playerInfo.hitPoints = 0;
    const engine::Vector3 before = m->transform().position();
    Frames(20);
    EXPECT_LT(Horizontal(m->transform().position(), before), 1e-4f);
    // Health comes back before the character is seated, so that isInCar alone has to hold it
    // still. Both halves compare with the same starting position.
    m->playerInfo.hitPoints = 70;
    m->isInCar = true;
    Frames(20);
    EXPECT_LT(Horizontal(m->transform().position(), before), 1e-4f);
}

TEST_F(LocomotionTest, TheBodyFollowsTheArmsAndTheShadowLiesOnTheGround) {
    CharacterMotor* m = Standing();
    m->SetSpineAngle(20);
    ctx.Step();
    const engine::Vector3 arms = m->Arms->forward();
    const engine::Vector3 body = m->bodyContainer->forward();
    EXPECT_NEAR((arms - body).magnitude(), 0, 1e-4f);
    engine::GameObject* shadow = m->shadowPlane.get();
    ASSERT_TRUE(shadow->activeSelf());
    EXPECT_NEAR(shadow->transform().position().y, 0.02f, 1e-3f);
    // The plane's forward axis points straight up, which is how it lies flat.
    EXPECT_NEAR((shadow->transform().forward() - engine::Vector3::up()).magnitude(), 0, 1e-4f);
    m->transform().SetPosition({0, 30, 0});  // more than 10 above anything
    m->vertVelocity = 0;
    ctx.Step();
    EXPECT_FALSE(shadow->activeSelf());
}

TEST_F(LocomotionTest, TheRigIsScaledAndItsFeetStandOnTheGround) {
    CharacterMotor* m = Standing();
    EXPECT_EQ(m->transform().localScale(), engine::Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_NEAR(m->transform().position().y, 0, 0.05f);
    const char* parts[] = {"Arms/FPSCameraPosition", "Arms/grenagePivot", "Arms/armsContainer/InActiveGunsContainer",
                           "bodyContainer/skinBody", "bodyContainer/hatPivot", "bodyContainer/jetpack",
                           "leftShoesPivot", "rightShoesPivot", "hudPivot", "itemPivotContainer/InventoryConnectionLine",
                           "shadowPlane"};
    // Paths are resolved from the character's root, so renaming a node or moving it to another
    // parent fails here with the path printed.
    for (const char* p : parts) EXPECT_NE(m->transform().Find(p), nullptr) << p;
    // These are world heights. With the root scaled by 0.5 and standing near 0, they correspond to
    // 3.2 to 4 in the rig's own units.
    EXPECT_GT(m->HudPivot()->position().y, 1.6f);
    EXPECT_LT(m->HudPivot()->position().y, 2.0f);
    EXPECT_EQ(m->gameObject().tag(), "Player");
}

}  // namespace
