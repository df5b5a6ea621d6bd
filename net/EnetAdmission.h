#pragma once
// Connection admission under ENet. ENet gives a peer slot to every CONNECT datagram and keeps it
// until the handshake completes or times out, so a flood of CONNECTs that are never acknowledged
// fills the peer table before the server sees a single peer. The gate sits in ENet's intercept
// hook and sees every datagram first:
//
// - A client first asks for a cookie (a small datagram, answered statelessly with a smaller one)
//   and puts it in the CONNECT's data field. The cookie is a keyed hash of the client's address
//   and port and a time epoch, so only a sender that receives at that address can present one:
//   spoofed CONNECTs are refused for the cost of one hash and leave no state behind.
// - CONNECTs with a good cookie pass a leaky bucket per address and bounds on half-open peers per
//   address and in total; half-open peers are reset when they do not finish in time.
// Everything refused is counted.
#include <enet/enet.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "net/EnetTransport.h"

namespace net {

namespace admission {
// Cookie request: magic, then zero padding up to kRequestBytes, so that the answer (magic and
// cookie, kReplyBytes) is smaller than the question and cannot amplify a reflected flood.
inline constexpr std::array<uint8_t, 4> kRequestMagic{0xFF, 0xFF, 'T', 'C'};
inline constexpr std::array<uint8_t, 4> kReplyMagic{0xFF, 0xFF, 't', 'c'};
inline constexpr size_t kRequestBytes = 32;
inline constexpr size_t kReplyBytes = 8;
inline constexpr double kEpochSeconds = 30;  // a cookie is good for one to two epochs
}  // namespace admission

// Server side: one gate for all the hosts that share a port.
class AdmissionGate {
public:
    explicit AdmissionGate(const AdmissionLimits& limits);
    AdmissionGate(const AdmissionGate&) = delete;
    AdmissionGate& operator=(const AdmissionGate&) = delete;

    // Installs the intercept on a host; the gate must outlive it.
    void Attach(ENetHost* host);
    // Counts half-open peers and resets those that took too long; call between services.
    void Sweep(double now);
    const AdmissionStats& Stats() const { return stats_; }

    uint32_t CookieFor(uint32_t host, uint16_t port, uint64_t epoch) const;
    static double Now();

private:
    struct Address {
        double tokens = 0, last = 0;
        uint32_t halfOpen = 0;  // at the last sweep, plus what was admitted since
    };
    static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent* event);
    int OnDatagram(ENetHost* host);
    bool CookieValid(uint32_t host, uint16_t port, uint32_t cookie, double now) const;
    Address* Track(uint32_t host, double now);

    AdmissionLimits limits_;
    AdmissionStats stats_;
    std::array<uint64_t, 2> key_{};
    std::vector<ENetHost*> hosts_;
    std::vector<std::vector<double>> halfOpenSince_;  // per host, per peer slot; 0 when not half-open
    std::unordered_map<uint32_t, Address> addresses_;
    uint32_t halfOpenTotal_ = 0;
};

// Client side: fetches the server's cookie over a host's own socket (the cookie is bound to the
// address and port the server sees) and hands it out for enet_host_connect's data.
class CookieClient {
public:
    CookieClient() = default;
    CookieClient(const CookieClient&) = delete;
    CookieClient& operator=(const CookieClient&) = delete;

    // Installs the intercept that takes cookie answers; the client must outlive the host.
    void Attach(ENetHost* host);
    // True with the cookie once the server has answered; until then asks again now and then.
    bool Ready(const ENetAddress& server, uint32_t& cookie);

private:
    static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent* event);
    struct Entry {
        ENetAddress server{};
        uint32_t cookie = 0;
        double asked = -1e9, got = -1e9;
    };
    Entry* Find(const ENetAddress& a);
    ENetHost* host_ = nullptr;
    std::vector<Entry> entries_;
};

}  // namespace net
