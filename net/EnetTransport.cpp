#include "net/EnetTransport.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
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
        size_t hostsNeeded = o.maxPeers == 0 ? 1 : (o.maxPeers + kPeersPerHost - 1) / kPeersPerHost;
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
        }
        return true;
    }

    uint16_t Port() const override { return port_; }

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
                    if (enet_host_service(hosts_[i], &ev, 0) > 0) got = true;
                }
                next_ = (next_ + 1) % hosts_.size();
            }
            if (!got) return false;
            if (Convert(ev, out)) return true;
        }
    }

    void Send(PeerId peer, Channel channel, const uint8_t* data, size_t n) override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return;
        ENetPacket* pkt = enet_packet_create(data, n, channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (!pkt) return;
        if (enet_peer_send(it->second, static_cast<enet_uint8>(channel), pkt) != 0) enet_packet_destroy(pkt);
    }

    void Disconnect(PeerId peer) override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return;
        it->second->data = nullptr;
        enet_peer_disconnect_later(it->second, 0);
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
    bool Convert(ENetEvent& ev, TransportEvent& out) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                PeerId id = ++nextId_;
                ev.peer->data = ToData(id);
                peers_[id] = ev.peer;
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

    std::vector<ENetHost*> hosts_;
    std::unordered_map<PeerId, ENetPeer*> peers_;
    PeerId nextId_ = 0;
    size_t next_ = 0;
    uint16_t port_ = 0;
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
        ENetAddress addr{};
        if (enet_address_set_host(&addr, host.c_str()) != 0) {
            error = "cannot resolve " + host;
            return false;
        }
        addr.port = port;
        host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
        if (!host_) {
            error = "enet_host_create failed";
            return false;
        }
        host_->maximumPacketSize = limits::kMaxServerPacketBytes;
        peer_ = enet_host_connect(host_, &addr, kChannels, 0);
        if (!peer_) {
            error = "enet_host_connect failed";
            return false;
        }
        auto ms = static_cast<enet_uint32>(keepAlive * 1000.0);
        enet_peer_timeout(peer_, 0, std::min<enet_uint32>(5000, ms), ms);
        enet_host_flush(host_);
        return true;
    }

    bool Poll(TransportEvent& out) override {
        if (!host_) return false;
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
        return false;
    }

    void Send(Channel channel, const uint8_t* data, size_t n) override {
        if (!peer_) return;
        ENetPacket* pkt = enet_packet_create(data, n, channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (pkt && enet_peer_send(peer_, static_cast<enet_uint8>(channel), pkt) != 0) enet_packet_destroy(pkt);
    }

    void Disconnect() override {
        if (!peer_) return;
        enet_peer_disconnect(peer_, 0);
        enet_host_flush(host_);
        peer_ = nullptr;
    }

    void Flush() override {
        if (host_) enet_host_flush(host_);
    }

    uint64_t BytesReceived() const override { return host_ ? host_->totalReceivedData : 0; }

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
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
