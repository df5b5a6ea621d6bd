#pragma once
// A deterministic in-memory network for tests: every packet is delivered at a time computed from
// the conditions (latency, jitter, loss) and a test-controlled clock, with a seeded generator.
#include <memory>
#include <string>

#include "net/Clock.h"
#include "net/Transport.h"

namespace net {

struct LinkConditions {
    double latency = 0.0;  // one way, seconds
    double jitter = 0.0;   // +- seconds, uniform
    double loss = 0.0;     // 0..1, unreliable channel only
};

class MemoryNetwork final : public TransportFactory {
public:
    explicit MemoryNetwork(const Clock& clock, uint64_t seed = 1);
    ~MemoryNetwork() override;
    MemoryNetwork(const MemoryNetwork&) = delete;
    MemoryNetwork& operator=(const MemoryNetwork&) = delete;

    // Conditions apply to links opened afterwards.
    void SetConditions(const LinkConditions& c);
    // The host text the next opened link reports to the server (default "10.0.0.N").
    void SetNextClientAddress(std::string address);
    // Every link opened from now on comes from this host ("" for the usual one per link).
    void SetClientHost(std::string host);
    // The host's open links go as a pulled cable does: both ends see them close, with no goodbye,
    // and nothing on the way arrives.
    void CutLinksOf(const std::string& host);

    std::unique_ptr<ServerTransport> Listen(const std::string& address);
    std::unique_ptr<ClientTransport> Open(const std::string& address, double keepAliveSeconds,
                                          std::string& error) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
