// Three game processes asking for the same mode and map over ENet end in one room.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/net/ProcessUtil.h"

namespace {

TEST(MatchOverEnetTest, ThreeHeadlessGamesShareOneRoomAndStartTime) {
    nettest::Child server;
    const int port = nettest::StartServer(server);
    ASSERT_GT(port, 0) << "the room server did not start";
    const std::string dataRoot = ::testing::TempDir() + "tt-enet-" + std::to_string(::getpid());

    std::vector<std::unique_ptr<nettest::Child>> games;
    for (int i = 0; i < 3; ++i) {
        auto g = std::make_unique<nettest::Child>();
        ASSERT_TRUE(g->Start(TUMBLETOWN_BIN, {"--headless", "--data-dir", dataRoot + "-" + std::to_string(i),
                                              "--server", "127.0.0.1:" + std::to_string(port), "--mode", "PvP",
                                              "--map", "City", "--room", "enet-test", "--seconds", "6",
                                              "--log-level", "warn"}));
        games.push_back(std::move(g));
    }
    std::set<std::string> rooms;
    std::set<double> starts;
    for (auto& g : games) {
        std::string line;
        ASSERT_TRUE(g->ReadLine(line, 30000)) << "a game printed no summary";
        auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["scene"], "City");
        EXPECT_EQ(j["mode"], "PvP");
        EXPECT_EQ(j["members"], 3) << line;
        ASSERT_TRUE(j["st"].is_number()) << line;
        rooms.insert(j["room"].get<std::string>());
        starts.insert(j["st"].get<double>());
        EXPECT_EQ(g->Wait(10000), 0);
    }
    EXPECT_EQ(rooms, std::set<std::string>{"enet-test"});
    EXPECT_EQ(starts.size(), 1u) << "every member reads the one start time";
    for (int i = 0; i < 3; ++i) std::filesystem::remove_all(dataRoot + "-" + std::to_string(i));
}

}  // namespace
