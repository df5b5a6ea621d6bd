// Offline survival on each zombie map, run by itself with three bots: the waves move on, zombies
// come in, walk the mesh to the characters and are killed. Online, two games in one survival room
// see the same zombies and the same wave.
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"
#include "tests/net/ProcessUtil.h"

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

// Alone with nobody at the screen: the zombies bring the player down, the survival ends with its
// score (the best kept on disk, a quarter paid), and it plays again by itself from the first wave.
TEST(ZombiesSurvivalEndTest, AloneTheRoomGoesDownAndPlaysAgainFromTheFirstWave) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tt-zombies-end-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string data = "--data-dir '" + dir.string() + "' ";
    const GameRun r = RunGame(data + "--headless --offline --mode ZombieSurvival --map ZArena1 --bots 0 --fixed-dt 0.02 "
                                     "--frames 4000 --seed 5");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object() && j["zombies"].is_object()) << r.out;
    const nlohmann::json& z = j["zombies"];
    EXPECT_GE(z.value("ends", 0), 1) << r.out;
    const int score = z.value("score", 0);
    EXPECT_GT(score, 5) << r.out;
    EXPECT_LT(score, 80) << r.out;
    EXPECT_LT(z.value("wave", 99), 2) << "a fresh survival starts at the first wave: " << r.out;
    EXPECT_GE(j.value("coins", 0), score / 4) << r.out;
    const GameRun best = RunGame(data + "prefs get survival_score");
    std::filesystem::remove_all(dir);
    ASSERT_EQ(best.exitCode, 0) << best.out;
    EXPECT_GE(std::atoi(best.out.c_str()), score) << best.out;
}

// A bodyguard called through the game window's widget (bought first) beside a player who never
// shoots: the zombies that hit the player are the bodyguard's, and it kills some. Not bought, it
// does not come.
TEST(ZombiesBodyguardRunTest, ABoughtBodyguardComesAndKillsTheZombiesThatHitThePlayer) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tt-zombies-guard-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string data = "--data-dir '" + dir.string() + "' ";
    const std::string run = data + "--headless --offline --mode ZombieSurvival --map ZArena1 --bots 0 --fixed-dt 0.02 "
                                   "--frames 3000 --seed 5 --bodyguard guard_bruno";
    struct Case { bool bought; const char* guard; bool kills; };
    for (Case c : {Case{false, nullptr, false}, Case{true, "guard_bruno", true}}) {
        SCOPED_TRACE(c.bought);
        if (c.bought) {
            ASSERT_EQ(RunGame(data + "prefs set guard_bruno_ int 1").exitCode, 0);
        }
        const GameRun r = RunGame(run);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_TRUE(j.is_object() && j["zombies"].is_object()) << r.out;
        if (c.guard) {
            EXPECT_EQ(j["bodyguard"], c.guard) << r.out;
        } else {
            EXPECT_TRUE(j["bodyguard"].is_null()) << r.out;
        }
        // The player never shoots: only the bodyguard kills.
        if (c.kills) {
            EXPECT_GE(j["zombies"].value("killed", 0), 1) << r.out;
        } else {
            EXPECT_EQ(j["zombies"].value("killed", -1), 0) << r.out;
        }
    }
    EXPECT_NE(RunGame(data + "--headless --offline --frames 2 --bodyguard no_such_guard").exitCode, 0);
    std::filesystem::remove_all(dir);
}

TEST(ZombiesOverEnetTest, TwoMembersSeeTheSameZombiesAndWave) {
    nettest::Child server;
    const int port = nettest::StartServer(server);
    ASSERT_GT(port, 0) << "the room server did not start";
    const std::string dataRoot = ::testing::TempDir() + "tt-zenet-" + std::to_string(::getpid());
    std::vector<std::unique_ptr<nettest::Child>> games;
    for (int i = 0; i < 2; ++i) {
        auto g = std::make_unique<nettest::Child>();
        ASSERT_TRUE(g->Start(TUMBLETOWN_BIN, {"--headless", "--data-dir", dataRoot + "-" + std::to_string(i), "--server",
                                              "127.0.0.1:" + std::to_string(port), "--mode", "ZombieSurvival", "--map",
                                              "ZArena1", "--room", "zombie-test", "--seconds", "15", "--log-level",
                                              "warn"}));
        games.push_back(std::move(g));
    }
    std::vector<nlohmann::json> z;
    for (auto& g : games) {
        std::string line;
        ASSERT_TRUE(g->ReadLine(line, 40000)) << "a game printed no summary";
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object() && j["zombies"].is_object()) << line;
        EXPECT_EQ(j["members"], 2) << line;
        z.push_back(j["zombies"]);
        EXPECT_EQ(g->Wait(10000), 0);
    }
    for (int i = 0; i < 2; ++i) std::filesystem::remove_all(dataRoot + "-" + std::to_string(i));
    ASSERT_EQ(z.size(), 2u);
    EXPECT_GE(z[0].value("spawned", 0), 2) << z[0].dump();
    EXPECT_LE(std::abs(z[0].value("spawned", 0) - z[1].value("spawned", 0)), 1) << z[0].dump() << " " << z[1].dump();
    EXPECT_EQ(z[0].value("wave", -1), z[1].value("wave", -2));
}

}  // namespace
