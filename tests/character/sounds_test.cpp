// The character's own sounds: footsteps only while it walks on the ground, the death, and the
// "Life" pickup.
#include "tests/character/Fixtures.h"

#include "engine/audio/Audio.h"
#include "game/character/CharacterSounds.h"
#include "game/character/Health.h"
#include "game/character/Pickups.h"

namespace chartest {
namespace {

using game::CharacterSounds;

class CharacterSoundsTest : public SoloWorld {
protected:
    // The clips are synthesized into this context's audio system before a test body spawns its
    // character. The check is an EXPECT because a fatal assertion cannot be used in a constructor.
    CharacterSoundsTest() {
        engine::ClipTableResult table = engine::LoadClipTable(kData + "/sounds/clips.json");
        EXPECT_TRUE(table.ok());
        engine::AddSynthesized(engine::AudioSystem::Of(ctx).clips(), table.recipes);
    }
    // How many times the source starts sounding over `frames` frames.
    static int Starts(engine::Context& ctx, engine::AudioSource* source, int frames) {
        int starts = 0;
        // Starting from the present state keeps a sound already playing from being counted as a
        // start.
        bool was = source->isPlaying();
        for (int i = 0; i < frames; ++i) {
            ctx.Step();
            const bool is = source->isPlaying();
            // Only a change from silent to playing counts, so a clip restarted with no silent
            // frame in between is not seen as a new start.
            starts += is && !was;
            was = is;
        }
        return starts;
    }
};

TEST_F(CharacterSoundsTest, FootstepsOnlyWhileWalkingOnTheGround) {
    game::CharacterMotor* me = Spawn({0, 0, 0});
    auto* sounds = me->GetComponent<CharacterSounds>();
    ASSERT_TRUE(sounds && sounds->feet && sounds->stepClip);
    Frames(30);
    EXPECT_EQ(Starts(ctx, sounds->feet.get(), 120), 0) << "standing still";
    me->moveNormalDir = {0, 1};
    const int steps = Starts(ctx, sounds->feet.get(), 120);  // 2 s
    // The count may be off by one, since the window need not begin in step with the footsteps.
    EXPECT_NEAR(steps, 2.0 / CharacterSounds::kStepInterval, 1.0);
    me->moveNormalDir = {0, 0};
    // The last footstep gets half a second to end before the jump. Jumping before the direction is
    // set again keeps the character from walking on the ground first.
    Frames(30);
    me->Jump();
    me->moveNormalDir = {0, 1};
    // In the air it makes no steps, whatever the input says.
    EXPECT_EQ(Starts(ctx, sounds->feet.get(), 30), 0);
}

TEST_F(CharacterSoundsTest, DyingAndTakingALifeHeartAreHeard) {
    game::CharacterMotor* me = Spawn({0, 0, 0});
    auto* sounds = me->GetComponent<CharacterSounds>();
    ASSERT_TRUE(sounds && sounds->BonusAudioSource && sounds->bonusSounds.lifeHeart);
    Frames(30);
    EXPECT_FALSE(sounds->BonusAudioSource->isPlaying());

    engine::GameObject* pickup = ctx.CreateGameObject("LifeHeartPickup");
    pickup->SetTag(game::kLifeTag);
    pickup->transform().SetPosition({0, 0.5f, 3});
    pickup->AddComponent<engine::SphereCollider>(0.5f)->SetTrigger(true);
    // The Ref turns null once the pickup is destroyed, which is how the wait below notices that it
    // was taken.
    engine::Ref<engine::GameObject> ref = pickup;
    me->moveNormalDir = {0, 1};
    ASSERT_GT(FramesUntil([&] { return !ref; }, 120), 0);
    EXPECT_TRUE(sounds->BonusAudioSource->isPlaying()) << "heard at full health too";
    me->moveNormalDir = {0, 0};

    // The voice must be silent before the damage, so that what plays afterwards can only come from
    // the death.
    Frames(60);
    EXPECT_FALSE(sounds->voice->isPlaying());
    me->ApplyDamage(1000, 0);
    Frames(2);
    EXPECT_FALSE(me->IsAlive());
    EXPECT_TRUE(sounds->voice->isPlaying()) << "the death";
}

}  // namespace
}  // namespace chartest
