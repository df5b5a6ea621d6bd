#pragma once
// Headless load: rooms of bot players that stream 8-byte states and send a few calls, measuring
// what arrives. Used by tumbletown-bot and by the relay benchmark.
#include <cstdint>
#include <string>

#include "net/Log.h"

namespace bot {

struct LoadOptions {
    std::string server = "127.0.0.1:7777";
    int rooms = 1;
    int playersPerRoom = 2;
    double seconds = 5.0;       // streaming time, after everyone is in
    double rate = 10.0;         // states per second per player
    double callsPerSecond = 2;  // calls to the others per player
    int stateBytes = 16;        // one state record: the send time (8 bytes), then padding
    int threads = 1;            // rooms are split between threads; a room stays on one thread
    double setupTimeout = 30.0;
    std::string appId = "tumbletown";
    std::string gameVersion = "1";
};

struct LoadResult {
    int players = 0;
    uint64_t sent = 0;      // states
    uint64_t received = 0;  // states, counted once per receiving player
    uint64_t callsSent = 0;
    uint64_t callsReceived = 0;
    uint64_t errors = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    double downlinkBytesPerPlayerPerSecond = 0;
    double seconds = 0;  // measured streaming time
    std::string ToJson() const;
};

LoadResult RunLoad(const LoadOptions& options, net::Logger* logger = nullptr);

}  // namespace bot
