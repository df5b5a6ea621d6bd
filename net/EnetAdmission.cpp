/*
 * Decides which datagrams reach ENet on the server and obtains the cookie a client needs to
 * connect. The client's Ready sends a request, the gate's OnDatagram answers it from a keyed hash
 * without storing anything, and the client's Intercept saves the answer for the next Ready. A
 * CONNECT must then pass the cookie, the address's token bucket and the half-open limits, in that
 * order. Admission only adds to the half-open counts, so Sweep must run regularly to recount them
 * from the peer tables and reset peers that stall.
 */
#include "net/EnetAdmission.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

namespace net {

namespace {

// The count must lie between 1 and 63, since shifting a 64-bit value by 64 is undefined.
uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4 of two 64-bit words: a keyed hash that an outsider cannot compute without the key.
uint64_t SipHash(const std::array<uint64_t, 2>& k, uint64_t m0, uint64_t m1) {
    uint64_t v0 = 0x736f6d6570736575ULL ^ k[0], v1 = 0x646f72616e646f6dULL ^ k[1];
    uint64_t v2 = 0x6c7967656e657261ULL ^ k[0], v3 = 0x7465646279746573ULL ^ k[1];
    auto round = [&] {
        v0 += v1; v1 = Rotl(v1, 13); v1 ^= v0; v0 = Rotl(v0, 32);
        v2 += v3; v3 = Rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = Rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = Rotl(v1, 17); v1 ^= v2; v2 = Rotl(v2, 32);
    };
    // The last block closes the message as SipHash requires: its length, two words of 8 bytes or
    // 16, goes in the top byte.
    for (uint64_t m : {m0, m1, uint64_t{16} << 56}) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// States an ENet peer passes through before it counts as connected. CONNECTING, where an outgoing
// connection starts, is left out.
bool IsHalfOpen(ENetPeerState s) {
    return s == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || s == ENET_PEER_STATE_CONNECTION_PENDING ||
           s == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

uint32_t ReadBE32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

// ENet hands its intercept nothing but the host. Its compressor slot is otherwise unused (we set
// no compressor, and ENet drops packets marked compressed when there is no decompressor), so it
// carries the gate or the cookie client.

AdmissionGate::AdmissionGate(const AdmissionLimits& limits) : limits_(limits) {
    // The key is drawn anew for each gate, so cookies stop working when the gate is recreated,
    // while hosts attached to the same gate accept each other's.
    std::random_device rd;
    for (auto& k : key_) k = (uint64_t{rd()} << 32) ^ rd();
}

double AdmissionGate::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void AdmissionGate::Attach(ENetHost* host) {
    host->compressor.context = this;
    host->intercept = &AdmissionGate::Intercept;
    hosts_.push_back(host);
    // Must stay in step with hosts_: Sweep uses one index for both. It also reads the peers of
    // each attached host, so a host must stay alive for as long as Sweep is called.
    halfOpenSince_.emplace_back(host->peerCount, 0.0);
}

// By ENet's convention, 1 means the datagram is dealt with and 0 lets ENet process it.
int ENET_CALLBACK AdmissionGate::Intercept(ENetHost* host, ENetEvent*) {
    return static_cast<AdmissionGate*>(host->compressor.context)->OnDatagram(host);
}

uint32_t AdmissionGate::CookieFor(uint32_t host, uint16_t port, uint64_t epoch) const {
    // Address and port share one word without overlapping: 32 bits above 16. The hash is cut to 32
    // bits because the CONNECT data field holds no more.
    uint32_t c = static_cast<uint32_t>(SipHash(key_, (uint64_t{host} << 16) | port, epoch));
    return c == 0 ? 1 : c;  // 0 is what a client without a cookie sends
}

bool AdmissionGate::CookieValid(uint32_t host, uint16_t port, uint32_t cookie, double now) const {
    // Accepting the previous epoch keeps a cookie from expiring right after it is issued. Epoch 1
    // covers seconds 30 to 60 and its cookies pass until 90, so one issued at 59 still has 31
    // seconds.
    auto epoch = static_cast<uint64_t>(now / admission::kEpochSeconds);
    return cookie != 0 && (cookie == CookieFor(host, port, epoch) || cookie == CookieFor(host, port, epoch - 1));
}

// Finds or creates the address's record, with a full bucket for a new one. Returns null if the
// table is still full after idle records are dropped, and the caller then refuses the CONNECT.
AdmissionGate::Address* AdmissionGate::Track(uint32_t host, double now) {
    auto it = addresses_.find(host);
    if (it != addresses_.end()) return &it->second;
    if (addresses_.size() >= limits_.maxTrackedAddresses) {
        // Forget addresses that are idle: their bucket would start full anyway.
        for (auto a = addresses_.begin(); a != addresses_.end();) {
            double tokens = std::min(limits_.connectsBurst, a->second.tokens + (now - a->second.last) * limits_.connectsPerSecond);
            a = (a->second.halfOpen == 0 && tokens >= limits_.connectsBurst) ? addresses_.erase(a) : std::next(a);
        }
        if (addresses_.size() >= limits_.maxTrackedAddresses) return nullptr;
    }
    Address& a = addresses_[host];
    a.tokens = limits_.connectsBurst;
    a.last = now;
    return &a;
}

int AdmissionGate::OnDatagram(ENetHost* host) {
    const uint8_t* d = host->receivedData;
    const size_t n = host->receivedDataLength;
    const ENetAddress& from = host->receivedAddress;
    // Has to come before the ENet header checks: the two 0xFF bytes would read there as a header
    // with the compressed flag and be dropped as malformed.
    if (n >= 4 && std::memcmp(d, admission::kRequestMagic.data(), 4) == 0) {
        if (n < admission::kRequestBytes) {
            ++stats_.droppedMalformed;
            return 1;
        }
        uint8_t reply[admission::kReplyBytes];
        std::memcpy(reply, admission::kReplyMagic.data(), 4);
        uint32_t c = CookieFor(from.host, from.port, static_cast<uint64_t>(Now() / admission::kEpochSeconds));
        for (int i = 0; i < 4; ++i) reply[4 + i] = static_cast<uint8_t>(c >> (24 - 8 * i));
        ENetBuffer buf;
        buf.data = reply;
        buf.dataLength = sizeof reply;
        enet_socket_send(host->socket, &from, &buf, 1);
        ++stats_.cookiesIssued;
        return 1;
    }
    if (n < 2) return 1;
    const uint16_t word = static_cast<uint16_t>((d[0] << 8) | d[1]);
    const uint16_t peerId = word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    // Datagrams for an existing peer: ENet checks them against that peer's address itself.
    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;
    // Without a peer only a CONNECT means anything.
    const uint16_t flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
    // A first word of 0x8FFF means no peer yet and a sent time, so the command starts at byte 4;
    // 0x0FFF has no time and it starts at byte 2. This holds only while the host has no checksum
    // callback, as ENet would add four more bytes.
    const size_t header = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    // The length test must precede the reads of the command byte and of the cookie below, which
    // lies inside ENetProtocolConnect.
    if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) || n < header + sizeof(ENetProtocolConnect) ||
        (d[header] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) {
        ++stats_.droppedMalformed;
        return 1;
    }
    const uint32_t cookie = ReadBE32(d + header + offsetof(ENetProtocolConnect, data));
    const double now = Now();
    // Checked before Track, so a sender without a good cookie cannot take up a record in the
    // address table.
    if (!CookieValid(from.host, from.port, cookie, now)) {
        ++stats_.refusedCookie;
        return 1;
    }
    Address* a = Track(from.host, now);
    if (!a) {
        ++stats_.refusedRate;
        return 1;
    }
    // Refills for the time since the last CONNECT, up to the burst, before one token is spent.
    a->tokens = std::min(limits_.connectsBurst, a->tokens + (now - a->last) * limits_.connectsPerSecond);
    a->last = now;
    if (a->tokens < 1) {
        ++stats_.refusedRate;
        return 1;
    }
    a->tokens -= 1;
    // The token is already gone here, so attempts refused for too many half-open peers still count
    // against the rate.
    if (a->halfOpen >= limits_.halfOpenPerAddress || halfOpenTotal_ >= limits_.halfOpenTotal) {
        ++stats_.refusedHalfOpen;
        return 1;
    }
    // Counted until the next sweep recounts from the peer table (a retry of a known CONNECT
    // takes no new slot, and the sweep corrects for it).
    ++a->halfOpen;
    ++halfOpenTotal_;
    ++stats_.connectsAdmitted;
    return 0;
}

void AdmissionGate::Sweep(double now) {
    // Counts restart from zero, which removes what admission added for retries and for peers that
    // have since connected or gone.
    for (auto& [ip, a] : addresses_) a.halfOpen = 0;
    halfOpenTotal_ = 0;
    for (size_t h = 0; h < hosts_.size(); ++h) {
        ENetHost* host = hosts_[h];
        auto& since = halfOpenSince_[h];
        for (size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer* peer = &host->peers[i];
            if (!IsHalfOpen(peer->state)) {
                // Cleared so that the next connection in this slot gets the full timeout.
                since[i] = 0;
                continue;
            }
            // The timeout runs from the first sweep that sees the peer, not from its CONNECT. Zero
            // marks an unset time, so the caller's clock must give values above zero.
            if (since[i] == 0) since[i] = now;
            if (now - since[i] > limits_.halfOpenTimeout) {
                enet_peer_reset(peer);  // frees the slot without an event: the server never saw it
                since[i] = 0;
                ++stats_.halfOpenExpired;
                continue;
            }
            // Peers reset above do not get here, so their places are free at once. The total
            // includes peers whose address has no record.
            ++halfOpenTotal_;
            auto it = addresses_.find(peer->address.host);
            if (it != addresses_.end()) ++it->second.halfOpen;
        }
    }
    stats_.halfOpen = halfOpenTotal_;
}

// ---------------------------------------------------------------------------------------------

void CookieClient::Attach(ENetHost* host) {
    host_ = host;
    host->compressor.context = this;
    host->intercept = &CookieClient::Intercept;
}

int ENET_CALLBACK CookieClient::Intercept(ENetHost* host, ENetEvent*) {
    auto* self = static_cast<CookieClient*>(host->compressor.context);
    const uint8_t* d = host->receivedData;
    // Only a datagram of exactly 8 bytes with the reply magic is taken; the rest goes on to ENet.
    if (host->receivedDataLength != admission::kReplyBytes || std::memcmp(d, admission::kReplyMagic.data(), 4) != 0)
        return 0;
    // An answer from a server Ready was not asked about is swallowed without effect.
    if (Entry* e = self->Find(host->receivedAddress)) {
        e->cookie = ReadBE32(d + 4);
        e->got = AdmissionGate::Now();
    }
    return 1;
}

CookieClient::Entry* CookieClient::Find(const ENetAddress& a) {
    for (auto& e : entries_)
        if (e.server.host == a.host && e.server.port == a.port) return &e;
    return nullptr;
}

// Does not wait: it may send a request, and the answer is picked up in Intercept when ENet next
// services the host. Callers must keep servicing the host and calling this until it returns true;
// the cookie argument is written only then.
bool CookieClient::Ready(const ENetAddress& server, uint32_t& cookie) {
    if (!host_) return false;
    Entry* e = Find(server);
    if (!e) {
        entries_.push_back(Entry{server});
        e = &entries_.back();
    }
    const double now = AdmissionGate::Now();
    // Ask again well before the server stops taking the cookie; keep using it meanwhile.
    const bool fresh = e->cookie != 0 && now - e->got < admission::kEpochSeconds * 0.6;
    // With 30-second epochs a cookie is fresh for 18 seconds and usable for 27. At age 20 a new
    // one is requested while the old one is still returned. Stopping at 27 leaves time for the
    // CONNECT to arrive within the 30 seconds the server grants at least.
    const bool usable = e->cookie != 0 && now - e->got < admission::kEpochSeconds * 0.9;
    // Requests to one server are at least a quarter second apart. The asked time starts far in the
    // past, so the first call sends at once.
    if (!fresh && now - e->asked >= 0.25) {
        uint8_t req[admission::kRequestBytes] = {};
        std::memcpy(req, admission::kRequestMagic.data(), 4);
        ENetBuffer buf;
        buf.data = req;
        buf.dataLength = sizeof req;
        enet_socket_send(host_->socket, &server, &buf, 1);
        e->asked = now;
    }
    if (!usable) return false;
    cookie = e->cookie;
    return true;
}

}  // namespace net
