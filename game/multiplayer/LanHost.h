#pragma once
// "Host on this network": the room server runs inside the game, on a thread of its own, on a
// free port, and answers the discovery datagram so that other games on the same network list it.
// The game connects to it like to any other server. It stops when the player stops hosting and
// when the game ends (the context's teardown joins the thread).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "net/Discovery.h"

namespace engine { class Context; }

namespace game {

// Where hosting listens and discovery asks. Tests put everything on 127.0.0.1 and a free port.
struct LanSettings {
    std::string bindHost = "0.0.0.0";        // the hosted server's and its discovery socket's address
    uint16_t discoveryPort = net::kDiscoveryPort;
    std::string probeHost = "255.255.255.255";  // where the connection screen sends its request
    std::string probeBindHost = "0.0.0.0";      // where the answers come back
};
LanSettings& GetLanSettings(engine::Context& ctx);

class LanHost {
public:
    LanHost();
    ~LanHost();
    LanHost(const LanHost&) = delete;
    LanHost& operator=(const LanHost&) = delete;

    // Starts the server (and its discovery answer) unless it runs; false with the reason when the
    // game port cannot be opened. A discovery port that is taken only leaves the server unfound
    // (`discoveryError()` says why).
    bool Start(const LanSettings& settings, const std::string& name, std::string& error);
    // Tells every member the server is going, then stops the thread.
    void Stop();
    bool running() const { return running_; }
    uint16_t port() const { return port_; }
    uint16_t discoveryPort() const { return discoveryPort_; }
    const std::string& discoveryError() const { return discoveryError_; }
    // The address this game connects to its own server at.
    std::string localAddress() const;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
    std::thread thread_;
    bool running_ = false;
    uint16_t port_ = 0;
    uint16_t discoveryPort_ = 0;
    std::string bindHost_;
    std::string discoveryError_;
};

// The context's hosted server (one per game).
LanHost& GetLanHost(engine::Context& ctx);

}  // namespace game
