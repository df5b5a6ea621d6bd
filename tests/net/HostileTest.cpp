// What a hostile or broken peer can send: every malformed message is dropped, floods are cut,
// and nothing grows past its bound.
#include <random>

#include "net/Fuzz.h"
#include "tests/net/NetTestUtil.h"

using namespace net;
using nettest::World;

namespace {

// Builds a bare message: the type byte, then whatever `body` writes. Without a body it is that
// single byte.
std::vector<uint8_t> Msg(MsgType type, const std::function<void(ByteWriter&)>& body = {}) {
    std::vector<uint8_t> m{static_cast<uint8_t>(type)};
    ByteWriter w(m);
    if (body) body(w);
    return m;
}

// Puts the length in front of a message, as it travels in a packet. A one-byte message of type 200
// becomes {1, 200}.
std::vector<uint8_t> Framed(const std::vector<uint8_t>& msg) {
    std::vector<uint8_t> pkt;
    AppendFrame(pkt, msg.data(), msg.size());
    return pkt;
}

// A peer that speaks raw bytes, seated in the room as member 2.
class Hostile : public ::testing::Test {
protected:
    explicit Hostile(ServerConfig cfg = Lenient()) : w_(cfg) {}
    // The raised fault limit lets one peer send the whole table of bad messages without being cut
    // off partway.
    static ServerConfig Lenient() {
        ServerConfig c;
        c.faultLimit = 1000;
        return c;
    }

    // Seats an ordinary client as member 1 with one object, then a raw transport as member 2 that
    // writes its own hello and join. The host's record is cleared last, so whatever a test finds
    // in it was caused by that test.
    void SetUp() override {
        host_ = w_.Room(1)[0];
        view_ = host_->client.Instantiate("PlayerPrefab", {}, {}, 0);
        w_.Pump();
        std::string err;
        raw_ = w_.network.Open("server", 1, err);
        Send(Framed(Msg(MsgType::Hello, [](ByteWriter& w) {
            w.U16(kProtocolVersion);
            w.Str("tumbletown");
            w.Str("1");
            w.Str("mallory");
            w.Str("m");
        })));
        Send(Framed(Msg(MsgType::JoinRoom, [](ByteWriter& w) { w.Str("r"); })));
        // The raw peer's replies aren't read, so the host's count of two members is the proof that
        // the hello and the join were accepted.
        ASSERT_EQ(host_->client.Actors().size(), 2u);
        host_->rec = {};
    }

    void Send(const std::vector<uint8_t>& pkt, Channel ch = Channel::Reliable) {
        raw_->Send(ch, pkt.data(), pkt.size());
        w_.Pump(3);
    }
    // True while the server still has this peer: a valid call still reaches the host.
    bool StillRelays() {
        // Compares counts instead of expecting exactly one call, so it also works when the record
        // already holds some.
        size_t before = host_->rec.rpcs.size();
        Send(Framed(Msg(MsgType::Rpc, [&](ByteWriter& w) {
            w.VarU32(static_cast<uint32_t>(view_));
            w.U8(static_cast<uint8_t>(RpcTarget::Others));
            // Call number 0 means that the name follows in the message; with any other number
            // there is no name.
            w.VarU32(0);
            w.Str("Ping");
            w.Array({});
        })));
        return host_->rec.rpcs.size() == before + 1;
    }
    // Empties the queue of events to look for a disconnect, throwing away everything else in it.
    // The disconnect is consumed as well, so only the first call after a cut returns true.
    bool Cut() {
        TransportEvent ev;
        bool closed = false;
        while (raw_->Poll(ev))
            if (ev.type == TransportEventType::Disconnected) closed = true;
        return closed;
    }

    // Declared before `raw_` so that it is destroyed after it: the transport was opened on this
    // world's network.
    World w_;
    // Not owned; the member belongs to `w_`.
    nettest::Member* host_ = nullptr;
    int view_ = 0;
    std::unique_ptr<ClientTransport> raw_;
};

struct BadCase {
    const char* name;
    Channel channel;
    std::vector<uint8_t> packet;
};

// Each packet breaks one rule and is otherwise as correct as possible, so that the server can't
// refuse it for some other reason. The ids assume the fixture's seats: 1001 is from the host's
// block and 2001 from the raw peer's.
std::vector<BadCase> BadCases() {
    // Takes the arguments as raw bytes, since a writer would only produce a valid array. The frame
    // is added afterwards, so its length is right and the fault lies in the arguments alone.
    auto rpcWithArgs = [](std::vector<uint8_t> argBytes) {
        auto m = Msg(MsgType::Rpc, [](ByteWriter& w) {
            w.VarU32(1001);
            w.U8(0);
            w.VarU32(0);
            w.Str("DamageRPC");
        });
        m.insert(m.end(), argBytes.begin(), argBytes.end());
        return Framed(m);
    };
    auto instantiate = [](uint32_t id, float x) {
        return Framed(Msg(MsgType::Instantiate, [&](ByteWriter& w) {
            w.VarU32(id);
            w.Str("PlayerPrefab");
            w.Vector3({x, 0, 0});
            w.Quaternion({});
            w.U8(0);
            w.U8(1);
            w.Array({});
        }));
    };
    // Each level is an array tag and a count of 1, and the closing 0 stands where the innermost
    // element's tag goes. The leading 1 in `nestedArgs` is the count of the argument list itself.
    std::vector<uint8_t> nested;  // arrays ten deep
    for (int i = 0; i < 10; ++i) { nested.push_back(static_cast<uint8_t>(ValueType::Array)); nested.push_back(1); }
    nested.push_back(0);
    std::vector<uint8_t> nestedArgs{1};
    nestedArgs.insert(nestedArgs.end(), nested.begin(), nested.end());

    auto truncated = instantiate(2001, 0);
    truncated.resize(truncated.size() - 9);
    // The length byte is corrected after the cut, so the frame is whole and it is the message
    // inside that ends too early. One byte is enough because the message is shorter than 128
    // bytes.
    truncated[0] = static_cast<uint8_t>(truncated.size() - 1);

    std::vector<uint8_t> oversized;
    // Built from complete, valid pings, so only the total size is wrong. The loop stops at the
    // first size above the limit.
    while (oversized.size() <= limits::kMaxPacketBytes) {
        auto f = Framed(Msg(MsgType::Ping, [](ByteWriter& w) { w.F64(0); }));
        oversized.insert(oversized.end(), f.begin(), f.end());
    }
    std::vector<uint8_t> bigFrame = Framed(std::vector<uint8_t>(limits::kMaxMessageBytes + 1, 2));
    // One byte over the limit, the smallest state that has to be refused.
    std::vector<uint8_t> bigState = Framed(Msg(MsgType::State, [](ByteWriter& w) {
        w.VarU32(2001);
        std::vector<uint8_t> d(limits::kMaxStateBytes + 1, 0);
        w.Bytes(d.data(), d.size());
    }));
    auto nick = [](std::string s) { return Framed(Msg(MsgType::SetNickname, [&](ByteWriter& w) { w.Str(s); })); };
    std::vector<uint8_t> dupKeys = Framed(Msg(MsgType::SetRoomProps, [](ByteWriter& w) {
        w.U8(0); w.U8(0); w.Bool(false); w.Bool(false);
        // The count of 2 is true; the fault is that both entries use the key "st".
        w.VarU32(2);
        w.Str("st"); w.Val(Value(1.0));
        w.Str("st"); w.Val(Value(2.0));
        w.Props({});
        w.StrList({});
    }));
    auto callNumbered = [](uint32_t number, const char* name) {
        return Framed(Msg(MsgType::Rpc, [&](ByteWriter& w) {
            w.VarU32(1001);
            w.U8(0);
            w.VarU32(number);
            // Follows the wire rule that a name is present only with number 0. Number 90 goes out
            // without one and must fail because the room never assigned it.
            if (number == 0) w.Str(name);
            w.Array({});
        }));
    };
    auto ping = Framed(Msg(MsgType::Ping, [](ByteWriter& w) { w.F64(0); }));
    // The extra byte is added before framing, so the frame's length covers it and only the message
    // parser can notice it.
    auto trailing = Msg(MsgType::Ping, [](ByteWriter& w) { w.F64(0); w.U8(1); });

    // Some of the bytes, worked out: {50, 2, 0, 0} promises 50 bytes and holds 3. 0x89 followed by
    // padding bytes is 9, spelled in five bytes where one would do. Four 0xFF and 0x0F make a
    // count of 4294967295, and 0xFF, 0xFF, 0x03 make 65535, with no elements behind them.
    // "\xc0\xaf" is a two-byte spelling of '/', and "\xed\xa0\x80" would be U+D800.
    return {
        {"empty packet", Channel::Reliable, {}},
        {"truncated message", Channel::Reliable, truncated},
        {"oversized packet", Channel::Reliable, oversized},
        {"oversized frame", Channel::Reliable, bigFrame},
        {"frame longer than packet", Channel::Reliable, {50, 2, 0, 0}},
        {"zero-length frame", Channel::Reliable, {0}},
        {"overlong varint length", Channel::Reliable, {0x89, 0x80, 0x80, 0x80, 0x00, 2}},
        {"unknown message type", Channel::Reliable, {1, 200}},
        {"server-only message type", Channel::Reliable, Framed(Msg(MsgType::Welcome))},
        {"bad value type tag", Channel::Reliable, rpcWithArgs({1, 99})},
        {"huge array count", Channel::Reliable, rpcWithArgs({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
        {"huge nested count", Channel::Reliable, rpcWithArgs({1, static_cast<uint8_t>(ValueType::StringDict), 0xFF, 0xFF, 0x03})},
        {"nesting too deep", Channel::Reliable, rpcWithArgs(nestedArgs)},
        {"invalid UTF-8", Channel::Reliable, nick("\xff\xfe")},
        {"overlong UTF-8", Channel::Reliable, nick("\xc0\xaf")},
        {"UTF-16 surrogate in UTF-8", Channel::Reliable, nick("\xed\xa0\x80")},
        {"string past its limit", Channel::Reliable, nick(std::string(limits::kMaxNicknameBytes + 1, 'a'))},
        {"bool that is not 0 or 1", Channel::Reliable, Framed(Msg(MsgType::LeaveRoom, [](ByteWriter& w) { w.U8(7); }))},
        {"trailing bytes", Channel::Reliable, Framed(trailing)},
        {"duplicate property keys", Channel::Reliable, dupKeys},
        {"call on the unreliable channel", Channel::Unreliable, rpcWithArgs({0})},
        {"call by a number the room never gave out", Channel::Reliable, callNumbered(90, "")},
        {"call by name with an empty name", Channel::Reliable, callNumbered(0, "")},
        {"state past its limit", Channel::Unreliable, bigState},
        {"NaN position", Channel::Reliable, instantiate(2001, std::numeric_limits<float>::quiet_NaN())},
        {"view id from another member's block", Channel::Reliable, instantiate(1005, 0)},
        {"second hello", Channel::Reliable, Framed(Msg(MsgType::Hello, [](ByteWriter& w) { w.U16(1); }))},
        {"good frame then garbage", Channel::Reliable, [&] { auto p = ping; p.push_back(0x05); p.push_back(0xFF); return p; }()},
    };
}

TEST_F(Hostile, EveryMalformedMessageIsDroppedAndCountedAsAFault) {
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.name);
        // Faults are compared with the count before the packet, because all cases share one server
        // and its counter keeps growing.
        uint64_t faults = w_.server->Stats().faults;
        Send(c.packet, c.channel);
        EXPECT_GT(w_.server->Stats().faults, faults);
        // These records are never cleared between cases, so a message that took effect late would
        // still fail one of the following cases.
        EXPECT_TRUE(host_->rec.creations.empty());
        EXPECT_TRUE(host_->rec.destroys.empty());
        EXPECT_TRUE(host_->rec.states.empty());
        EXPECT_TRUE(host_->rec.props.empty());
        EXPECT_TRUE(host_->client.InRoom());
        // Several cases try to set a bad nickname; the one from the hello must survive them all.
        EXPECT_EQ(host_->client.FindActor(2)->nickname, "m");
        // The peer itself is still served: the message was dropped, not half-applied.
        EXPECT_TRUE(StillRelays());
        // StillRelays() adds a call to the record each time.
        host_->rec.rpcs.clear();
    }
    // Confirms that the peer stayed connected throughout, so no case passed merely because the
    // link was gone.
    EXPECT_EQ(w_.server->Stats().peersCut, 0u);
}

// Refused creations are answered, like every other refused operation (and, since a correct
// client never sends them, still count as faults).
TEST_F(Hostile, ARefusedCreationIsAnsweredWithOpFailed) {
    // Everything but the id is well formed, so the id alone decides the outcome.
    auto instantiate = [](uint32_t id) {
        return Framed(Msg(MsgType::Instantiate, [&](ByteWriter& w) {
            w.VarU32(id);
            w.Str("PlayerPrefab");
            w.Vector3({});
            w.Quaternion({});
            w.U8(0);
            w.U8(0);
            w.Array({});
        }));
    };
    Send(instantiate(2001));  // its own first id: fine
    struct Case { const char* name; uint32_t id; };
    // Ids come in blocks of 1000 per member: 1005 belongs to member 1, and 2000 is 2 * 1000 + 0,
    // the slot that is never handed out. 2001 was taken by the creation above.
    for (Case c : {Case{"another member's block", 1005}, Case{"an id in use", 2001}, Case{"slot 0 of its block", 2000}}) {
        SCOPED_TRACE(c.name);
        TransportEvent ev;
        // Throws away what came in earlier, so that the answer to one case can't count for the
        // next.
        while (raw_->Poll(ev)) {}
        Send(instantiate(c.id));
        bool answered = false;
        while (raw_->Poll(ev)) {
            if (ev.type != TransportEventType::Received) continue;
            FrameReader frames(ev.data.data(), ev.data.size(), limits::kMaxServerPacketBytes);
            const uint8_t* m;
            size_t n;
            // One packet may carry several messages, so each frame is looked at and those of other
            // types are skipped.
            while (frames.Next(m, n)) {
                if (static_cast<MsgType>(m[0]) != MsgType::OpFailed) continue;
                // Starts after the type byte. The body begins with the type of the refused
                // operation, followed by a 16-bit error code.
                ByteReader r(m + 1, n - 1);
                EXPECT_EQ(static_cast<MsgType>(r.U8()), MsgType::Instantiate);
                EXPECT_EQ(static_cast<ErrorCode>(r.U16()), ErrorCode::InvalidArgument);
                answered = true;
            }
        }
        EXPECT_TRUE(answered);
    }
    // Only the first, valid creation reached the host; the refused ones were not passed on.
    EXPECT_EQ(host_->rec.creations.size(), 1u);
}

// Same seats, but with the server's default limits, for the tests in which the peer is meant to be
// cut off.
class StrictHostile : public Hostile {
protected:
    StrictHostile() : Hostile(ServerConfig{}) {}
};

TEST_F(StrictHostile, RepeatedFaultsCutThePeerAndTheRoomGoesOn) {
    // Each packet is a frame holding an unknown message type, so each is a fault. Forty are more
    // than the default limit allows, and the loop ends as soon as the cut is seen.
    for (int i = 0; i < 40 && !Cut(); ++i) Send({1, 200});
    EXPECT_EQ(w_.server->Stats().peersCut, 1u);
    w_.Pump();
    EXPECT_EQ(host_->client.Actors().size(), 1u);
    // The host hears of the cut as an ordinary departure, and hears it once.
    EXPECT_EQ(host_->rec.Count("player-left 2"), 1u);
    EXPECT_TRUE(host_->client.IsMasterClient());
}

TEST_F(StrictHostile, AFloodOfCallsIsCappedAndCut) {
    std::vector<uint8_t> pkt;
    auto call = Msg(MsgType::Rpc, [&](ByteWriter& w) {
        w.VarU32(static_cast<uint32_t>(view_));
        w.U8(static_cast<uint8_t>(RpcTarget::Others));
        w.VarU32(0);
        w.Str("Spam");
        w.Array({});
    });
    // At most 20 packets of 500 calls, 10000 in all. Each call is valid, so it is the rate and not
    // the content that gets the peer cut.
    for (int burst = 0; burst < 20 && !Cut(); ++burst) {
        pkt.clear();
        for (int i = 0; i < 500; ++i) AppendFrame(pkt, call.data(), call.size());
        raw_->Send(Channel::Reliable, pkt.data(), pkt.size());
        w_.Pump(1, 0.001);
    }
    w_.Pump();
    EXPECT_EQ(w_.server->Stats().peersCut, 1u);
    // The burst allowance got through; the rest was dropped.
    EXPECT_LE(host_->rec.rpcs.size(), static_cast<size_t>(ServerConfig{}.opsBurst) + 10);
    EXPECT_GT(w_.server->Stats().rateLimited, 0u);
}

TEST_F(StrictHostile, JoinsHaveTheirOwnRateSoHistoryCannotBeAmplified) {
    // Each join may send a room list or a room's history; a burst of them is cut down to size.
    auto join = Msg(MsgType::JoinRoom, [](ByteWriter& w) { w.Str("nowhere"); });
    std::vector<uint8_t> pkt;
    // All 50 joins travel in one packet, so they are judged together and the allowance gets no
    // time to refill in between.
    for (int i = 0; i < 50; ++i) AppendFrame(pkt, join.data(), join.size());
    uint64_t limited = w_.server->Stats().rateLimited;
    Send(pkt);
    // The burst is 5 and taking the seat used one of them.
    EXPECT_EQ(w_.server->Stats().rateLimited - limited, 46u);
}

// Sets three limits low enough to reach and goes past each one. The result must be an error code
// or a refused call, with the server still running.
TEST(NetLimits, CountsAreBoundedWithACodeNotACrash) {
    ServerConfig cfg;
    cfg.maxRooms = 2;
    cfg.maxViewsPerActor = 3;
    cfg.maxRoomPropertyBytes = 256;
    World w(cfg);
    // This room is the first of the two allowed, the second member's is the other, and the third
    // member's attempt is one too many.
    auto m = w.Room(1);
    nettest::Member& second = w.Add();
    second.client.CreateRoom("", {});
    w.PumpUntil([&] { return second.client.InRoom(); });
    nettest::Member& third = w.Add();
    third.client.CreateRoom("", {});
    w.Pump();
    ASSERT_EQ(third.rec.failures.size(), 1u);
    EXPECT_EQ(third.rec.failures[0].first, ErrorCode::ServerFull);

    // The client knows the view limit from the handshake and refuses up front.
    int made = 0;
    // Instantiate returns 0 when it refuses, so the sum counts the objects that were really made.
    for (int i = 0; i < 5; ++i) made += m[0]->client.Instantiate("Crate", {}, {}, 0) != 0;
    EXPECT_EQ(made, 3);

    PropertyUpdate big;
    // The 300-byte string is over the 256-byte limit by itself, whatever else the room stores.
    big.set = {{"blob", Value(std::string(300, 'x'))}};
    m[0]->client.SetRoomProperties(big);
    w.Pump();
    // Exactly one failure also shows that the two creations refused above never reported one of
    // their own.
    ASSERT_EQ(m[0]->rec.failures.size(), 1u);
    EXPECT_EQ(m[0]->rec.failures[0].first, ErrorCode::LimitReached);
    EXPECT_EQ(m[0]->client.RoomProperty("blob"), nullptr);
}

// A bounded, deterministic mutation run over the same entry point libFuzzer drives.
TEST(NetFuzz, MutatedInputsNeverCrashTheServer) {
    auto seeds = FuzzSeedInputs();
    // The unchanged seeds run first, so an input that fails without any mutation is found straight
    // away.
    for (auto& s : seeds) FuzzServerOneInput(s.data(), s.size());
    std::mt19937 rng(12345);
    std::vector<uint8_t> input;
    for (int iter = 0; iter < 100000; ++iter) {
        // Starts from a fresh copy of a seed each time, so the damage never builds up from one
        // round to the next.
        input = seeds[rng() % seeds.size()];
        int edits = 1 + static_cast<int>(rng() % 8);
        // Erasing can use up a short input; the emptiness check then ends the edits before `rng()
        // % input.size()` would divide by zero.
        for (int e = 0; e < edits && !input.empty(); ++e) {
            size_t at = rng() % input.size();
            switch (rng() % 6) {
                case 0: input[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                case 1: input[at] = static_cast<uint8_t>(rng()); break;
                case 2: input.insert(input.begin() + static_cast<long>(at), static_cast<uint8_t>(rng())); break;
                case 3: input.erase(input.begin() + static_cast<long>(at)); break;
                // Values at the edges of the encoding: 0x7F is the largest one-byte varint, while
                // 0x80 has only the bit that says another byte follows.
                case 4: input[at] = std::array<uint8_t, 5>{0, 0xFF, 0x7F, 0x80, 1}[rng() % 5]; break;
                case 5: {  // splice a piece of another seed
                    auto& other = seeds[rng() % seeds.size()];
                    size_t from = rng() % other.size();
                    // Takes 1 to 16 bytes but never past the end of the other seed: from offset 15
                    // of a 20-byte seed, at most 5.
                    size_t n = std::min<size_t>(other.size() - from, 1 + rng() % 16);
                    input.insert(input.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                                 other.begin() + static_cast<long>(from + n));
                    break;
                }
            }
        }
        // A crash would end the whole test program, so reaching the next round is itself part of
        // the check.
        ASSERT_EQ(FuzzServerOneInput(input.data(), input.size()), 0);
    }
}

}  // namespace
