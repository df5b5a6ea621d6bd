/*
 * Start opens the transport on the calling thread, builds a Worker around it and hands that Worker
 * to a thread that pumps the server until told to stop. From then on the owner touches only the
 * atomic stop flag until the thread is joined; ports and address are copied into LanHost
 * beforehand, so its getters need no lock. Stop must join before it frees the Worker, and the
 * destructor goes through Stop as well.
 */
#include "game/multiplayer/LanHost.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Context.h"
#include "net/Clock.h"
#include "net/EnetTransport.h"
#include "net/Server.h"

namespace game {

namespace {
constexpr int kTickMs = 5;
constexpr double kGoodbyeSeconds = 1.0;
}  // namespace

// The server is built on the transport and the clock. Members are destroyed in reverse order, so
// it goes before both of them.
struct LanHost::Worker {
    net::SteadyClock clock;
    std::unique_ptr<net::EnetServerTransport> transport;
    std::unique_ptr<net::Server> server;
    std::unique_ptr<net::DiscoveryResponder> discovery;
    net::DiscoveryAnswer about;
    std::atomic<bool> stop{false};

    void Run() {
        while (!stop.load()) {
            transport->Wait(kTickMs);
            server->Service();
            if (discovery) {
                const net::ServerStats st = server->Stats();
                // The answer has one byte for each count, so larger numbers stay at 255; a plain
                // cast would turn 300 into 44.
                about.rooms = static_cast<uint8_t>(std::min<uint32_t>(st.rooms, 255));
                about.players = static_cast<uint8_t>(std::min<uint32_t>(st.members, 255));
                discovery->Poll(about, clock.Now());
            }
        }
        // Every member hears why before the socket goes, so it reports a shutdown, not a lost link.
        server->Shutdown("the host stopped hosting");
        // Bounds the goodbye: peers that stay linked hold up the join in Stop for about a second,
        // not for good.
        const double until = clock.Now() + kGoodbyeSeconds;
        while (transport->LinkedPeers() > 0 && clock.Now() < until) {
            transport->Wait(10);
            server->Service();
        }
    }
};

LanSettings& GetLanSettings(engine::Context& ctx) { return ctx.Static<LanSettings>(); }
LanHost& GetLanHost(engine::Context& ctx) { return ctx.Static<LanHost>(); }

LanHost::LanHost() = default;
LanHost::~LanHost() { Stop(); }

bool LanHost::Start(const LanSettings& settings, const std::string& name, std::string& error) {
    if (running_) return true;
    auto w = std::make_unique<Worker>();
    net::EnetListenOptions listen;
    listen.bindHost = settings.bindHost;
    // Port 0 lets the system pick a free port, so the real number is known only after ListenEnet
    // and is read back from the transport below.
    listen.port = 0;
    listen.maxPeers = 64;
    w->transport = net::ListenEnet(listen, error);
    if (!w->transport) return false;
    net::ServerConfig cfg;
    cfg.maxRooms = 16;
    cfg.maxPeers = 32;
    w->server = std::make_unique<net::Server>(*w->transport, w->clock, cfg);
    discoveryError_.clear();
    w->discovery = net::DiscoveryResponder::Open(settings.bindHost, settings.discoveryPort, discoveryError_);
    w->about.gamePort = w->transport->Port();
    w->about.name = name;
    port_ = w->transport->Port();
    discoveryPort_ = w->discovery ? w->discovery->Port() : 0;
    bindHost_ = settings.bindHost;
    Worker* raw = w.get();
    worker_ = std::move(w);
    thread_ = std::thread([raw] { raw->Run(); });
    running_ = true;
    return true;
}

void LanHost::Stop() {
    if (!running_) return;
    worker_->stop = true;
    if (thread_.joinable()) thread_.join();
    worker_.reset();
    running_ = false;
    port_ = 0;
    discoveryPort_ = 0;
}

std::string LanHost::localAddress() const {
    if (!running_) return {};
    const std::string host = bindHost_ == "0.0.0.0" || bindHost_.empty() ? "127.0.0.1" : bindHost_;
    return host + ":" + std::to_string(port_);
}

}  // namespace game
