// The character's animator data played through its driver: clip events (once per crossing, in
// order, several in a long frame, none after a cut or a restart), the base layer following
// "ActionID" and "RunDir", the one-off plays and the hand grenade.
#include <string>
#include <vector>

#include "tests/character/Fixtures.h"

using namespace game;

namespace {

// Each test starts with a freshly spawned character whose motor, animator and animation driver sit
// on the same object. Some tests call anim->Tick, which advances the animator alone by a chosen
// time; others use Frames or ctx.Step, which run the whole world at 1/60 s a step.
class CharacterAnimatorTest : public chartest::SoloWorld {
protected:
    // Spawn already runs one step, so anything fired during that step comes before the
    // subscription and is absent from the list.
    CharacterAnimatorTest() {
        m = Spawn({0, 0.05f, 0});
        anim = m->GetComponent<engine::Animator>();
        driver = m->GetComponent<CharacterAnimation>();
        anim->onEvent.Subscribe([this](const engine::AnimationEventInfo& e) {
            fired.push_back(std::string(e.layerName) + "." + std::string(e.stateName) + ":" + e.name());
        });
    }
    std::string Top() { return std::string(anim->GetCurrentState(anim->GetLayerIndex("TopLayer")).name); }

    CharacterMotor* m = nullptr;
    engine::Animator* anim = nullptr;
    CharacterAnimation* driver = nullptr;
    // Events in arrival order across all layers, written as "Layer.State:Event", for example
    // "TopLayer.Attack:ShootEvent".
    std::vector<std::string> fired;
};

TEST_F(CharacterAnimatorTest, TheControllerLoadsWithEveryNamedStateAndParameter) {
    ASSERT_NE(anim->controller(), nullptr);
    for (const char* p : {"ActionID", "RunDir", "WeaponIndex", "IsAttack", "IsInAir", "IsDestructed", "Death_b"})
        EXPECT_TRUE(anim->HasParameter(p)) << p;
    EXPECT_EQ(anim->GetLayerName(CharacterAnimation::kAirLayer), "Air");
    // States are reached by "Layer.State", by a bare state name, or below by a name with a layer
    // index; a false result means the lookup failed.
    for (const char* s : {"TopLayer.Attack", "TopLayer.Idle", "TopLayer.Reload", "Death.Death", "GrenadeThrow"})
        EXPECT_TRUE(anim->Play(s)) << s;
    EXPECT_TRUE(anim->Play("Jump", CharacterAnimation::kAirLayer));
    EXPECT_TRUE(anim->Play("FlyOnJetpack", CharacterAnimation::kAirLayer));
}

TEST_F(CharacterAnimatorTest, AShotCycleFiresItsEventsOnceEachInOrderAndReturnsToIdle) {
    driver->Shoot();
    // 40 ticks are about 0.67 s, over twice the 0.3 s to the cycle end, so an attack that looped
    // would show up as repeated events.
    for (int i = 0; i < 40; ++i) anim->Tick(1.0f / 60);
    const std::vector<std::string> want = {"TopLayer.Attack:ShootEvent", "TopLayer.Attack:MeleeAttackEvent",
                                           "TopLayer.Attack:ShootCycleEnded"};
    EXPECT_EQ(fired, want);
    EXPECT_EQ(Top(), "Idle");
    EXPECT_FALSE(driver->IsInAttackMode()) << "the cycle end lowers the attack pose";
}

TEST_F(CharacterAnimatorTest, OneLongFrameFiresEveryCrossedEventInOrder) {
    driver->Shoot();
    // One step of 0.5 s jumps past all three event times at once, so they must come out sorted by
    // time and none may be skipped.
    anim->Tick(0.5f);
    const std::vector<std::string> want = {"TopLayer.Attack:ShootEvent", "TopLayer.Attack:MeleeAttackEvent",
                                           "TopLayer.Attack:ShootCycleEnded"};
    EXPECT_EQ(fired, want);
}

TEST_F(CharacterAnimatorTest, ACutStateFiresNothingMore) {
    driver->Shoot();
    // 0.1 s is past ShootEvent but short of MeleeAttackEvent, so the cut leaves two events
    // unfired.
    anim->Tick(0.1f);
    anim->Play("TopLayer.Reload");
    driver->SetIsAttackParam(false);  // the reload ends in idle
    for (int i = 0; i < 30; ++i) anim->Tick(0.05f);
    const std::vector<std::string> want = {"TopLayer.Attack:ShootEvent", "TopLayer.Reload:OnReloadFinished"};
    EXPECT_EQ(fired, want) << "the cut attack never reached its cycle end";
}

TEST_F(CharacterAnimatorTest, ARestartFiresTheNewRunOnlyOnce) {
    driver->Shoot();
    anim->Tick(0.2f);
    driver->Shoot();  // restart before the cycle end at 0.3
    // If the old run's time survived the restart, 0.2 + 0.15 = 0.35 s would cross 0.3 here and add
    // an extra ShootCycleEnded. The next tick brings the new run itself to 0.35 s.
    anim->Tick(0.15f);
    anim->Tick(0.2f);
    const std::vector<std::string> want = {"TopLayer.Attack:ShootEvent", "TopLayer.Attack:MeleeAttackEvent",
                                           "TopLayer.Attack:ShootEvent", "TopLayer.Attack:MeleeAttackEvent",
                                           "TopLayer.Attack:ShootCycleEnded"};
    EXPECT_EQ(fired, want) << "the old run's cycle end is gone with it";
}

TEST_F(CharacterAnimatorTest, TheBaseLayerFollowsActionIdAndRunDirection) {
    struct Case { engine::Vector2 input; const char* state; };
    // Only a negative y selects RunBack and a RunDir of -1; a pure sidestep plays Run, and
    // standing still leaves RunDir at 1.
    const Case cases[] = {{{0, 1}, "Run"}, {{0, -1}, "RunBack"}, {{1, 0}, "Run"}, {{0, 0}, "Idle"}};
    m->isInCar = true;  // keep it in place: only the input matters here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        m->moveNormalDir = c.input;
        // 20 frames, a third of a second, give the layer time to leave the previous case's state,
        // since the character is reused.
        Frames(20);
        EXPECT_EQ(anim->GetCurrentState(0).name, c.state);
        EXPECT_EQ(anim->GetFloat("RunDir"), c.input.y < 0 ? -1.0f : 1.0f);
    }
}

TEST_F(CharacterAnimatorTest, AJumpPlaysOnTheAirLayerWithoutRaisingIsInAir) {
    // The character spawns 0.05 above the ground, so it gets a few frames to settle before
    // jumping.
    Frames(5);
    m->Jump();
    Frames(2);
    EXPECT_EQ(anim->GetCurrentState(CharacterAnimation::kAirLayer).name, "Jump");
    EXPECT_FALSE(anim->GetBool("IsInAir"));
    Frames(40);
    EXPECT_EQ(anim->GetCurrentState(CharacterAnimation::kAirLayer).name, "Empty");
    // Unlike the jump, flying does raise IsInAir.
    driver->OnStartFlyingOnJetpack();
    Frames(2);
    EXPECT_EQ(anim->GetCurrentState(CharacterAnimation::kAirLayer).name, "FlyOnJetpack");
    EXPECT_TRUE(anim->GetBool("IsInAir"));
}

TEST_F(CharacterAnimatorTest, TheHandGrenadeShowsOnlyDuringTheThrow) {
    engine::GameObject* grenade = driver->grenade.get();
    ASSERT_NE(grenade, nullptr);
    EXPECT_FALSE(grenade->activeSelf());
    driver->ThrowGrenade();
    EXPECT_TRUE(grenade->activeSelf());
    driver->Shoot();  // an attack on its own layer cannot cut the throw
    for (int i = 0; i < 60; ++i) anim->Tick(1.0f / 60);
    EXPECT_FALSE(grenade->activeSelf());
    std::vector<std::string> throwEvents;
    // The attack started during the throw adds its own TopLayer entries to the list. rfind from
    // position 0 matches only a leading "Throw.", so those are dropped.
    for (const auto& f : fired)
        if (f.rfind("Throw.", 0) == 0) throwEvents.push_back(f);
    const std::vector<std::string> want = {"Throw.GrenadeThrow:ThrowGrenadeAnimEvent", "Throw.GrenadeThrow:ThrowGrenadeFinished"};
    EXPECT_EQ(throwEvents, want);
}

TEST_F(CharacterAnimatorTest, DeathPoseAndRespawn) {
    // Shooting first raises the attack pose, so the later check proves that Destruct lowers it.
    driver->Shoot();
    driver->Destruct();
    anim->Tick(0.02f);
    EXPECT_EQ(anim->GetCurrentState(anim->GetLayerIndex("Death")).name, "Death");
    EXPECT_TRUE(anim->GetBool("Death_b"));
    EXPECT_FALSE(driver->IsInAttackMode());
    driver->OnRespawn();
    anim->Tick(0.02f);
    anim->Tick(0.02f);
    EXPECT_EQ(anim->GetCurrentState(anim->GetLayerIndex("Death")).name, "Empty");
}

TEST_F(CharacterAnimatorTest, ThePoseMovesTheShoesWhileRunningAndRestsThemAfter) {
    engine::Transform* shoe = m->transform().Find("leftShoesPivot");
    // Copied before any running, as the reference for both angle checks.
    const engine::Quaternion rest = shoe->localRotation();
    m->isInCar = true;
    m->moveNormalDir = {0, 1};
    float most = 0;
    for (int i = 0; i < 60; ++i) {
        ctx.Step();
        // The peak is kept because a swinging shoe may pass near its rest rotation on any single
        // frame.
        most = std::max(most, engine::Quaternion::Angle(rest, shoe->localRotation()));
    }
    EXPECT_GT(most, 20.0f);
    m->moveNormalDir = {0, 0};
    Frames(60);
    EXPECT_LT(engine::Quaternion::Angle(rest, shoe->localRotation()), 0.5f);
}

}  // namespace
