// A headless game and the world around it: servers that are not there, go away or stop, a map
// that cannot be loaded, and the signals an operator or a test harness sends.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/EnetTransport.h"
#include "tests/net/NetTestUtil.h"
#include "tests/net/ProcessUtil.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A UDP port on 127.0.0.1 that nothing listens on.
int ClosedUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tt-session-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    struct Run {
        int exitCode = -1;
        nlohmann::json summary;
        std::string err;
    };
    // Starts the game with its own data folder; the run's stderr goes to a file of its own.
    void Start(nettest::Child& game, const std::string& name, std::vector<std::string> args,
               const std::string& binary = TUMBLETOWN_BIN) {
        args.insert(args.begin(), {"--headless", "--data-dir", (dir / name).string()});
        ASSERT_TRUE(game.Start(binary, args, (dir / (name + ".err")).string()));
    }
    Run Finish(nettest::Child& game, const std::string& name, int timeoutMs = 30000) {
        Run r;
        std::string line;
        if (game.ReadLine(line, timeoutMs)) r.summary = nlohmann::json::parse(line, nullptr, false);
        r.exitCode = game.Wait(10000);
        r.err = ReadFile(dir / (name + ".err"));
        return r;
    }
    Run RunGame(const std::string& name, std::vector<std::string> args, const std::string& binary = TUMBLETOWN_BIN) {
        nettest::Child game;
        Start(game, name, std::move(args), binary);
        return Finish(game, name);
    }
    // True once the game's log says the scene is up.
    bool WaitForScene(const std::string& name, const std::string& scene, int timeoutMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ReadFile(dir / name / "tumbletown.log").find("scene \"" + scene + "\" loaded") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    fs::path dir;
};

// An address that parses but leads nowhere fails the run, with the reason on stderr and in the
// summary: exit 4, never a silent stop in the menu with 0.
TEST_F(SessionTest, AServerThatCannotBeReachedFailsTheRun) {
    struct Case { std::string address, says; };
    const Case cases[] = {
        {"no-such-host.invalid:7350", "cannot resolve no-such-host.invalid"},
        {"127.0.0.1:" + std::to_string(ClosedUdpPort()), "no answer from the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The virtual clock runs the ten seconds of waiting for an answer at full speed.
        Run r = RunGame("nowhere", {"--server", c.address, "--mode", "PvP", "--map", "City", "--seconds", "30",
                                    "--fixed-dt", "0.05", "--log-level", "warn"});
        EXPECT_EQ(r.exitCode, 4) << r.err;
        EXPECT_EQ(r.summary.value("scene", ""), "MainMenu");
        EXPECT_LT(r.summary.value("seconds", 99.0), 15.0) << "ended at the failure, not at --seconds";
        const std::string failure = r.summary.value("failure", "");
        EXPECT_NE(failure.find("could not connect"), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
        EXPECT_NE(r.err.find("tumbletown: could not connect"), std::string::npos) << r.err;
    }
}

// A map file the game refuses at load, asked for by --map: the run fails with exit 5. The game
// runs from a copy of the content whose City.json is broken.
TEST_F(SessionTest, AMapRefusedAtLoadFailsTheRunThatAskedForIt) {
    const fs::path root = fs::current_path() / ("tt-broken-map-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "data" / "maps");
    const fs::path source = fs::path(TT_DATA_DIR);
    for (const auto& entry : fs::directory_iterator(source)) {
        if (entry.path().filename() != "maps") fs::create_directory_symlink(entry.path(), root / "data" / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(source / "maps"))
        if (entry.path().filename() != "City.json") fs::create_symlink(entry.path(), root / "data" / "maps" / entry.path().filename());
    std::ofstream(root / "data" / "maps" / "City.json") << "{\"name\": \"City\", \"objects\": [";
    // The game finds its content next to its executable: a link on the same disk, else a copy.
    std::error_code ec;
    fs::create_hard_link(TUMBLETOWN_BIN, root / "bin" / "tumbletown", ec);
    if (ec) fs::copy_file(TUMBLETOWN_BIN, root / "bin" / "tumbletown");

    Run r = RunGame("broken", {"--offline", "--mode", "Sandbox", "--map", "City", "--seconds", "5", "--fixed-dt", "0.05"},
                    (root / "bin" / "tumbletown").string());
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("map City left out"), std::string::npos) << "the load says why";
    const std::string failure = r.summary.value("failure", "");
    EXPECT_NE(failure.find("map unavailable: the map City cannot be loaded"), std::string::npos) << failure;
    // Another map from the same content still plays.
    Run ok = RunGame("fine", {"--offline", "--mode", "Sandbox", "--map", "Empty", "--seconds", "1", "--fixed-dt", "0.05"},
                     (root / "bin" / "tumbletown").string());
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.summary.value("scene", ""), "Empty");
    fs::remove_all(root);
}

// The room server dies (SIGKILL: the link just times out) or stops (SIGTERM: it says so) under a
// running game: the game ends with exit 4 and says which.
TEST_F(SessionTest, LosingTheServerEndsAHeadlessGameWithTheReason) {
    struct Case { int signal; const char* says; };
    const Case cases[] = {{SIGKILL, "connection lost"}, {SIGTERM, "server shut down"}};
    nettest::Child servers[2];
    nettest::Child games[2];
    for (int i = 0; i < 2; ++i) {
        const int port = nettest::StartServer(servers[i]);
        ASSERT_GT(port, 0);
        Start(games[i], "game" + std::to_string(i),
              {"--server", "127.0.0.1:" + std::to_string(port), "--mode", "Sandbox", "--map", "Empty", "--room",
               "lost", "--seconds", "60", "--log-level", "info"});
    }
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(WaitForScene("game" + std::to_string(i), "Empty"));
    for (int i = 0; i < 2; ++i) kill(servers[i].pid, cases[i].signal);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].says);
        // A lost link first tries to get back into the room for 30 s; a goodbye ends at once.
        Run r = Finish(games[i], "game" + std::to_string(i), cases[i].signal == SIGKILL ? 58000 : 30000);
        EXPECT_EQ(r.exitCode, 4) << r.err;
        EXPECT_EQ(r.summary.value("scene", ""), "MainMenu") << "back in the menu, not left in the map";
        EXPECT_EQ(r.summary.value("failure", "").rfind(cases[i].says, 0), 0u) << r.summary.dump();
        servers[i].Wait(5000);
    }
}

// SIGTERM and SIGINT stop a headless game as its time limit would: summary, exit 0, and online
// the room hears the leave at once rather than when the server gives up on the link.
TEST_F(SessionTest, SignalsStopTheGameCleanly) {
    nettest::Child server;
    const int port = nettest::StartServer(server);
    ASSERT_GT(port, 0);
    struct Case { int signal; bool online; };
    for (Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGTERM, true}, Case{SIGINT, true}}) {
        const std::string name = std::string(c.signal == SIGTERM ? "term" : "int") + (c.online ? "-online" : "-offline");
        SCOPED_TRACE(name);
        nettest::Child game;
        std::vector<std::string> args{"--mode", "Sandbox", "--map", "Empty", "--seconds", "60"};
        if (c.online) args.insert(args.end(), {"--server", "127.0.0.1:" + std::to_string(port), "--room", name});
        else args.push_back("--offline");
        Start(game, name, args);
        ASSERT_TRUE(WaitForScene(name, "Empty"));

        // Online, a member of our own sits in the game's room and watches it go.
        net::SteadyClock clock;
        net::EnetClientFactory factory;
        nettest::Member watcher(clock, &factory);
        auto pump = [&](auto pred, double seconds) {
            const double end = clock.Now() + seconds;
            while (clock.Now() < end && !pred()) {
                watcher.client.Service();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return pred();
        };
        if (c.online) {
            net::ClientSettings s;
            s.address = "127.0.0.1:" + std::to_string(port);
            ASSERT_TRUE(watcher.client.Connect(s));
            ASSERT_TRUE(pump([&] { return watcher.client.State() == net::ClientState::ConnectedToMaster; }, 5));
            ASSERT_TRUE(watcher.client.JoinRoom(name));
            ASSERT_TRUE(pump([&] { return watcher.client.InRoom(); }, 5));
            ASSERT_EQ(watcher.client.Actors().size(), 2u);
        }
        ASSERT_EQ(kill(game.pid, c.signal), 0);
        const double sent = clock.Now();
        if (c.online) {
            EXPECT_TRUE(pump([&] { return watcher.client.Actors().size() == 1; }, 5));
            EXPECT_LT(clock.Now() - sent, 1.5) << "the room heard the leave at once";
        }
        Run r = Finish(game, name, 10000);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.summary.value("scene", ""), "Empty") << "the summary of the game it was playing";
        EXPECT_EQ(r.summary.value("room", ""), c.online ? name : "offline");
        EXPECT_FALSE(r.summary.contains("failure"));
    }
    EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
