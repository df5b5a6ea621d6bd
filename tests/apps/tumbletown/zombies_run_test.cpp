// Offline survival on each zombie map, run by itself with three bots: the waves move on, zombies
// come in, walk the mesh to the characters and are killed.
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"

namespace {

using apptest::GameRun;
using apptest::RunGame;

class ZombiesRunTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ZombiesRunTest, ThreeBotsHoldOffThreeMinutesOfWaves) {
    const std::string map = GetParam();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tt-zombies-run-" + map + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const GameRun r = RunGame("--data-dir '" + dir.string() + "' --headless --offline --mode ZombieSurvival --map " + map +
                              " --bots 3 --fixed-dt 0.02 --frames 9000 --seed 5");
    std::filesystem::remove_all(dir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object() && j["zombies"].is_object()) << r.out;
    const nlohmann::json& z = j["zombies"];
    EXPECT_GE(z.value("wave", -1), 3) << r.out;
    EXPECT_GE(z.value("killed", -1), 10) << r.out;
    EXPECT_GE(z.value("spawned", -1), z.value("killed", 0) + z.value("alive", 0)) << r.out;
    EXPECT_TRUE(j.contains("bodyguard") && j["bodyguard"].is_null()) << r.out;
    EXPECT_EQ(j.value("bots", -1), 3) << r.out;
}

INSTANTIATE_TEST_SUITE_P(ZombieMaps, ZombiesRunTest, ::testing::Values("ZArena1", "ZombieTown2", "ZTown3"));

}  // namespace
