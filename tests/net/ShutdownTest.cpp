// A server that stops on purpose says so to every peer, whatever the peer was doing, and refuses
// whoever comes afterwards with the same reason.
#include <gtest/gtest.h>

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
