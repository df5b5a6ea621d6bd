#pragma once
// The relay room server. Each member owns and simulates its objects; the server relays, caches
// and checks. It trusts nothing a peer sends: every size, count and rate is bounded, and a peer
// that keeps sending garbage is cut off.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/Clock.h"
#include "net/Log.h"
#include "net/Transport.h"
#include "net/Wire.h"

namespace net {

class RoomDirectory;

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
    // Distinct call names one room numbers; the game has a few dozen.
    uint32_t maxCallNamesPerRoom = 256;
    // Token buckets per peer: reliable operations (calls, creations, room operations) and
    // state-stream records.
    double opsPerSecond = 200, opsBurst = 400;
    double statesPerSecond = 400, statesBurst = 800;
    double bytesPerSecond = 256 * 1024, bytesBurst = 512 * 1024;
    // Joins (lobby, create, join, random join): each can send a peer a whole room list or a
    // room's history, so they get a bucket of their own.
    double joinsPerSecond = 1, joinsBurst = 5;
    // Connections per remote address (the transport bounds CONNECT datagrams below this). Local
    // load runs and tests that connect many peers from one address raise these.
    double connectsPerSecond = 2, connectsBurst = 20;
    uint32_t maxTrackedAddresses = 10000;
    // Peers that have connected but not sent Hello: per address (refused past it) and in all
    // (the oldest is cut to make room, so a flood cannot keep real players out).
    uint32_t maxUnauthedPerAddress = 4;
    uint32_t maxUnauthed = 512;
    // What may wait for one peer: past the cap, state batches wait in a small queue of their own
    // and the oldest are dropped; a reliable backlog over the cap for slowPeerGrace seconds, or
    // over twice the cap at any time, cuts the peer (TooSlow). So the server's send buffers stay
    // under peers x (2 x cap + maxQueuedStateBytes).
    size_t maxQueuedBytesPerPeer = 1024 * 1024;
    size_t maxQueuedStateBytes = 32 * 1024;
    double slowPeerGrace = 3;
    // Room keys only the master client may write, besides those every room protects by itself:
    // the keys it was created with and its lobby-visible keys. A protected key that is not set
    // yet may be created by anyone with a compare-and-set that expects it absent (first writer).
    std::vector<std::string> masterOnlyKeys = {"zstarttime"};
    int faultLimit = 16;             // faults (malformed, unknown, refused) before the peer is cut
    double faultDecaySeconds = 5;    // one fault forgiven per this many seconds
    double handshakeTimeout = 10;    // seconds to send Hello
    double inactiveTimeout = 30;     // an inactive member's objects are cleaned up after this
    double roomListInterval = 0.25;  // lobby updates are batched this often
    size_t maxReliableBatch = 16 * 1024;
    size_t maxUnreliableBatch = 1200;  // stays inside one datagram
    // The lobby and the rooms apart (net/Directory.h). With a directory, this server claims its
    // room names there and publishes itself and its rooms under publicAddress. With lobbyOnly as
    // well it holds no rooms: the room list comes from the directory, and creates and joins are
    // redirected to the server that holds (or is to hold) the room, which checks them as ever.
    RoomDirectory* directory = nullptr;
    std::string publicAddress;
    bool lobbyOnly = false;
    double republishInterval = 1;  // a server says it is alive this often even when nothing changed
    // A lobby's own game servers (those of its machine, by publicAddress): its creates go to them
    // while one takes rooms, to other servers of a shared directory only when none does.
    std::vector<std::string> ownServers;
};

struct ServerStats {
    uint64_t packetsIn = 0;
    uint64_t bytesIn = 0;
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;   // framed messages queued to peers
    uint64_t packetsOut = 0;    // batches handed to the transport
    uint64_t bytesOut = 0;
    uint64_t faults = 0;
    uint64_t peersCut = 0;
    uint64_t refusedConnects = 0;   // rate, handshake limits, server full
    uint64_t handshakesEvicted = 0; // unauthenticated peers cut to make room
    uint64_t slowPeersCut = 0;      // cut for a backlog over the cap (also in peersCut)
    uint64_t statesDropped = 0;     // state batches dropped for a peer over its cap
    uint64_t opsRefused = 0;        // OpFailed answers
    uint64_t rateLimited = 0;
    uint64_t statesRelayed = 0;     // state records delivered (one per recipient)
    uint64_t statesRefused = 0;
    uint64_t redirects = 0;         // creates and joins the lobby sent on to a game server
    // Refusals by error code: operations answered OpFailed and connections answered Refused.
    std::array<uint64_t, kErrorCodeCount> refusals{};
    uint32_t peers = 0;
    uint32_t rooms = 0;
    uint32_t members = 0;  // active members in rooms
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
    // Going away gently: every member is told (ServerDraining) that the server stops within
    // `seconds`; new rooms and joins are refused with Draining while running rooms play on. The
    // owner ends it with Shutdown(), at the deadline or once Stats().rooms is 0.
    void BeginDrain(double seconds, std::string_view reason = "the server is going away");
    bool Draining() const;
    ServerStats Stats() const;
    const ServerConfig& Config() const;
    double Time() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
