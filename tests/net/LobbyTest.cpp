// The lobby apart from the game servers: where rooms go, what the list shows across servers,
// names unique over all of them, and a join that fails on the room's server coming back to the
// lobby. Built into the split tests only (NETTEST_SPLIT).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/net/NetTestUtil.h"

using namespace net;
using nettest::Member;
using nettest::World;

namespace {

std::string WorkerOf(World& w, const std::string& room) { return w.directory.Locate(room); }

}  // namespace

TEST(NetLobby, RoomsSpreadOverServersAndTheListShowsThemAll) {
    World w;
    auto a = w.Room(1, "a");
    auto b = w.Room(1, "b");
    // The second room goes to the server that had no one.
    ASSERT_FALSE(WorkerOf(w, "a").empty());
    ASSERT_FALSE(WorkerOf(w, "b").empty());
    EXPECT_NE(WorkerOf(w, "a"), WorkerOf(w, "b"));
    EXPECT_EQ(w.server->Stats().rooms, 0u);  // the lobby holds none itself
    EXPECT_EQ(w.server->Stats().redirects, 2u);

    Member& looker = w.Add("looker");
    ASSERT_TRUE(looker.client.JoinLobby());
    ASSERT_TRUE(w.PumpUntil([&] { return looker.client.RoomList().size() == 2; }));
    EXPECT_EQ(looker.client.RoomList().at("a").playerCount, 1);
    EXPECT_EQ(looker.client.LobbyRooms(), 2);

    // A join by name reaches the room's server; the list follows the count.
    ASSERT_TRUE(w.Add("c").client.JoinRoom("b"));
    ASSERT_TRUE(w.PumpUntil([&] { return w.members.back()->client.InRoom(); }));
    EXPECT_EQ(b[0]->client.Actors().size(), 2u);
    ASSERT_TRUE(w.PumpUntil([&] { return looker.client.RoomList().at("b").playerCount == 2; }));

    // Leaving goes back to the lobby's server: the lobby works as before, and the room is gone.
    ASSERT_TRUE(a[0]->client.LeaveRoom());
    ASSERT_TRUE(w.PumpUntil([&] { return a[0]->client.State() == ClientState::ConnectedToMaster; }));
    EXPECT_EQ(a[0]->rec.Count("left"), 1u);
    ASSERT_TRUE(w.PumpUntil([&] { return looker.client.RoomList().count("a") == 0; }));
    EXPECT_TRUE(WorkerOf(w, "a").empty());
    ASSERT_TRUE(a[0]->client.JoinLobby());
    ASSERT_TRUE(w.PumpUntil([&] { return a[0]->client.RoomList().size() == 1; }));
    EXPECT_EQ(a[0]->rec.Count("disconnected"), 0u);
}

TEST(NetLobby, ANameIsTakenOnEveryServer) {
    World w;
    w.Room(1, "dup");
    std::string holder = WorkerOf(w, "dup");
    // Through the lobby, and straight on the other server.
    Member& viaLobby = w.Add("x");
    ASSERT_TRUE(viaLobby.client.CreateRoom("dup", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return viaLobby.rec.Count("create-failed") == 1; }));
    EXPECT_EQ(viaLobby.rec.failures.back().first, ErrorCode::RoomNameTaken);

    Member direct(w.clock, &w.network);
    ClientSettings s;
    s.address = holder == "w1" ? "w2" : "w1";
    ASSERT_TRUE(direct.client.Connect(s));
    auto step = [&] {
        w.Step();
        direct.client.Service();
    };
    for (int i = 0; i < 50 && direct.client.State() != ClientState::ConnectedToMaster; ++i) step();
    ASSERT_TRUE(direct.client.CreateRoom("dup", {}));
    for (int i = 0; i < 50 && direct.rec.Count("create-failed") == 0; ++i) step();
    ASSERT_EQ(direct.rec.Count("create-failed"), 1u);
    EXPECT_EQ(direct.rec.failures.back().first, ErrorCode::RoomNameTaken);
    EXPECT_EQ(WorkerOf(w, "dup"), holder);
    // Rooms without a name get one no other server uses.
    Member& a = w.Add("a");
    Member& b = w.Add("b");
    ASSERT_TRUE(a.client.CreateRoom("", {}));
    ASSERT_TRUE(b.client.CreateRoom("", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return a.client.InRoom() && b.client.InRoom(); }));
    EXPECT_NE(a.client.RoomName(), b.client.RoomName());
}

TEST(NetLobby, AJoinRefusedOnTheRoomsServerComesBackToTheLobby) {
    World w;
    RoomOptions two;
    two.maxPlayers = 2;
    two.customProperties["md"] = Value(int32_t{1});
    w.Room(2, "full", two);
    Member& late = w.Add("late");
    ASSERT_TRUE(late.client.JoinLobby());
    ASSERT_TRUE(w.PumpUntil([&] { return late.client.InLobby(); }));
    ASSERT_TRUE(late.client.JoinRoom("full"));
    ASSERT_TRUE(w.PumpUntil([&] { return late.rec.Count("join-failed") == 1; }));
    EXPECT_EQ(late.rec.failures.back().first, ErrorCode::RoomFull);
    EXPECT_EQ(late.client.State(), ClientState::InLobby);
    // Random joins skip the full room; then the player makes one of its own, on the other server.
    ASSERT_TRUE(late.client.JoinRandomRoom({{"md", Value(int32_t{1})}}));
    ASSERT_TRUE(w.PumpUntil([&] { return late.rec.Count("random-failed") == 1; }));
    EXPECT_EQ(late.rec.failures.back().first, ErrorCode::NoMatchFound);
    ASSERT_TRUE(late.client.CreateRoom("mine", two));
    ASSERT_TRUE(w.PumpUntil([&] { return late.client.InRoom(); }));
    EXPECT_NE(WorkerOf(w, "mine"), WorkerOf(w, "full"));
    EXPECT_EQ(late.rec.Count("disconnected"), 0u);
}

TEST(NetLobby, AGameServerThatCannotBeReachedFailsTheJoinNotTheConnection) {
    World w;
    // A server that died a moment ago: the directory still names it until its entries go.
    ASSERT_TRUE(w.directory.Claim("ghost", "gone"));
    Member& m = w.Add("m");
    ASSERT_TRUE(m.client.JoinRoom("ghost"));
    ASSERT_TRUE(w.PumpUntil([&] { return m.rec.Count("join-failed") == 1; }, 1500));
    EXPECT_EQ(m.client.State(), ClientState::ConnectedToMaster);
    EXPECT_EQ(m.rec.Count("disconnected"), 0u);
    // Still on the lobby: the next create works.
    ASSERT_TRUE(m.client.CreateRoom("here", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return m.client.InRoom(); }));
}

TEST(NetLobby, ABurstOfCreatesSpreadsBeforeTheServersSayHowBusyTheyAre) {
    ServerConfig cfg;
    cfg.maxRooms = 2;  // per game server
    World w(cfg);
    std::vector<Member*> makers;
    for (int i = 0; i < 5; ++i) makers.push_back(&w.Add("m" + std::to_string(i)));
    // Five asked within one step: no game server has published since, and only four rooms fit.
    for (size_t i = 0; i < makers.size(); ++i) ASSERT_TRUE(makers[i]->client.CreateRoom("burst" + std::to_string(i), {}));
    ASSERT_TRUE(w.PumpUntil([&] {
        return std::all_of(makers.begin(), makers.begin() + 4, [](Member* m) { return m->client.InRoom(); }) &&
               makers[4]->rec.Count("create-failed") == 1;
    }));
    EXPECT_EQ(makers[4]->rec.failures.back().first, ErrorCode::ServerFull);
    std::map<std::string, int> perServer;
    for (int i = 0; i < 4; ++i) ++perServer[WorkerOf(w, "burst" + std::to_string(i))];
    EXPECT_EQ(perServer, (std::map<std::string, int>{{"w1", 2}, {"w2", 2}}));
    // Once the summaries show the rooms they count once: a room that closes makes space at once.
    w.Pump(30);
    std::string freed = WorkerOf(w, "burst0");
    ASSERT_TRUE(makers[0]->client.LeaveRoom());
    ASSERT_TRUE(w.PumpUntil([&] { return WorkerOf(w, "burst0").empty(); }));
    w.Pump(30);
    ASSERT_TRUE(makers[4]->client.CreateRoom("after", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return makers[4]->client.InRoom(); }));
    EXPECT_EQ(WorkerOf(w, "after"), freed);
}
