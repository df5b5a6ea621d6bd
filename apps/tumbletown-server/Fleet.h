#pragma once
// What an orchestrator sees of this server: its lifecycle state and a snapshot of its figures,
// handed from the server's thread to the HTTP thread once per tick.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/EnetTransport.h"
#include "net/Server.h"

namespace fleet {

enum class State { Starting, Ready, Allocated, Draining, ShutDown };

const char* StateName(State s);
// Ready and allocated take players; the others do not.
inline bool TakesPlayers(State s) { return s == State::Ready || s == State::Allocated; }

// The server's tick (Service() and its flush) in seconds, cumulative as Prometheus wants it.
struct TickHistogram {
    static constexpr std::array<double, 10> kBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025,
                                                       0.005,  0.01,    0.025,  0.05,  0.1};
    std::array<uint64_t, kBounds.size()> buckets{};  // counts per bound, not yet cumulative
    uint64_t count = 0;
    double sum = 0;
    void Add(double seconds);
};

struct Snapshot {
    State state = State::Starting;
    double uptime = 0;
    double drainLeft = 0;  // seconds, while draining
    net::ServerStats server;
    net::AdmissionStats admission;
    TickHistogram ticks;
    std::vector<Snapshot> workers;  // the game workers' own, when the lobby is apart
};

// The prometheus text exposition of one snapshot; worker labels every series of a game worker.
std::string PrometheusText(const Snapshot& s, int worker);
// The process (the lobby when the game servers are apart, labelled mainLabel) and its game
// workers (labelled 1, 2, ...); the process-wide series come from main.
std::string PrometheusText(const Snapshot& main, const std::vector<Snapshot>& workers, const std::string& mainLabel);

// One writer (the server's thread), any readers; a copy under a short lock.
class Board {
public:
    void Publish(const Snapshot& s) {
        std::lock_guard lock(mutex_);
        snapshot_ = s;
    }
    Snapshot Read() const {
        std::lock_guard lock(mutex_);
        return snapshot_;
    }

private:
    mutable std::mutex mutex_;
    Snapshot snapshot_;
};

// The remote-configuration document, read from a file; only valid JSON is ever served.
class RemoteConfig {
public:
    // Reads and checks the file; on failure keeps what it had and says why.
    bool Load(const std::string& path, std::string& error);
    // Null when no document was given.
    std::shared_ptr<const std::string> Document() const {
        std::lock_guard lock(mutex_);
        return doc_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const std::string> doc_;
};

}  // namespace fleet
