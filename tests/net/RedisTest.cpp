// The room directory in a real redis-server on 127.0.0.1 (its own free port, no persistence,
// stopped by pid): names claimed across servers, summaries and names that expire with their
// server, and three tumbletown-server processes that share one lobby view through it.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "net/EnetTransport.h"
#include "net/RedisDirectory.h"
#include "tests/net/NetTestUtil.h"
#include "tests/net/ProcessUtil.h"
#include "tests/net/RedisProcess.h"

using namespace net;

namespace {

namespace fs = std::filesystem;

template <class Pred>
bool WaitFor(Pred pred, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// A redis-server of the test's own; the test is skipped when there is none, except in CI.
class RedisTest : public ::testing::Test {
protected:
    void SetUp() override {
        bool failure = false;
        const std::string missing = nettest::RedisMissing(failure);
        if (!missing.empty()) {
            if (failure) FAIL() << missing;
            GTEST_SKIP() << missing;
        }
        ASSERT_TRUE(redis_.Start(fs::temp_directory_path() / ("tt-redis-" + std::to_string(getpid()))));
        options_.port = static_cast<uint16_t>(redis_.port);
        options_.ttlSeconds = 1;
        RedisDirectory probe(options_);
        std::string error;
        ASSERT_TRUE(WaitFor([&] { return probe.Connect(error); }, 5)) << error;
    }
    void TearDown() override { redis_.Stop(); }
    std::string Address() const { return redis_.Address(); }

    nettest::RedisProcess redis_;
    RedisOptions options_;
};

TEST_F(RedisTest, NamesAreClaimedOnceAndGoWithTheirServer) {
    // Two machines' views of one Redis.
    RedisDirectory a(options_), b(options_);
    EXPECT_TRUE(a.Claim("arena", "a:1"));
    EXPECT_FALSE(b.Claim("arena", "b:1")) << "the name is taken on every server";
    EXPECT_EQ(b.Locate("arena"), "a:1");
    b.Release("arena", "b:1");  // not its name: nothing happens
    EXPECT_EQ(a.Locate("arena"), "a:1");

    ServerSummary s;
    s.address = "a:1";
    s.maxRooms = 10;
    s.members = 3;
    RoomSummary room;
    room.name = "arena";
    room.players = 3;
    room.maxPlayers = 10;
    room.open = room.visible = true;
    room.props["md"] = Value(int32_t{2});
    s.rooms.push_back(room);
    a.Publish(s);
    auto seen = b.Servers();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].address, "a:1");
    ASSERT_EQ(seen[0].rooms.size(), 1u);
    EXPECT_EQ(seen[0].rooms[0].props.at("md"), Value(int32_t{2}));

    // Summaries keep the name alive past its time-to-live...
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        a.Publish(s);
    }
    EXPECT_EQ(b.Locate("arena"), "a:1");
    // ...and a server that stops speaking drops out with its names.
    EXPECT_TRUE(WaitFor([&] { return b.Servers().empty() && b.Locate("arena").empty(); }, 3));
    EXPECT_TRUE(b.Claim("arena", "b:1"));

    // Giving back is compare-and-delete, and leaving takes the names along.
    b.Release("arena", "b:1");
    EXPECT_TRUE(a.Claim("arena", "a:1"));
    a.Publish(s);
    a.Withdraw("a:1");
    EXPECT_TRUE(b.Servers().empty());
    EXPECT_TRUE(b.Locate("arena").empty());
}

TEST_F(RedisTest, AClaimThatCannotReachRedisFails) {
    RedisOptions gone = options_;
    gone.port = static_cast<uint16_t>(nettest::FreeTcpPort());
    RedisDirectory d(gone);
    std::string error;
    EXPECT_FALSE(d.Connect(error));
    EXPECT_NE(error.find("cannot reach Redis"), std::string::npos) << error;
    EXPECT_FALSE(d.Claim("x", "a:1"));
    EXPECT_TRUE(d.Servers().empty());
    RedisOptions parsed;
    for (const char* bad : {"localhost", ":6379", "host:", "host:0", "host:70000", "host:12x"})
        EXPECT_FALSE(ParseRedisAddress(bad, parsed, error)) << bad;
    ASSERT_TRUE(ParseRedisAddress("10.1.2.3:6380", parsed, error));
    EXPECT_EQ(parsed.host, "10.1.2.3");
    EXPECT_EQ(parsed.port, 6380);
}

// A member of our own on ENet, serviced from the test's thread.
struct Probe {
    SteadyClock clock;
    EnetClientFactory factory;
    nettest::Member m{clock, &factory};
    template <class Pred>
    bool Pump(Pred pred, double seconds, std::vector<Probe*> others = {}) {
        const double end = clock.Now() + seconds;
        while (clock.Now() < end && !pred()) {
            m.client.Service();
            for (Probe* o : others) o->m.client.Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return pred();
    }
    bool Connect(int port) {
        ClientSettings s;
        s.address = "127.0.0.1:" + std::to_string(port);
        return m.client.Connect(s) && Pump([&] { return m.client.State() == ClientState::ConnectedToMaster; }, 5);
    }
};

// Three servers on one Redis: a room made through A is listed by B and C, a player asking C joins
// it on A, its name cannot be taken through B, and it leaves B's list once A is killed.
TEST_F(RedisTest, ThreeServersShareOneLobbyView) {
    nettest::Child servers[3];
    int ports[3] = {};
    for (int i = 0; i < 3; ++i) {
        ports[i] = nettest::StartServer(servers[i], {"--workers", "1", "--redis", Address(), "--redis-ttl", "1"});
        ASSERT_GT(ports[i], 0) << "server " << i;
    }
    // Made through A, listed by B and C; a player who asks C joins it on A.
    Probe maker, lister, looker, rival;
    ASSERT_TRUE(maker.Connect(ports[0]));
    ASSERT_TRUE(lister.Connect(ports[1]));
    ASSERT_TRUE(looker.Connect(ports[2]));
    ASSERT_TRUE(rival.Connect(ports[1]));
    ASSERT_TRUE(maker.m.client.CreateRoom("shared", {}));
    ASSERT_TRUE(maker.Pump([&] { return maker.m.client.InRoom(); }, 5));

    ASSERT_TRUE(lister.m.client.JoinLobby());
    ASSERT_TRUE(lister.Pump([&] { return lister.m.client.RoomList().count("shared") == 1; }, 5, {&maker}));
    ASSERT_TRUE(looker.m.client.JoinLobby());
    ASSERT_TRUE(looker.Pump([&] { return looker.m.client.RoomList().count("shared") == 1; }, 5, {&maker}));
    ASSERT_TRUE(looker.m.client.JoinRoom("shared"));
    ASSERT_TRUE(looker.Pump([&] { return looker.m.client.InRoom(); }, 5, {&maker}));
    EXPECT_EQ(looker.m.client.Actors().size(), 2u) << "the same room as the maker's";
    ASSERT_TRUE(maker.Pump([&] { return maker.m.client.Actors().size() == 2; }, 5, {&looker}));

    ASSERT_TRUE(rival.m.client.CreateRoom("shared", {}));
    ASSERT_TRUE(rival.Pump([&] { return !rival.m.rec.failures.empty(); }, 5, {&maker, &looker}));
    EXPECT_EQ(rival.m.rec.failures[0].first, ErrorCode::RoomNameTaken);

    // A dies without a word: its keys expire and B's lobby forgets the room.
    ASSERT_EQ(kill(servers[0].pid, SIGKILL), 0);
    servers[0].Wait(2000);
    ASSERT_TRUE(rival.m.client.JoinLobby());
    ASSERT_TRUE(rival.Pump([&] { return rival.m.client.InLobby() && rival.m.client.RoomList().count("shared") == 0; }, 6))
        << ClientStateName(rival.m.client.State()) << " " << rival.m.client.RoomList().size();
    ASSERT_TRUE(rival.m.client.CreateRoom("shared", {}));
    EXPECT_TRUE(rival.Pump([&] { return rival.m.client.InRoom(); }, 5)) << "the name is free again";
}

}  // namespace
