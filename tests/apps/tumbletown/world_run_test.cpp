// Runs of the game on a map from the command line: falling off and coming back, and the seed of
// a run's random numbers.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"

#include "apps/tumbletown/GameApp.h"

namespace {

using apptest::GameRun;
using apptest::RunGame;

class WorldRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tt-world-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string D() const { return "--data-dir '" + dir.string() + "' "; }
    // The seeds the log says the runs used, in order, and whether each came from --seed.
    std::vector<std::pair<std::string, bool>> LoggedSeeds() const {
        std::ifstream in(dir / "tumbletown.log");
        std::vector<std::pair<std::string, bool>> out;
        const std::regex line(R"(random seed (\d+) (\(--seed\))?)");
        std::string text;
        std::smatch m;
        while (std::getline(in, text))
            if (std::regex_search(text, m, line)) out.emplace_back(m[1].str(), m[2].matched);
        return out;
    }
    std::filesystem::path dir;
};

// City's respawn points face the middle from its north and south sides; every character starts
// looking north, so one driven back from the south side walks off the edge, and one from the north
// side crosses the town. Seed 2 starts on the south side and comes back on the north side.
TEST_F(WorldRunTest, DrivenOffCityTheCharacterDiesAndComesBackOnTheMap) {
    constexpr const char* kRun = "--headless --offline --mode PvP --map City --drive back --seconds 20 --fixed-dt 0.02 --bots 0 ";
    struct Case {
        const char* seed;
        bool knownPath;  // the seed's path above: one death, then alive on the ground at the end
    };
    for (const Case c : {Case{"--seed 2", true}, Case{"", false}, Case{"", false}}) {
        SCOPED_TRACE(c.seed);
        const GameRun r = RunGame(D() + kRun + c.seed);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const auto j = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_TRUE(j.is_object() && j.contains("player")) << r.out;
        const auto& p = j["player"];
        ASSERT_TRUE(p["deaths"].is_number_integer()) << r.out;
        const int deaths = p["deaths"].get<int>();
        const double y = p["pos"][1].get<double>();
        // The floor at -40 reaches up to -35: nothing falls further.
        EXPECT_GT(y, -36) << r.out;
        if (p["spawn"][2].get<double>() < 0) {
            EXPECT_GE(deaths, 1) << "walked off the south edge: " << r.out;
        }
        if (c.knownPath) {
            EXPECT_EQ(deaths, 1) << r.out;
            EXPECT_EQ(p["state"], "Grounded") << r.out;
            EXPECT_EQ(p["hp"].get<double>(), 70) << r.out;
            EXPECT_NEAR(y, 0, 0.2) << "on the town's ground: " << r.out;
        }
    }
}

TEST(SeedTest, WithoutSeedEveryRunDrawsItsOwn) {
    tumbletown::GameOptions options;
    const uint64_t first = tumbletown::ChooseSeed(options);
    const uint64_t second = tumbletown::ChooseSeed(options);
    EXPECT_NE(first, second);
    for (uint64_t given : {uint64_t{0}, uint64_t{42}, ~uint64_t{0}}) {
        options.seed = given;
        EXPECT_EQ(tumbletown::ChooseSeed(options), given);
    }
}

TEST_F(WorldRunTest, TheLogTellsTheSeedOfEveryRun) {
    for (const char* args : {"", "", "--seed 42"})
        ASSERT_EQ(RunGame(D() + "--headless --frames 2 --fixed-dt 0.02 " + args).exitCode, 0);
    const auto seeds = LoggedSeeds();
    ASSERT_EQ(seeds.size(), 3u);
    EXPECT_NE(seeds[0].first, seeds[1].first) << "two runs without --seed";
    EXPECT_FALSE(seeds[0].second);
    EXPECT_FALSE(seeds[1].second);
    EXPECT_EQ(seeds[2], std::make_pair(std::string("42"), true));
}

// A held trigger empties the first weapon's magazine, and the summary says what was fired with
// what: every push left the magazine, nothing came out of the reserve yet.
TEST_F(WorldRunTest, AHeldTriggerFiresTheWeaponAndTheSummaryCountsIt) {
    const GameRun r = RunGame(D() + "--headless --offline --mode PvP --map City --drive shoot --seconds 6 --fixed-dt 0.02 --seed 2 --bots 0");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object() && j.contains("player")) << r.out;
    const nlohmann::json& p = j["player"];
    EXPECT_EQ(p.value("weapon", ""), "pistol") << r.out;
    EXPECT_GT(p.value("shots", 0), 0) << r.out;
    EXPECT_EQ(p.value("shots", 0) + p.value("ammo", -1), 12) << "a pistol's magazine: " << r.out;
    EXPECT_EQ(p.value("frags", -1), 0) << r.out;
    EXPECT_EQ(p.value("deaths", -1), 0) << r.out;
}

}  // namespace
