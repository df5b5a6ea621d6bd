// The connection screen over ENet, by taps on its real buttons: a game sees a room another game
// made on a real room server and joins it by a tap on its row; a game hosts on this network and
// another finds it by discovery and joins. Everything on 127.0.0.1; each process is bounded by
// --seconds and each wait by a timeout.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/tumbletown/RunGame.h"
#include "tests/net/ProcessUtil.h"

namespace {

std::string TestData(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "../../data" / name).lexically_normal().string();
}

// A UDP port of 127.0.0.1 that was free a moment ago.
int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

nlohmann::json Summary(nettest::Child& game, int timeoutMs) {
    std::string line;
    if (!game.ReadLine(line, timeoutMs)) return {};
    return nlohmann::json::parse(line, nullptr, false);
}

class ConnectOverEnetTest : public ::testing::Test {
protected:
    std::string Dir(const std::string& who) { return ::testing::TempDir() + "tt-connect-" + std::to_string(::getpid()) + "-" + who; }
    void TearDown() override {
        for (const std::string& d : dirs) std::filesystem::remove_all(d);
    }
    std::vector<std::string> dirs;
};

TEST_F(ConnectOverEnetTest, ATapOnARowJoinsARoomAnotherGameMade) {
    nettest::Child server;
    const int port = nettest::StartServer(server);
    ASSERT_GT(port, 0) << "the room server did not start";
    const std::string address = "127.0.0.1:" + std::to_string(port);
    dirs = {Dir("maker"), Dir("joiner")};

    nettest::Child maker;
    ASSERT_TRUE(maker.Start(TUMBLETOWN_BIN, {"--headless", "--data-dir", dirs[0], "--server", address, "--mode", "PvP",
                                             "--map", "Empty", "--room", "made elsewhere", "--seconds", "16",
                                             "--log-level", "warn"}));
    // The joiner reads its room server from the stored setting, as a player's game does.
    ASSERT_EQ(apptest::RunGame("--data-dir '" + dirs[1] + "' prefs set RoomServerAddress string " + address).exitCode, 0);
    // Give the maker's room time to exist before the joiner's screen lists it.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    nettest::Child joiner;
    ASSERT_TRUE(joiner.Start(TUMBLETOWN_BIN, {"--headless", "--data-dir", dirs[1], "--input-script",
                                              TestData("connect_join_room.json"), "--seconds", "10", "--lan-bind",
                                              "127.0.0.1", "--discovery-address", "127.0.0.1", "--discovery-port",
                                              std::to_string(FreeUdpPort()), "--log-level", "warn"}));
    const auto j = Summary(joiner, 40000);
    ASSERT_TRUE(j.is_object()) << "the joiner printed no summary";
    EXPECT_EQ(j["room"], "made elsewhere") << j.dump();
    EXPECT_EQ(j["scene"], "Empty") << j.dump();
    EXPECT_EQ(j["mode"], "PvP") << "the room's mode, not the menu's team fight";
    EXPECT_EQ(j["members"], 2) << j.dump();
    EXPECT_EQ(joiner.Wait(10000), 0);
    const auto m = Summary(maker, 40000);
    ASSERT_TRUE(m.is_object()) << "the maker printed no summary";
    EXPECT_EQ(m["room"], "made elsewhere");
    EXPECT_EQ(m["members"], 2) << m.dump();
    EXPECT_EQ(maker.Wait(10000), 0);
}

TEST_F(ConnectOverEnetTest, AGameHostsOnThisNetworkAndAnotherFindsItAndJoins) {
    const int discovery = FreeUdpPort();
    ASSERT_GT(discovery, 0);
    const std::vector<std::string> lan = {"--lan-bind", "127.0.0.1", "--discovery-address", "127.0.0.1",
                                          "--discovery-port", std::to_string(discovery), "--log-level", "warn"};
    dirs = {Dir("host"), Dir("guest")};
    auto args = [&](const std::string& dir, const char* script, const char* seconds) {
        std::vector<std::string> a = {"--headless", "--data-dir", dir, "--input-script", TestData(script), "--seconds", seconds};
        a.insert(a.end(), lan.begin(), lan.end());
        return a;
    };
    // Host: Play, Host on this network, Deathmatch, Create.
    nettest::Child host, guest;
    ASSERT_TRUE(host.Start(TUMBLETOWN_BIN, args(dirs[0], "lan_host.json", "16")));
    // Guest: Play, the server found on the network, the room on it.
    ASSERT_TRUE(guest.Start(TUMBLETOWN_BIN, args(dirs[1], "lan_join.json", "12")));
    const auto g = Summary(guest, 40000);
    ASSERT_TRUE(g.is_object()) << "the guest printed no summary";
    const auto h = Summary(host, 40000);
    ASSERT_TRUE(h.is_object()) << "the host printed no summary";
    EXPECT_EQ(h["mode"], "PvP") << h.dump();
    EXPECT_NE(h["room"], "") << h.dump();
    EXPECT_EQ(g["room"], h["room"]) << g.dump();
    EXPECT_EQ(g["members"], 2) << g.dump();
    EXPECT_EQ(h["members"], 2) << h.dump();
    EXPECT_EQ(guest.Wait(10000), 0);
    // The host quits while hosting: its server stops with it, and it still ends cleanly.
    EXPECT_EQ(host.Wait(10000), 0);
}

}  // namespace
