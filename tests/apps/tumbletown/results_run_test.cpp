// A whole 200 s period with bots, from the command line: the end-of-run line carries the result
// table the period ended with, and the stored coins grew by the local player's reward.
#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"

namespace {

using apptest::GameRun;
using apptest::RunGame;

class ResultsRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tt-results-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string D() const { return "--data-dir '" + dir.string() + "' "; }
    static nlohmann::json LastLine(const GameRun& r) {
        const size_t end = r.out.find_last_not_of('\n');
        const size_t start = r.out.rfind('\n', end);
        return nlohmann::json::parse(r.out.substr(start == std::string::npos ? 0 : start + 1), nullptr, false);
    }
    // A short run into the map first: what the store holds before a period (the first start's coins).
    nlohmann::json Before(const std::string& mode) {
        const GameRun r =
            RunGame(D() + "--headless --offline --mode " + mode + " --map City --bots 0 --frames 100 --fixed-dt 0.02 --seed 3");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const nlohmann::json j = LastLine(r);
        EXPECT_TRUE(j.is_object()) << r.out;
        EXPECT_EQ(j["scene"], "City") << r.out;
        EXPECT_TRUE(j["results"].is_array() && j["results"].empty()) << "no table shown yet";
        return j;
    }
    // The period's table as the line tells it: sorted by frags, one local row, coins paid once.
    static void CheckTable(const nlohmann::json& before, const nlohmann::json& after, size_t rows) {
        const nlohmann::json& results = after["results"];
        ASSERT_TRUE(results.is_array());
        ASSERT_EQ(results.size(), rows) << after.dump();
        int mine = -1;
        for (size_t i = 0; i < results.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(results[i - 1]["frags"].get<int>(), results[i]["frags"].get<int>()) << after.dump();
            }
            EXPECT_GE(results[i]["reward"].get<int>(), 1);
            if (results[i]["mine"].get<bool>()) {
                EXPECT_EQ(mine, -1) << "one local row";
                mine = static_cast<int>(i);
            }
        }
        ASSERT_GE(mine, 0) << after.dump();
        const int reward = results[mine]["reward"];
        EXPECT_EQ(after["coins"].get<int>(), before["coins"].get<int>() + reward) << after.dump();
        EXPECT_GE(after["exp"].get<int>(), before["exp"].get<int>() + reward) << "kills add experience too";
        EXPECT_GE(after["matchIndex"].get<int>(), 1) << "past the first period";
    }
    std::filesystem::path dir;
};

TEST_F(ResultsRunTest, AFreeForAllPeriodWithFiveBotsEndsInASortedPaidTable) {
    const nlohmann::json before = Before("PvP");
    const GameRun r = RunGame(D() + "--headless --offline --mode PvP --map City --bots 5 --fixed-dt 0.02 --frames 11000 --seed 3");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const nlohmann::json after = LastLine(r);
    ASSERT_TRUE(after.is_object()) << r.out;
    CheckTable(before, after, 6);
    const nlohmann::json& results = after["results"];
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i]["place"].get<int>(), static_cast<int>(i) + 1);
        const int frags = results[i]["frags"];
        EXPECT_EQ(results[i]["reward"].get<int>(), frags <= 1 ? 1 : frags);
    }
}

// The player picks team B with a tap on its join button (alone the window would take team A).
TEST_F(ResultsRunTest, ATeamPeriodAfterAScriptedTeamChoiceEndsInAPaidTable) {
    const nlohmann::json before = Before("TeamFight");
    const std::string script =
        (std::filesystem::path(__FILE__).parent_path() / "../../data/team_fight_join_b.json").lexically_normal().string();
    const GameRun r = RunGame(D() + "--headless --offline --mode TeamFight --map City --bots 5 --fixed-dt 0.02 --frames 11000 --seed 3 "
                                    "--input-script '" + script + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const nlohmann::json after = LastLine(r);
    ASSERT_TRUE(after.is_object()) << r.out;
    CheckTable(before, after, 6);
    for (const nlohmann::json& row : after["results"]) {
        EXPECT_NE(row["team"].get<std::string>(), "None") << "every player is on a team";
        if (row["mine"].get<bool>()) {
            EXPECT_EQ(row["team"].get<std::string>(), "TeamB") << "the tapped team";
        }
    }
}

// A shorter period for a quick look at the results: the table comes after 12 s, not 200, and the
// next period ends in a table again.
TEST_F(ResultsRunTest, AShortPeriodEndsInTheTableAfterItsOwnLength) {
    const nlohmann::json before = Before("PvP");
    const GameRun r =
        RunGame(D() + "--headless --offline --mode PvP --map City --bots 2 --period-seconds 12 --fixed-dt 0.02 --frames 1400 --seed 3");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const nlohmann::json after = LastLine(r);
    ASSERT_TRUE(after.is_object()) << r.out;
    EXPECT_EQ(after["matchIndex"].get<int>(), 2) << "28 s: two 12 s periods over, the third under way";
    const nlohmann::json& results = after["results"];
    ASSERT_TRUE(results.is_array());
    EXPECT_EQ(results.size(), 3u) << after.dump();
    EXPECT_GT(after["coins"].get<int>(), before["coins"].get<int>()) << "the tables paid";
}

}  // namespace
