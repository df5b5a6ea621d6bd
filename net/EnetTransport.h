#pragma once
// ENet transports: channel 0 reliable and ordered (operations, calls, creations), channel 1
// unreliable and sequenced (state streams, clock pings).
#include <cstdint>
#include <memory>
#include <string>

#include "net/Transport.h"

namespace net {

class EnetServerTransport;

// Admission below ENet (net/EnetAdmission.h): what a remote address may do before it is a peer.
struct AdmissionLimits {
    double connectsPerSecond = 2;    // CONNECT datagrams per remote address (retries included)
    double connectsBurst = 8;
    uint32_t halfOpenPerAddress = 4; // peers between CONNECT and its acknowledgement
    uint32_t halfOpenTotal = 256;
    double halfOpenTimeout = 5;      // seconds; a legitimate handshake takes one round trip
    uint32_t maxTrackedAddresses = 65536;
};

struct AdmissionStats {
    uint64_t cookiesIssued = 0;
    uint64_t connectsAdmitted = 0;
    uint64_t refusedCookie = 0;     // CONNECT without a valid cookie (spoofed, stale or foreign)
    uint64_t refusedRate = 0;       // over the address's bucket
    uint64_t refusedHalfOpen = 0;   // the address or the server has too many half-open peers
    uint64_t droppedMalformed = 0;  // connectionless datagrams that are no CONNECT
    uint64_t halfOpenExpired = 0;   // half-open peers reset for taking too long
    uint32_t halfOpen = 0;          // at the last sweep
    uint64_t Refused() const { return refusedCookie + refusedRate + refusedHalfOpen + droppedMalformed; }
};

struct EnetListenOptions {
    std::string bindHost = "127.0.0.1";
    uint16_t port = 0;        // 0: any free port (see Port())
    uint32_t maxPeers = 4000; // past one ENet host's peer limit, more sockets share the port
    AdmissionLimits admission;
};

// nullptr and an error text when the address cannot be bound.
std::unique_ptr<EnetServerTransport> ListenEnet(const EnetListenOptions& options, std::string& error);

class EnetServerTransport : public ServerTransport {
public:
    virtual uint16_t Port() const = 0;
    // Peers whose link is not yet fully closed (a let-go peer counts until its queue is sent).
    virtual size_t LinkedPeers() const = 0;
    // What the admission gate let in and refused, since the start.
    virtual AdmissionStats Admission() const = 0;
};

class EnetClientFactory final : public TransportFactory {
public:
    // address: "host:port"
    std::unique_ptr<ClientTransport> Open(const std::string& address, double keepAliveSeconds,
                                          std::string& error) override;
};

// "host:port" with a port of 1 to 65535; false with the reason in `why` (when given) otherwise.
// Whether the host resolves is only known when connecting.
bool SplitHostPort(const std::string& address, std::string& host, uint16_t& port, std::string* why = nullptr);

}  // namespace net
