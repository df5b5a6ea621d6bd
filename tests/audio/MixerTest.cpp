// The mixer on the silent device: where a source is heard, how long, how many at once, and when
// nothing may be heard at all.
#include "tests/audio/AudioFixture.h"

namespace audiotest {
namespace {

// Drives the mixer one 882-frame block at a time and reads gains off its output. Step runs the
// context, the fixture's subscription appends each mixed block to out_, and LastStep or
// SoundingFrames measures what was collected. Clips hold one constant value, so a 0.5 clip heard
// at 0.25 has gain 0.5. Tests that are not about position pass a spatial blend of 0 to keep the
// clip's own level. Clear must come before a count that should leave out earlier sound.
TEST(SpatialGainTest, PanFollowsTheListenersRightVector) {
    const Spatial s{1, 1, 50, AudioRolloff::Inverse};
    struct Case {
        const char* what;
        Vector3 source, right;
        int louder;  // -1 left, 0 same, +1 right
    };
    const Case cases[] = {
        {"to the right", {5, 0, 0}, {1, 0, 0}, +1},
        {"to the left", {-5, 0, 0}, {1, 0, 0}, -1},
        {"ahead", {0, 0, 5}, {1, 0, 0}, 0},
        // The listener turned to face +X has its right along -Z.
        {"turned listener, source at -Z", {0, 0, -5}, {0, 0, -1}, +1},
        {"turned listener, source at +X (ahead)", {5, 0, 0}, {0, 0, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StereoGain g = SpatialGain(s, c.source, {0, 0, 0}, c.right);
        // On the inverse curve distance 5 gives (1/5 - 1/50) / (1 - 1/50) = 0.184, just above the
        // 0.15 asked for.
        if (c.louder > 0) {
            EXPECT_GT(g.right, 0.15f);
            EXPECT_NEAR(g.left, 0, 1e-5);
        } else if (c.louder < 0) {
            EXPECT_GT(g.left, 0.15f);
            EXPECT_NEAR(g.right, 0, 1e-5);
        } else {
            EXPECT_NEAR(g.left, g.right, 1e-5);
        }
    }
    // A plain stereo sound is neither panned nor faded, wherever it is.
    const StereoGain flat = SpatialGain({0, 1, 50, AudioRolloff::Inverse}, {40, 0, 0}, {0, 0, 0}, {1, 0, 0});
    EXPECT_FLOAT_EQ(flat.left, 1);
    EXPECT_FLOAT_EQ(flat.right, 1);
}

TEST_F(AudioTest, ASourceToTheListenersRightIsLouderOnTheRight) {
    AudioSource* s = Source({4, 0, 0}, ConstantClip(0.5f, 1));
    s->Play();
    Step(3);
    const Level l = LastStep();
    EXPECT_GT(l.right, 0.05);
    // A ratio instead of a fixed level, so the check holds whatever the distance gain is.
    EXPECT_LT(l.left, l.right * 0.01);

    // Turn the listener round: the same source is now on its left.
    listener_->transform().SetEulerAngles({0, 180, 0});
    Step(3);
    const Level turned = LastStep();
    EXPECT_GT(turned.left, 0.05);
    EXPECT_LT(turned.right, turned.left * 0.01);
}

TEST_F(AudioTest, TheLevelFallsWithDistanceByTheRolloffAndIsSilentPastMaxDistance) {
    for (AudioRolloff rolloff : {AudioRolloff::Inverse, AudioRolloff::Linear}) {
        SCOPED_TRACE(rolloff == AudioRolloff::Inverse ? "inverse" : "linear");
        AudioSource* s = Source({0, 0, 1}, ConstantClip(0.5f, 1));
        s->rolloff = rolloff;
        s->minDistance = 2;
        s->maxDistance = 20;
        s->Play();
        double previous = 1;
        // Covers inside the minimum distance, exactly on it, between the two, exactly on the
        // maximum and beyond it.
        for (float d : {1.0f, 2.0f, 4.0f, 8.0f, 15.0f, 19.0f, 20.0f, 30.0f}) {
            SCOPED_TRACE(d);
            s->transform().SetPosition({0, 0, d});
            Step(2);
            const double level = LastStep().left;
            // A source straight ahead reaches both channels at the full distance gain, not a split
            // of it, so the left alone is enough. Inverse at 4 gives (2/4 - 0.1) / 0.9 = 0.444, a
            // level of 0.222; linear gives 16 / 18 = 0.889, a level of 0.444.
            const double expected = 0.5 * DistanceGain(s->spatial(), d);
            EXPECT_NEAR(level, expected, 0.002);
            // Starts from 1, above any level a 0.5 clip gives here. Equal levels must pass,
            // because distances 1 and 2 both have gain 1.
            EXPECT_LE(level, previous + 1e-6);
            previous = level;
            if (d >= 20) {
                EXPECT_EQ(LastStep().max(), 0.0) << "past the maximum distance nothing is heard";
            }
        }
        // Inside the minimum distance the gain stays at 1. At 11, midway between 2 and 20, the
        // inverse curve is already down to 0.091.
        EXPECT_NEAR(DistanceGain(s->spatial(), 1), 1, 1e-6);
        // Both curves halve well before the middle for inverse, exactly at it for linear.
        EXPECT_NEAR(DistanceGain(s->spatial(), 11), rolloff == AudioRolloff::Linear ? 0.5f : (2.0f / 11 - 0.1f) / 0.9f, 1e-5);
        ctx_.Destroy(&s->gameObject());
        Step();
        Clear();
    }
}

TEST_F(AudioTest, ALoopKeepsPlayingUntilStoppedAndAPlainClipEnds) {
    AudioSource* looped = Source({0, 0, 0}, ConstantClip(0.25f, 0.1), true, 0);
    AudioSource* once = Source({0, 0, 0}, ConstantClip(0.25f, 0.1), false, 0);
    looped->Play();
    once->Play();
    Step(50);  // a second: ten times the clip's length
    EXPECT_TRUE(looped->isPlaying());
    EXPECT_FALSE(once->isPlaying());
    EXPECT_NEAR(LastStep().left, 0.25, 0.001) << "the loop alone is heard at the end";
    looped->Stop();
    EXPECT_FALSE(looped->isPlaying());
    // Clearing right after Stop means the very next block counts too: a stopped sound leaves no
    // tail.
    Clear();
    Step(2);
    EXPECT_EQ(SoundingFrames(), 0u);
}

TEST_F(AudioTest, PlayOnceOverAPlayingSoundLayersButPlayRestarts) {
    AudioSource* s = Source({0, 0, 0}, ConstantClip(0.2f, 1), false, 0);
    s->Play();
    Step(2);
    EXPECT_NEAR(LastStep().left, 0.2, 0.001);
    // The base clip lasts 50 steps and this test uses 25 before playing it again, so it sounds
    // throughout. Each one-shot lasts 10 steps: they end at steps 12 and 14, well before the
    // reading at step 25.
    s->PlayOneShot(ConstantClip(0.2f, 0.2));
    Step(2);
    EXPECT_NEAR(LastStep().left, 0.4, 0.001) << "the one-shot adds to the playing clip";
    s->PlayOneShot(ConstantClip(0.2f, 0.2));
    Step();
    EXPECT_NEAR(LastStep().left, 0.6, 0.001) << "and so does a second one over both";
    Step(20);
    EXPECT_NEAR(LastStep().left, 0.2, 0.001) << "the one-shots end by themselves";
    // Play again starts the clip over instead of adding a second copy.
    s->Play();
    Step();
    EXPECT_NEAR(LastStep().left, 0.2, 0.001);
    // A second copy would show up here as a count of 2.
    EXPECT_EQ(audio().soundCount(), 1u);
}

TEST_F(AudioTest, TheVoiceCapStealsTheQuietestVoice) {
    audio().SetMaxVoices(2);
    AudioSource* near = Source({0, 0, 2}, ConstantClip(0.5f, 1));
    AudioSource* middle = Source({0, 0, 4}, ConstantClip(0.5f, 1));
    AudioSource* far = Source({0, 0, 8}, ConstantClip(0.5f, 1));
    for (AudioSource* s : {near, middle, far}) s->Play();
    Step(2);
    EXPECT_TRUE(near->hasVoice());
    EXPECT_TRUE(middle->hasVoice());
    EXPECT_FALSE(far->hasVoice());
    EXPECT_TRUE(far->isPlaying()) << "a crowded-out sound keeps its place";
    EXPECT_EQ(audio().mixedVoices(), 2);
    // The level is the sum of the two voices that are mixed; the third source must add nothing,
    // though it counts as playing.
    const double both = 0.5 * (DistanceGain(near->spatial(), 2) + DistanceGain(middle->spatial(), 4));
    EXPECT_NEAR(LastStep().left, both, 0.002);

    // The far one comes closest: now the middle one is the quietest and loses its voice.
    far->transform().SetPosition({0, 0, 1.5f});
    Step(2);
    EXPECT_TRUE(far->hasVoice());
    EXPECT_TRUE(near->hasVoice());
    EXPECT_FALSE(middle->hasVoice());

    // Priority goes before loudness: the distant important one keeps a voice.
    middle->priority = 0;
    // At 30 this is the quietest of the three, yet priority 0 ranks it first. One voice is left,
    // and far at 1.5 is louder than near at 2.
    middle->transform().SetPosition({0, 0, 30});
    Step(2);
    EXPECT_TRUE(middle->hasVoice());
    EXPECT_TRUE(far->hasVoice());
    EXPECT_FALSE(near->hasVoice());
}

TEST_F(AudioTest, AOneShotThatEndsFreesItsVoice) {
    audio().SetMaxVoices(1);
    AudioSource* engine = Source({0, 0, 10}, ConstantClip(0.5f, 1));
    engine->Play();
    // The source has no clip of its own: PlayOneShot brings one, and isPlaying covers one-shots as
    // well.
    AudioSource* gun = Source({0, 0, 1}, nullptr, false);
    gun->PlayOneShot(ConstantClip(0.5f, 0.1));
    Step(2);
    EXPECT_TRUE(gun->hasVoice());
    EXPECT_FALSE(engine->hasVoice());
    // The shot lasts 5 steps, so it is over by now and the waiting loop gets the only voice back
    // without a new Play.
    Step(10);
    EXPECT_FALSE(gun->isPlaying());
    EXPECT_TRUE(engine->hasVoice());
    EXPECT_EQ(audio().soundCount(), 1u);
    EXPECT_NEAR(LastStep().left, 0.5 * DistanceGain(engine->spatial(), 10), 0.002);
}

TEST_F(AudioTest, MutedOrZeroVolumeSettingsGiveSilence) {
    struct Case {
        const char* what;
        const char* key;
        float value;
        bool music;  // the source plays on the music bus
        double expected;
    };
    // Volumes act as factors on the 0.4 clip: music at half gives 0.4 * 0.5 = 0.2. The cases that
    // expect 0.4 rely on unset volumes counting as 1.
    const Case cases[] = {
        {"mute switch", kSoundMutedKey, 1, false, 0},
        {"master at 0", kMasterVolumeKey, 0, false, 0},
        {"effects at 0", kEffectsVolumeKey, 0, false, 0},
        {"effects at 0 leave the music", kEffectsVolumeKey, 0, true, 0.4},
        {"music at half", kMusicVolumeKey, 0.5f, true, 0.2},
        {"a stored value above 1 counts as 1", kMasterVolumeKey, 7, false, 0.4},
        {"a negative one as 0", kMasterVolumeKey, -2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's setting, which would otherwise still apply to this one.
        store().DeleteAll();
        if (std::string(c.key) == kSoundMutedKey) store().SetInt(c.key, static_cast<int>(c.value));
        else store().SetFloat(c.key, c.value);
        AudioSource* s = Source({0, 0, 0}, ConstantClip(0.4f, 1), true, 0);
        s->bus = c.music ? AudioBus::Music : AudioBus::Effects;
        s->Play();
        Step(2);
        EXPECT_NEAR(LastStep().left, c.expected, 0.001);
        // Silence from the settings does not stop the source; it goes on playing unheard.
        EXPECT_TRUE(s->isPlaying());
        // The clip loops, so a source left alive would add its level to the next case.
        ctx_.Destroy(&s->gameObject());
        Step();
    }
    // --mute: silent whatever the store says.
    store().DeleteAll();
    audio().SetMuted(true);
    Source({0, 0, 0}, ConstantClip(0.4f, 1), true, 0)->Play();
    Clear();
    Step(3);
    EXPECT_EQ(SoundingFrames(), 0u);
}

TEST_F(AudioTest, SoundsThatPileUpArePressedDownInsteadOfClipping) {
    // Four clips of 0.5 add up to 2.0, twice full scale.
    for (int i = 0; i < 4; ++i) Source({0, 0, 0}, ConstantClip(0.5f, 0.5), false, 0)->Play();
    Step(5);
    int16_t peak = 0;
    // Looks at every sample since the start, so the first block, where the pile-up begins, must
    // stay below full scale too.
    for (int16_t v : out_) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
    EXPECT_LT(peak, 32767) << "never at full scale";
    EXPECT_GT(peak, 30000) << "but as loud as it may be";
    // Once they end the mix comes back up to its own level.
    Step(30);
    // The four clips last 25 steps and are over by now. A level of 0.5 means the reduction has
    // been fully released, not just eased.
    Source({0, 0, 0}, ConstantClip(0.5f, 1), true, 0)->Play();
    Step(20);
    EXPECT_NEAR(LastStep().left, 0.5, 0.001);
}

TEST_F(AudioTest, ADestroyedOrHiddenSourceStopsItsVoice) {
    AudioSource* a = Source({0, 0, 0}, ConstantClip(0.3f, 5), true, 0);
    AudioSource* b = Source({0, 0, 0}, ConstantClip(0.3f, 5), true, 0);
    a->Play();
    a->PlayOneShot(ConstantClip(0.3f, 5));
    b->Play();
    Step(2);
    // Three sounds of 0.3: two from the first source, one from the second.
    EXPECT_NEAR(LastStep().left, 0.9, 0.002);

    ctx_.Destroy(&a->gameObject());
    Step(2);
    EXPECT_NEAR(LastStep().left, 0.3, 0.002) << "the clip and the one-shot of the destroyed source are gone";
    b->gameObject().SetActive(false);
    Clear();
    Step(2);
    EXPECT_EQ(SoundingFrames(), 0u);
    // The sounds are gone from the system, not merely silent.
    EXPECT_EQ(audio().soundCount(), 0u);
}

TEST_F(AudioTest, PausingTheGameHoldsTheMixAndUISoundsGoOn) {
    // A 0.5 s clip heard for exactly its length, however long the pause in its middle.
    AudioSource* s = Source({0, 0, 0}, ConstantClip(0.3f, 0.5), false, 0);
    s->Play();
    Step(10);
    ctx_.SetTimeScale(0);
    Step(2);  // the first paused block fades out
    // Holds the 10 blocks played before the pause plus whatever the fade added.
    const size_t beforePause = SoundingFrames();
    Clear();
    // A second of pause, twice the clip's length: a clip that ran on silently would be over by the
    // isPlaying check.
    Step(50);
    EXPECT_EQ(SoundingFrames(), 0u);
    EXPECT_TRUE(s->isPlaying());

    audio().PlayUISound(ConstantClip(0.3f, 0.1));
    Step(2);
    EXPECT_GT(SoundingFrames(), 0u) << "the interface's click is heard while paused";
    Step(10);
    // Drops the interface sound, which has ended by now, so that its frames do not enter the total
    // below.
    Clear();
    ctx_.SetTimeScale(1);
    Step(30);
    EXPECT_FALSE(s->isPlaying());
    // The clip is 22050 frames and the fades may add about two blocks, so the total must lie
    // between 22050 and 25578. A clip that restarted or lost its place would fall outside.
    EXPECT_NEAR(static_cast<double>(beforePause + SoundingFrames()), 0.5 * kRate + 2 * kFramesPerStep, 2.0 * kFramesPerStep);

    // The explicit pause does the same as time scale 0.
    audio().SetPaused(true);
    // Started while paused, the sound waits: silent now, heard once the pause is lifted.
    s->Play();
    Clear();
    Step(5);
    EXPECT_EQ(SoundingFrames(), 0u);
    audio().SetPaused(false);
    Step(2);
    EXPECT_GT(SoundingFrames(), 0u);
}

TEST_F(AudioTest, PitchChangesHowFastAClipPlays) {
    for (float pitch : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(pitch);
        AudioSource* s = Source({0, 0, 0}, ConstantClip(0.3f, 0.4), false, 0);
        s->pitch = pitch;
        Clear();
        s->Play();
        // At pitch 0.5 the clip takes 17640 / 0.5 = 35280 frames, or 40 steps, so 60 steps let the
        // slowest one finish.
        Step(60);
        EXPECT_NEAR(static_cast<double>(SoundingFrames()), 0.4 * kRate / pitch, 2.0);
        ctx_.Destroy(&s->gameObject());
        Step();
    }
}

TEST_F(AudioTest, TheSilentDeviceConsumesExactlyTheClocksFrames) {
    NullAudioDevice device(kRate);
    int64_t total = 0;
    // Each call is worth 735 frames, but 1.0 / 60 is not exact in binary. Fractions have to carry
    // over between calls, or the total could drift from 441000.
    for (int i = 0; i < 600; ++i) total += device.FramesWanted(1.0 / 60);
    EXPECT_EQ(total, 10 * kRate);
    // And the mixer hands it over: 200 frames of 0.02 s are four seconds.
    Clear();
    Step(200);
    EXPECT_EQ(frames(), static_cast<size_t>(4 * kRate));
}

TEST_F(AudioTest, TheCaptureIsTheMixAsAWav) {
    const std::string path = ::testing::TempDir() + "tt-audio-capture.wav";
    std::string why;
    ASSERT_TRUE(audio().StartCapture(path, &why)) << why;
    AudioSource* s = Source({3, 0, 0}, ConstantClip(0.5f, 0.1), false);
    s->Play();
    // Nothing has been mixed since StartCapture, so out_ and the file begin at the same frame and
    // can be compared sample for sample.
    Clear();
    // Runs 5 steps past the end of the clip, so the trailing silence must be in the file as well.
    Step(10);
    ASSERT_TRUE(audio().FinishCapture(&why)) << why;
    WavData wav;
    ASSERT_TRUE(ReadWav(path, wav, &why)) << why;
    EXPECT_EQ(wav.sampleRate, kRate);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.samples, out_);
    std::remove(path.c_str());

    EXPECT_FALSE(audio().StartCapture("/nonexistent-folder/x.wav", &why));
    EXPECT_NE(why.find("/nonexistent-folder/x.wav"), std::string::npos) << why;
}

}  // namespace
}  // namespace audiotest
