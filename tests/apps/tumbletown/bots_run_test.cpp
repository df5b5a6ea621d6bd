// A whole offline match against bots, run by itself: the bots walk the town, find each other and
// the player, fight, and come back after dying; the scores add up at the end.
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"

namespace {

using apptest::GameRun;
using apptest::RunGame;

TEST(BotsRunTest, FiveBotsPlayTwoMinutesOfCity) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tt-bots-run-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const GameRun r = RunGame("--data-dir '" + dir.string() +
                              "' --headless --offline --mode PvP --map City --bots 5 --fixed-dt 0.02 --frames 6000 --seed 7");
    std::filesystem::remove_all(dir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object() && j["scores"].is_array()) << r.out;
    EXPECT_EQ(j.value("bots", -1), 5) << r.out;
    const nlohmann::json& scores = j["scores"];
    ASSERT_EQ(scores.size(), 6u) << "the player and five bots: " << r.out;

    int frags = 0, killed = 0;
    for (const nlohmann::json& s : scores) {
        SCOPED_TRACE(s.dump());
        frags += s.value("frags", 0);
        killed += s.value("killed", 0);
        EXPECT_LE(s.value("killed", 0), s.value("deaths", 0));
        if (s.value("bot", false)) {
            EXPECT_GT(s.value("moved", 0.0), 50) << "every bot walks the town";
        }
    }
    EXPECT_GE(frags, 5) << r.out;
    EXPECT_EQ(frags, killed) << "every death a character caused is somebody's frag: " << r.out;

    // Nothing is left broken: every character is alive at the end or on its way back.
    for (const nlohmann::json& s : scores) {
        SCOPED_TRACE(s.dump());
        EXPECT_TRUE(s.value("alive", false) || s.value("deadFor", 1e9) < 5.0) << "stuck dead";
        // Each holds a gun of the catalog and stands somewhere on the town's ground (City spans
        // about 150 m each way).
        EXPECT_FALSE(s.value("weapon", std::string()).empty());
        ASSERT_TRUE(s["pos"].is_array() && s["pos"].size() == 3u);
        for (int axis : {0, 2}) EXPECT_LT(std::abs(s["pos"][axis].get<double>()), 150);
        EXPECT_GT(s["pos"][1].get<double>(), -2) << "not left at the hidden point";
    }
}

}  // namespace
