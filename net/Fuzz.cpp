/*
 * Plays a byte string as one peer's packets into a server built afresh over an in-memory network,
 * and builds the seed inputs for such runs. FuzzServerOneInput first sets the scene through Raw,
 * unless the input opts out, then brings in a Client as a second peer and feeds in the packets one
 * at a time, servicing both ends after each. FuzzSeedInputs encodes messages with Msg and wraps
 * them with AddPacket, whose three-byte header must match what the packet loop reads, so the two
 * have to change together.
 */
#include "net/Fuzz.h"

#include <cstring>
#include <functional>

#include "net/Client.h"
#include "net/MemoryTransport.h"
#include "net/Server.h"

namespace net {

namespace {
// Sends one message alone in its own reliable packet: the type byte goes before the body, and the
// frame goes around both.
void Raw(ClientTransport& t, MsgType type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> msg{static_cast<uint8_t>(type)};
    msg.insert(msg.end(), body.begin(), body.end());
    std::vector<uint8_t> pkt;
    AppendFrame(pkt, msg.data(), msg.size());
    t.Send(Channel::Reliable, pkt.data(), pkt.size());
}
}  // namespace

int FuzzServerOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Clock, network and server are new in each run, so no state carries over from the input
    // before. Locals are destroyed in reverse order, which ends the server before the listener and
    // network it was built on.
    ManualClock clock;
    MemoryNetwork network(clock);
    auto listener = network.Listen("fuzz");
    ServerConfig cfg;
    cfg.faultLimit = 1 << 20;  // keep the peer so every packet reaches the decoder
    Server server(*listener, clock, cfg);
    std::string error;
    auto attacker = network.Open("fuzz", 1, error);
    bool preAuth = data[0] & 1;
    ++data;
    --size;
    if (!preAuth) {
        std::vector<uint8_t> b;
        ByteWriter w(b);
        w.U16(kProtocolVersion);
        w.Str(cfg.appId);
        w.Str(cfg.gameVersion);
        w.Str("fuzzer");
        w.Str("f");
        Raw(*attacker, MsgType::Hello, b);
        // The writer keeps appending to b, so emptying b is what starts the next message body.
        b.clear();
        w.Str("fuzz");
        w.U8(10);
        w.Bool(true);
        w.Bool(true);
        w.Bool(true);
        w.Props({{"md", Value(uint8_t{1})}});
        w.StrList({"md"});
        Raw(*attacker, MsgType::CreateRoom, b);
        b.clear();
        w.VarU32(1001);
        w.Str("PlayerPrefab");
        w.Vector3({});
        w.Quaternion({});
        w.U8(0);
        w.U8(1);
        w.Array({Value(int32_t{7})});
        Raw(*attacker, MsgType::Instantiate, b);
    }
    // Handles the setup messages now, so that the room is there before the member asks to join it.
    server.Service();
    // A well-behaved member in the same room decodes whatever the server relays.
    Client member(clock, &network);
    ClientSettings s;
    s.address = "fuzz";
    member.Connect(s);
    // Nothing runs in the background: the two ends are serviced in turn to carry the handshake
    // back and forth before the join is sent.
    for (int i = 0; i < 3; ++i) {
        member.Service();
        server.Service();
    }
    // After a pre-handshake start the setup has created no room, so this then asks for one that
    // does not exist.
    member.JoinRoom("fuzz");
    member.Service();
    server.Service();
    member.Service();

    TransportEvent ev;
    // A packet needs its whole header; one or two leftover bytes end the loop unused.
    while (size >= 3) {
        // Only the low bit counts, so any mutated byte still names one of the two channels.
        auto ch = static_cast<Channel>(data[0] & 1);
        size_t len = static_cast<size_t>(data[1] | (data[2] << 8));
        data += 3;
        size -= 3;
        // A length beyond the input is cut to what remains: header bytes 0x05 0x01 mean 5 + 256 =
        // 261, but with 10 bytes left 10 are sent. A length of 0 sends an empty packet, and the
        // loop still ends because the header was consumed.
        len = std::min(len, size);
        attacker->Send(ch, data, len);
        data += len;
        size -= len;
        // Servicing after each packet lets the next one meet the state this one left behind.
        server.Service();
        member.Service();
        // Replies are read only to empty the queue; their content is not checked.
        while (attacker->Poll(ev)) {
        }
    }
    // The manual clock has stood still until here, so this step gives time-dependent work at both
    // ends a chance to run.
    clock.Advance(1.0);
    server.Service();
    member.Service();
    return 0;
}

namespace {
std::vector<uint8_t> Msg(MsgType type, const std::function<void(ByteWriter&)>& body) {
    std::vector<uint8_t> m{static_cast<uint8_t>(type)};
    ByteWriter w(m);
    body(w);
    return m;
}
// Packs all messages into one packet. Its size is stored in two bytes, low byte first, so the
// frames together must stay below 65536 bytes.
void AddPacket(std::vector<uint8_t>& input, Channel ch, const std::vector<std::vector<uint8_t>>& msgs) {
    std::vector<uint8_t> pkt;
    for (auto& m : msgs) AppendFrame(pkt, m.data(), m.size());
    input.push_back(static_cast<uint8_t>(ch));
    input.push_back(static_cast<uint8_t>(pkt.size()));
    input.push_back(static_cast<uint8_t>(pkt.size() >> 8));
    input.insert(input.end(), pkt.begin(), pkt.end());
}
}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeedInputs() {
    // Order matters, as the combined seed below plays the list in sequence: view 1002 is
    // instantiated before it is destroyed, and LeaveRoom comes after the messages that act inside
    // the room.
    std::vector<std::vector<uint8_t>> msgs = {
        Msg(MsgType::Ping, [](ByteWriter& w) { w.F64(1.5); }),
        Msg(MsgType::JoinLobby, [](ByteWriter&) {}),
        Msg(MsgType::LeaveLobby, [](ByteWriter&) {}),
        Msg(MsgType::SetRoomProps,
            [](ByteWriter& w) {
                w.U8(kPropMaxPlayers | kPropOpen);
                w.U8(4);
                w.Bool(false);
                w.Bool(true);
                w.Props({{"st", Value(2.0)}, {"zstarttime", Value(1.0)}});
                w.Props({});
                w.StrList({"st"});
            }),
        Msg(MsgType::SetNickname, [](ByteWriter& w) { w.Str("Вася"); }),
        Msg(MsgType::Instantiate,
            [](ByteWriter& w) {
                w.VarU32(1002);
                w.Str("Car");
                w.Vector3({1, 2, 3});
                w.Quaternion({});
                w.U8(0);
                w.U8(2);
                w.Array({Value("a"), Value(ValueArray{Value(int16_t{1})}), Value(StringDict{{"k", Value(true)}}),
                         Value(ByteDict{{1, Value(Vec3{})}})});
            }),
        // A call by name (number 0) gets the room's number 1, which the next one uses.
        Msg(MsgType::Rpc,
            [](ByteWriter& w) {
                w.VarU32(1001);
                w.U8(0);
                w.VarU32(0);
                w.Str("DamageRPC");
                w.Array({Value(1.f), Value(int32_t{0})});
            }),
        Msg(MsgType::Rpc,
            [](ByteWriter& w) {
                w.VarU32(1001);
                w.U8(1);
                w.VarU32(1);
                w.Array({Value(2.f), Value(int32_t{1001})});
            }),
        Msg(MsgType::Rpc,
            [](ByteWriter& w) {
                w.VarU32(5);
                w.U8(2);
                w.VarU32(2);
                w.VarU32(0);
                w.Str("SyncTeamScore");
                w.Array({Value(int32_t{1}), Value(int32_t{2})});
            }),
        Msg(MsgType::RequestOwnership, [](ByteWriter& w) { w.VarU32(7); }),
        Msg(MsgType::TransferOwnership, [](ByteWriter& w) { w.VarU32(1001); w.VarU32(2); }),
        Msg(MsgType::Destroy, [](ByteWriter& w) { w.VarU32(1002); }),
        Msg(MsgType::LeaveRoom, [](ByteWriter& w) { w.Bool(true); }),
        Msg(MsgType::CreateRoom,
            [](ByteWriter& w) {
                w.Str("");
                w.U8(0);
                w.Bool(true);
                w.Bool(false);
                w.Bool(true);
                w.Props({});
                w.StrList({});
            }),
        Msg(MsgType::JoinRandom, [](ByteWriter& w) { w.Props({{"md", Value(int32_t{1})}}); w.U8(0); }),
        Msg(MsgType::JoinRoom, [](ByteWriter& w) { w.Str("fuzz"); }),
    };
    // Kept out of the list because it travels on the unreliable channel. 1001 is the view the
    // setup instantiates.
    auto state = Msg(MsgType::State, [](ByteWriter& w) {
        w.VarU32(1001);
        uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        w.Bytes(rec, 8);
    });
    std::vector<std::vector<uint8_t>> seeds;
    for (auto& m : msgs) {
        // A first byte of 0 has its low bit clear, so each message meets a peer that is already in
        // a room.
        std::vector<uint8_t> in{0};
        AddPacket(in, Channel::Reliable, {m});
        seeds.push_back(in);
    }
    std::vector<uint8_t> all{0};
    AddPacket(all, Channel::Unreliable, {state, state});
    AddPacket(all, Channel::Reliable, msgs);
    seeds.push_back(all);
    // The low bit is set here, which skips the setup and makes this Hello the first message the
    // server gets from the peer.
    std::vector<uint8_t> hello{1};
    AddPacket(hello, Channel::Reliable, {Msg(MsgType::Hello, [](ByteWriter& w) {
                  w.U16(kProtocolVersion);
                  w.Str("tumbletown");
                  w.Str("1");
                  w.Str("u");
                  w.Str("n");
              })});
    seeds.push_back(hello);
    return seeds;
}

}  // namespace net
