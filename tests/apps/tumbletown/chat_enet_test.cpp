// Two game processes in one room on a real room server over ENet: a chat line typed in one shows
// in the other, the master's kick sends the other back to the menu, and a game whose link is cut
// (no leave) comes back into the room as the same member.
#include <signal.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/net/ProcessUtil.h"

namespace {

std::string DataFile(const char* name) {
    return (std::filesystem::path(__FILE__).parent_path() / "../../data" / name).lexically_normal().string();
}

bool Has(const nlohmann::json& lines, const std::string& part) {
    if (!lines.is_array()) return false;
    for (const auto& l : lines)
        if (l.is_string() && l.get<std::string>().find(part) != std::string::npos) return true;
    return false;
}

// The host types a line on the keyboard (T, the text, Return), then opens the players' list and
// taps the guest's row (tests/data/chat_kick_host.json).
TEST(ChatOverEnetTest, ALineTypedInOneGameShowsInTheOtherAndTheMastersKickSendsItToTheMenu) {
    nettest::Child server;
    const int port = nettest::StartServer(server);
    ASSERT_GT(port, 0) << "the room server did not start";
    const std::string dataRoot = ::testing::TempDir() + "tt-chat-" + std::to_string(::getpid());
    auto args = [&](const std::string& who, const char* seconds) {
        return std::vector<std::string>{"--headless", "--data-dir", dataRoot + "-" + who, "--server",
                                        "127.0.0.1:" + std::to_string(port), "--mode", "Sandbox", "--map", "Empty",
                                        "--room", "chat-test", "--fixed-dt", "0.02", "--seconds", seconds,
                                        "--log-level", "warn"};
    };
    nettest::Child host, guest;
    std::vector<std::string> hostArgs = args("host", "14");
    hostArgs.insert(hostArgs.end(), {"--input-script", DataFile("chat_kick_host.json")});
    ASSERT_TRUE(host.Start(TUMBLETOWN_BIN, hostArgs));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the host makes the room and is its master
    ASSERT_TRUE(guest.Start(TUMBLETOWN_BIN, args("guest", "16")));

    std::string line;
    ASSERT_TRUE(host.ReadLine(line, 60000)) << "the host printed no summary";
    EXPECT_EQ(host.Wait(10000), 0);
    const auto h = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(h.is_object()) << line;
    EXPECT_EQ(h["room"], "chat-test") << line;
    EXPECT_EQ(h["members"], 2) << line;
    EXPECT_TRUE(Has(h["chat"], " : hello from the host")) << "the host shows its own line: " << line;
    EXPECT_EQ(h["scores"].size(), 1u) << "the guest's character went with it: " << line;

    ASSERT_TRUE(guest.ReadLine(line, 60000)) << "the guest printed no summary";
    EXPECT_EQ(guest.Wait(10000), 0) << "a kick is no failure of the run";
    const auto g = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(g.is_object()) << line;
    EXPECT_TRUE(Has(g["chat"], " : hello from the host")) << "the guest showed the host's line: " << line;
    EXPECT_EQ(g["scene"], "MainMenu") << line;
    EXPECT_EQ(g["kicked"], true) << line;
    EXPECT_EQ(g["room"], "") << "out of the room: " << line;
    EXPECT_EQ(g.value("menu_message", ""), "You was kicked from the room") << line;
    for (const char* who : {"host", "guest"}) std::filesystem::remove_all(dataRoot + "-" + who);
}

TEST(ChatOverEnetTest, AGameWhoseLinkIsCutComesBackIntoTheRoomAsTheSameMember) {
    nettest::Child server;
    const int port = nettest::StartServer(server);
    ASSERT_GT(port, 0) << "the room server did not start";
    const std::string dataRoot = ::testing::TempDir() + "tt-rejoin-" + std::to_string(::getpid());
    auto args = [&](const std::string& who, const char* seconds) {
        return std::vector<std::string>{"--headless", "--data-dir", dataRoot + "-" + who, "--server",
                                        "127.0.0.1:" + std::to_string(port), "--mode", "PvP", "--map", "Empty",
                                        "--room", "rejoin-test", "--fixed-dt", "0.02", "--seconds", seconds,
                                        "--drive", "still", "--log-level", "warn"};
    };
    // The host plays on until it is told to stop, so it is in the room whenever the guest's run
    // ends, however long the guest's reconnect took on a busy machine.
    nettest::Child host, guest;
    ASSERT_TRUE(host.Start(TUMBLETOWN_BIN, args("host", "120")));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<std::string> guestArgs = args("guest", "14");
    guestArgs.insert(guestArgs.end(), {"--drop-link-at", "6"});
    ASSERT_TRUE(guest.Start(TUMBLETOWN_BIN, guestArgs));

    std::string line;
    ASSERT_TRUE(guest.ReadLine(line, 60000)) << "the guest printed no summary";
    EXPECT_EQ(guest.Wait(10000), 0);
    const auto g = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(g.is_object()) << line;
    EXPECT_EQ(g["scene"], "Empty") << "still in the match: " << line;
    EXPECT_EQ(g["room"], "rejoin-test") << line;
    EXPECT_EQ(g["reconnects"], 1) << line;
    EXPECT_EQ(g["actor"], 2) << "the second member, as before the cut: " << line;
    EXPECT_EQ(g["scores"].size(), 2u) << "its own character and the host's, once each: " << line;

    ASSERT_EQ(kill(host.pid, SIGTERM), 0);
    ASSERT_TRUE(host.ReadLine(line, 60000)) << "the host printed no summary";
    EXPECT_EQ(host.Wait(10000), 0);
    const auto h = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(h.is_object()) << line;
    EXPECT_EQ(h["reconnects"], 0) << line;
    // The guest came back as itself, never as a third member (the guest may have left by now).
    EXPECT_LE(h["members"].get<int>(), 2) << line;
    ASSERT_GE(h["scores"].size(), 1u) << line;
    const std::string hostName = h["scores"][0]["name"];
    std::string guestName;
    for (const auto& sc : g["scores"])
        if (sc["name"] != hostName) guestName = sc["name"];
    ASSERT_FALSE(guestName.empty()) << "the guest saw the host: " << g.dump();
    int guestCharacters = 0;
    for (const auto& sc : h["scores"])
        if (sc["name"] == guestName) ++guestCharacters;
    EXPECT_LE(guestCharacters, 1) << "one character of the guest's on the host: " << line;
    for (const char* who : {"host", "guest"}) std::filesystem::remove_all(dataRoot + "-" + who);
}

}  // namespace
