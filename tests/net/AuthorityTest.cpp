// Who may change a room, and what a reader too slow for its room costs the server.
#include "tests/net/NetTestUtil.h"

using namespace net;
using nettest::Member;
using nettest::World;

namespace {

RoomOptions GameRoom() {
    RoomOptions o;
    o.maxPlayers = 10;
    o.customProperties = {{"md", Value(uint8_t{1})}, {"mp", Value(uint8_t{9})}, {"sv", Value(uint8_t{0})}};
    o.lobbyProperties = {"st", "md", "mp", "sv"};
    return o;
}

struct RoomChange {
    const char* name;
    PropertyUpdate update;
};

std::vector<RoomChange> MasterOnlyChanges() {
    auto u = [](auto f) {
        PropertyUpdate x;
        f(x);
        return x;
    };
    return {
        {"close the room", u([](PropertyUpdate& x) { x.open = false; })},
        {"hide the room", u([](PropertyUpdate& x) { x.visible = false; })},
        {"shrink it to one place", u([](PropertyUpdate& x) { x.maxPlayers = 1; })},
        {"rewrite the mode", u([](PropertyUpdate& x) { x.set = {{"md", Value(uint8_t{3})}}; })},
        {"rewrite the map", u([](PropertyUpdate& x) { x.set = {{"mp", Value(uint8_t{200})}}; })},
        {"remove the saved-map flag", u([](PropertyUpdate& x) { x.set = {{"sv", Value()}}; })},
        {"move the match start", u([](PropertyUpdate& x) { x.set = {{"st", Value(99.0)}}; })},
        {"remove the match start", u([](PropertyUpdate& x) { x.set = {{"st", Value()}}; })},
        {"write the waves' start", u([](PropertyUpdate& x) { x.set = {{"zstarttime", Value(5.0)}}; })},
        {"a free key riding with a protected one",
         u([](PropertyUpdate& x) { x.set = {{"note", Value("hi")}, {"mp", Value(uint8_t{1})}}; })},
    };
}

TEST(NetRoomAuthority, RoomFlagsAndGameKeysAreTheMastersAlone) {
    for (const RoomChange& c : MasterOnlyChanges()) {
        SCOPED_TRACE(c.name);
        World w;
        auto m = w.Room(2, "r", GameRoom());
        PropertyUpdate st;
        st.set = {{"st", Value(1.0)}};
        m[0]->client.SetRoomProperties(st);
        w.Pump();
        const Properties before = m[0]->client.RoomProperties();
        m[0]->rec.props.clear();
        m[1]->rec.props.clear();

        m[1]->client.SetRoomProperties(c.update);
        w.Pump();
        ASSERT_EQ(m[1]->rec.failures.size(), 1u);
        EXPECT_EQ(m[1]->rec.failures[0].first, ErrorCode::NotAllowed);
        EXPECT_TRUE(m[0]->rec.props.empty());
        EXPECT_TRUE(m[1]->rec.props.empty());
        for (Member* x : m) {
            EXPECT_EQ(x->client.RoomProperties(), before);
            EXPECT_TRUE(x->client.RoomOpen());
            EXPECT_TRUE(x->client.RoomVisible());
            EXPECT_EQ(x->client.MaxPlayers(), 10);
        }
        // A newcomer still gets in and finds the map it needs.
        Member& late = w.Add("late");
        late.client.JoinRoom("r");
        ASSERT_TRUE(w.PumpUntil([&] { return late.client.InRoom(); }));
        EXPECT_EQ(*late.client.RoomProperty("mp"), Value(uint8_t{9}));

        // The same change from the master is applied for everyone.
        m[0]->client.SetRoomProperties(c.update);
        w.Pump();
        EXPECT_TRUE(m[0]->rec.failures.empty());
        ASSERT_EQ(m[1]->rec.props.size(), 1u);
        EXPECT_EQ(m[1]->client.RoomProperties(), m[0]->client.RoomProperties());
        EXPECT_EQ(m[1]->client.RoomOpen(), m[0]->client.RoomOpen());
    }
}

TEST(NetRoomAuthority, TheFirstStartTimeAndFreeKeysComeFromAnyMember) {
    World w;
    auto m = w.Room(2, "r", GameRoom());
    PropertyUpdate st;
    st.set = {{"st", Value(4.0)}};
    st.expectAbsent = {"st"};
    m[1]->client.SetRoomProperties(st);
    PropertyUpdate note;
    note.set = {{"note", Value("hi")}};
    m[1]->client.SetRoomProperties(note);
    w.Pump();
    EXPECT_TRUE(m[1]->rec.failures.empty());
    EXPECT_EQ(*m[0]->client.RoomProperty("st"), Value(4.0));
    EXPECT_EQ(*m[0]->client.RoomProperty("note"), Value("hi"));

    // The second writer loses, master or not: "st" is set once.
    st.set = {{"st", Value(8.0)}};
    m[0]->client.SetRoomProperties(st);
    w.Pump();
    ASSERT_EQ(m[0]->rec.failures.size(), 1u);
    EXPECT_EQ(m[0]->rec.failures[0].first, ErrorCode::PropertyCheckFailed);
    EXPECT_EQ(*m[1]->client.RoomProperty("st"), Value(4.0));
}

// A reader that takes in almost nothing, in a room where another member sends at its limits.
TEST(NetSlowReader, IsCutWithTheReasonAndItsBacklogStaysUnderTheCap) {
    ServerConfig cfg;
    cfg.maxQueuedBytesPerPeer = 64 * 1024;
    cfg.maxQueuedStateBytes = 1024;
    World w(cfg);
    auto m = w.Room(3);
    Member& sender = *m[0];
    Member& reader = *m[1];  // peer 2 on the in-memory network
    Member& other = *m[2];
    int view = sender.client.Instantiate("PlayerPrefab", {}, {}, 0, {}, OwnershipMode::Fixed);
    w.Pump();
    const std::string blob(1000, 'x');
    ValueArray big(7, Value(blob));
    size_t mostQueued = 0;
    double cutAt = -1;
    uint8_t rec[64] = {};
    for (int tick = 0; tick < 600 && cutAt < 0; ++tick) {  // 10 ms ticks
        w.clock.Advance(0.01);
        // About the sender's byte rate: 256 KiB/s in calls of 7 KiB, and a state each tick.
        if (tick % 3 == 0) sender.client.Rpc(view, "Big", RpcTarget::Others, big);
        sender.client.SendState(view, rec, sizeof rec);
        w.server->Service();
        sender.client.Service();
        other.client.Service();
        if (tick % 100 == 0) reader.client.Service();  // reads once a second
        mostQueued = std::max(mostQueued, w.listener->Queued(2));
        if (w.server->Stats().slowPeersCut > 0) cutAt = tick * 0.01;
    }
    ASSERT_GT(cutAt, 0) << "the slow reader was never cut";
    EXPECT_LE(cutAt, cfg.slowPeerGrace + 1.5);
    EXPECT_LE(mostQueued, 2 * cfg.maxQueuedBytesPerPeer + 16 * 1024);
    EXPECT_GT(w.server->Stats().statesDropped, 0u);  // its states were thinned before the cut
    EXPECT_EQ(w.listener->Queued(2), 0u);            // and what waited went with it

    w.Pump(20);
    EXPECT_EQ(reader.rec.cause, DisconnectCause::ServerClosed);
    EXPECT_EQ(reader.rec.causeCode, ErrorCode::TooSlow);
    // The others go on, and hear that it left.
    EXPECT_TRUE(sender.client.InRoom());
    EXPECT_TRUE(other.client.InRoom());
    EXPECT_EQ(other.rec.Count("player-left 2"), 1u);
    // Cut by the server is no lost link: it may not come back.
    EXPECT_EQ(other.rec.Count("player-left 2 inactive"), 0u);
    EXPECT_FALSE(reader.client.CanRejoin());
    EXPECT_EQ(w.server->Stats().slowPeersCut, 1u);
}

TEST(NetSlowReader, AHealthyReaderUnderTheSameLoadIsNotTouched) {
    ServerConfig cfg;
    cfg.maxQueuedBytesPerPeer = 64 * 1024;
    World w(cfg);
    auto m = w.Room(2);
    int view = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0, {}, OwnershipMode::Fixed);
    w.Pump();
    ValueArray big(7, Value(std::string(1000, 'x')));
    uint8_t rec[64] = {};
    for (int tick = 0; tick < 600; ++tick) {
        if (tick % 3 == 0) m[0]->client.Rpc(view, "Big", RpcTarget::Others, big);
        m[0]->client.SendState(view, rec, sizeof rec);
        w.Step(0.01);
    }
    EXPECT_EQ(w.server->Stats().slowPeersCut, 0u);
    EXPECT_EQ(w.server->Stats().statesDropped, 0u);
    EXPECT_GT(m[1]->rec.rpcs.size(), 150u);
}

}  // namespace
