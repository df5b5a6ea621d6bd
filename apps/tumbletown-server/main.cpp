// tumbletown-server: the room server on ENet. SIGTERM or SIGINT drains it (no new rooms or joins,
// running rooms play on up to --drain-seconds), a second one or the drain's end stops it cleanly,
// telling its clients that it shut down. SIGHUP reads the --config document again.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "apps/tumbletown-server/Fleet.h"
#include "apps/tumbletown-server/Http.h"
#include "net/Directory.h"
#include "net/Discovery.h"
#include "net/RedisDirectory.h"
#include "net/EnetTransport.h"
#include "net/Server.h"
#include "net/ServicePacer.h"

namespace {

// The lobby's and the workers' threads share one logger. Each line goes out in a single fprintf,
// which locks the stream for that call, so lines do not mix, and the broken-down time lives on the
// caller's stack. The text is a string_view that need not end in a null, hence the explicit
// length.
class StderrLogger final : public net::Logger {
public:
    void Log(net::LogLevel level, std::string_view text) override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
        std::fprintf(stderr, "%s [%s] %.*s\n", stamp, net::LogLevelName(level), static_cast<int>(text.size()), text.data());
    }
};

// One game server on a thread of its own: its own ENet host, port and rooms. It talks to the lobby
// only through the directory (claims and summaries) and to main through the flags below.
struct Worker {
    // The server is built on a reference to this transport, so the transport is declared first and
    // destroyed after it.
    std::unique_ptr<net::EnetServerTransport> transport;
    std::unique_ptr<net::Server> server;
    fleet::Board board;
    std::thread thread;
    // Set by main to end Run; main must then join the thread before the Worker goes, since
    // destroying a joinable std::thread terminates the process.
    std::atomic<bool> stop{false};
    // Seconds to drain for, or a negative value while no drain has been asked for. Main only
    // stores the number; the worker's own thread calls BeginDrain.
    std::atomic<double> drainFor{-1};
    // The room count has its own atomic so that main can add up all workers on each pass of a
    // drain without locking and copying their snapshots.
    std::atomic<uint32_t> rooms{0};

    // The worker's thread body: wait, serve, publish, until stop is set. A drain does not end this
    // loop even when no room is left; main watches the counts of all servers and decides when
    // everything stops.
    void Run(const net::SteadyClock& clock, int tickMs) {
        fleet::Snapshot snap;
        net::ServicePacer pacer(clock, tickMs / 1000.0);
        bool draining = false;
        while (!stop.load()) {
            double d = drainFor.load();
            // The local flag lets BeginDrain run once, although drainFor keeps its value for the
            // rest of the worker's life.
            if (d >= 0 && !draining) {
                draining = true;
                server->BeginDrain(d);
            }
            pacer.WaitForWork(*transport);
            server->Service();
            // Timed from the moment the wait ended, so idle time does not count as tick time.
            snap.ticks.Add(clock.Now() - pacer.LastWake());
            snap.server = server->Stats();
            snap.admission = transport->Admission();
            snap.state = draining ? fleet::State::Draining
                                  : snap.server.members > 0 ? fleet::State::Allocated : fleet::State::Ready;
            rooms.store(snap.server.rooms);
            board.Publish(snap);
        }
        // Shutdown alone is not enough: the transport has to be serviced for the goodbyes to
        // travel. The loop ends as soon as no linked peer is left, or after one second if some
        // never answer.
        server->Shutdown();
        const double goodbyeUntil = clock.Now() + 1.0;
        while (transport->LinkedPeers() > 0 && clock.Now() < goodbyeUntil) {
            transport->Wait(10);
            server->Service();
        }
    }
};

}  // namespace

// Sets things up in an order that matters: options, signal mask, HTTP, the lobby's port, the
// workers, then the lobby's server. After that this thread runs the lobby's loop, handles signals
// and publishes for the whole process until a drain or a stop breaks out. A failure during setup
// returns 1, after joining the workers already running.
int main(int argc, char** argv) {
    CLI::App app{"Tumbletown room server"};
    net::EnetListenOptions listen;
    net::ServerConfig cfg;
    std::string level = "info";
    int tickMs = 1;
    int port = 7777;
    // The option is in KiB while the configuration holds bytes, so the default is divided here and
    // the result multiplied back after parsing: 16 KiB becomes 16384 bytes.
    int queueKiB = static_cast<int>(cfg.maxQueuedBytesPerPeer / 1024);
    app.add_option("--bind", listen.bindHost, "Address to listen on")->capture_default_str();
    app.add_option("--port", port, "UDP port (0: any free port)")->check(CLI::Range(0, 65535))->capture_default_str();
    app.add_option("--max-rooms", cfg.maxRooms, "Most rooms at once")->check(CLI::Range(1u, 1000000u))->capture_default_str();
    app.add_option("--max-peers", cfg.maxPeers, "Most connected peers")->check(CLI::Range(1u, 60000u))->capture_default_str();
    app.add_option("--app-id", cfg.appId, "Application id clients must present")->capture_default_str();
    app.add_option("--game-version", cfg.gameVersion, "Game version clients must present")->capture_default_str();
    app.add_option("--log-level", level, "trace, debug, info, warn, error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}))
        ->capture_default_str();
    app.add_option("--connects-per-second", cfg.connectsPerSecond,
                   "Connections one address may open per second (local load runs raise it)")
        ->check(CLI::Range(0.01, 1e6))
        ->capture_default_str();
    app.add_option("--connects-burst", cfg.connectsBurst, "Connections one address may open at once")
        ->check(CLI::Range(1.0, 1e6))
        ->capture_default_str();
    app.add_option("--handshakes-per-address", cfg.maxUnauthedPerAddress,
                   "Peers of one address that may be connected without having said hello")
        ->check(CLI::Range(1u, 100000u))
        ->capture_default_str();
    app.add_option("--half-open-per-address", listen.admission.halfOpenPerAddress,
                   "Transport handshakes one address may have unfinished")
        ->check(CLI::Range(1u, 100000u))
        ->capture_default_str();
    app.add_option("--half-open", listen.admission.halfOpenTotal, "Unfinished transport handshakes in all")
        ->check(CLI::Range(1u, 100000u))
        ->capture_default_str();
    app.add_option("--peer-queue-kib", queueKiB, "What may wait to be sent to one peer before it is throttled and cut")
        ->check(CLI::Range(16, 1 << 20))
        ->capture_default_str();
    app.add_option("--tick-ms", tickMs,
                   "Shortest gap between two services (0: serve input as soon as it arrives; more batches harder "
                   "and adds up to that much latency)")
        ->check(CLI::Range(0, 100))
        ->capture_default_str();
    double drainSeconds = 300;
    app.add_option("--drain-seconds", drainSeconds,
                   "On SIGTERM, how long running rooms may go on before the server stops (0: stop at once)")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    // Minus one means no HTTP at all. The range check applies to values given on the command line,
    // so -1 cannot be passed there and stays distinct from 0, any free port.
    int httpPort = -1;
    std::string httpBind = "127.0.0.1";
    std::string configPath;
    app.add_option("--http-port", httpPort, "TCP port for /healthz, /readyz, /metrics and /config (0: any free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--http-bind", httpBind, "Address the HTTP endpoints listen on")->capture_default_str();
    app.add_option("--config", configPath, "Remote-configuration document (JSON) that /config serves");
    // One game server per core by default; the lobby's thread is mostly idle beside them.
    int workerCount = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 256u));
    app.add_option("--workers", workerCount,
                   "Game servers on threads of their own, each with its own port (the game port + 1, + 2, ...), "
                   "the lobby on the game port (default: one per core; 0: lobby and rooms in one thread)")
        ->check(CLI::Range(0, 256))
        ->capture_default_str();
    std::string publicHost;
    app.add_option("--public-host", publicHost, "Host name clients reach the workers at (default: --bind)");
    std::string redisAddress;
    net::RedisOptions redis;
    app.add_option("--redis", redisAddress,
                   "HOST:PORT of a Redis that several servers share: every lobby lists and joins the rooms of all");
    app.add_option("--redis-ttl", redis.ttlSeconds,
                   "Seconds a server's rooms stay listed and their names held after it last spoke")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    app.add_option("--redis-prefix", redis.prefix, "What every key of this fleet in Redis starts with")
        ->capture_default_str();
    int discoveryPort = 0;
    std::string discoveryName = "Tumbletown";
    app.add_option("--discovery-port", discoveryPort,
                   "Answer games looking for servers on the local network on this UDP port of --bind (0: do not; "
                   "the games look on 7349)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--discovery-name", discoveryName, "The name those games list this server under (at most 32 bytes)")
        ->capture_default_str();
    // On --help or a bad option this macro returns from main, so nothing below has been opened
    // yet.
    CLI11_PARSE(app, argc, argv);

    net::LogLevel logLevel = net::LogLevel::Info;
    // The check on --log-level has already limited the text to the listed names, so the result is
    // not looked at.
    net::ParseLogLevel(level, logLevel);
    StderrLogger logger;
    net::LogSink log(&logger, logLevel);

    // Signals arrive on a descriptor we poll between ticks: no handler, no shared flag.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    // Must come before the first thread is started. New threads inherit the mask; one started
    // earlier would leave these signals unblocked, and the default action of SIGTERM, SIGINT or
    // SIGHUP would end the process instead of reaching the descriptor.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    // Non-blocking, so that the read in the main loop returns at once when no signal is waiting
    // and the loop can go on serving.
    int sigfd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (sigfd < 0) {
        log(net::LogLevel::Error, "signalfd failed");
        return 1;
    }

    fleet::RemoteConfig remoteConfig;
    if (!configPath.empty()) {
        std::string error;
        // At start a document that cannot be loaded ends the process; on a later SIGHUP the same
        // failure only logs a warning and the earlier document stays.
        if (!remoteConfig.Load(configPath, error)) {
            log(net::LogLevel::Error, "--config: " + error);
            return 1;
        }
    }
    // The endpoints come up first, so an orchestrator sees "starting" until the game port is open.
    fleet::Board board;
    fleet::Snapshot snap;
    const auto started = std::chrono::steady_clock::now();
    // Declared after the board and the configuration because it keeps references to both and its
    // thread reads them. On an early return it is destroyed first, which joins that thread while
    // they still exist.
    fleet::Http http(board, remoteConfig);
    if (httpPort >= 0) {
        std::string error;
        if (!http.Start(httpBind, httpPort, error)) {
            log(net::LogLevel::Error, error);
            return 1;
        }
    }

    cfg.maxQueuedBytesPerPeer = static_cast<size_t>(queueKiB) * 1024;
    // The transport's CONNECT bucket lets through what the server's own allows, plus retries.
    listen.admission.connectsPerSecond = cfg.connectsPerSecond * 2;
    // With a burst of 10 allowed by the server, the transport lets 20 through, so it is the
    // server's own limit that is met first.
    listen.admission.connectsBurst = cfg.connectsBurst * 2;
    listen.admission.halfOpenPerAddress = std::max(listen.admission.halfOpenPerAddress, 1u);
    listen.port = static_cast<uint16_t>(port);
    listen.maxPeers = cfg.maxPeers + 64;  // a few spare slots to refuse politely
    std::string error;
    // The lobby's port is opened before any worker exists, so a port already in use is found while
    // there are no worker threads to wind down.
    auto transport = net::ListenEnet(listen, error);
    if (!transport) {
        log(net::LogLevel::Error, "cannot listen: " + error);
        return 1;
    }
    net::SteadyClock clock;
    // With workers the rooms live on them and this server is the lobby; they share a directory,
    // in this process or, with --redis, with every other server of the fleet.
    net::LocalDirectory localDirectory;
    std::unique_ptr<net::RedisDirectory> redisDirectory;
    if (!redisAddress.empty()) {
        // The directory is handed to servers only when there are workers; without them a Redis
        // address would have no effect, so the combination is refused.
        if (workerCount == 0) {
            log(net::LogLevel::Error, "--redis needs game workers (--workers 1 or more)");
            return 1;
        }
        if (!net::ParseRedisAddress(redisAddress, redis, error)) {
            log(net::LogLevel::Error, "--redis: " + error);
            return 1;
        }
        redisDirectory = std::make_unique<net::RedisDirectory>(redis);
        if (!redisDirectory->Connect(error)) {
            log(net::LogLevel::Error, error);
            return 1;
        }
        log(net::LogLevel::Info, fmt::format("room directory in Redis at {}, keys '{}*', time-to-live {} s",
                                             redisAddress, redis.prefix, redis.ttlSeconds));
    }
    // A live server says so well within its time-to-live, even when nothing changed.
    if (redisDirectory) cfg.republishInterval = std::min(cfg.republishInterval, redis.ttlSeconds / 3);
    // The cast gives both branches the common base type that the conditional needs. The reference
    // points at an object owned by main and declared before the workers and the lobby's server, so
    // it outlives them.
    net::RoomDirectory& directory = redisDirectory ? static_cast<net::RoomDirectory&>(*redisDirectory) : localDirectory;
    std::vector<std::unique_ptr<Worker>> workers;
    if (publicHost.empty()) publicHost = listen.bindHost;
    for (int i = 0; i < workerCount; ++i) {
        auto w = std::make_unique<Worker>();
        net::EnetListenOptions wl = listen;
        // With the game port at 7777 the first worker listens on 7778 and the second on 7779. With
        // 0 each worker asks for any free port as well.
        wl.port = listen.port == 0 ? 0 : static_cast<uint16_t>(listen.port + 1 + i);
        w->transport = net::ListenEnet(wl, error);
        if (!w->transport) {
            log(net::LogLevel::Error, fmt::format("cannot listen for worker {}: {}", i + 1, error));
            // Workers started in earlier rounds are already running and must be stopped and joined
            // before the vector is destroyed. The one that failed has no thread yet and is not in
            // the vector.
            for (auto& x : workers) {
                x->stop = true;
                x->thread.join();
            }
            return 1;
        }
        // Copied while cfg is still the plain room-server configuration. The lobby settings are
        // added to cfg after this loop, so moving them above it would turn the workers into
        // lobbies too.
        net::ServerConfig wc = cfg;
        wc.directory = &directory;
        // The port is asked of the transport rather than taken from wl, which still holds 0 when
        // any free port was requested.
        wc.publicAddress = fmt::format("{}:{}", publicHost, w->transport->Port());
        w->server = std::make_unique<net::Server>(*w->transport, clock, wc, &logger, logLevel);
        // This one call runs on main's thread and is over before the worker's thread starts; from
        // then on only that thread services the server.
        w->server->Service();  // it is in the directory before the lobby opens
        // The thread keeps the plain pointer because w is moved into the vector below. The Worker
        // itself stays at the same heap address, even when the vector grows.
        Worker* raw = w.get();
        w->thread = std::thread([raw, &clock, tickMs] { raw->Run(clock, tickMs); });
        workers.push_back(std::move(w));
    }
    // Adds up what each worker stored after its latest tick, so a count can be one tick old.
    auto workerRooms = [&] {
        uint32_t n = 0;
        for (auto& w : workers) n += w->rooms.load();
        return n;
    };
    // These settings must be in cfg before the lobby's server is built from it. Without workers
    // they are left out, and the one server holds the rooms itself.
    if (!workers.empty()) {
        cfg.directory = &directory;
        cfg.lobbyOnly = true;
        for (auto& w : workers) cfg.ownServers.push_back(w->server->Config().publicAddress);
    }
    net::Server server(*transport, clock, cfg, &logger, logLevel);
    std::unique_ptr<net::DiscoveryResponder> discovery;
    net::DiscoveryAnswer about;
    // Starts in the past so that the first pass of the loop fills in the answer: with a clock
    // reading of 0 the difference is already 1.
    double aboutAt = -1;
    if (discoveryPort > 0) {
        discovery = net::DiscoveryResponder::Open(listen.bindHost, static_cast<uint16_t>(discoveryPort), error);
        if (!discovery) {
            log(net::LogLevel::Error, "--discovery-port: " + error);
            // The workers are running by now, so this exit has to stop and join them as well.
            for (auto& w : workers) {
                w->stop = true;
                w->thread.join();
            }
            return 1;
        }
        about.gamePort = transport->Port();
        about.name = discoveryName;
    }
    // The end of the drain on the clock's scale; it has a meaning only once a drain has begun.
    double drainUntil = 0;
    // Refreshes the one long-lived snapshot and hands a copy to the HTTP side. Because snap
    // persists between calls, its tick histogram keeps growing, while the list of workers is
    // rebuilt each time from their boards.
    auto publish = [&](fleet::State state) {
        snap.server = server.Stats();
        snap.admission = transport->Admission();
        snap.state = state;
        snap.uptime = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        snap.drainLeft = state == fleet::State::Draining ? std::max(0.0, drainUntil - clock.Now()) : 0;
        snap.workers.clear();
        for (auto& w : workers) snap.workers.push_back(w->board.Read());
        // Players sit on the workers, so a lobby with no members of its own still counts as
        // allocated when, say, its second worker has three. Only Ready is raised this way;
        // Draining and ShutDown must not be hidden by members who are still playing.
        if (!workers.empty() && state == fleet::State::Ready) {
            for (auto& w : snap.workers)
                if (w.server.members > 0) snap.state = fleet::State::Allocated;
        }
        board.Publish(snap);
    };
    // Ready once the game port is open: from here on rooms can be made.
    publish(fleet::State::Ready);
    std::printf("listening on %s:%u\n", listen.bindHost.c_str(), static_cast<unsigned>(transport->Port()));
    for (size_t i = 0; i < workers.size(); ++i)
        std::printf("worker %zu on %s:%u\n", i + 1, listen.bindHost.c_str(),
                    static_cast<unsigned>(workers[i]->transport->Port()));
    if (httpPort >= 0) std::printf("http on %s:%d\n", httpBind.c_str(), http.Port());
    if (discovery) std::printf("discovery on %s:%u\n", listen.bindHost.c_str(), static_cast<unsigned>(discovery->Port()));
    // When stdout is a pipe or a file it is buffered in full, so without this a program waiting to
    // read the ports might not see them.
    std::fflush(stdout);
    log(net::LogLevel::Info, "app id '" + cfg.appId + "', game version '" + cfg.gameVersion + "'");

    net::ServicePacer pacer(clock, tickMs / 1000.0);
    double lastService = clock.Now();
    // What was refused is said once in a while, not per datagram.
    net::AdmissionStats reported;
    net::ServerStats reportedServer;
    double lastReport = clock.Now();
    // Logs the growth since the previous report, not the totals: 40 refusals then and 55 now are
    // reported as 15. The half-open count at the end of the line is the exception and is the
    // current number. When nothing has changed nothing is written.
    auto report = [&] {
        net::AdmissionStats a = transport->Admission();
        net::ServerStats st = server.Stats();
        if (a.Refused() + a.halfOpenExpired != reported.Refused() + reported.halfOpenExpired) {
            log(net::LogLevel::Warn,
                fmt::format("admission: refused {} connects without a valid cookie, {} over an address's rate, {} over "
                            "the half-open limits, {} malformed; {} half-open peers expired; {} half-open now",
                            a.refusedCookie - reported.refusedCookie, a.refusedRate - reported.refusedRate,
                            a.refusedHalfOpen - reported.refusedHalfOpen, a.droppedMalformed - reported.droppedMalformed,
                            a.halfOpenExpired - reported.halfOpenExpired, a.halfOpen));
        }
        if (st.refusedConnects != reportedServer.refusedConnects || st.handshakesEvicted != reportedServer.handshakesEvicted ||
            st.slowPeersCut != reportedServer.slowPeersCut) {
            log(net::LogLevel::Warn,
                fmt::format("peers: refused {} connections, cut {} that never said hello to make room, cut {} too slow",
                            st.refusedConnects - reportedServer.refusedConnects,
                            st.handshakesEvicted - reportedServer.handshakesEvicted,
                            st.slowPeersCut - reportedServer.slowPeersCut));
        }
        reported = a;
        reportedServer = st;
    };
    for (;;) {
        signalfd_siginfo info;
        bool stop = false;
        // Takes every waiting signal, not just one per pass. Several of the same kind sent before
        // this read count as one, since the kernel keeps only one of each pending.
        while (read(sigfd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            const char* name = info.ssi_signo == SIGINT ? "SIGINT" : info.ssi_signo == SIGTERM ? "SIGTERM" : "SIGHUP";
            if (info.ssi_signo == SIGHUP) {
                // Without --config there is nothing to read again; this goes on to the next
                // waiting signal.
                if (configPath.empty()) continue;
                std::string why;
                if (remoteConfig.Load(configPath, why)) log(net::LogLevel::Info, "SIGHUP: read " + configPath + " again");
                else log(net::LogLevel::Warn, "SIGHUP: keeping the configuration served so far: " + why);
            } else if (server.Draining() || drainSeconds <= 0) {
                log(net::LogLevel::Info, fmt::format("{}: shutting down", name));
                stop = true;
            } else {
                log(net::LogLevel::Info, fmt::format("{}: draining for up to {} s (again to stop at once)", name, drainSeconds));
                // Set before publish, which works out the remaining seconds from it.
                drainUntil = clock.Now() + drainSeconds;
                publish(fleet::State::Draining);  // before anyone hears of it
                server.BeginDrain(drainSeconds);
                // Each worker notices this at the top of its next pass and starts draining on its
                // own thread.
                for (auto& w : workers) w->drainFor = drainSeconds;
            }
        }
        if (stop) break;
        if (server.Draining()) {
            // The lobby's rooms and the workers' are counted together, so one room left on any of
            // them keeps the process going until the deadline. With no room running at all, the
            // drain ends in the same pass in which it began.
            if (server.Stats().rooms + workerRooms() == 0) {
                log(net::LogLevel::Info, "drained: no room is running");
                break;
            }
            if (clock.Now() >= drainUntil) {
                log(net::LogLevel::Info, "drain time is up: shutting down");
                break;
            }
        }
        // Wait for input and serve it at once; one Service() drains everything.
        pacer.WaitForWork(*transport);
        // Taken after the wait, so the tick time recorded below covers the work only, including
        // the discovery answers.
        lastService = pacer.LastWake();
        server.Service();
        if (discovery && lastService - aboutAt >= 1) {
            // What the answers say is refreshed once a second, not per tick.
            aboutAt = lastService;
            const net::ServerStats st = server.Stats();
            uint32_t members = st.members;
            for (auto& w : workers) members += w->board.Read().server.members;
            // The answer has one byte for each figure, so larger counts stop at 255; without the
            // limit 300 rooms would wrap round to 44.
            about.rooms = static_cast<uint8_t>(std::min<uint32_t>(st.rooms + workerRooms(), 255));
            about.players = static_cast<uint8_t>(std::min<uint32_t>(members, 255));
        }
        if (discovery) discovery->Poll(about, clock.Now());
        snap.ticks.Add(clock.Now() - lastService);
        publish(server.Draining() ? fleet::State::Draining
                                  : server.Stats().members > 0 ? fleet::State::Allocated : fleet::State::Ready);
        if (lastService - lastReport >= 10) {
            lastReport = lastService;
            report();
        }
    }
    // Tell every client why before the sockets go, so they report a shutdown, not a lost link;
    // a client that does not acknowledge within a second is let go anyway.
    for (auto& w : workers) w->stop = true;
    // The workers were told to stop just before, so their goodbyes run at the same time as the
    // lobby's and the waits of up to a second overlap instead of adding up.
    server.Shutdown();
    // The HTTP thread is still serving, so /readyz answers 503 with this state while the goodbyes
    // go out.
    publish(fleet::State::ShutDown);
    const double goodbyeUntil = clock.Now() + 1.0;
    while (transport->LinkedPeers() > 0 && clock.Now() < goodbyeUntil) {
        transport->Wait(10);
        server.Service();
    }
    // Every worker must have left Run before the vector, the directory and the clock it uses are
    // destroyed at the end of main.
    for (auto& w : workers) w->thread.join();
    // Covers the refusals since the last ten-second report, which would otherwise go unlogged.
    report();
    auto stats = server.Stats();
    log(net::LogLevel::Info, "stopped; " + std::to_string(stats.messagesIn) + " messages in, " +
                                 std::to_string(stats.messagesOut) + " out, " + std::to_string(stats.peersCut) +
                                 " peers cut");
    transport.reset();  // says goodbye to every peer
    http.Stop();
    close(sigfd);
    return 0;
}
