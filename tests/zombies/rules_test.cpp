// The survival rules apart from the scene: the wave schedule, the weighted kind draw and the
// target choice.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/zombies/ZombieBot.h"
#include "game/zombies/ZombieManager.h"

using namespace game::zombies;

// The room tests lean on these numbers: the wave change at 40 s, the spawns six seconds apart and
// the last index of 11.
TEST(ZombieWaves, TwelveWavesOfFortySecondsWithTheSameWeights) {
    const std::vector<Wave> waves = DefaultWaves();
    ASSERT_EQ(waves.size(), 12u);
    for (const Wave& w : waves) {
        EXPECT_EQ(w.duration, 40);
        EXPECT_EQ(w.spawnPeriod, 6);
        EXPECT_EQ(w.spawnChances, (std::vector<float>{3, 3, 3, 1}));
    }
}

TEST(ZombieWaves, WaveIBeginsOncePastFortyTimesI) {
    const std::vector<Wave> waves = DefaultWaves();
    struct Case { double elapsed; int current; int next; };
    // From wave i the next begins strictly past 40 * (i + 1) seconds: at 40 wave 0 stays, at 40.01
    // it moves on, and from wave 10 the limit is 440.
    const Case cases[] = {
        {0, 0, 0},        {39.9, 0, 0},   {40, 0, 0},      {40.01, 0, 1},  {45, 0, 1},
        {45, 1, 1},       {80.5, 1, 2},   {440.1, 10, 11}, {500, 11, 11},  {1e9, 11, 11},
        {500, 0, 1},  // one step per frame, however far behind
        {-5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextWaveIndex(c.elapsed, waves, c.current), c.next) << c.elapsed << " from " << c.current;
}

TEST(ZombieWaves, FrameByFrameTheCounterClimbsToTheLastAndStays) {
    const std::vector<Wave> waves = DefaultWaves();
    int wave = 0, frames = 0;
    // The elapsed time is fixed at 500, past the last limit of 440, so each call climbs one wave
    // until 11. The bound of 50 only keeps a broken rule from looping forever.
    while (frames < 50) {
        const int next = NextWaveIndex(500, waves, wave);
        if (next == wave) break;
        EXPECT_EQ(next, wave + 1);
        wave = next;
        ++frames;
    }
    EXPECT_EQ(wave, 11);
    EXPECT_EQ(frames, 11);
}

TEST(ZombieWaves, KindDrawnByRunningSumsOfTheWeights) {
    const std::vector<float> w = {3, 3, 3, 1};
    struct Case { float v; int kinds; int k; };
    // The weights add up to 10, so the running shares are 0.3, 0.6, 0.9 and 1. A draw takes the
    // first kind whose share is not below it: 0.3 gives kind 0, 0.3001 gives kind 1.
    const Case cases[] = {
        {0.0f, 4, 0},  {0.3f, 4, 0},   {0.3001f, 4, 1}, {0.6f, 4, 1}, {0.6001f, 4, 2},
        {0.9f, 4, 2},  {0.9001f, 4, 3}, {1.0f, 4, 3},
        {0.95f, 2, 1},  // more weights than kinds: the last kind
        {0.95f, 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PickKindIndex(c.v, w, c.kinds), c.k) << c.v << " over " << c.kinds;
    // With no weights, or a sum of zero, there is nothing to share out, and the first kind is
    // taken.
    EXPECT_EQ(PickKindIndex(0.5f, {}, 4), 0);
    EXPECT_EQ(PickKindIndex(0.5f, {0, 0, 0}, 4), 0);
}

// The result is an index into the candidates, or -1 for none. Others count only with hit points
// above zero, the local one always: with others at distance 2 (dead) and 4, and the local at 5,
// index 2 wins. A tie goes to the local wherever it is listed.
TEST(ZombieTargets, NearestLivingCharacterOrTheLocalOneWhateverItsHealth) {
    using V = engine::Vector3;
    struct Case {
        const char* what;
        std::vector<TargetCandidate> candidates;
        int pick;
    };
    const std::vector<Case> cases = {
        {"nobody", {}, -1},
        {"local alone, dead", {{V{5, 0, 0}, 0, true}}, 0},
        {"nearer other", {{V{5, 0, 0}, 50, true}, {V{2, 0, 0}, 10, false}}, 1},
        {"nearer other is dead", {{V{5, 0, 0}, 50, true}, {V{2, 0, 0}, 0, false}, {V{4, 0, 0}, 3, false}}, 2},
        {"local dead but nearest", {{V{1, 0, 0}, 0, true}, {V{2, 0, 0}, 40, false}}, 0},
        {"tie goes to the local", {{V{0, 0, 3}, 40, false}, {V{3, 0, 0}, 40, true}}, 1},
        {"tie between others: the first", {{V{9, 0, 0}, 40, true}, {V{0, 0, 3}, 40, false}, {V{-3, 0, 0}, 40, false}}, 1},
        {"not a number is never nearest", {{V{NAN, 0, 0}, 40, false}, {V{9, 0, 0}, 40, true}}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseTarget({0, 0, 0}, c.candidates), c.pick) << c.what;
}
