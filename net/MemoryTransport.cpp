/*
 * Carries transport events between servers and clients in one process through time-ordered inboxes
 * instead of sockets. A send works out an arrival time from the clock, the link's conditions and
 * the shared random generator and puts an item into the receiver's inbox; Poll hands it out once
 * the clock has reached that time. Both ends share one Link, whose flags are checked at the send
 * and again at Poll. The shared Impl holds the generator, the insertion counter and the listening
 * servers, so a run repeats for the same seed, clock and order of calls. A server must Listen
 * before a client can Open its address.
 */
#include "net/MemoryTransport.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace net {

namespace {

struct Link;

// One event on its way. It shares ownership of the link, so the receiver can still check the
// link's flags after the sending end has let go of it.
struct Item {
    TransportEvent ev;
    std::shared_ptr<Link> link;
    uint64_t seq = 0;  // unreliable sequence number, 0 for everything else
};

using Inbox = std::multimap<std::pair<double, uint64_t>, Item>;

class MemoryServer;
class MemoryClient;

// The state both ends share. The raw pointers may be null because an end can be destroyed first,
// so a sender tests them before it reaches for an inbox.
struct Link {
    PeerId peer = 0;
    MemoryServer* server = nullptr;
    MemoryClient* client = nullptr;
    LinkConditions cond;
    bool clientOpen = true;  // the client has not disconnected
    bool serverOpen = true;  // the server has not disconnected the peer
    // Arrival time of the latest ordered item in each direction; a later one may not be scheduled
    // before it, whatever its jitter draws.
    double lastReliableToServer = 0, lastReliableToClient = 0;
    // The sent counters number unreliable packets from 1, and the got counters hold the highest
    // number delivered. If 5 arrives before 4, then 4 is discarded when it comes, so a receiver
    // can miss packets but does not see them out of order.
    uint64_t sentSeqToServer = 0, sentSeqToClient = 0;
    uint64_t gotSeqAtServer = 0, gotSeqAtClient = 0;
    size_t queuedToClient = 0;  // data bytes the client has not read yet: what a slow reader holds up
    bool dropped = false;       // the server dropped the peer: what was still on the way is lost
    bool cut = false;           // the path went (CutLinksOf): both ends hear of it, nothing more passes
    std::string host;
};

}  // namespace

// Held through shared_ptr by the network and by its servers and clients, so an endpoint may
// outlive the MemoryNetwork. The clock is just a reference and must outlive them.
struct MemoryNetwork::Impl {
    explicit Impl(const Clock& c, uint64_t seed) : clock(c), rng(seed) {}
    const Clock& clock;
    std::mt19937_64 rng;
    LinkConditions cond;
    std::string nextAddress, stickyHost;
    std::vector<std::weak_ptr<Link>> links;
    uint64_t order = 0;
    uint32_t clientCount = 0;
    PeerId nextPeer = 1;
    std::unordered_map<std::string, MemoryServer*> servers;

    // Latency 0.05 with jitter 0.02 gives 0.03 to 0.07 seconds. Jitter larger than the latency is
    // cut off at zero, so nothing arrives before it was sent. With jitter a call uses up a random
    // draw, so a changed order of sends gives a different run.
    double Delay(const LinkConditions& c) {
        double d = c.latency;
        if (c.jitter > 0) d += std::uniform_real_distribution<double>(-c.jitter, c.jitter)(rng);
        return std::max(0.0, d);
    }
    bool Lose(const LinkConditions& c) {
        return c.loss > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(rng) < c.loss;
    }
    // The key is the arrival time, then a counter that grows with every insertion, so items due at
    // the same moment come out in the order they were put in.
    void Put(Inbox& inbox, double at, Item item) { inbox.emplace(std::make_pair(at, ++order), std::move(item)); }
};

namespace {

using Impl = MemoryNetwork::Impl;

class MemoryServer final : public ServerTransport {
public:
    MemoryServer(std::shared_ptr<Impl> impl, std::string address) : impl_(std::move(impl)), address_(std::move(address)) {
        impl_->servers[address_] = this;
    }
    ~MemoryServer() override;
    bool Poll(TransportEvent& out) override;
    void Send(PeerId peer, Channel channel, const uint8_t* data, size_t n) override;
    void Disconnect(PeerId peer) override;
    void Drop(PeerId peer, uint16_t code) override;
    // Counts data bytes from the send until the client's Poll takes them, so bytes still in flight
    // are included.
    size_t Queued(PeerId peer) const override {
        auto it = peers_.find(peer);
        return it == peers_.end() ? 0 : it->second->queuedToClient;
    }

    std::shared_ptr<Impl> impl_;
    std::string address_;
    Inbox inbox_;
    std::unordered_map<PeerId, std::shared_ptr<Link>> peers_;
};

class MemoryClient final : public ClientTransport {
public:
    explicit MemoryClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    // The goodbye has to go out first. Afterwards the link forgets this client, so a later
    // ToClient returns without touching the destroyed inbox.
    ~MemoryClient() override {
        Disconnect();
        if (link_) link_->client = nullptr;
    }
    bool Poll(TransportEvent& out) override;
    void Send(Channel channel, const uint8_t* data, size_t n) override;
    void Disconnect() override { Close(0); }
    void Leave() override { Close(kClientLeft); }
    void Close(uint16_t code);
    uint64_t BytesReceived() const override { return received_; }

    std::shared_ptr<Impl> impl_;
    std::shared_ptr<Link> link_;
    Inbox inbox_;
    uint64_t received_ = 0;
};

void ToClient(Impl& impl, const std::shared_ptr<Link>& link, TransportEvent ev) {
    if (!link->client) return;
    double now = impl.clock.Now();
    double at = now + impl.Delay(link->cond);
    Item item;
    if (ev.type == TransportEventType::Received && ev.channel == Channel::Unreliable) {
        if (impl.Lose(link->cond)) return;
        item.seq = ++link->sentSeqToClient;
    } else {
        at = std::max(at, link->lastReliableToClient);
        link->lastReliableToClient = at;
    }
    // MemoryClient::Poll takes the same size off again. A lost packet has already returned above
    // and is not counted.
    if (ev.type == TransportEventType::Received) link->queuedToClient += ev.data.size();
    item.ev = std::move(ev);
    item.link = link;
    impl.Put(link->client->inbox_, at, std::move(item));
}

// Works as ToClient does, but stamps the peer id, by which the server tells its links apart, and
// keeps no count of queued bytes.
void ToServer(Impl& impl, const std::shared_ptr<Link>& link, TransportEvent ev) {
    if (!link->server) return;
    double now = impl.clock.Now();
    double at = now + impl.Delay(link->cond);
    Item item;
    if (ev.type == TransportEventType::Received && ev.channel == Channel::Unreliable) {
        if (impl.Lose(link->cond)) return;
        item.seq = ++link->sentSeqToServer;
    } else {
        at = std::max(at, link->lastReliableToServer);
        link->lastReliableToServer = at;
    }
    ev.peer = link->peer;
    item.ev = std::move(ev);
    item.link = link;
    impl.Put(link->server->inbox_, at, std::move(item));
}

// Tells the connected clients before it clears the server pointer, which ends traffic to this
// object. Links whose Connected event was not polled yet are not in peers_ and are reached through
// the inbox instead.
MemoryServer::~MemoryServer() {
    impl_->servers.erase(address_);
    for (auto& [id, link] : peers_) {
        if (link->serverOpen && link->clientOpen) {
            TransportEvent ev;
            ev.type = TransportEventType::Disconnected;
            ToClient(*impl_, link, std::move(ev));
        }
        link->server = nullptr;
    }
    for (auto& [key, item] : inbox_) item.link->server = nullptr;
}

bool MemoryServer::Poll(TransportEvent& out) {
    double now = impl_->clock.Now();
    // Items that no longer count are swallowed and the loop goes on, so false means that nothing
    // deliverable is due, not that the inbox is empty.
    while (!inbox_.empty() && inbox_.begin()->first.first <= now) {
        Item item = std::move(inbox_.begin()->second);
        inbox_.erase(inbox_.begin());
        Link& link = *item.link;
        if (!link.serverOpen) continue;  // we already dropped this peer
        if (link.cut && item.ev.type == TransportEventType::Received) continue;
        if (item.seq) {
            if (item.seq <= link.gotSeqAtServer) continue;  // late unreliable packet
            link.gotSeqAtServer = item.seq;
        }
        // The peer enters the table when its Connected event is polled, so a Send before that
        // finds nobody and does nothing.
        if (item.ev.type == TransportEventType::Connected) peers_[link.peer] = item.link;
        if (item.ev.type == TransportEventType::Disconnected) {
            link.serverOpen = false;
            peers_.erase(link.peer);
        }
        out.type = item.ev.type;
        out.peer = item.ev.peer;
        out.channel = item.ev.channel;
        out.data.swap(item.ev.data);
        out.address = std::move(item.ev.address);
        out.code = item.ev.code;
        return true;
    }
    return false;
}

void MemoryServer::Send(PeerId peer, Channel channel, const uint8_t* data, size_t n) {
    auto it = peers_.find(peer);
    // A cut link refuses data at once, even while the Disconnected event for it still sits in the
    // inbox.
    if (it == peers_.end() || !it->second->serverOpen || !it->second->clientOpen || it->second->cut) return;
    TransportEvent ev;
    ev.type = TransportEventType::Received;
    ev.channel = channel;
    ev.data.assign(data, data + n);
    ToClient(*impl_, it->second, std::move(ev));
}

// The orderly close: the event goes through ToClient, so it arrives after the reliable data
// already sent, which the client can still read.
void MemoryServer::Disconnect(PeerId peer) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    auto link = it->second;
    peers_.erase(it);
    if (!link->serverOpen) return;
    link->serverOpen = false;
    if (link->clientOpen) {
        TransportEvent ev;
        ev.type = TransportEventType::Disconnected;
        ToClient(*impl_, link, std::move(ev));
    }
}

void MemoryServer::Drop(PeerId peer, uint16_t code) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    auto link = it->second;
    peers_.erase(it);
    if (!link->serverOpen) return;
    link->serverOpen = false;
    // Makes MemoryClient::Poll throw away data still in its inbox. The event below skips ToClient
    // and its ordering, so it can arrive ahead of that data.
    link->dropped = true;
    if (link->clientOpen) {
        TransportEvent ev;
        ev.type = TransportEventType::Disconnected;
        ev.code = code;
        // A close overtakes what was queued: it goes out at once.
        double at = impl_->clock.Now() + impl_->Delay(link->cond);
        Item item;
        item.ev = std::move(ev);
        item.link = link;
        if (link->client) impl_->Put(link->client->inbox_, at, std::move(item));
    }
}

bool MemoryClient::Poll(TransportEvent& out) {
    double now = impl_->clock.Now();
    while (!inbox_.empty() && inbox_.begin()->first.first <= now) {
        Item item = std::move(inbox_.begin()->second);
        inbox_.erase(inbox_.begin());
        Link& link = *item.link;
        // Done before the checks, because a discarded item has left the queue as well; otherwise
        // Queued would stay too high.
        if (item.ev.type == TransportEventType::Received) link.queuedToClient -= item.ev.data.size();
        if (!link.clientOpen) continue;
        if ((link.dropped || link.cut) && item.ev.type == TransportEventType::Received) continue;
        if (item.seq) {
            if (item.seq <= link.gotSeqAtClient) continue;
            link.gotSeqAtClient = item.seq;
        }
        if (item.ev.type == TransportEventType::Disconnected) link.clientOpen = false;
        received_ += item.ev.data.size();
        out.type = item.ev.type;
        out.peer = 0;
        out.channel = item.ev.channel;
        out.data.swap(item.ev.data);
        out.address.clear();
        out.code = item.ev.code;
        return true;
    }
    return false;
}

void MemoryClient::Send(Channel channel, const uint8_t* data, size_t n) {
    if (!link_ || !link_->clientOpen || !link_->serverOpen || link_->cut) return;
    TransportEvent ev;
    ev.type = TransportEventType::Received;
    ev.channel = channel;
    ev.data.assign(data, data + n);
    ToServer(*impl_, link_, std::move(ev));
}

void MemoryClient::Close(uint16_t code) {
    if (!link_ || !link_->clientOpen) return;
    // Set before the event is sent, so a second Close or the destructor does nothing more, and
    // Poll discards what still arrives.
    link_->clientOpen = false;
    if (link_->serverOpen && !link_->cut) {
        TransportEvent ev;
        ev.type = TransportEventType::Disconnected;
        ev.code = code;
        ToServer(*impl_, link_, std::move(ev));
    }
}

}  // namespace

MemoryNetwork::MemoryNetwork(const Clock& clock, uint64_t seed) : impl_(std::make_shared<Impl>(clock, seed)) {}
MemoryNetwork::~MemoryNetwork() = default;

void MemoryNetwork::SetConditions(const LinkConditions& c) { impl_->cond = c; }
void MemoryNetwork::SetNextClientAddress(std::string address) { impl_->nextAddress = std::move(address); }
void MemoryNetwork::SetClientHost(std::string host) { impl_->stickyHost = std::move(host); }

void MemoryNetwork::CutLinksOf(const std::string& host) {
    const double now = impl_->clock.Now();
    // With the expired links gone, lock() succeeds for each one left.
    std::erase_if(impl_->links, [](const std::weak_ptr<Link>& w) { return w.expired(); });
    for (auto& weak : impl_->links) {
        auto link = weak.lock();
        if (link->host != host || link->cut || !link->clientOpen || !link->serverOpen) continue;
        link->cut = true;
        // Each end finds out by itself, without a word from the other.
        for (bool toServer : {true, false}) {
            Item item;
            item.ev.type = TransportEventType::Disconnected;
            item.ev.peer = link->peer;
            item.link = link;
            // Due now, without latency and without the reliable ordering. Data still in the inbox
            // is skipped at Poll because of the cut flag.
            if (toServer && link->server) impl_->Put(link->server->inbox_, now, std::move(item));
            if (!toServer && link->client) impl_->Put(link->client->inbox_, now, std::move(item));
        }
    }
}

std::unique_ptr<ServerTransport> MemoryNetwork::Listen(const std::string& address) {
    if (impl_->servers.count(address)) return nullptr;
    return std::make_unique<MemoryServer>(impl_, address);
}

std::unique_ptr<ClientTransport> MemoryNetwork::Open(const std::string& address, double /*keepAliveSeconds*/,
                                                     std::string& error) {
    auto it = impl_->servers.find(address);
    if (it == impl_->servers.end()) {
        error = "no server listens at " + address;
        return nullptr;
    }
    auto client = std::make_unique<MemoryClient>(impl_);
    auto link = std::make_shared<Link>();
    link->peer = impl_->nextPeer++;
    link->server = it->second;
    link->client = client.get();
    link->cond = impl_->cond;
    client->link_ = link;
    ++impl_->clientCount;
    // The one-time address wins over the lasting host, and that one over a generated text ending
    // in the number of clients opened so far. The count also grows for clients with a given host.
    std::string host = !impl_->nextAddress.empty() ? impl_->nextAddress
                       : !impl_->stickyHost.empty() ? impl_->stickyHost
                                                    : "10.0.0." + std::to_string(impl_->clientCount);
    impl_->nextAddress.clear();
    link->host = host;
    impl_->links.push_back(link);

    // The handshake: the server sees the peer after one trip, the client after the second.
    TransportEvent toServer;
    toServer.type = TransportEventType::Connected;
    toServer.address = host;
    ToServer(*impl_, link, std::move(toServer));
    TransportEvent toClient;
    toClient.type = TransportEventType::Connected;
    // Counts from the moment the server hears of the peer, not from now: with latency 0.1 and no
    // jitter the server's event is due after 0.1 seconds and the client's after 0.2. The time is
    // also stored as the last reliable arrival, so reliable data from the server cannot reach the
    // client before its Connected event.
    double at = link->lastReliableToServer + impl_->Delay(link->cond);
    link->lastReliableToClient = at;
    Item item;
    item.ev = std::move(toClient);
    item.link = link;
    impl_->Put(client->inbox_, at, std::move(item));
    return client;
}

}  // namespace net
