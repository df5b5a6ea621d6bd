/*
 * Drives rooms of bot players against a live server and boils down what they saw to one result.
 * RunLoad splits the rooms between threads; each runs RunRooms with its own clock, factory,
 * sockets and players, and writes to a result slot of its own. Input goes from an ENet host to the
 * transport that owns the peer, waits in its queue, and reaches the player when its client is
 * serviced. Output is queued on the peer and sent when the host is serviced or flushed. Transports
 * point into their host and factory, so the factory must outlive the players.
 */
#include "apps/tumbletown-bot/BotLoad.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <chrono>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "net/Client.h"
#include "net/EnetAdmission.h"
#include "net/EnetTransport.h"

#include <enet/enet.h>

#include <deque>
#include <fmt/format.h>
#include <unordered_map>

namespace bot {

namespace {

// Send times travel inside the states and are compared on arrival, so sender and receiver must
// both read this clock. It is steady: a change of the system time cannot bend a latency.
uint64_t NowUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Many bot players share a few ENet hosts (one socket each, many peers): the server still sees
// one connection per player, but the bots' side costs a few syscalls per datagram instead of a
// socket per player. The driving loop pumps the hosts; transports only queue.
class SharedHost;

// One client's end of a peer on a shared host. It never reads the socket itself: SharedHost::Pump
// fills the queue and Poll empties it. peer_ is null until the cookie has come and again after the
// connection ends, and Send then drops its data silently.
class SharedTransport final : public net::ClientTransport {
public:
    SharedTransport(SharedHost& host, ENetPeer* peer) : host_(host), peer_(peer) {}
    void Dialed(ENetPeer* peer) { peer_ = peer; }
    ~SharedTransport() override;
    bool Poll(net::TransportEvent& out) override {
        if (queue_.empty()) return false;
        out = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }
    void Send(net::Channel ch, const uint8_t* data, size_t n) override {
        if (!peer_) return;
        ENetPacket* pkt = enet_packet_create(data, n, ch == net::Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        // ENet takes over the packet only when the send succeeds; after a failure it would leak
        // without the destroy.
        if (pkt && enet_peer_send(peer_, static_cast<enet_uint8>(ch), pkt) != 0) enet_packet_destroy(pkt);
    }
    void Disconnect() override;
    uint64_t BytesReceived() const override { return bytes_; }

    // A player is reported when its queue goes from empty to filled, so three packets in one pump
    // name it once. Input left unread brings no second report; the sweep in RunRooms gets to it.
    void Push(net::TransportEvent ev) {
        // The driving loop runs only the players that have input: say so once per batch.
        if (queue_.empty() && touched_ && owner_ >= 0) touched_->push_back(owner_);
        queue_.push_back(std::move(ev));
    }
    void Own(int owner, std::vector<int>* touched) {
        owner_ = owner;
        touched_ = touched;
    }
    void Lost() { peer_ = nullptr; }
    void Count(size_t n) { bytes_ += n; }

private:
    SharedHost& host_;
    ENetPeer* peer_;
    std::deque<net::TransportEvent> queue_;
    uint64_t bytes_ = 0;
    int owner_ = -1;
    std::vector<int>* touched_ = nullptr;
};

class SharedHost {
public:
    // Two channels: 0 for reliable traffic, 1 for unreliable. Creation can fail and leave host_
    // null, which the other methods check for.
    explicit SharedHost(size_t peers) : host_(enet_host_create(nullptr, peers, 2, 0, 0)), capacity_(peers) {
        if (host_) cookies_.Attach(host_);
    }
    ~SharedHost() {
        if (host_) enet_host_destroy(host_);
    }
    // Dials still waiting for a cookie count too, since each will need a peer slot: with a
    // capacity of 250, 240 connected and 10 dialing is full.
    bool Full() const { return !host_ || owners_.size() + dialing_.size() >= capacity_; }
    int Socket() const { return host_ ? host_->socket : -1; }

    // The ENet connect waits for the server's cookie, which this host's socket fetches once for
    // all its peers.
    std::unique_ptr<SharedTransport> Connect(const ENetAddress& to) {
        if (!host_) return nullptr;
        auto t = std::make_unique<SharedTransport>(*this, nullptr);
        // The list holds a bare pointer, so a transport that dies before its dial must be taken
        // out through Forget.
        dialing_.push_back({t.get(), to});
        Dial();
        return t;
    }
    void Forget(ENetPeer* peer) { owners_.erase(peer); }
    void Forget(SharedTransport* t) {
        dialing_.erase(std::remove_if(dialing_.begin(), dialing_.end(), [&](const Dialing& d) { return d.transport == t; }),
                       dialing_.end());
    }

    // Takes what is ready without waiting; sleeping is left to the factory. Events of a peer
    // without an owner are discarded, which covers the late ones of a transport that has already
    // disconnected.
    void Pump() {
        Dial();
        ENetEvent ev;
        while (host_ && enet_host_service(host_, &ev, 0) > 0) {
            auto it = owners_.find(ev.peer);
            net::TransportEvent out;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                if (it != owners_.end()) {
                    out.type = net::TransportEventType::Received;
                    out.channel = ev.channelID == 0 ? net::Channel::Reliable : net::Channel::Unreliable;
                    out.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                    it->second->Count(ev.packet->dataLength);
                    it->second->Push(std::move(out));
                }
                enet_packet_destroy(ev.packet);
            } else if (ev.type == ENET_EVENT_TYPE_CONNECT && it != owners_.end()) {
                // With a deceleration of 0 ENet does not lower the throttle when the round trip
                // time rises, so it does not start dropping unreliable packets by itself and thin
                // out the measured stream.
                enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                             ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                out.type = net::TransportEventType::Connected;
                it->second->Push(std::move(out));
            } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT && it != owners_.end()) {
                out.type = net::TransportEventType::Disconnected;
                // The peer is finished once this event is out, so the transport gives up its
                // pointer first. The erase comes last because it invalidates the iterator.
                it->second->Lost();
                it->second->Push(std::move(out));
                owners_.erase(it);
            }
        }
    }
    void Flush() {
        if (host_) enet_host_flush(host_);
    }
    uint64_t Received() const { return host_ ? host_->totalReceivedData : 0; }

private:
    struct Dialing {
        SharedTransport* transport;
        ENetAddress to;
    };
    // Starts each connect whose cookie has come and leaves the others for the next Pump. Erasing
    // pulls the next entry into slot i, so i advances only past an entry that stays. A connect
    // that ENet refuses leaves the list too and is not retried.
    void Dial() {
        for (size_t i = 0; i < dialing_.size();) {
            uint32_t cookie = 0;
            if (!cookies_.Ready(dialing_[i].to, cookie)) {
                ++i;
                continue;
            }
            ENetPeer* peer = enet_host_connect(host_, &dialing_[i].to, 2, cookie);
            if (peer) {
                dialing_[i].transport->Dialed(peer);
                owners_[peer] = dialing_[i].transport;
            }  // else the client's connect timeout reports it
            dialing_.erase(dialing_.begin() + static_cast<long>(i));
        }
    }

    ENetHost* host_;
    size_t capacity_;
    net::CookieClient cookies_;
    std::vector<Dialing> dialing_;
    std::unordered_map<ENetPeer*, SharedTransport*> owners_;
};

SharedTransport::~SharedTransport() {
    Disconnect();
}

// Forgetting the transport cancels a dial still waiting. Dropping the peer from the owners keeps
// Pump from pushing later events into a transport that may be gone by then. For a connected peer
// ENet only queues the goodbye, so the host must still be flushed. Repeating the call is harmless,
// which lets the destructor make it again.
void SharedTransport::Disconnect() {
    host_.Forget(this);
    if (!peer_) return;
    enet_peer_disconnect(peer_, 0);
    host_.Forget(peer_);
    peer_ = nullptr;
}

class SharedFactory final : public net::TransportFactory {
public:
    explicit SharedFactory(size_t peersPerHost) : perHost_(peersPerHost) { enet_initialize(); }
    std::unique_ptr<net::ClientTransport> Open(const std::string& address, double, std::string& error) override {
        std::string host;
        uint16_t port = 0;
        ENetAddress to{};
        if (!net::SplitHostPort(address, host, port) || enet_address_set_host(&to, host.c_str()) != 0) {
            error = "bad address " + address;
            return nullptr;
        }
        to.port = port;
        // Only the newest host is tried; slots freed in earlier ones are not filled again. Hosts
        // sit behind unique_ptr because transports keep references to them, which must survive the
        // vector growing.
        if (hosts_.empty() || hosts_.back()->Full()) hosts_.push_back(std::make_unique<SharedHost>(perHost_));
        auto t = hosts_.back()->Connect(to);
        if (!t) error = "no ENet peer free";
        else t->Own(opener, &touched_);
        return t;
    }
    // The player on whose behalf transports open now (a redirect opens one inside Service).
    int opener = -1;
    // Players whose transports got input since the last take.
    std::vector<int> TakeTouched() {
        std::vector<int> out;
        out.swap(touched_);
        return out;
    }
    void Pump() {
        for (auto& h : hosts_) h->Pump();
    }
    void Flush() {
        for (auto& h : hosts_) h->Flush();
    }
    // Every UDP payload byte the hosts took in: data, ENet headers, acknowledgements and pings.
    uint64_t Received() const {
        uint64_t n = 0;
        for (auto& h : hosts_) n += h->Received();
        return n;
    }
    void Wait(int ms) { WaitSeconds(ms / 1000.0); }
    // Sleeps until a socket has input or the time is up. ppoll takes nanoseconds, so short waits
    // work: 0.0005 becomes 0 s and about 500000 ns. A negative time counts as 0, and poll skips
    // the -1 of a host that failed to open.
    void WaitSeconds(double seconds) {
        std::vector<pollfd> fds;
        for (auto& h : hosts_) fds.push_back(pollfd{h->Socket(), POLLIN, 0});
        seconds = std::max(0.0, seconds);
        timespec ts{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
        ::ppoll(fds.data(), fds.size(), &ts, nullptr);
    }

private:
    size_t perHost_;
    std::vector<std::unique_ptr<SharedHost>> hosts_;
    std::vector<int> touched_;
};

struct Player : net::ClientListener {
    // The client is given this object's address, so a player must not move; RunRooms keeps each in
    // a unique_ptr. client must stay declared before botCall, whose initializer uses it.
    Player(const net::Clock& clock, net::TransportFactory* f) : client(clock, f) { client.AddListener(this); }

    net::Client client;
    uint32_t botCall = client.CallId("BotCall");
    bool measuring = false;
    bool expectDisconnect = false;
    int othersSeen = 0;
    uint64_t errors = 0, received = 0, callsReceived = 0;
    std::vector<uint32_t> latencyUs;
    std::string lastError;

    void Error(const std::string& what) {
        ++errors;
        lastError = what;
    }
    void OnDisconnected(net::DisconnectCause c, net::ErrorCode, const std::string& m) override {
        if (!expectDisconnect) Error(std::string("disconnected: ") + net::DisconnectCauseName(c) + " " + m);
    }
    void OnCreateRoomFailed(net::ErrorCode, const std::string& m) override { Error("create failed: " + m); }
    void OnJoinRoomFailed(net::ErrorCode, const std::string& m) override { Error("join failed: " + m); }
    void OnJoinRandomFailed(net::ErrorCode, const std::string& m) override { Error("random join failed: " + m); }
    void OnOperationFailed(net::MsgType, net::ErrorCode, const std::string& m) override { Error("operation failed: " + m); }
    void OnInstantiate(const net::Creation& c) override {
        if (c.creator != client.LocalActor()) ++othersSeen;
    }
    void OnRpc(const net::RpcCall& call) override {
        if (measuring && call.sender != client.LocalActor()) ++callsReceived;
    }
    // Latency is arrival minus the send time in the first 8 bytes: sent at 1200 and read at 1500
    // gives 300 microseconds. Shorter records carry no time and are ignored. The inner min turns a
    // send time ahead of now into 0 instead of a wrapped, huge number; the outer one caps the
    // value to fit 32 bits.
    void OnState(int, int, const uint8_t* d, size_t n) override {
        if (!measuring || n < 8) return;
        uint64_t sent;
        std::memcpy(&sent, d, 8);
        uint64_t now = NowUs();
        ++received;
        latencyUs.push_back(static_cast<uint32_t>(std::min<uint64_t>(now - std::min(now, sent), UINT32_MAX)));
    }
};

struct ThreadResult {
    LoadResult r;
    std::vector<uint32_t> latencyUs;
    uint64_t downBytes = 0;
};

// The bots' time, read from the system once per pass over the players: thousands of clients each
// asking the system clock at every timer check took a third of the load generator's CPU.
class PassClock final : public net::Clock {
public:
    // Time stands still between ticks, so a loop that waits for a moment must call Tick or it
    // never ends.
    double Now() const override { return now_; }
    void Tick() { now_ = steady_.Now(); }

private:
    net::SteadyClock steady_;
    double now_ = 0;
};

// Runs one thread's rooms through connect, create, join, instantiate, stream, drain and
// disconnect. Players lie room by room: player r * perRoom creates room r and the next perRoom - 1
// join it. The factory is declared before the players so that it is destroyed after them.
void RunRooms(const LoadOptions& o, int firstRoom, int roomCount, ThreadResult& out, net::Logger* logger) {
    PassClock clock;
    clock.Tick();
    SharedFactory factory(250);
    std::vector<std::unique_ptr<Player>> players;
    int perRoom = o.playersPerRoom;
    for (int i = 0; i < roomCount * perRoom; ++i) players.push_back(std::make_unique<Player>(clock, &factory));
    auto serviceOne = [&](size_t i) {
        // Transports opened during Service are booked to this player, so their input wakes the
        // right one.
        factory.opener = static_cast<int>(i);
        players[i]->client.Service();
    };
    auto pumpAll = [&] {
        clock.Tick();
        factory.Pump();
        factory.TakeTouched();  // everyone runs
        for (size_t i = 0; i < players.size(); ++i) serviceOne(i);
        factory.Flush();
    };
    // Gives each setup step its own full setupTimeout. The condition is tested after a pump, so it
    // sees the newest input, and a timeout returns false, which the callers count as one error.
    auto waitFor = [&](auto pred) {
        double end = clock.Now() + o.setupTimeout;
        for (clock.Tick(); clock.Now() < end; clock.Tick()) {
            pumpAll();
            if (pred()) return true;
            factory.Wait(1);
        }
        return false;
    };
    auto all = [&](auto pred) {
        // pred is copied because the returned lambda outlives this call's parameter.
        return [&, pred] {
            for (auto& p : players)
                if (!pred(*p)) return false;
            return true;
        };
    };
    uint64_t errors = 0;

    net::ClientSettings s;
    s.address = o.server;
    s.appId = o.appId;
    s.gameVersion = o.gameVersion;
    for (size_t i = 0; i < players.size(); ++i) {
        s.nickname = "bot" + std::to_string(firstRoom * perRoom + static_cast<int>(i));
        factory.opener = static_cast<int>(i);
        if (!players[i]->client.Connect(s)) players[i]->Error("connect refused at once (bad address?)");
        if (i % 64 == 63) pumpAll();  // keep handshakes moving while the rest start
    }
    // A player that already failed counts as settled: waiting longer would not help it.
    if (!waitFor(all([](Player& p) { return p.client.State() == net::ClientState::ConnectedToMaster || p.errors; })))
        ++errors;
    // Players that cannot reach the server make the rest of the run meaningless: give up now.
    size_t unconnected = 0;
    std::string why;
    for (auto& p : players) {
        if (p->client.State() == net::ClientState::ConnectedToMaster) continue;
        ++unconnected;
        if (why.empty()) why = p->lastError.empty() ? std::string("no answer") : p->lastError;
    }
    if (unconnected > 0) {
        if (logger)
            logger->Log(net::LogLevel::Error, fmt::format("{} of {} players could not connect to {}: {}", unconnected,
                                                          players.size(), o.server, why));
        out.r.players = static_cast<int>(players.size());
        // A timed-out wait adds one to the missing players: 3 unreachable after a timeout give 4
        // errors, but 3 if each had already reported a failure.
        out.r.errors = errors + unconnected;
        for (auto& p : players) p->expectDisconnect = true;
        return;
    }

    // The process id and the time keep separate runs apart. Within a run the room number does, as
    // it counts across all threads.
    std::string tag = std::to_string(getpid()) + "-" + std::to_string(NowUs() % 1000000);
    net::RoomOptions opt;
    opt.maxPlayers = static_cast<uint8_t>(std::clamp(perRoom, 1, 255));
    opt.customProperties = {{"md", net::Value(uint8_t{0})}, {"mp", net::Value(uint8_t{0})}};
    opt.lobbyProperties = {"md", "mp"};
    for (int r = 0; r < roomCount; ++r)
        players[static_cast<size_t>(r * perRoom)]->client.CreateRoom("bot-" + tag + "-" + std::to_string(firstRoom + r), opt);
    // Joins start only after each creator is in its room or has failed, since a room must exist
    // before others can enter it.
    if (!waitFor([&] {
            for (int r = 0; r < roomCount; ++r) {
                auto& p = *players[static_cast<size_t>(r * perRoom)];
                if (!p.client.InRoom() && !p.errors) return false;
            }
            return true;
        }))
        ++errors;
    for (int r = 0; r < roomCount; ++r)
        for (int k = 1; k < perRoom; ++k)
            players[static_cast<size_t>(r * perRoom + k)]->client.JoinRoom("bot-" + tag + "-" + std::to_string(firstRoom + r));
    if (!waitFor(all([](Player& p) { return p.client.InRoom() || p.errors; }))) ++errors;

    std::vector<int> views(players.size(), 0);
    for (size_t i = 0; i < players.size(); ++i)
        views[i] = players[i]->client.Instantiate("PlayerPrefab", {}, {}, 0, {net::Value(int32_t{0})});
    if (!waitFor(all([&](Player& p) { return p.othersSeen >= perRoom - 1 || p.errors; }))) ++errors;

    // Stream. Start times are spread so the players do not tick in lockstep.
    std::mt19937 rng(static_cast<unsigned>(firstRoom + 1));
    // At rate 10 the period is 0.1 s. A rate of 0 gives a huge period instead of a division by
    // zero.
    double period = o.rate > 0 ? 1.0 / o.rate : 1e9;
    double callPeriod = o.callsPerSecond > 0 ? 1.0 / o.callsPerSecond : 1e9;
    clock.Tick();
    double start = clock.Now();
    std::vector<double> nextState(players.size()), nextCall(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
        nextState[i] = start + std::uniform_real_distribution<double>(0, period)(rng);
        nextCall[i] = start + std::uniform_real_distribution<double>(0, callPeriod)(rng);
    }
    // The send time, then zeros up to the state size.
    std::vector<uint8_t> record(static_cast<size_t>(std::max(8, o.stateBytes)), 0);
    uint64_t bytesAtStart = factory.Received();
    for (auto& p : players) p->measuring = true;
    double end = start + o.seconds;
    // A player runs when input came for it or a send of its is due, and all of them every 50 ms
    // for their timers; between those the thread sleeps in poll(). What ran is flushed once.
    using Due = std::pair<double, uint32_t>;  // (when, player * 2 + 0 for a state, 1 for a call)
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due;
    for (size_t i = 0; i < players.size(); ++i) {
        // A view of 0 is treated as no object to send for, so such a player only receives.
        if (views[i] == 0) continue;
        // Player 3 gets code 6 for states and 7 for calls; halving gives the player back and the
        // remainder tells the kind.
        due.push({nextState[i], static_cast<uint32_t>(2 * i)});
        if (o.callsPerSecond > 0) due.push({nextCall[i], static_cast<uint32_t>(2 * i + 1)});
    }
    std::vector<uint8_t> ran(players.size(), 0);
    std::vector<size_t> toFlush;
    auto markRan = [&](size_t i) {
        if (!ran[i]) {
            ran[i] = 1;
            toFlush.push_back(i);
        }
    };
    const double kSweep = 0.05;
    double nextSweep = start + kSweep;
    for (;;) {
        clock.Tick();
        double now = clock.Now();
        if (now >= end) break;
        factory.Pump();
        for (int i : factory.TakeTouched()) {
            serviceOne(static_cast<size_t>(i));
            markRan(static_cast<size_t>(i));
        }
        while (!due.empty() && due.top().first <= now) {
            auto [when, code] = due.top();
            due.pop();
            size_t i = code / 2;
            Player& p = *players[i];
            if (code % 2 == 0) {
                uint64_t t = NowUs();
                std::memcpy(record.data(), &t, 8);
                if (p.client.SendState(views[i], record.data(), record.size())) ++out.r.sent;
                else p.Error("state refused locally");
                // The next time follows from the planned one, not from now: a state due at 1.00
                // but sent at 1.03 is followed at 1.10, so delays do not lower the rate. After a
                // long stall the loop sends the missed ones at once.
                due.push({when + period, code});
            } else {
                if (p.client.Rpc(views[i], p.botCall, net::RpcTarget::Others, {net::Value(int32_t{1})}))
                    ++out.r.callsSent;
                due.push({when + callPeriod, code});
            }
            markRan(i);
        }
        if (now >= nextSweep) {
            nextSweep = now + kSweep;
            for (size_t i = 0; i < players.size(); ++i) {
                serviceOne(i);
                markRan(i);
            }
        }
        // Clients flush before the hosts, so that what they hand to their transports still leaves
        // in this pass.
        for (size_t i : toFlush) {
            ran[i] = 0;
            players[i]->client.Flush();
        }
        toFlush.clear();
        factory.Flush();
        clock.Tick();
        double next = std::min(nextSweep, due.empty() ? end : due.top().first);
        // The 2 ms cap keeps the hosts pumped even when the next send is 30 ms away. A moment
        // already past gives a negative wait, which counts as 0.
        factory.WaitSeconds(std::min(next - clock.Now(), 0.002));
    }
    clock.Tick();
    double measured = clock.Now() - start;
    // Read before the drain, so that the bytes and the measured seconds cover the same span.
    out.downBytes = factory.Received() - bytesAtStart;
    // Let what is in flight land (it counts as received, not lost): until nothing has come for
    // 100 ms, at most a second. Then say goodbye.
    for (auto& p : players) p->expectDisconnect = true;
    auto receivedSoFar = [&] {
        uint64_t n = 0;
        for (auto& p : players) n += p->received;
        return n;
    };
    uint64_t lastCount = receivedSoFar();
    double lastArrival = clock.Now();
    for (double drainEnd = clock.Now() + 1.0; clock.Now() < drainEnd && clock.Now() - lastArrival < 0.1;) {
        pumpAll();
        factory.Wait(1);
        uint64_t n = receivedSoFar();
        if (n != lastCount) {
            lastCount = n;
            lastArrival = clock.Now();
        }
    }
    for (auto& p : players) p->measuring = false;
    // Counting has stopped by now, so the goodbyes cannot change the figures. They need the flush
    // below to go out before the sockets close.
    for (auto& p : players) p->client.Disconnect();
    factory.Flush();

    out.r.players = static_cast<int>(players.size());
    out.r.seconds = measured;
    out.r.errors = errors;
    for (auto& p : players) {
        out.r.errors += p->errors;
        out.r.received += p->received;
        out.r.callsReceived += p->callsReceived;
        out.latencyUs.insert(out.latencyUs.end(), p->latencyUs.begin(), p->latencyUs.end());
        if (!p->lastError.empty() && logger) logger->Log(net::LogLevel::Warn, net::EscapeForLog(p->lastError));  // the server's words
    }
}

}  // namespace

std::string LoadResult::ToJson() const {
    nlohmann::json j;
    j["players"] = players;
    j["sent"] = sent;
    j["received"] = received;
    j["calls_sent"] = callsSent;
    j["calls_received"] = callsReceived;
    j["errors"] = errors;
    j["latency_ms"] = {{"p50", p50Ms}, {"p99", p99Ms}, {"max", maxMs}};
    j["downlink_bytes_per_player_per_s"] = downlinkBytesPerPlayerPerSecond;
    j["seconds"] = seconds;
    return j.dump();
}

LoadResult RunLoad(const LoadOptions& o, net::Logger* logger) {
    // No more threads than rooms, so none is idle: 3 rooms with 8 threads asked for use 3.
    int threads = std::clamp(o.threads, 1, std::max(1, o.rooms));
    std::vector<ThreadResult> parts(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    int base = 0;
    for (int t = 0; t < threads; ++t) {
        // The first threads take the remainder: 10 rooms on 4 threads make 3, 3, 2 and 2, starting
        // at rooms 0, 3, 6 and 8. base and count are captured by value because the loop goes on
        // changing them. parts already has its final size, so each thread's slot stays put.
        int count = o.rooms / threads + (t < o.rooms % threads ? 1 : 0);
        pool.emplace_back([&, t, base, count] { RunRooms(o, base, count, parts[static_cast<size_t>(t)], logger); });
        base += count;
    }
    for (auto& th : pool) th.join();

    LoadResult r;
    std::vector<uint32_t> lat;
    uint64_t down = 0;
    double seconds = 0;
    for (auto& p : parts) {
        r.players += p.r.players;
        r.sent += p.r.sent;
        r.received += p.r.received;
        r.callsSent += p.r.callsSent;
        r.callsReceived += p.r.callsReceived;
        r.errors += p.r.errors;
        // Threads stream side by side, so the longest time counts, not the sum.
        seconds = std::max(seconds, p.r.seconds);
        down += p.downBytes;
        lat.insert(lat.end(), p.latencyUs.begin(), p.latencyUs.end());
    }
    r.seconds = seconds;
    if (!lat.empty()) {
        std::sort(lat.begin(), lat.end());
        // Picks the sorted entry at q times the count, rounded down: of 10 values p50 is index 5
        // and p99 index 9. Dividing by 1000 turns microseconds into milliseconds.
        auto at = [&](double q) { return lat[std::min(lat.size() - 1, static_cast<size_t>(q * static_cast<double>(lat.size())))] / 1000.0; };
        r.p50Ms = at(0.50);
        r.p99Ms = at(0.99);
        r.maxMs = lat.back() / 1000.0;
    }
    if (r.players > 0 && seconds > 0) r.downlinkBytesPerPlayerPerSecond = static_cast<double>(down) / r.players / seconds;
    return r;
}

}  // namespace bot
