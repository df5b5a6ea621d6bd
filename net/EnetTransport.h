#pragma once
// ENet transports: channel 0 reliable and ordered (operations, calls, creations), channel 1
// unreliable and sequenced (state streams, clock pings).
#include <cstdint>
#include <memory>
#include <string>

#include "net/Transport.h"

namespace net {

class EnetServerTransport;

struct EnetListenOptions {
    std::string bindHost = "127.0.0.1";
    uint16_t port = 0;        // 0: any free port (see Port())
    uint32_t maxPeers = 4000; // past one ENet host's peer limit, more sockets share the port
};

// nullptr and an error text when the address cannot be bound.
std::unique_ptr<EnetServerTransport> ListenEnet(const EnetListenOptions& options, std::string& error);

class EnetServerTransport : public ServerTransport {
public:
    virtual uint16_t Port() const = 0;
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
