// Call names travel once per room, then as the room's small numbers; and what the server sends
// is checked against the message table on arrival.
#include <algorithm>

#include "tests/net/NetTestUtil.h"

using namespace net;
using nettest::Member;
using nettest::World;

namespace {

// Checks the numbering of call names by looking at the frames themselves as well as at what the
// clients report. Recorded slips a copying transport under one client to show what it sends, and a
// raw peer opened on the same in-memory network shows what the server sends a member. The
// message-table test goes the other way and pushes hand-made frames to a client through the
// listener. Clients learn a room's numbers only as the world is pumped, so where a test pumps
// decides whether a call travels by name or by number.
struct Frame {
    MsgType type;
    std::vector<uint8_t> bytes;  // the whole message, type byte included
};

// Splits one packet into its messages and copies each, so the frames outlive the packet. The first
// byte is read at once and cast unchecked, which relies on the reader never handing out an empty
// message.
std::vector<Frame> Frames(const std::vector<uint8_t>& packet, size_t maxFrame) {
    std::vector<Frame> out;
    FrameReader frames(packet.data(), packet.size(), maxFrame);
    const uint8_t* m;
    size_t n;
    while (frames.Next(m, n)) out.push_back({static_cast<MsgType>(m[0]), std::vector<uint8_t>(m, m + n)});
    return out;
}

// A plain search for the raw characters. That a name is absent proves something only because the
// tests also find it in a call that does carry it.
bool Contains(const std::vector<uint8_t>& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Keeps a copy of every message a client sends.
class RecordingFactory final : public TransportFactory {
public:
    // The inner factory is borrowed and must outlive this one.
    explicit RecordingFactory(TransportFactory& inner) : inner_(inner) {}
    std::unique_ptr<ClientTransport> Open(const std::string& address, double keepAlive, std::string& error) override {
        auto t = inner_.Open(address, keepAlive, error);
        // A failed open stays a null result, with the error as the inner factory set it.
        return t ? std::make_unique<Recording>(std::move(t), sent) : nullptr;
    }
    // Shared with each transport opened here. The recorded client lives in the World, which is
    // destroyed after a Recorded declared later, so its transport may outlast this factory and
    // must still have a log to write to.
    std::shared_ptr<std::vector<Frame>> sent = std::make_shared<std::vector<Frame>>();

private:
    class Recording final : public ClientTransport {
    public:
        Recording(std::unique_ptr<ClientTransport> t, std::shared_ptr<std::vector<Frame>> log)
            : t_(std::move(t)), log_(std::move(log)) {}
        bool Poll(TransportEvent& out) override { return t_->Poll(out); }
        void Send(Channel ch, const uint8_t* data, size_t n) override {
            // Logged in sending order before the packet is passed on unchanged. Both channels go
            // into the one log.
            for (auto& f : Frames(std::vector<uint8_t>(data, data + n), limits::kMaxMessageBytes)) log_->push_back(f);
            t_->Send(ch, data, n);
        }
        void Disconnect() override { t_->Disconnect(); }
        void Flush() override { t_->Flush(); }

    private:
        std::unique_ptr<ClientTransport> t_;
        std::shared_ptr<std::vector<Frame>> log_;
    };
    TransportFactory& inner_;
};

// A member of the world whose uplink is recorded.
struct Recorded {
    // Builds the member by hand so that its client opens its connection through the recording
    // factory, then adds it to the world's members so that pumping serves it too. The waits keep
    // the order of connecting, reaching the master and joining. The checks are EXPECT because
    // GoogleTest's ASSERT macros cannot be used in a constructor.
    Recorded(World& w, const std::string& room) : factory(w.network) {
        w.members.push_back(std::make_unique<Member>(w.clock, &factory));
        // The vector holds pointers, so this one stays valid when more members are added.
        member = w.members.back().get();
        ClientSettings s;
        s.address = "server";
        EXPECT_TRUE(member->client.Connect(s));
        EXPECT_TRUE(w.PumpUntil([&] { return member->client.State() == ClientState::ConnectedToMaster; }));
        EXPECT_TRUE(member->client.JoinRoom(room));
        EXPECT_TRUE(w.PumpUntil([&] { return member->client.InRoom(); }));
    }
    // Leaves out the connecting and joining messages, so index 0 is the member's first call.
    std::vector<Frame> Calls() const {
        std::vector<Frame> out;
        for (auto& f : *factory.sent)
            if (f.type == MsgType::Rpc) out.push_back(f);
        return out;
    }
    RecordingFactory factory;
    Member* member = nullptr;
};

// Names in order of arrival; comparing the whole list checks order, losses and duplicates at once.
std::vector<std::string> Names(const nettest::Recorder& r) {
    std::vector<std::string> out;
    for (auto& c : r.rpcs) out.emplace_back(c.name);
    return out;
}

}  // namespace

TEST(NetCalls, ANameTravelsOnceThenTheRoomsNumberBothWays) {
    World w;
    auto m = w.Room(1);
    Recorded sender(w, "r");
    int view = sender.member->client.Instantiate("PlayerPrefab", {}, {}, 0);
    w.Pump();
    // A raw peer sees exactly what the server sends a member.
    std::string err;
    auto spy = w.network.Open("server", 30, err);
    // Builds one message, the type byte first and then whatever the body writes, wraps it in a
    // frame and pumps, so the server has handled it before the next one goes out.
    auto send = [&](MsgType type, const std::function<void(ByteWriter&)>& body) {
        std::vector<uint8_t> msg{static_cast<uint8_t>(type)}, pkt;
        ByteWriter bw(msg);
        body(bw);
        AppendFrame(pkt, msg.data(), msg.size());
        spy->Send(Channel::Reliable, pkt.data(), pkt.size());
        w.Pump(3);
    };
    send(MsgType::Hello, [](ByteWriter& bw) {
        bw.U16(kProtocolVersion);
        bw.Str("tumbletown");
        bw.Str("1");
        bw.Str("spy");
        bw.Str("spy");
    });
    send(MsgType::JoinRoom, [](ByteWriter& bw) { bw.Str("r"); });
    std::vector<Frame> seen;
    TransportEvent ev;
    // Throws away what came with connecting and joining, so that what is collected later stems
    // from the three calls.
    while (spy->Poll(ev)) {}

    for (int i = 0; i < 3; ++i) {
        sender.member->client.Rpc(view, "DamageRPC", RpcTarget::Others, {Value(1.f), Value(int32_t{i})});
        // Pumping after each call gives the room's number time to come back. Without it the second
        // and third call could still carry the name.
        w.Pump();
    }
    while (spy->Poll(ev))
        if (ev.type == TransportEventType::Received)
            for (auto& f : Frames(ev.data, limits::kMaxServerPacketBytes)) seen.push_back(f);

    std::vector<MsgType> kinds;
    for (auto& f : seen)
        if (f.type == MsgType::CallName || f.type == MsgType::RpcIn) kinds.push_back(f.type);
    EXPECT_EQ(kinds, (std::vector<MsgType>{MsgType::CallName, MsgType::RpcIn, MsgType::RpcIn, MsgType::RpcIn}));
    for (auto& f : seen) {
        ByteReader r(f.bytes.data() + 1, f.bytes.size() - 1);
        if (f.type == MsgType::CallName) {
            // Numbers start at 1, and this is the first name used in the room.
            EXPECT_EQ(r.VarU32(), 1u);
            EXPECT_EQ(r.Str(64), "DamageRPC");
        } else if (f.type == MsgType::RpcIn) {
            // Steps over the two fields before the number, the second of which is the view.
            r.VarU32();
            r.VarU32();
            EXPECT_EQ(r.VarU32(), 1u);
            EXPECT_FALSE(Contains(f.bytes, "DamageRPC"));
        }
    }
    // The sender named it until the number came back (one round trip here), then numbered it.
    auto calls = sender.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(Contains(calls[0].bytes, "DamageRPC"));
    EXPECT_FALSE(Contains(calls[1].bytes, "DamageRPC"));
    EXPECT_FALSE(Contains(calls[2].bytes, "DamageRPC"));
    EXPECT_LT(calls[1].bytes.size(), calls[0].bytes.size());

    // Stops the test here if a call is missing, since the lines below index into the list. The
    // second argument is the loop's counter, so it shows that the calls came in order.
    ASSERT_EQ(Names(m[0]->rec), (std::vector<std::string>{"DamageRPC", "DamageRPC", "DamageRPC"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(*m[0]->rec.rpcs[i].args[1].Get<int32_t>(), i);
    // The id a receiver hands on is its own, the same one it would send with.
    EXPECT_EQ(m[0]->rec.rpcs[0].call, m[0]->client.CallId("DamageRPC"));
}

TEST(NetCalls, LateJoinersGetTheTableWithTheRoomAndUseItAtOnce) {
    World w;
    auto m = w.Room(1);
    int view = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    Member& other = w.Add("other");
    other.client.JoinRoom("r");
    w.PumpUntil([&] { return other.client.InRoom(); });
    // Both names get their numbers before the late joiner arrives, so it can learn them only from
    // what it is given on joining.
    m[0]->client.Rpc(view, "JumpRPC", RpcTarget::Others);
    m[0]->client.Rpc(view, "UpdateHP", RpcTarget::Others, {Value(50.f)});
    w.Pump();

    Recorded late(w, "r");
    m[0]->client.Rpc(view, "UpdateHP", RpcTarget::Others, {Value(40.f)});
    // The late joiner cannot have this name from its snapshot, so it must be told of it like the
    // members who were there before.
    m[0]->client.Rpc(view, "RespawnRPC", RpcTarget::Others);  // first used after the late joiner came
    late.member->client.Rpc(view, "JumpRPC", RpcTarget::Others);
    w.Pump();
    // Calls made before it joined are not replayed: it gets only the second UpdateHP and the new
    // RespawnRPC.
    EXPECT_EQ(Names(late.member->rec), (std::vector<std::string>{"UpdateHP", "RespawnRPC"}));
    EXPECT_EQ(Names(m[0]->rec), (std::vector<std::string>{"JumpRPC"}));
    // Two calls from before the late joiner, two from after it came, and last the one it sent
    // itself.
    EXPECT_EQ(Names(other.rec), (std::vector<std::string>{"JumpRPC", "UpdateHP", "UpdateHP", "RespawnRPC", "JumpRPC"}));
    // Its very first call already went by number: the snapshot had it.
    auto calls = late.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(Contains(calls[0].bytes, "JumpRPC"));
}

TEST(NetCalls, NumbersBelongToTheRoomAMemberIsIn) {
    World w;
    auto one = w.Room(1, "one");
    auto two = w.Room(1, "two");
    int v1 = one[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    int v2 = two[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    Member& traveller = w.Add("traveller");
    traveller.client.JoinRoom("one");
    w.PumpUntil([&] { return traveller.client.InRoom(); });
    // The two rooms number the same names in opposite orders.
    one[0]->client.Rpc(v1, "A", RpcTarget::Others);
    one[0]->client.Rpc(v1, "B", RpcTarget::Others);
    two[0]->client.Rpc(v2, "B", RpcTarget::Others);
    two[0]->client.Rpc(v2, "A", RpcTarget::Others);
    w.Pump();
    // The client's own id for the name, not the room's number. The traveller has only heard A so
    // far and can still call it by this id.
    uint32_t idA = traveller.client.CallId("A");
    traveller.client.Rpc(v1, idA, RpcTarget::Others);
    w.Pump();

    traveller.client.LeaveRoom();
    w.PumpUntil([&] { return !traveller.client.InRoom() && traveller.client.State() == ClientState::ConnectedToMaster; });
    traveller.client.JoinRoom("two");
    w.PumpUntil([&] { return traveller.client.InRoom(); });
    // If the traveller kept the numbers of room "one", it would report this A, sent as 2, as B and
    // the next call as A.
    two[0]->client.Rpc(v2, "A", RpcTarget::Others);
    two[0]->client.Rpc(v2, "B", RpcTarget::Others);
    // The same id has to go out as 2 now. Sent as the old 1, it would reach the room's first
    // member as B.
    traveller.client.Rpc(v2, idA, RpcTarget::Others);
    w.Pump();

    EXPECT_EQ(Names(traveller.rec), (std::vector<std::string>{"A", "B", "A", "B"}));
    EXPECT_EQ(Names(one[0]->rec), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Names(two[0]->rec), (std::vector<std::string>{"A"}));
    EXPECT_EQ(traveller.client.CallId("A"), idA);  // ids are the client's, for its whole life
}

TEST(NetCalls, OneNewNameFromTwoMembersAtOnceGetsOneNumber) {
    World w({}, LinkConditions{0.05, 0.0, 0.0});
    auto m = w.Room(3);
    int view = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    w.Pump(20);
    // Both send before either hears the server's number.
    m[0]->client.Rpc(view, "Boom", RpcTarget::Others, {Value(int32_t{0})});
    m[1]->client.Rpc(view, "Boom", RpcTarget::Others, {Value(int32_t{1})});
    m[1]->client.Rpc(view, "Bang", RpcTarget::Others);
    w.Pump(30);
    // By now this member has been told the number another member's call created, so a name it
    // never sent itself works for it as well.
    m[0]->client.Rpc(view, "Bang", RpcTarget::Others);
    w.Pump(30);
    EXPECT_EQ(Names(m[0]->rec), (std::vector<std::string>{"Boom", "Bang"}));
    EXPECT_EQ(Names(m[1]->rec), (std::vector<std::string>{"Boom", "Bang"}));
    // Sorted because the order in which two senders' calls reach a third member is not what is
    // checked here. Four entries show that each call arrived once under its right name.
    std::vector<std::string> third = Names(m[2]->rec);
    std::sort(third.begin(), third.end());
    EXPECT_EQ(third, (std::vector<std::string>{"Bang", "Bang", "Boom", "Boom"}));
}

TEST(NetCalls, ARoomsTableIsBoundedAndAFullOneRefusesOnlyNewNames) {
    ServerConfig cfg;
    cfg.maxCallNamesPerRoom = 2;
    World w(cfg);
    auto m = w.Room(2);
    int view = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    w.Pump();
    // a and b fill the table of two, c is refused, and the second a passes because it already has
    // a number.
    for (const char* name : {"a", "b", "c", "a"}) m[0]->client.Rpc(view, name, RpcTarget::Others);
    w.Pump();
    EXPECT_EQ(Names(m[1]->rec), (std::vector<std::string>{"a", "b", "a"}));
    // The refusal goes to the caller as a failure for that one call. It is not counted as a fault,
    // and the member goes on calling.
    ASSERT_EQ(m[0]->rec.failures.size(), 1u);
    EXPECT_EQ(m[0]->rec.failures[0].first, ErrorCode::LimitReached);
    EXPECT_EQ(w.server->Stats().faults, 0u);
}

// What the server sends is taken only on its channel and in the state it is meant for; the rest
// is dropped without touching the client.
TEST(NetMessageTable, TheClientDropsServerMessagesOutOfPlace) {
    World w;
    auto m = w.Room(1);  // peer 1 of the in-memory network
    int view = m[0]->client.Instantiate("PlayerPrefab", {}, {}, 0);
    m[0]->client.Rpc(view, "Known", RpcTarget::Others);  // numbered 1 in this room
    w.Pump();
    // The same framing as the server's, but the result is returned rather than sent, so one packet
    // can be tried on different channels.
    auto msg = [](MsgType type, const std::function<void(ByteWriter&)>& body) {
        std::vector<uint8_t> bytes{static_cast<uint8_t>(type)}, pkt;
        ByteWriter bw(bytes);
        body(bw);
        AppendFrame(pkt, bytes.data(), bytes.size());
        return pkt;
    };
    auto welcome = msg(MsgType::Welcome, [](ByteWriter& bw) { bw.F64(0); bw.Str("someone-else"); bw.VarU32(10); });
    // Sender 2, an existing view and number 1, which is "Known" in this room. The call is valid in
    // itself, so on the wrong channel only the channel can be the reason for dropping it.
    auto call = msg(MsgType::RpcIn, [&](ByteWriter& bw) {
        bw.VarU32(2);
        bw.VarU32(static_cast<uint32_t>(view));
        bw.VarU32(1);
        bw.Array({});
    });
    // Carries another room name and another actor number, so a client that took it would show it
    // in RoomName and LocalActor.
    auto joined = msg(MsgType::JoinedRoom, [](ByteWriter& bw) {
        bw.Bool(false);
        bw.Str("elsewhere");
        bw.VarU32(5);
        bw.VarU32(5);
        bw.U8(10);
        bw.Bool(true);
        bw.Bool(true);
        bw.Props({});
        bw.StrList({});
        bw.VarU32(0);
        bw.StrList({});
        bw.F64(0);
    });
    auto lobby = msg(MsgType::LobbyJoined, [](ByteWriter&) {});
    auto hello = msg(MsgType::Hello, [](ByteWriter& bw) { bw.U16(kProtocolVersion); });
    struct Case {
        const char* name;
        Channel channel;
        std::vector<uint8_t> packet;
    };
    for (const Case& c : {Case{"a second welcome", Channel::Reliable, welcome},
                          Case{"a call on the unreliable channel", Channel::Unreliable, call},
                          Case{"a second joined-room", Channel::Reliable, joined},
                          Case{"a lobby message in a room", Channel::Reliable, lobby},
                          Case{"a client's message", Channel::Reliable, hello}}) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so whatever is found in it was caused by this packet.
        m[0]->rec = {};
        // Goes straight through the listener to peer 1, past the server's own logic, which would
        // not send such a message at this point.
        w.listener->Send(1, c.channel, c.packet.data(), c.packet.size());
        w.Pump();
        EXPECT_TRUE(m[0]->rec.log.empty());
        EXPECT_TRUE(m[0]->rec.rpcs.empty());
        EXPECT_TRUE(m[0]->client.InRoom());
        EXPECT_EQ(m[0]->client.RoomName(), "r");
        EXPECT_EQ(m[0]->client.LocalActor(), 1);
        EXPECT_NE(m[0]->client.UserId(), "someone-else");
    }
    // The same call on its own channel is taken.
    w.listener->Send(1, Channel::Reliable, call.data(), call.size());
    w.Pump();
    // The last case left an empty record, so this single entry is the call just sent.
    EXPECT_EQ(Names(m[0]->rec), (std::vector<std::string>{"Known"}));
}

// A destroyed scene view stays destroyed: handing it on does not bring it back for late joiners.
TEST(NetRoom, ADestroyedSceneViewCannotBeHandedOn) {
    World w;
    auto m = w.Room(2);
    // No client instantiated view 5; it belongs to the scene.
    ASSERT_TRUE(m[0]->client.Destroy(5));
    w.Pump();
    // True only says that the client sent the request. That it had no effect shows in the empty
    // list of owner changes.
    EXPECT_TRUE(m[0]->client.TransferOwnership(5, 2));
    w.Pump();
    EXPECT_TRUE(m[1]->rec.owners.empty());
    Member& late = w.Add("late");
    late.client.JoinRoom("r");
    w.PumpUntil([&] { return late.client.InRoom(); });
    w.Pump();
    // The late joiner is told that the view is gone, and no owner change follows that would bring
    // it back.
    EXPECT_EQ(late.rec.destroys, (std::vector<std::pair<int, int>>{{5, 0}}));
    EXPECT_TRUE(late.rec.owners.empty());
    // Nor may anyone stream for it.
    uint8_t rec[1] = {1};
    // Taken just before the send, so the check below counts this one state and nothing refused
    // earlier.
    uint64_t refused = w.server->Stats().statesRefused;
    m[0]->client.SendState(5, rec, 1);
    w.Pump();
    EXPECT_TRUE(m[1]->rec.states.empty());
    EXPECT_EQ(w.server->Stats().statesRefused, refused + 1);
}
