// Connect floods over real UDP on 127.0.0.x against a server on its own thread: datagrams that
// only look like CONNECTs, CONNECTs with a real cookie that never finish, and full connects that
// never say hello, from one address and from several. Real players from 127.0.0.1 still get in
// and their states still arrive in time, and the half-open and handshake tables stay bounded.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "net/EnetAdmission.h"
#include "net/EnetTransport.h"
#include "tests/net/NetTestUtil.h"

using namespace net;

namespace {

// Runs a server on one thread, a flood on another and four clients on the test's own, then judges
// how fast the clients joined, how old their states were on arrival and how full the server's
// tables got. Flood writes raw CONNECT datagrams through plain sockets for two of its kinds and
// drives ENet hosts for the third. ServerThread publishes its peaks through atomics as it ticks
// but copies its counters only when its loop ends, so Stop has to come before they are read. The
// cookie test at the end calls AdmissionGate directly, with no socket or thread.
enum class FloodKind { ForgedConnects, UnfinishedConnects, SilentPeers };

// Only the address is fixed: the port stays 0, so the kernel picks a free one. The socket does not
// block, which lets Flood read replies until none is left. On failure nothing stays open and the
// result is -1, which Flood takes as a reason to skip the address.
int BoundSocket(const std::string& ip) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// An ENet CONNECT as a client sends it, with the cookie in its data field.
std::vector<uint8_t> ConnectDatagram(uint32_t connectId, uint32_t cookie) {
    // ENet's header here is four bytes, a 16-bit peer field and a 16-bit sent time, and the
    // command follows at offset 4. The sent time is left at zero.
    std::vector<uint8_t> d(4 + sizeof(ENetProtocolConnect));
    // The highest peer id means "no peer yet", the one form in which ENet takes a CONNECT. The
    // sent-time flag says that the header is four bytes long, not two; without it the command
    // would be read from the wrong offset.
    uint16_t peer = htons(static_cast<uint16_t>(int{ENET_PROTOCOL_MAXIMUM_PEER_ID} | int{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME}));
    std::memcpy(d.data(), &peer, 2);
    ENetProtocolConnect c{};
    c.header.command = static_cast<enet_uint8>(int{ENET_PROTOCOL_COMMAND_CONNECT} | int{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE});
    // ENet's channel number for commands about the connection itself. The sequence number 1 below
    // is that of a new peer's first reliable command.
    c.header.channelID = 0xFF;
    c.header.reliableSequenceNumber = htons(1);
    c.incomingSessionID = c.outgoingSessionID = 0xFF;
    c.mtu = htonl(1392);
    c.windowSize = htonl(32768);
    c.channelCount = htonl(2);
    c.packetThrottleInterval = htonl(ENET_PEER_PACKET_THROTTLE_INTERVAL);
    c.packetThrottleAcceleration = htonl(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
    c.packetThrottleDeceleration = htonl(ENET_PEER_PACKET_THROTTLE_DECELERATION);
    // ENet treats this id as opaque and echoes it without swapping bytes, so it needs no htonl;
    // the data field below is swapped on both sides.
    c.connectID = connectId;
    c.data = htonl(cookie);
    std::memcpy(d.data() + 4, &c, sizeof c);
    return d;
}

// Asks up to 20 times and waits at most 50 ms for each answer, so a server that stays silent costs
// about a second and gives 0. The request goes out again on each attempt because either datagram
// may be lost.
uint32_t FetchCookie(int fd, const sockaddr_in& server) {
    uint8_t req[admission::kRequestBytes] = {};
    std::memcpy(req, admission::kRequestMagic.data(), 4);
    for (int attempt = 0; attempt < 20; ++attempt) {
        sendto(fd, req, sizeof req, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            uint8_t r[64];
            // A datagram of another length or prefix is read away and uses up the attempt. The
            // cookie is in bytes 4 to 7, highest first: 01 02 03 04 becomes 0x01020304.
            if (recv(fd, r, sizeof r, 0) == static_cast<ssize_t>(admission::kReplyBytes) &&
                std::memcmp(r, admission::kReplyMagic.data(), 4) == 0)
                return (uint32_t{r[4]} << 24) | (uint32_t{r[5]} << 16) | (uint32_t{r[6]} << 8) | r[7];
        }
    }
    return 0;
}

// Floods for `seconds` at about `perSecond` datagrams (or connects) in all.
void Flood(FloodKind kind, const std::vector<std::string>& from, uint16_t port, double seconds, double perSecond) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // A fixed seed gives the same run of connect ids and made-up cookies each time.
    std::mt19937 rng(7);

    if (kind == FloodKind::SilentPeers) {
        // Real ENet connects that complete the transport handshake and then never say hello.
        std::vector<ENetHost*> hosts;
        // Runs parallel to hosts: both grow only after the host was created, so a skipped address
        // does not shift the indices.
        std::vector<std::unique_ptr<CookieClient>> cookies;
        for (auto& ip : from) {
            ENetAddress bindAt{};
            enet_address_set_host_ip(&bindAt, ip.c_str());
            // The 512 peers cap how many connects one address can have open at once; past that
            // enet_host_connect returns null and nothing is counted. The two zeros leave bandwidth
            // unlimited.
            ENetHost* h = enet_host_create(&bindAt, 512, 2, 0, 0);
            if (!h) continue;
            cookies.push_back(std::make_unique<CookieClient>());
            cookies.back()->Attach(h);
            hosts.push_back(h);
        }
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = port;
        uint64_t made = 0;
        while (elapsed() < seconds) {
            for (size_t i = 0; i < hosts.size(); ++i) {
                uint32_t cookie = 0;
                // The order of the conditions matters: the pace is checked first, then a cookie
                // must be ready, and only a connect that really started is counted. With one
                // connect per host in each pass and a sleep of 200 us after it, a host starts
                // fewer than 5000 a second, so perSecond is a ceiling here.
                if (made < elapsed() * perSecond && cookies[i]->Ready(to, cookie) && enet_host_connect(hosts[i], &to, 2, cookie))
                    ++made;
                ENetEvent ev;
                // Servicing the host is what carries the transport handshake through. A received
                // packet belongs to the caller and has to be destroyed even though nobody reads
                // it.
                while (enet_host_service(hosts[i], &ev, 0) > 0)
                    if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The CookieClients attached to these hosts are still alive here; they go only when the
        // function returns.
        for (ENetHost* h : hosts) enet_host_destroy(h);
        return;
    }

    std::vector<int> fds;
    std::vector<uint32_t> cookieOf;
    for (auto& ip : from) {
        int fd = BoundSocket(ip);
        if (fd < 0) continue;
        fds.push_back(fd);
        // A real cookie holds for one address and port, so it is fetched through the very socket
        // that will send it. In the forged case each socket makes up one number and keeps it for
        // all its datagrams.
        cookieOf.push_back(kind == FloodKind::UnfinishedConnects ? FetchCookie(fd, server) : rng());
    }
    uint64_t sent = 0;
    uint8_t sink[2048];
    while (elapsed() < seconds) {
        for (size_t i = 0; i < fds.size(); ++i) {
            // The quota is shared by all sockets, and 32 per turn keeps one socket from using it
            // up before the others send and replies are drained. One millisecond in, at 100000 a
            // second, about 100 are due, so four sockets send roughly 32, 32, 32 and 4. A failed
            // send counts too.
            for (int k = 0; k < 32 && sent < elapsed() * perSecond; ++k, ++sent) {
                // A new connect id each time makes each datagram a new connect; ENet would take a
                // repeated id from the same address and port for a resend.
                auto d = ConnectDatagram(rng(), cookieOf[i]);
                sendto(fds[i], d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
            }
            while (recv(fds[i], sink, sizeof sink, 0) > 0) {}  // the server's answers, never acknowledged
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (int fd : fds) close(fd);
}

// The server on its own thread, ticking as tumbletown-server does; watches its tables.
struct ServerThread {
    // Listens on the caller's thread, so the port can be read as soon as the constructor returns.
    // If listening fails, transport stays null and no thread starts, which the test checks first.
    explicit ServerThread(ServerConfig cfg = {}, AdmissionLimits limits = {}) : cfg_(cfg) {
        EnetListenOptions lo;
        lo.maxPeers = cfg.maxPeers + 64;
        lo.admission = limits;
        std::string error;
        transport = ListenEnet(lo, error);
        if (!transport) return;
        // The thread uses this object through its pointer, so the object must stay in place until
        // the join in Stop. The Server is built, run and destroyed on this thread alone.
        thread = std::thread([this] {
            SteadyClock clock;
            Server s(*transport, clock, cfg_);
            while (!stop) {
                transport->Wait(5);
                s.Service();
                // A plain load and store is enough because this thread is the only writer. The
                // peak is sampled once per tick, so a rise and fall within one tick is not seen.
                maxHalfOpen = std::max<uint32_t>(maxHalfOpen, transport->Admission().halfOpen);
                maxPeers = std::max<uint32_t>(maxPeers, s.Stats().peers);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // These two are plain structs, handed over by the thread's join; reading them before
            // Stop has returned would be a data race.
            stats = s.Stats();
            admission = transport->Admission();
        });
    }
    ~ServerThread() { Stop(); }
    // May be called twice: the test calls it to read the counters and the destructor calls it
    // again, when there is nothing left to join.
    void Stop() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    ServerConfig cfg_;
    std::unique_ptr<EnetServerTransport> transport;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> maxHalfOpen{0}, maxPeers{0};
    ServerStats stats;
    AdmissionStats admission;
};

struct Player : nettest::Recorder {
    std::vector<double> latencyMs;
    void OnState(int view, int owner, const uint8_t* d, size_t n) override {
        Recorder::OnState(view, owner, d, n);
        // Only an eight-byte record carries a send time; others are recorded but not timed.
        if (n != 8) return;
        double sent;
        std::memcpy(&sent, d, 8);
        // The stamp came from another SteadyClock object, so the difference means something only
        // because both count from the same origin.
        latencyMs.push_back((SteadyClock().Now() - sent) * 1000.0);
    }
};

struct FloodCase {
    const char* name;
    FloodKind kind;
    std::vector<std::string> from;
};

class ConnectFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(ConnectFlood, PlayersStillJoinAndTheTablesStayBounded) {
    const FloodCase& c = GetParam();
    ServerConfig cfg;
    AdmissionLimits limits;
    ServerThread server(cfg, limits);
    ASSERT_TRUE(server.transport);
    const uint16_t port = server.transport->Port();
    std::thread flood([&] { Flood(c.kind, c.from, port, 2.0, 100000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the flood is on when they come

    SteadyClock clock;
    EnetClientFactory factory;
    constexpr int kPlayers = 4;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(std::make_unique<Player>());
        clients.push_back(std::make_unique<Client>(clock, &factory));
        clients.back()->AddListener(players.back().get());
        ClientSettings s;
        s.address = "127.0.0.1:" + std::to_string(port);
        s.nickname = "p" + std::to_string(i);
        ASSERT_TRUE(clients.back()->Connect(s));
    }
    // Clients advance only when they are serviced here. The predicate is asked once more after the
    // loop, so a state reached in the last round still counts and a timeout gives false.
    auto pumpUntil = [&](auto pred, double seconds) {
        double end = clock.Now() + seconds;
        while (clock.Now() < end && !pred()) {
            for (auto& cl : clients) cl->Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    };
    // Turns a test of one client into a test of all of them. The predicate is captured by value
    // because the returned lambda outlives this call.
    auto all = [&](auto pred) {
        return [&, pred] { return std::all_of(clients.begin(), clients.end(), [&](auto& cl) { return pred(*cl); }); };
    };
    double started = clock.Now();
    ASSERT_TRUE(pumpUntil(all([](Client& cl) { return cl.State() == ClientState::ConnectedToMaster; }), 5));
    // The time until the slowest of the four was in. The wait above allows 5 seconds, but the
    // check at the end asks for less than 2.
    double connectSeconds = clock.Now() - started;
    ASSERT_TRUE(clients[0]->CreateRoom("flooded", {}));
    ASSERT_TRUE(pumpUntil([&] { return clients[0]->InRoom(); }, 3));
    for (int i = 1; i < kPlayers; ++i) clients[static_cast<size_t>(i)]->JoinRoom("flooded");
    ASSERT_TRUE(pumpUntil(all([](Client& cl) { return cl.InRoom(); }), 3));

    // Every player streams timestamped states while the flood goes on.
    std::vector<int> views;
    for (auto& cl : clients) views.push_back(cl->Instantiate("PlayerPrefab", {}, {}, 0, {}, OwnershipMode::Fixed));
    double end = clock.Now() + 1.0, next = 0;
    while (clock.Now() < end) {
        if (clock.Now() >= next) {
            // The next round is set from now, not from the missed slot, so a late loop does not
            // catch up with a burst that would distort the latencies.
            next = clock.Now() + 1.0 / 30;
            for (size_t i = 0; i < clients.size(); ++i) {
                double t = clock.Now();
                uint8_t rec[8];
                std::memcpy(rec, &t, 8);
                clients[i]->SendState(views[i], rec, 8);
            }
        }
        for (auto& cl : clients) cl->Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    flood.join();
    // Has to follow the flood's end, so that the peaks cover all of it, and precede the checks,
    // which read the counters copied at shutdown.
    server.Stop();

    std::vector<double> lat;
    for (auto& p : players) lat.insert(lat.end(), p->latencyMs.begin(), p->latencyMs.end());
    // Four players at about 30 states a second for one second, each heard by three others, give
    // some 360 samples at best. This floor also keeps the index below within range.
    ASSERT_GT(lat.size(), 50u);
    std::sort(lat.begin(), lat.end());
    // With 360 samples the index is 356, the fourth highest latency.
    double p99 = lat[lat.size() * 99 / 100];
    EXPECT_LT(p99, 50.0) << c.name;
    EXPECT_LT(connectSeconds, 2.0) << c.name;
    EXPECT_LE(server.maxHalfOpen.load(), limits.halfOpenTotal);
    // One share for each flooding address, and 16 more as room for the players' own connects.
    EXPECT_LE(server.maxHalfOpen.load(), limits.halfOpenPerAddress * c.from.size() + 16);
    // Peers that never say hello are held to a few per address.
    EXPECT_LE(server.maxPeers.load(), kPlayers + cfg.maxUnauthedPerAddress * c.from.size() + 2);
    // And what was refused is counted.
    switch (c.kind) {
        case FloodKind::ForgedConnects: EXPECT_GT(server.admission.refusedCookie, 1000u); break;
        case FloodKind::UnfinishedConnects:
            // Either limit may stop an unfinished connect first, so only their sum is certain to
            // be large.
            EXPECT_GT(server.admission.refusedRate + server.admission.refusedHalfOpen, 1000u);
            break;
        // These peers bring valid cookies and finish the handshake, so they are turned away by the
        // server or by the rate limit. The threshold is low because far fewer connects than
        // datagrams are started.
        case FloodKind::SilentPeers: EXPECT_GT(server.stats.refusedConnects + server.admission.refusedRate, 10u); break;
    }
    // No client is serviced after the server stops, so its shutdown cannot show up here as a
    // cause.
    for (auto& p : players) EXPECT_EQ(p->cause, DisconnectCause::None);
}

const std::vector<std::string> kOne{"127.0.0.2"};
const std::vector<std::string> kSeveral{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};

INSTANTIATE_TEST_SUITE_P(
    Net, ConnectFlood,
    ::testing::Values(FloodCase{"forged CONNECTs from one address", FloodKind::ForgedConnects, kOne},
                      FloodCase{"forged CONNECTs from several", FloodKind::ForgedConnects, kSeveral},
                      FloodCase{"unfinished CONNECTs from one address", FloodKind::UnfinishedConnects, kOne},
                      FloodCase{"unfinished CONNECTs from several", FloodKind::UnfinishedConnects, kSeveral},
                      FloodCase{"silent peers from one address", FloodKind::SilentPeers, kOne},
                      FloodCase{"silent peers from several", FloodKind::SilentPeers, kSeveral}),
    [](const auto& tc) {
        std::string n = tc.param.name;
        std::string out;
        // GoogleTest allows only letters, digits and underscores in these names, and they must
        // stay distinct: "forged CONNECTs from several" becomes forged_CONNECTs_from_several. The
        // cast matters because isalnum is undefined for negative values.
        for (char ch : n) out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return out;
    });

// The cookie is bound to the address and port it was handed to, and to its time.
TEST(NetAdmission, CookiesAreBoundToAddressPortAndEpoch) {
    AdmissionGate gate({});
    uint32_t a = gate.CookieFor(0x0100007F, 5000, 10);
    EXPECT_EQ(a, gate.CookieFor(0x0100007F, 5000, 10));
    EXPECT_NE(a, gate.CookieFor(0x0200007F, 5000, 10));
    EXPECT_NE(a, gate.CookieFor(0x0100007F, 5001, 10));
    EXPECT_NE(a, gate.CookieFor(0x0100007F, 5000, 11));
    AdmissionGate other({});
    EXPECT_NE(a, other.CookieFor(0x0100007F, 5000, 10));  // a fresh key per server
}

}  // namespace
