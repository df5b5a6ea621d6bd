// Game processes over ENet on a real room server: three asking for the same mode and map end in
// one room; a hunter kills a member who stands still; so does a grenade thrower; a car driven by
// one member ends where it was left on the other.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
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

// Two members in a PvP room on the small round map, where the spawns are at most 20 m apart: one
// hunts (turns to the other, walks up, holds the trigger while it has a clear line), the other
// stands. Both run on a virtual clock that an online run holds to the wall clock; the frame bounds
// are only a safety net: the hunter stops at its first frag, the target when told to.
TEST(MatchOverEnetTest, AHunterKillsAMemberWhoStandsStillAndBothSummariesSaySo) {
    nettest::Child server;
    const int port = nettest::StartServer(server);
    ASSERT_GT(port, 0) << "the room server did not start";
    const std::string dataRoot = ::testing::TempDir() + "tt-hunt-" + std::to_string(::getpid());
    auto args = [&](const std::string& who, const char* drive, const char* seed, const char* frames) {
        return std::vector<std::string>{"--headless", "--data-dir", dataRoot + "-" + who, "--server",
                                        "127.0.0.1:" + std::to_string(port), "--mode", "PvP", "--map", "Empty",
                                        "--room", "hunt-test", "--drive", drive, "--seed", seed, "--fixed-dt", "0.02",
                                        "--frames", frames, "--log-level", "warn"};
    };
    nettest::Child target, hunter;
    ASSERT_TRUE(target.Start(TUMBLETOWN_BIN, args("target", "still", "11", "4000")));
    std::vector<std::string> hunterArgs = args("hunter", "hunt", "12", "2000");
    hunterArgs.insert(hunterArgs.end(), {"--stop-at-frags", "1"});
    ASSERT_TRUE(hunter.Start(TUMBLETOWN_BIN, hunterArgs));

    std::string line;
    ASSERT_TRUE(hunter.ReadLine(line, 50000)) << "the hunter printed no summary";
    EXPECT_EQ(hunter.Wait(10000), 0);
    const auto h = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(h.is_object() && h.contains("player")) << line;
    EXPECT_EQ(h["members"], 2) << line;
    EXPECT_GE(h["player"].value("frags", 0), 1) << line;
    // A pistol hit takes 10 of 70 hit points: at least seven pushes left the hunter's gun.
    EXPECT_GE(h["player"].value("shots", 0), 7) << line;
    EXPECT_LT(h["frames"].get<int>(), 2000) << "the hunter ran out of frames: " << line;

    EXPECT_EQ(target.Stop(10000), 0) << "a stopped game ends as at the end of its run";
    ASSERT_TRUE(target.ReadLine(line, 5000)) << "the target printed no summary";
    const auto t = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(t.is_object() && t.contains("player")) << line;
    EXPECT_EQ(t["room"], "hunt-test") << line;
    EXPECT_GE(t["player"].value("deaths", 0), 1) << line;
    EXPECT_EQ(t["player"].value("shots", -1), 0) << "the target never fired: " << line;
    for (const char* who : {"target", "hunter"}) std::filesystem::remove_all(dataRoot + "-" + who);
}

// The same room with grenades: the thrower keeps a throw's distance and lobs one every 1.5 s;
// each member throws its own copy of every grenade, but only the thrower's deals the damage, so
// the kill is credited once: one death on the target's side, one frag on the thrower's, and no
// gun ever fired.
TEST(MatchOverEnetTest, AGrenadeFromOneProcessKillsACharacterOfTheOtherAndCountsOnce) {
    nettest::Child server;
    const int port = nettest::StartServer(server);
    ASSERT_GT(port, 0) << "the room server did not start";
    const std::string dataRoot = ::testing::TempDir() + "tt-boom-" + std::to_string(::getpid());
    auto args = [&](const std::string& who, const char* drive, const char* seed, const char* frames) {
        return std::vector<std::string>{"--headless", "--data-dir", dataRoot + "-" + who, "--server",
                                        "127.0.0.1:" + std::to_string(port), "--mode", "PvP", "--map", "Empty",
                                        "--room", "boom-test", "--drive", drive, "--seed", seed, "--fixed-dt", "0.02",
                                        "--frames", frames, "--log-level", "warn"};
    };
    nettest::Child target, thrower;
    ASSERT_TRUE(target.Start(TUMBLETOWN_BIN, args("target", "still", "21", "9000")));
    std::vector<std::string> throwerArgs = args("thrower", "grenade", "22", "6000");
    throwerArgs.insert(throwerArgs.end(), {"--stop-at-frags", "1"});
    ASSERT_TRUE(thrower.Start(TUMBLETOWN_BIN, throwerArgs));

    std::string line;
    ASSERT_TRUE(thrower.ReadLine(line, 150000)) << "the thrower printed no summary";
    EXPECT_EQ(thrower.Wait(10000), 0);
    const auto h = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(h.is_object() && h.contains("player")) << line;
    EXPECT_EQ(h["members"], 2) << line;
    EXPECT_EQ(h["player"].value("frags", 0), 1) << line;
    EXPECT_EQ(h["player"].value("shots", -1), 0) << "grenades only: " << line;
    EXPECT_LT(h["frames"].get<int>(), 6000) << "the thrower ran out of frames: " << line;

    EXPECT_EQ(target.Stop(10000), 0);
    ASSERT_TRUE(target.ReadLine(line, 5000)) << "the target printed no summary";
    const auto t = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(t.is_object() && t.contains("player")) << line;
    EXPECT_EQ(t["player"].value("deaths", 0), 1) << line;
    for (const char* who : {"target", "thrower"}) std::filesystem::remove_all(dataRoot + "-" + who);
}

// Two members in a Sandbox room in City: one walks to the parked car behind its spawn and drives
// it (tests/data/car_drive.json), the other joins and stands. The second member's copy of the car ends where
// the driver left it, far from where it was parked.
TEST(MatchOverEnetTest, ACarDrivenByOneMemberEndsWhereItWasLeftOnTheOther) {
    nettest::Child server;
    const int port = nettest::StartServer(server);
    ASSERT_GT(port, 0) << "the room server did not start";
    const std::string dataRoot = ::testing::TempDir() + "tt-cars-" + std::to_string(::getpid());
    const std::string script =
        (std::filesystem::path(__FILE__).parent_path() / "../../data/car_drive.json").lexically_normal().string();
    auto args = [&](const std::string& who, const char* seed, const char* seconds) {
        return std::vector<std::string>{"--headless", "--data-dir", dataRoot + "-" + who, "--server",
                                        "127.0.0.1:" + std::to_string(port), "--mode", "Sandbox", "--map", "City",
                                        "--room", "cars-test", "--seed", seed, "--fixed-dt", "0.02",
                                        "--seconds", seconds, "--log-level", "warn"};
    };
    nettest::Child driver, watcher;
    std::vector<std::string> driverArgs = args("driver", "1", "19");
    driverArgs.insert(driverArgs.end(), {"--input-script", script});
    ASSERT_TRUE(driver.Start(TUMBLETOWN_BIN, driverArgs));
    // The driver makes the room, so its seeded spawn is the one the script walks from.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<std::string> watcherArgs = args("watcher", "2", "21");
    watcherArgs.insert(watcherArgs.end(), {"--drive", "still"});
    ASSERT_TRUE(watcher.Start(TUMBLETOWN_BIN, watcherArgs));

    std::string line;
    ASSERT_TRUE(driver.ReadLine(line, 60000)) << "the driver printed no summary";
    EXPECT_EQ(driver.Wait(10000), 0);
    const auto d = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(d.is_object() && d.contains("player")) << line;
    EXPECT_EQ(d["members"], 2) << line;
    const auto& car = d["player"]["lastVehicle"];
    ASSERT_TRUE(car.is_object()) << "the driver sat in a car: " << line;

    ASSERT_TRUE(watcher.ReadLine(line, 60000)) << "the watcher printed no summary";
    EXPECT_EQ(watcher.Wait(10000), 0);
    const auto w = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(w.is_object() && w["vehicles"].is_array()) << line;
    const nlohmann::json* copy = nullptr;
    for (const auto& v : w["vehicles"])
        if (v["view"] == car["view"]) copy = &v;
    ASSERT_NE(copy, nullptr) << "the watcher has the car: " << line;
    auto dist = [](const nlohmann::json& a, const nlohmann::json& b) {
        const double dx = a[0].get<double>() - b[0].get<double>(), dy = a[1].get<double>() - b[1].get<double>(),
                     dz = a[2].get<double>() - b[2].get<double>();
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    EXPECT_GT(dist(car["pos"], car["start"]), 30) << "it was driven";
    EXPECT_LT(dist((*copy)["pos"], car["pos"]), 0.5) << "the copy ends where the driver left it: " << d.dump() << "\n"
                                                     << line;
    for (const char* who : {"driver", "watcher"}) std::filesystem::remove_all(dataRoot + "-" + who);
}

}  // namespace
