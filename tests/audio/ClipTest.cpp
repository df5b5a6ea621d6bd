// The clip table and the synthesiser: every sound the game names exists, is heard, differs from
// the others, and comes out the same every time; a bad table entry is named and skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/ClipLibrary.h"
#include "engine/audio/ClipSynth.h"

namespace {

using namespace engine;

// Takes clip recipes from JSON to samples and measures the result. Loading or parsing a table
// yields recipes plus a list of error lines; AddSynthesized turns the recipes into clips in a
// library, from which the first test fetches them by name. Describe reduces a clip to four numbers
// and Near compares them, so likeness is judged on measurements instead of raw samples. The other
// tests call Synthesize and ParseClipTable directly, with small recipes and entries written in
// place.
const std::string kTable = std::string(TT_DATA_DIR) + "/sounds/clips.json";

// A few numbers that tell sounds apart: length, how bright (zero crossings a second), where the
// energy sits in time (0 = at the start, 1 = at the end), and how steady it is.
struct Features {
    double seconds = 0, crossingsPerSecond = 0, energyCentre = 0, steadiness = 0;
};

// Needs a clip with samples and a length above zero, since the crossing rate divides by the
// length. A silent clip gets 0 for energy centre and steadiness instead of a division by zero.
Features Describe(const AudioClip& c) {
    Features f;
    f.seconds = c.length();
    double energy = 0, weighted = 0;
    size_t crossings = 0;
    for (size_t i = 0; i < c.samples.size(); ++i) {
        const double e = c.samples[i] * c.samples[i];
        energy += e;
        weighted += e * static_cast<double>(i);
        // Zero counts as positive: 0.2, 0, 0.1 has no crossing, while 0.2, -0.1, 0 has two.
        if (i && (c.samples[i - 1] < 0) != (c.samples[i] < 0)) ++crossings;
    }
    f.crossingsPerSecond = static_cast<double>(crossings) / f.seconds;
    // The energy-weighted mean index as a share of the clip: samples 0, 0, 1, 0 give 2 / 1 / 4 =
    // 0.5.
    f.energyCentre = energy > 0 ? weighted / energy / static_cast<double>(c.samples.size()) : 0;
    double peak = 0;
    for (float v : c.samples) peak = std::max(peak, static_cast<double>(std::abs(v)));
    // Root mean square over peak: a constant clip gives 1, a single spike among 100 samples gives
    // 0.1.
    f.steadiness = peak > 0 ? std::sqrt(energy / static_cast<double>(c.samples.size())) / peak : 0;
    return f;
}

// The tolerance scales with the larger magnitude, so the order of the arguments does not matter:
// at 0.2, 10 and 8 are near, 10 and 7 are not. Two zeros are near.
bool Near(double a, double b, double relative) { return std::abs(a - b) <= relative * std::max(std::abs(a), std::abs(b)); }

TEST(ClipTableTest, EverySoundTheGameNamesIsInTheTableHeardAndDistinct) {
    const ClipTableResult table = LoadClipTable(kTable);
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // a table that loaded.
    ASSERT_TRUE(table.ok()) << table.errors.front();
    ClipLibrary library;
    AddSynthesized(library, table.recipes);
    const char* needed[] = {
        "shot_pistol", "shot_rifle", "shot_shotgun", "shot_sniper", "shot_machinegun", "shot_rocket",
        "shot_grenade_launcher", "flamethrower", "gravitygun", "shot_spawner", "swing_melee", "dry_fire", "reload",
        "explosion", "jetpack", "jump", "land", "footstep", "pickup_life", "pickup_ammo", "hit", "hit_metal",
        "death", "car_engine", "moto_engine", "heli_rotor", "plane_engine", "horse_step", "zombie_groan", "ui_click",
    };
    // These asserts also guard the loop check below, which dereferences Find without testing it;
    // its names are all in this list.
    for (const char* name : needed) {
        SCOPED_TRACE(name);
        ClipPtr c = library.Find(name);
        ASSERT_TRUE(c);
        ASSERT_FALSE(c->samples.empty());
        float peak = 0;
        for (float v : c->samples) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.2f) << "heard";
        EXPECT_LE(peak, 1.0f);
    }
    for (const char* loop : {"flamethrower", "gravitygun", "jetpack", "car_engine", "moto_engine", "heli_rotor", "plane_engine"})
        EXPECT_TRUE(library.Find(loop)->seamlessLoop) << loop;

    // No two clips alike: at least one feature differs by a fifth.
    const std::vector<std::string> names = library.Names();
    // Compares each pair once, over every name in the library and not just the needed ones.
    for (size_t i = 0; i < names.size(); ++i) {
        const Features a = Describe(*library.Find(names[i]));
        for (size_t j = i + 1; j < names.size(); ++j) {
            const Features b = Describe(*library.Find(names[j]));
            // All four features must be close to count as alike. Lengths of 0.5 s and 0.7 s
            // already tell two clips apart, as 0.2 exceeds 0.2 * 0.7 = 0.14.
            const bool alike = Near(a.seconds, b.seconds, 0.2) && Near(a.crossingsPerSecond, b.crossingsPerSecond, 0.2) &&
                               Near(a.energyCentre, b.energyCentre, 0.2) && Near(a.steadiness, b.steadiness, 0.2);
            EXPECT_FALSE(alike) << names[i] << " and " << names[j] << " sound alike";
        }
    }
}

TEST(ClipSynthTest, TheSameRecipeAndSeedGiveTheSameSamplesAndALoopHasNoSeam) {
    SynthRecipe recipe;
    recipe.name = "test";
    recipe.seconds = 0.5f;
    recipe.seed = 7;
    recipe.loop = true;
    SynthLayer noise;
    noise.wave = SynthWave::Noise;
    noise.filter = SynthFilter::LowPass;
    noise.cutoff = 800;
    noise.attack = 0;
    noise.decay = 0;
    SynthLayer tone;
    // 97 Hz over 0.5 s is 48.5 periods, so plain wrapping would come back half a period out of
    // phase.
    tone.freq = 97;  // not a whole number of periods in the clip
    tone.attack = 0;
    tone.decay = 0;
    recipe.layers = {noise, tone};

    const AudioClip a = Synthesize(recipe), b = Synthesize(recipe);
    // Exact equality, with no tolerance: synthesis must be repeatable to the last bit.
    EXPECT_EQ(a.samples, b.samples);
    recipe.seed = 8;
    EXPECT_NE(Synthesize(recipe).samples, a.samples);

    // Going from the last sample back to the first is no bigger a step than the clip's usual.
    double largest = 0;
    // The bound comes from the clip itself, so the seam is judged against the steps this noise and
    // tone already make.
    for (size_t i = 1; i < a.samples.size(); ++i) largest = std::max(largest, static_cast<double>(std::abs(a.samples[i] - a.samples[i - 1])));
    EXPECT_LE(std::abs(a.samples.front() - a.samples.back()), largest);
    EXPECT_EQ(a.samples.size(), static_cast<size_t>(0.5 * 44100));
}

TEST(ClipTableTest, ABadEntryIsNamedAndSkippedAndTheRestLoad) {
    struct Case {
        const char* entry;
        const char* message;  // part of the error line
    };
    const Case cases[] = {
        {R"({"seconds": 0.1, "layers": [{}]})", "needs a \"name\""},
        {R"({"name": "a", "seconds": 0.1})", "clip \"a\": needs \"layers\""},
        {R"({"name": "a", "seconds": 99, "layers": [{}]})", "\"seconds\" is 99"},
        {R"({"name": "a", "layers": [{"wave": "whistle"}]})", "clip \"a\", layer 0: \"wave\" must be one of"},
        {R"({"name": "a", "layers": [{"freq": -5}]})", "\"freq\" is -5"},
        {R"({"name": "a", "layers": [{"cutof": 500}]})", "unknown field \"cutof\""},
        {R"({"name": "a", "peak": "loud", "layers": [{}]})", "\"peak\" must be a number"},
        {R"({"name": "a", "seed": 1.5, "layers": [{}]})", "\"seed\" must be a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The good entry comes after the bad one, so parsing has to carry on past the error. It
        // also shows that a name and one empty layer are enough for a valid entry.
        const std::string text = std::string(R"({"clips": [)") + c.entry + R"(, {"name": "good", "layers": [{}]}]})";
        const ClipTableResult r = ParseClipTable(text);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_NE(r.errors[0].find(c.message), std::string::npos) << r.errors[0];
        ASSERT_EQ(r.recipes.size(), 1u);
        EXPECT_EQ(r.recipes[0].name, "good");
    }
    const ClipTableResult twice = ParseClipTable(R"({"clips": [{"name": "x", "layers": [{}]}, {"name": "x", "layers": [{}]}]})");
    ASSERT_EQ(twice.errors.size(), 1u);
    EXPECT_NE(twice.errors[0].find("named twice"), std::string::npos);
    EXPECT_EQ(twice.recipes.size(), 1u);

    // Text that is not JSON and an object without "clips" both fail as a whole table.
    EXPECT_FALSE(ParseClipTable("{not json").ok());
    EXPECT_FALSE(ParseClipTable(R"({"sounds": []})").ok());
    const ClipTableResult missing = LoadClipTable("/nonexistent/clips.json");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.errors[0].find("/nonexistent/clips.json"), std::string::npos);
}

}  // namespace
