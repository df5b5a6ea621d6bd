// A server that stops on purpose says so to every peer, whatever the peer was doing, and refuses
// whoever comes afterwards with the same reason.
#include <gtest/gtest.h>

#include <functional>

#include "tests/net/NetTestUtil.h"

using namespace net;

namespace {

TEST(ServerShutdown, EveryPeerHearsTheReasonAndLateComersAreRefused) {
    nettest::World w;
    std::vector<nettest::Member*> room = w.Room(2, "r");
    nettest::Member& lobby = w.Add("lobby");
    ASSERT_TRUE(lobby.client.JoinLobby());
    ASSERT_TRUE(w.PumpUntil([&] { return lobby.client.InLobby(); }));
    nettest::Member& idle = w.Add("idle");

    w.server->Shutdown("maintenance at noon");
    EXPECT_TRUE(w.server->ShuttingDown());
    nettest::Member& late = w.Add("", false);
    net::ClientSettings s;
    s.address = "server";
    ASSERT_TRUE(late.client.Connect(s));
    ASSERT_TRUE(w.PumpUntil([&] {
        for (auto& m : w.members)
            if (m->client.State() != ClientState::Disconnected) return false;
        return true;
    }));

    for (nettest::Member* m : {room[0], room[1], &lobby, &idle}) {
        EXPECT_EQ(m->rec.cause, DisconnectCause::ServerClosed);
        EXPECT_EQ(m->rec.causeCode, ErrorCode::ServerShutdown);
        EXPECT_EQ(m->rec.causeMessage, "maintenance at noon");
        // The room's members learn nothing else first: no one "left" before the goodbye.
        EXPECT_EQ(m->rec.Count("player-left 1") + m->rec.Count("player-left 2"), 0u);
    }
    EXPECT_EQ(late.rec.cause, DisconnectCause::Refused);
    EXPECT_EQ(late.rec.causeCode, ErrorCode::ServerShutdown);
    EXPECT_EQ(w.server->Stats().peers, 0u);
}

}  // namespace

namespace {

// A drain tells everyone, refuses every way into a room, and leaves the rooms that run alone.
TEST(ServerDrain, RefusesNewRoomsAndJoinsWhileRunningRoomsPlayOn) {
    nettest::World w;
    std::vector<nettest::Member*> room = w.Room(2, "r");
    nettest::Member& outside = w.Add("outside");

    w.server->BeginDrain(60, "moving to a new machine");
    EXPECT_TRUE(w.server->Draining());
    nettest::Member& late = w.Add("late");  // still welcomed: it may look, not join
    ASSERT_TRUE(w.PumpUntil([&] {
        for (auto& m : w.members)
            if (m->rec.Count("draining") != 1) return false;
        return true;
    }));
    for (auto& m : w.members) {
        EXPECT_EQ(m->rec.drainMessage, "moving to a new machine");
        EXPECT_GT(m->rec.drainSeconds, 50);
        EXPECT_LE(m->rec.drainSeconds, 60);
    }

    struct Case {
        const char* what;
        std::function<bool(net::Client&)> start;
        const char* failed;
    };
    const Case cases[] = {
        {"join by name", [](net::Client& c) { return c.JoinRoom("r"); }, "join-failed"},
        {"random join", [](net::Client& c) { return c.JoinRandomRoom(); }, "random-failed"},
        {"create", [](net::Client& c) { return c.CreateRoom("new", {}); }, "create-failed"},
    };
    for (const Case& c : cases) {
        for (nettest::Member* m : {&outside, &late}) {
            SCOPED_TRACE(std::string(c.what) + " by " + m->client.Nickname());
            m->rec.failures.clear();
            ASSERT_TRUE(c.start(m->client));
            ASSERT_TRUE(w.PumpUntil([&] { return !m->rec.failures.empty(); }));
            EXPECT_EQ(m->rec.Count(c.failed), 1u);
            m->rec.log.clear();
            EXPECT_EQ(m->rec.failures[0].first, ErrorCode::Draining);
            EXPECT_FALSE(m->client.InRoom());
        }
    }
    EXPECT_EQ(w.server->Stats().rooms, 1u);
    EXPECT_EQ(w.server->Stats().refusals[static_cast<size_t>(ErrorCode::Draining)], 6u);

    // The running room still plays: a call goes through, and a member can leave.
    int view = room[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    ASSERT_TRUE(room[0]->client.Rpc(view, "JumpRPC", RpcTarget::Others));
    ASSERT_TRUE(w.PumpUntil([&] { return room[1]->rec.rpcs.size() == 1; }));
    EXPECT_EQ(w.server->Stats().members, 2u);
    ASSERT_TRUE(room[1]->client.LeaveRoom());
    ASSERT_TRUE(w.PumpUntil([&] { return w.server->Stats().members == 1; }));
    ASSERT_TRUE(room[0]->client.LeaveRoom());
    ASSERT_TRUE(w.PumpUntil([&] { return w.server->Stats().rooms == 0; }));
    EXPECT_EQ(room[0]->client.State(), ClientState::ConnectedToMaster);
}

}  // namespace
