// The core scenario over ENet on 127.0.0.1 against the real server binary.
#include <signal.h>

#include <thread>

#include "net/EnetTransport.h"
#include "tests/net/NetTestUtil.h"
#include "tests/net/ProcessUtil.h"

using namespace net;

namespace {

// Runs a server process for each test and drives its clients from the test's own thread. The
// clients make progress only while PumpUntil services them, so every wait for a reply has to go
// through it.
class EnetRoom : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = nettest::StartServer(server_);
        ASSERT_GT(port_, 0) << "server did not start";
    }

    // Returns a client that has reached the master state. The caller owns it, while `members_`
    // keeps a bare pointer, so it must stay alive for as long as anything is pumped. The checks
    // are EXPECT because gtest's ASSERT can't be used in a function that returns a value.
    std::unique_ptr<nettest::Member> Connect(const std::string& nick) {
        auto m = std::make_unique<nettest::Member>(clock_, &factory_);
        ClientSettings s;
        s.address = "127.0.0.1:" + std::to_string(port_);
        s.nickname = nick;
        EXPECT_TRUE(m->client.Connect(s));
        // Has to come before the wait below, which services only the clients in this list.
        members_.push_back(m.get());
        EXPECT_TRUE(PumpUntil([&] { return m->client.State() == ClientState::ConnectedToMaster; }));
        return m;
    }

    // Services every client, then tests the predicate, until it holds or the time is up. The
    // predicate may run many times, so anything it does besides checking is repeated too.
    template <class Pred>
    bool PumpUntil(Pred pred, double seconds = 5.0) {
        double end = clock_.Now() + seconds;
        while (clock_.Now() < end) {
            for (auto* m : members_) m->client.Service();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One last look, in case the condition came true during the final sleep.
        return pred();
    }
    void PumpFor(double seconds) {
        PumpUntil([] { return false; }, seconds);
    }

    nettest::Child server_;
    int port_ = 0;
    SteadyClock clock_;
    EnetClientFactory factory_;
    std::vector<nettest::Member*> members_;
};

TEST_F(EnetRoom, CoreScenarioAgainstTheServerBinary) {
    auto a = Connect("alice");
    auto b = Connect("bob");
    ASSERT_TRUE(a->client.JoinLobby());
    ASSERT_TRUE(PumpUntil([&] { return a->client.InLobby(); }));
    RoomOptions opt;
    opt.customProperties = {{"md", Value(uint8_t{0})}, {"mp", Value(uint8_t{5})}};
    opt.lobbyProperties = {"md", "mp"};
    // Carol is in the lobby before the room exists, so she must learn of it through an update and
    // not from the list she got on joining.
    auto c = Connect("carol");
    ASSERT_TRUE(c->client.JoinLobby());
    ASSERT_TRUE(PumpUntil([&] { return c->client.InLobby(); }));
    ASSERT_TRUE(a->client.CreateRoom("", opt));
    ASSERT_TRUE(PumpUntil([&] { return a->client.InRoom(); }));
    std::string name = a->client.RoomName();
    EXPECT_FALSE(name.empty());
    ASSERT_TRUE(PumpUntil([&] { return c->client.RoomList().count(name) == 1; }));

    int view = a->client.Instantiate("PlayerPrefab", {1, 0, 0}, {}, 0, {Value("skin"), Value(int32_t{3})});
    ASSERT_NE(view, 0);
    // The room stored `mp` as a uint8_t 5 and the filter asks for an int32_t 5: integers of
    // different widths must match.
    ASSERT_TRUE(b->client.JoinRandomRoom({{"mp", Value(int32_t{5})}}, 0));
    ASSERT_TRUE(PumpUntil([&] { return b->client.InRoom(); }));
    // Bob joined after the object was made, so the server has to replay its creation to him.
    ASSERT_TRUE(PumpUntil([&] { return b->rec.creations.size() == 1; }));
    EXPECT_EQ(b->rec.creations[0].data, (ValueArray{Value("skin"), Value(int32_t{3})}));

    a->client.Rpc(view, "DamageRPC", RpcTarget::All, {Value(5.f), Value(int32_t{0})});
    // Checked without pumping: the caller's own copy of an RpcTarget::All call runs inside Rpc(),
    // not after a round trip.
    EXPECT_EQ(a->rec.rpcs.size(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return b->rec.rpcs.size() == 1; }));
    EXPECT_EQ(b->rec.rpcs[0].sender, a->client.LocalActor());
    EXPECT_EQ(b->rec.rpcs[0].args[0].Type(), ValueType::Float);

    uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Sends a new state on every pass, so a lost one doesn't fail the test.
    ASSERT_TRUE(PumpUntil([&] {
        a->client.SendState(view, rec, 8);
        return !b->rec.states.empty();
    }));
    EXPECT_EQ(b->rec.states[0].second.size(), 8u);

    PropertyUpdate st;
    st.set = {{"st", Value(b->client.ServerTime())}};
    st.expectAbsent = {"st"};
    b->client.SetRoomProperties(st);
    ASSERT_TRUE(PumpUntil([&] { return a->client.RoomProperty("st") != nullptr; }));
    EXPECT_TRUE(a->client.ClockSynced());
    EXPECT_GT(a->client.ServerTime(), 0.0);
    EXPECT_LT(a->client.RoundTripMs(), 100.0);

    // Alice made both the room and the object. When she leaves, her object must vanish for Bob and
    // he must take over as master.
    a->client.Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return b->rec.destroys.size() == 1; }));
    EXPECT_EQ(b->rec.destroys[0].first, view);
    EXPECT_TRUE(b->client.IsMasterClient());

    EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(EnetRoom, VersionMismatchIsRefusedWithAMessage) {
    nettest::Member m(clock_, &factory_);
    // Connect() isn't used here, as it expects to reach the master state; the client is therefore
    // registered by hand.
    members_.push_back(&m);
    ClientSettings s;
    s.address = "127.0.0.1:" + std::to_string(port_);
    s.gameVersion = "0.9";
    // True only means that the attempt has begun. The refusal arrives later from the server and
    // ends in Disconnected.
    ASSERT_TRUE(m.client.Connect(s));
    ASSERT_TRUE(PumpUntil([&] { return m.client.State() == ClientState::Disconnected; }));
    EXPECT_EQ(m.rec.cause, DisconnectCause::Refused);
    EXPECT_EQ(m.rec.causeCode, ErrorCode::GameVersionMismatch);
    EXPECT_NE(m.rec.causeMessage.find("0.9"), std::string::npos);
    EXPECT_EQ(server_.Stop(), 0);
}

// SIGTERM and SIGINT both stop the server cleanly; its clients, in a room or in the lobby, hear
// that it shut down instead of losing the link some seconds later.
TEST_F(EnetRoom, StoppingTheServerTellsEveryClientWhy) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        // SetUp has already started the server for the first signal. The second needs a new one,
        // and `members_` must be emptied because the clients it points to died with the previous
        // pass.
        if (sig != SIGTERM) {
            members_.clear();
            port_ = nettest::StartServer(server_);
            ASSERT_GT(port_, 0);
        }
        auto a = Connect("alice");
        auto b = Connect("bob");
        ASSERT_TRUE(a->client.CreateRoom("stop", {}));
        ASSERT_TRUE(PumpUntil([&] { return a->client.InRoom(); }));
        ASSERT_TRUE(b->client.JoinLobby());
        ASSERT_TRUE(PumpUntil([&] { return b->client.InLobby(); }));
        ASSERT_EQ(kill(server_.pid, sig), 0);
        const double asked = clock_.Now();
        ASSERT_TRUE(PumpUntil([&] {
            return a->client.State() == ClientState::Disconnected && b->client.State() == ClientState::Disconnected;
        }, 3.0));
        EXPECT_LT(clock_.Now() - asked, 2.0) << "told, not timed out";
        for (nettest::Member* m : {a.get(), b.get()}) {
            EXPECT_EQ(m->rec.cause, DisconnectCause::ServerClosed);
            EXPECT_EQ(m->rec.causeCode, ErrorCode::ServerShutdown);
            EXPECT_NE(m->rec.causeMessage.find("shutting down"), std::string::npos) << m->rec.causeMessage;
        }
        // Wait, not Stop: the process must end by itself after the signal, with status 0.
        EXPECT_EQ(server_.Wait(5000), 0);
    }
}

}  // namespace

namespace {

// A second server on a port in use says so and exits, with the many-socket setup (the default
// peer count) and with a single socket.
TEST(NetServerBinary, ASecondServerOnAUsedPortExitsWithAClearError) {
    for (const char* peers : {"6000", "100"}) {
        SCOPED_TRACE(peers);
        nettest::Child first;
        int port = nettest::StartServer(first, {"--max-peers", peers});
        ASSERT_GT(port, 0);
        nettest::Child second;
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        ASSERT_TRUE(second.Start(TT_SERVER_BINARY, {"--bind", "127.0.0.1", "--port", std::to_string(port), "--max-peers",
                                                    peers},
                                 err[1]));
        // The parent must give up its copy of the write end, or the read loop below would never
        // see the end of the pipe.
        close(err[1]);
        // The output is read only after the exit, which works as long as it fits in the pipe's
        // buffer.
        EXPECT_EQ(second.Wait(5000), 1);
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = read(err[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        close(err[0]);
        EXPECT_NE(text.find("cannot listen"), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(port)), std::string::npos) << text;
        // The first one still serves.
        EXPECT_EQ(first.Stop(), 0);
    }
}

}  // namespace
