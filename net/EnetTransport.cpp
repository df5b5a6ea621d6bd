#include "net/EnetTransport.h"

#include "net/EnetAdmission.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace net {

namespace {

constexpr size_t kPeersPerHost = 3000;     // above this, another socket joins the port
constexpr size_t kMaxPeersPerHost = 4095;  // ENet's limit per host
constexpr size_t kChannels = 2;

// ENet's throttle drops unreliable packets when round trips wobble, which on a busy server tick
// means healthy state streams lose a tenth of their records. Our own rate limits do that job.
void KeepFullThrottle(ENetPeer* peer) {
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

void* ToData(PeerId id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }
PeerId FromData(void* p) { return static_cast<PeerId>(reinterpret_cast<uintptr_t>(p)); }

// Per peer slot: bytes of our packets ENet still holds. Each packet takes itself off when ENet
// frees it (unreliable: once sent; reliable: once acknowledged; either: when the peer resets).
void ENET_CALLBACK PacketFreed(ENetPacket* packet) {
    if (packet->userData) *static_cast<size_t*>(packet->userData) -= packet->dataLength;
}

// Whether another socket holds the port, and which port a request for any port gets. Our own
// sockets share the port with SO_REUSEPORT, and so could a second server's (or, asking for any
// port, the kernel could put us into another group); a plain bind first fails on any holder.
bool ProbePort(const ENetAddress& at, uint16_t& port, std::string& error) {
    ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (probe == ENET_SOCKET_NULL) {
        error = "cannot create a socket";
        return false;
    }
    bool ok = enet_socket_bind(probe, &at) == 0;
    if (!ok) error = std::strerror(errno);
    ENetAddress bound{};
    if (ok && enet_socket_get_address(probe, &bound) == 0) port = bound.port;
    enet_socket_destroy(probe);
    return ok;
}

class EnetServer final : public EnetServerTransport {
public:
    ~EnetServer() override {
        for (ENetHost* h : hosts_) {
            for (size_t i = 0; i < h->peerCount; ++i)
                if (h->peers[i].state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect_now(&h->peers[i], 0);
            enet_host_destroy(h);
        }
    }

    bool Open(const EnetListenOptions& o, std::string& error) {
        if (enet_initialize() != 0) {
            error = "enet_initialize failed";
            return false;
        }
        ENetAddress addr{};
        if (enet_address_set_host_ip(&addr, o.bindHost.c_str()) != 0 && enet_address_set_host(&addr, o.bindHost.c_str()) != 0) {
            error = "cannot resolve bind address " + o.bindHost;
            return false;
        }
        addr.port = o.port;
        gate_ = std::make_unique<AdmissionGate>(o.admission);
        size_t hostsNeeded = o.maxPeers == 0 ? 1 : (o.maxPeers + kPeersPerHost - 1) / kPeersPerHost;
        if (hostsNeeded > 1) {
            std::string why;
            uint16_t probed = addr.port;
            if (!ProbePort(addr, probed, why)) {
                error = "cannot bind " + o.bindHost + ":" + std::to_string(addr.port) + ": " + why;
                return false;
            }
            addr.port = probed;
        }
        for (size_t i = 0; i < hostsNeeded; ++i) {
            // The kernel spreads remote addresses over the sockets by hash, not evenly, so each of
            // several hosts takes as many peers as ENet allows; the server caps the total itself.
            size_t peers = hostsNeeded > 1 ? kMaxPeersPerHost : std::min<size_t>(kMaxPeersPerHost, o.maxPeers + 16);
            // Created unbound so that SO_REUSEPORT can go on before bind: several hosts then share
            // one port and the kernel keeps each remote address on one socket.
            ENetHost* h = enet_host_create(nullptr, peers, kChannels, 0, 0);
            if (!h) {
                error = "enet_host_create failed";
                return false;
            }
            hosts_.push_back(h);
            queued_.emplace_back(h->peerCount, 0);
            int one = 1;
            if (hostsNeeded > 1) setsockopt(h->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
            ENetAddress bindAt = addr;
            if (i > 0) bindAt.port = port_;
            if (enet_socket_bind(h->socket, &bindAt) != 0) {
                error = "cannot bind " + o.bindHost + ":" + std::to_string(bindAt.port) + ": " + std::strerror(errno);
                return false;
            }
            ENetAddress bound{};
            enet_socket_get_address(h->socket, &bound);
            h->address = bound;
            port_ = bound.port;
            // Room for a few ticks of traffic from thousands of peers between two reads.
            enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
            enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
            h->maximumPacketSize = limits::kMaxPacketBytes;
            h->maximumWaitingData = 256 * 1024;
            gate_->Attach(h);
        }
        return true;
    }

    uint16_t Port() const override { return port_; }
    AdmissionStats Admission() const override { return gate_->Stats(); }

    size_t LinkedPeers() const override {
        size_t n = 0;
        for (const ENetHost* h : hosts_)
            for (size_t i = 0; i < h->peerCount; ++i)
                if (h->peers[i].state != ENET_PEER_STATE_DISCONNECTED) ++n;
        return n;
    }

    bool Poll(TransportEvent& out) override {
        ENetEvent ev;
        for (;;) {
            bool got = false;
            for (ENetHost* h : hosts_) {
                if (enet_host_check_events(h, &ev) > 0) { got = true; break; }
            }
            if (!got) {
                for (size_t k = 0; k < hosts_.size() && !got; ++k) {
                    size_t i = (next_ + k) % hosts_.size();
                    // ENet reads at most 256 datagrams per service; under a flood of datagrams the
                    // gate throws away (no event), keep reading so the socket does not overflow
                    // and drop our players' datagrams with the flood's.
                    for (int rounds = 0; rounds < 64; ++rounds) {
                        enet_uint32 before = hosts_[i]->totalReceivedPackets;
                        if (enet_host_service(hosts_[i], &ev, 0) > 0) {
                            got = true;
                            break;
                        }
                        if (hosts_[i]->totalReceivedPackets - before < 256) break;
                    }
                }
                next_ = (next_ + 1) % hosts_.size();
            }
            if (!got) {
                double now = AdmissionGate::Now();
                if (now - lastSweep_ >= 0.01) {
                    lastSweep_ = now;
                    gate_->Sweep(now);
                }
                return false;
            }
            if (Convert(ev, out)) return true;
        }
    }

    void Send(PeerId peer, Channel channel, const uint8_t* data, size_t n) override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return;
        ENetPacket* pkt = enet_packet_create(data, n, channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (!pkt) return;
        *it->second.queued += n;
        pkt->userData = it->second.queued;
        pkt->freeCallback = &PacketFreed;
        if (enet_peer_send(it->second.peer, static_cast<enet_uint8>(channel), pkt) != 0) enet_packet_destroy(pkt);
    }

    size_t Queued(PeerId peer) const override {
        auto it = peers_.find(peer);
        return it == peers_.end() ? 0 : *it->second.queued;
    }

    void Disconnect(PeerId peer) override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return;
        it->second.peer->data = nullptr;
        enet_peer_disconnect_later(it->second.peer, 0);
        peers_.erase(it);
    }

    void Drop(PeerId peer, uint16_t code) override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return;
        it->second.peer->data = nullptr;
        enet_peer_disconnect(it->second.peer, code);  // discards the peer's queues first
        peers_.erase(it);
    }

    void Flush() override {
        for (ENetHost* h : hosts_) enet_host_flush(h);
    }

    void Wait(int timeoutMs) override {
        std::vector<pollfd> fds;
        for (ENetHost* h : hosts_) fds.push_back(pollfd{h->socket, POLLIN, 0});
        ::poll(fds.data(), fds.size(), timeoutMs);
    }

private:
    struct Slot {
        ENetPeer* peer = nullptr;
        size_t* queued = nullptr;
    };

    size_t* QueuedCounter(ENetPeer* peer) {
        for (size_t h = 0; h < hosts_.size(); ++h)
            if (peer >= hosts_[h]->peers && peer < hosts_[h]->peers + hosts_[h]->peerCount)
                return &queued_[h][static_cast<size_t>(peer - hosts_[h]->peers)];
        return nullptr;
    }

    bool Convert(ENetEvent& ev, TransportEvent& out) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                PeerId id = ++nextId_;
                ev.peer->data = ToData(id);
                peers_[id] = Slot{ev.peer, QueuedCounter(ev.peer)};
                KeepFullThrottle(ev.peer);
                char ip[64] = {0};
                enet_address_get_host_ip(&ev.peer->address, ip, sizeof ip);
                out.type = TransportEventType::Connected;
                out.peer = id;
                out.address = ip;
                out.data.clear();
                return true;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                PeerId id = FromData(ev.peer->data);
                ev.peer->data = nullptr;
                if (id == 0) return false;  // we had already let it go
                peers_.erase(id);
                out.type = TransportEventType::Disconnected;
                out.peer = id;
                out.code = static_cast<uint16_t>(ev.data);
                out.data.clear();
                return true;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                PeerId id = FromData(ev.peer->data);
                if (id == 0 || ev.channelID >= kChannels) {
                    enet_packet_destroy(ev.packet);
                    return false;
                }
                out.type = TransportEventType::Received;
                out.peer = id;
                out.channel = static_cast<Channel>(ev.channelID);
                out.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                enet_packet_destroy(ev.packet);
                return true;
            }
            case ENET_EVENT_TYPE_NONE: return false;
        }
        return false;
    }

    // Declared before the hosts: destroying a host frees its packets, which count themselves off.
    std::vector<std::vector<size_t>> queued_;
    std::unique_ptr<AdmissionGate> gate_;
    std::vector<ENetHost*> hosts_;
    std::unordered_map<PeerId, Slot> peers_;
    PeerId nextId_ = 0;
    size_t next_ = 0;
    uint16_t port_ = 0;
    double lastSweep_ = 0;
};

class EnetClient final : public ClientTransport {
public:
    ~EnetClient() override {
        Disconnect();
        if (host_) enet_host_destroy(host_);
    }

    bool Open(const std::string& host, uint16_t port, double keepAlive, std::string& error) {
        if (enet_initialize() != 0) {
            error = "enet_initialize failed";
            return false;
        }
        if (enet_address_set_host(&server_, host.c_str()) != 0) {
            error = "cannot resolve " + host;
            return false;
        }
        server_.port = port;
        host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
        if (!host_) {
            error = "enet_host_create failed";
            return false;
        }
        host_->maximumPacketSize = limits::kMaxServerPacketBytes;
        cookies_.Attach(host_);
        keepAliveMs_ = static_cast<enet_uint32>(keepAlive * 1000.0);
        Dial();
        return true;
    }

    bool Poll(TransportEvent& out) override {
        if (!host_) return false;
        if (dialing_) Dial();
        ENetEvent ev;
        while (enet_host_service(host_, &ev, 0) > 0) {
            switch (ev.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    KeepFullThrottle(peer_);  // not earlier: it is a command to the other side
                    out.type = TransportEventType::Connected;
                    out.data.clear();
                    return true;
                case ENET_EVENT_TYPE_DISCONNECT:
                    peer_ = nullptr;
                    out.type = TransportEventType::Disconnected;
                    out.code = static_cast<uint16_t>(ev.data);
                    out.data.clear();
                    return true;
                case ENET_EVENT_TYPE_RECEIVE:
                    out.type = TransportEventType::Received;
                    out.channel = ev.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
                    out.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                    enet_packet_destroy(ev.packet);
                    return true;
                case ENET_EVENT_TYPE_NONE: break;
            }
        }
        if (dialing_) Dial();  // the cookie may have come in just now
        return false;
    }

    void Send(Channel channel, const uint8_t* data, size_t n) override {
        if (!peer_) return;
        ENetPacket* pkt = enet_packet_create(data, n, channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (pkt && enet_peer_send(peer_, static_cast<enet_uint8>(channel), pkt) != 0) enet_packet_destroy(pkt);
    }

    void Disconnect() override { Close(0); }
    // The reason rides on the disconnect itself: a message sent just before it may be thrown
    // away at the server together with the link.
    void Leave() override { Close(kClientLeft); }
    void Close(uint16_t code) {
        dialing_ = false;
        if (!peer_) return;
        enet_peer_disconnect(peer_, code);
        enet_host_flush(host_);
        peer_ = nullptr;
    }

    void Flush() override {
        if (host_) enet_host_flush(host_);
    }

    uint64_t BytesReceived() const override { return host_ ? host_->totalReceivedData : 0; }

private:
    // The server admits a CONNECT only with the cookie it handed to this socket; ask for it
    // first (the client's own connect timeout bounds the wait).
    void Dial() {
        uint32_t cookie = 0;
        if (!cookies_.Ready(server_, cookie)) {
            enet_host_flush(host_);
            return;
        }
        dialing_ = false;
        peer_ = enet_host_connect(host_, &server_, kChannels, cookie);
        if (!peer_) return;  // the connect timeout reports it
        enet_peer_timeout(peer_, 0, std::min<enet_uint32>(5000, keepAliveMs_), keepAliveMs_);
        enet_host_flush(host_);
    }

    CookieClient cookies_;
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    ENetAddress server_{};
    enet_uint32 keepAliveMs_ = 38000;
    bool dialing_ = true;
};

}  // namespace

bool SplitHostPort(const std::string& address, std::string& host, uint16_t& port, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    auto colon = address.rfind(':');
    if (colon == std::string::npos) return fail("no port; expected HOST:PORT");
    if (colon == 0) return fail("no host before the port; expected HOST:PORT");
    const std::string digits = address.substr(colon + 1);
    if (digits.empty()) return fail("no port after the colon; expected HOST:PORT");
    unsigned long p = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return fail("the port \"" + digits + "\" is not a number");
        // Stop counting early so a long run of digits cannot overflow.
        if (p <= 65535) p = p * 10 + static_cast<unsigned long>(c - '0');
    }
    if (p == 0 || p > 65535) return fail("the port " + digits + " is out of range (1 to 65535)");
    host = address.substr(0, colon);
    port = static_cast<uint16_t>(p);
    return true;
}

std::unique_ptr<EnetServerTransport> ListenEnet(const EnetListenOptions& options, std::string& error) {
    auto s = std::make_unique<EnetServer>();
    if (!s->Open(options, error)) return nullptr;
    return s;
}

std::unique_ptr<ClientTransport> EnetClientFactory::Open(const std::string& address, double keepAliveSeconds,
                                                         std::string& error) {
    std::string host;
    uint16_t port = 0;
    std::string why;
    if (!SplitHostPort(address, host, port, &why)) {
        error = "bad address '" + address + "': " + why;
        return nullptr;
    }
    auto c = std::make_unique<EnetClient>();
    if (!c->Open(host, port, keepAliveSeconds, error)) return nullptr;
    return c;
}

}  // namespace net
