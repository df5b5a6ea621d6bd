#pragma once
// Where rooms live when the lobby and the rooms are on different servers: every game server
// publishes a summary of itself and its rooms, and claims each room name before it makes the room,
// so names stay unique across servers. The lobby reads the summaries to list rooms, match random
// joins and send a join to the server that holds the room. Nothing here runs per message: servers
// publish a few times a second, claims happen once per room.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/Value.h"

namespace net {

struct RoomSummary {
    std::string name;
    uint64_t order = 0;  // creation order within its server
    uint8_t players = 0, maxPlayers = 0;
    bool open = false, visible = false;
    Properties props;                    // all of them: random joins filter on any key
    std::vector<std::string> lobbyKeys;  // the ones the room list shows
};

struct ServerSummary {
    std::string address;  // "host:port" a client connects to
    uint32_t peers = 0, members = 0, maxRooms = 0;
    bool draining = false;
    std::vector<RoomSummary> rooms;
};

// The binary form servers exchange (also what a shared store keeps); false on anything malformed.
std::vector<uint8_t> EncodeSummary(const ServerSummary& s);
bool DecodeSummary(const uint8_t* data, size_t n, ServerSummary& out);

class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;
    // Atomic over every server that shares the directory: false when another room has the name.
    virtual bool Claim(const std::string& name, const std::string& address) = 0;
    // Gives the name back, only if this address holds it.
    virtual void Release(const std::string& name, const std::string& address) = 0;
    // The address holding the room, empty when none does.
    virtual std::string Locate(const std::string& name) = 0;
    // Replaces what this server said of itself before.
    virtual void Publish(const ServerSummary& s) = 0;
    // The server is gone: its summary and its claims go with it.
    virtual void Withdraw(const std::string& address) = 0;
    // Every live server.
    virtual std::vector<ServerSummary> Servers() = 0;
};

// One process: the lobby and the workers of one machine share this.
class LocalDirectory final : public RoomDirectory {
public:
    bool Claim(const std::string& name, const std::string& address) override;
    void Release(const std::string& name, const std::string& address) override;
    std::string Locate(const std::string& name) override;
    void Publish(const ServerSummary& s) override;
    void Withdraw(const std::string& address) override;
    std::vector<ServerSummary> Servers() override;

private:
    std::mutex mutex_;
    std::map<std::string, std::string> claims_;  // room name -> address
    std::map<std::string, ServerSummary> servers_;
};

}  // namespace net
