#include <cstring>

#include "net/Client.h"
#include "net/MemoryTransport.h"
#include "net/Server.h"

namespace net {

namespace {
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
    server.Service();
    // A well-behaved member in the same room decodes whatever the server relays.
    Client member(clock, &network);
    ClientSettings s;
    s.address = "fuzz";
    member.Connect(s);
    for (int i = 0; i < 3; ++i) {
        member.Service();
        server.Service();
    }
    member.JoinRoom("fuzz");
    member.Service();
    server.Service();
    member.Service();

    TransportEvent ev;
    while (size >= 3) {
        auto ch = static_cast<Channel>(data[0] & 1);
        size_t len = static_cast<size_t>(data[1] | (data[2] << 8));
        data += 3;
        size -= 3;
        len = std::min(len, size);
        attacker->Send(ch, data, len);
        data += len;
        size -= len;
        server.Service();
        member.Service();
        while (attacker->Poll(ev)) {
        }
    }
    clock.Advance(1.0);
    server.Service();
    member.Service();
    return 0;
}

}  // namespace net
