#pragma once
// The relay room server. Each member owns and simulates its objects; the server relays, caches
// and checks. It trusts nothing a peer sends: every size, count and rate is bounded, and a peer
// that keeps sending garbage is cut off.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/Clock.h"
#include "net/Log.h"
#include "net/Transport.h"

namespace net {

struct ServerConfig {
    std::string appId = "tumbletown";
    std::string gameVersion = "1";
    uint32_t maxRooms = 1000;
    uint32_t maxPeers = 6000;
    uint32_t maxActorsPerRoom = 20;      // caps a room's max players (the game asks for 1..10)
    uint32_t maxViewsPerActor = 500;     // live networked objects one member may have created
    uint32_t maxCachedEventsPerRoom = 4000;
    uint32_t maxCachedBytesPerRoom = 1024 * 1024;
    uint32_t maxRoomProperties = 64;
    uint32_t maxRoomPropertyBytes = 8192;
    uint32_t maxDestroyedSceneViews = 999;
    // Token buckets per peer: reliable operations (calls, creations, room operations) and
    // state-stream records.
    double opsPerSecond = 200, opsBurst = 400;
    double statesPerSecond = 400, statesBurst = 800;
    double bytesPerSecond = 256 * 1024, bytesBurst = 512 * 1024;
    // Joins (lobby, create, join, random join): each can send a peer a whole room list or a
    // room's history, so they get a bucket of their own.
    double joinsPerSecond = 1, joinsBurst = 5;
    // Connection attempts per remote address.
    double connectsPerSecond = 2, connectsBurst = 20;
    bool exemptLoopback = true;      // local load runs and tests come from one address
    uint32_t maxTrackedAddresses = 10000;
    int faultLimit = 16;             // faults (malformed, unknown, refused) before the peer is cut
    double faultDecaySeconds = 5;    // one fault forgiven per this many seconds
    double handshakeTimeout = 10;    // seconds to send Hello
    double inactiveTimeout = 30;     // an inactive member's objects are cleaned up after this
    double roomListInterval = 0.25;  // lobby updates are batched this often
    size_t maxReliableBatch = 16 * 1024;
    size_t maxUnreliableBatch = 1200;  // stays inside one datagram
};

struct ServerStats {
    uint64_t packetsIn = 0;
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;   // framed messages queued to peers
    uint64_t packetsOut = 0;    // batches handed to the transport
    uint64_t bytesOut = 0;
    uint64_t faults = 0;
    uint64_t peersCut = 0;
    uint64_t refusedConnects = 0;
    uint64_t rateLimited = 0;
    uint64_t statesRelayed = 0;     // state records delivered (one per recipient)
    uint64_t statesRefused = 0;
    uint32_t peers = 0;
    uint32_t rooms = 0;
};

class Server {
public:
    Server(ServerTransport& transport, const Clock& clock, ServerConfig config = {}, Logger* logger = nullptr,
           LogLevel level = LogLevel::Info);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // One server tick: drain the transport, run timers, send every peer's batch.
    void Service();
    // A clean stop: every peer is told why (Disconnecting or Refused with ServerShutdown) and let
    // go; connections that arrive afterwards are refused the same way. Keep calling Service() for
    // a moment so the transport can deliver the goodbyes.
    void Shutdown(std::string_view reason = "the server is shutting down");
    bool ShuttingDown() const;
    ServerStats Stats() const;
    const ServerConfig& Config() const;
    double Time() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
