// Relay throughput and latency on loopback: the room server (all its checks, batched per tick)
// against a raw ENet relay that forwards the same state traffic with no room logic. Both are
// measured the same way: server CPU on its one thread per delivered message, and latency from a
// state's send to its arrival at another member.
#include <pthread.h>
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "apps/tumbletown-bot/BotLoad.h"
#include "net/EnetAdmission.h"
#include "net/Directory.h"
#include "net/EnetTransport.h"
#include "net/Server.h"
#include "net/ServicePacer.h"

namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ThreadSysSeconds() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) * 1e-6;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint64_t NowUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Counts the load's error texts so a failing run says why.
class ErrorTally final : public net::Logger {
public:
    void Log(net::LogLevel, std::string_view text) override {
        std::lock_guard<std::mutex> lock(mu_);
        ++counts_[std::string(text)];
    }
    void Print() {
        for (auto& [text, n] : counts_) std::fprintf(stderr, "load: %d x %s\n", n, text.c_str());
    }

private:
    std::mutex mu_;
    std::map<std::string, int> counts_;
};

// Samples of (wall, server-thread cpu, delivered) taken by the server thread itself.
struct Sample {
    double wall, cpu;
    uint64_t delivered;
    double sys;
};

struct Window {
    double cpuPerMsgUs = 0, deliveredPerSec = 0, coreUse = 0, sysShare = 0;
};

// The steady part: from 1 s after deliveries start to 0.5 s before they stop.
Window SteadyWindow(const std::vector<Sample>& s) {
    Window w;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].delivered == 0) continue;
        if (!first) first = i;
        if (i > 0 && s[i].delivered > s[i - 1].delivered) last = i;
    }
    if (!first || last <= first) return w;
    size_t a = first, b = last;
    while (a < b && s[a].wall < s[first].wall + 1.0) ++a;
    while (b > a && s[b].wall > s[last].wall - 0.5) --b;
    if (b <= a) return w;
    double msgs = static_cast<double>(s[b].delivered - s[a].delivered);
    double cpu = s[b].cpu - s[a].cpu, wall = s[b].wall - s[a].wall;
    if (msgs <= 0 || wall <= 0) return w;
    w.cpuPerMsgUs = cpu / msgs * 1e6;
    w.deliveredPerSec = msgs / wall;
    w.coreUse = cpu / wall;
    w.sysShare = cpu > 0 ? (s[b].sys - s[a].sys) / cpu : 0;
    return w;
}

struct Latency {
    double p50 = 0, p99 = 0;
    static Latency Of(std::vector<uint32_t>& us) {
        Latency l;
        if (us.empty()) return l;
        std::sort(us.begin(), us.end());
        auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))] / 1000.0; };
        l.p50 = at(0.5);
        l.p99 = at(0.99);
        return l;
    }
};

struct RunResult {
    Window server;
    double p50 = 0, p99 = 0, downlink = 0;
    uint64_t errors = 0;
    int players = 0;
};

net::AdmissionLimits LoadRunAdmission() {
    net::AdmissionLimits a;
    a.connectsPerSecond = a.connectsBurst = 1e6;
    a.halfOpenPerAddress = a.halfOpenTotal = 100000;
    return a;
}

// --- the room server, in-process on its own thread, looping as tumbletown-server does ---------
RunResult RunRoomServer(int rooms, int perRoom, double rate, double seconds, int loadThreads, double tick = 0.001) {
    net::EnetListenOptions lo;
    lo.maxPeers = static_cast<uint32_t>(rooms * perRoom + 64);
    lo.admission = LoadRunAdmission();
    std::string error;
    auto transport = net::ListenEnet(lo, error);
    if (!transport) return {};
    net::ServerConfig cfg;
    cfg.maxPeers = lo.maxPeers;
    cfg.maxRooms = static_cast<uint32_t>(rooms + 10);
    // Every bot connects from 127.0.0.1 at once.
    cfg.connectsPerSecond = cfg.connectsBurst = 1e6;
    cfg.maxUnauthedPerAddress = cfg.maxUnauthed = 100000;
    std::atomic<bool> stop{false};
    std::vector<Sample> samples;
    std::thread server([&] {
        pthread_setname_np(pthread_self(), "room-server");  // for perf --comm
        net::SteadyClock clock;
        net::Server s(*transport, clock, cfg);
        net::ServicePacer pacer(clock, tick);
        double last = clock.Now(), lastSample = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            pacer.WaitForWork(*transport);
            last = pacer.LastWake();
            s.Service();
            if (last - lastSample >= 0.1) {
                lastSample = last;
                samples.push_back({WallSeconds(), ThreadCpuSeconds(), s.Stats().statesRelayed, ThreadSysSeconds()});
            }
        }
    });
    bot::LoadOptions o;
    o.server = "127.0.0.1:" + std::to_string(transport->Port());
    o.rooms = rooms;
    o.playersPerRoom = perRoom;
    o.rate = rate;
    o.seconds = seconds;
    o.callsPerSecond = 0;  // the raw relay carries states only; compare like with like
    o.threads = loadThreads;
    ErrorTally tally;
    bot::LoadResult r = bot::RunLoad(o, &tally);
    tally.Print();
    stop = true;
    server.join();
    RunResult out;
    out.server = SteadyWindow(samples);
    out.p50 = r.p50Ms;
    out.p99 = r.p99Ms;
    out.downlink = r.downlinkBytesPerPlayerPerSecond;
    out.errors = r.errors;
    out.players = r.players;
    return out;
}

// --- the lobby and N game workers, as tumbletown-server runs them by default -------------------
// Each on its own thread with its own ENet host; the bots go to the lobby and are redirected.
// Server CPU per message sums every thread's.
RunResult RunWorkers(int workerCount, int rooms, int perRoom, double rate, double seconds, int loadThreads,
                     double tick = 0.001) {
    net::EnetListenOptions lo;
    lo.maxPeers = static_cast<uint32_t>(rooms * perRoom + 64);
    lo.admission = LoadRunAdmission();
    net::ServerConfig cfg;
    cfg.maxPeers = lo.maxPeers;
    cfg.maxRooms = static_cast<uint32_t>(rooms + 10);
    cfg.connectsPerSecond = cfg.connectsBurst = 1e6;
    cfg.maxUnauthedPerAddress = cfg.maxUnauthed = 100000;
    net::LocalDirectory directory;
    std::string error;
    std::vector<std::unique_ptr<net::EnetServerTransport>> transports;
    std::vector<net::ServerConfig> configs;
    for (int i = 0; i <= workerCount; ++i) {  // 0 is the lobby
        transports.push_back(net::ListenEnet(lo, error));
        if (!transports.back()) return {};
        net::ServerConfig c = cfg;
        c.directory = &directory;
        if (i == 0) c.lobbyOnly = true;
        else c.publicAddress = "127.0.0.1:" + std::to_string(transports.back()->Port());
        configs.push_back(c);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> published{0};
    std::vector<std::vector<Sample>> samples(configs.size());
    std::vector<std::thread> threads;
    for (size_t i = configs.size(); i-- > 0;) {  // workers first: in the directory before the lobby opens
        threads.emplace_back([&, i] {
            net::SteadyClock clock;
            net::Server s(*transports[i], clock, configs[i]);
            s.Service();
            published.fetch_add(1);
            net::ServicePacer pacer(clock, tick);
            double last = clock.Now(), lastSample = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                pacer.WaitForWork(*transports[i]);
                last = pacer.LastWake();
                s.Service();
                if (last - lastSample >= 0.1) {
                    lastSample = last;
                    samples[i].push_back({WallSeconds(), ThreadCpuSeconds(), s.Stats().statesRelayed, ThreadSysSeconds()});
                }
            }
        });
        if (i == 1)
            while (published.load() < workerCount) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bot::LoadOptions o;
    o.server = "127.0.0.1:" + std::to_string(transports[0]->Port());
    o.rooms = rooms;
    o.playersPerRoom = perRoom;
    o.rate = rate;
    o.seconds = seconds;
    o.callsPerSecond = 0;
    o.threads = loadThreads;
    ErrorTally tally;
    bot::LoadResult r = bot::RunLoad(o, &tally);
    tally.Print();
    stop = true;
    for (auto& t : threads) t.join();
    RunResult out;
    double cores = 0, perSecond = 0, sys = 0;
    for (auto& ws : samples) {
        Window w = SteadyWindow(ws);
        cores += w.coreUse;
        perSecond += w.deliveredPerSec;
        sys += w.sysShare * w.coreUse;
    }
    out.server.coreUse = cores;
    out.server.deliveredPerSec = perSecond;
    out.server.cpuPerMsgUs = perSecond > 0 ? cores / perSecond * 1e6 : 0;
    out.server.sysShare = cores > 0 ? sys / cores : 0;
    out.p50 = r.p50Ms;
    out.p99 = r.p99Ms;
    out.downlink = r.downlinkBytesPerPlayerPerSecond;
    out.errors = r.errors;
    out.players = r.players;
    return out;
}

// --- the raw relay: peers grouped by ten in connection order, every packet to the others ------
RunResult RunRawRelay(int rooms, int perRoom, double rate, double seconds, int loadThreads) {
    enet_initialize();
    ENetAddress addr{};
    enet_address_set_host_ip(&addr, "127.0.0.1");
    addr.port = 0;
    int players = rooms * perRoom;
    ENetHost* host = enet_host_create(&addr, static_cast<size_t>(players + 16), 2, 0, 0);
    if (!host) return {};
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);
    // The bots ask for a connect cookie first, as from any server.
    net::AdmissionGate gate(LoadRunAdmission());
    gate.Attach(host);
    std::atomic<bool> stop{false};
    std::vector<Sample> samples;
    std::thread server([&] {
        std::vector<std::vector<ENetPeer*>> groups(static_cast<size_t>(rooms + 1));
        size_t joined = 0;
        uint64_t delivered = 0;
        double lastSample = 0;
        ENetEvent ev;
        while (!stop.load(std::memory_order_relaxed)) {
            int got = enet_host_service(host, &ev, 1);
            while (got > 0) {
                if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                    size_t g = std::min(joined++ / static_cast<size_t>(perRoom), groups.size() - 1);
                    ev.peer->data = reinterpret_cast<void*>(g);
                    groups[g].push_back(ev.peer);
                    enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    auto& g = groups[reinterpret_cast<size_t>(ev.peer->data)];
                    for (ENetPeer* p : g) {
                        if (p == ev.peer) continue;
                        ENetPacket* pkt = enet_packet_create(ev.packet->data, ev.packet->dataLength, 0);
                        enet_peer_send(p, 1, pkt);
                        ++delivered;
                    }
                    enet_packet_destroy(ev.packet);
                }
                got = enet_host_check_events(host, &ev);
            }
            double now = WallSeconds();
            if (now - lastSample >= 0.1) {
                lastSample = now;
                samples.push_back({now, ThreadCpuSeconds(), delivered, ThreadSysSeconds()});
            }
        }
    });

    // Load: one ENet host per player, as the bots do, driven by a few threads.
    std::mutex mu;
    std::vector<uint32_t> latency;
    uint64_t down = 0;
    std::atomic<int> connected{0};
    std::vector<std::thread> load;
    int threads = std::max(1, loadThreads);
    for (int t = 0; t < threads; ++t) {
        int count = players / threads + (t < players % threads ? 1 : 0);
        load.emplace_back([&, count, t] {
            // Each asks for the relay's admission cookie first, as a bot does of the room server.
            struct P { ENetHost* h; ENetPeer* peer; bool up; double next; std::unique_ptr<net::CookieClient> cookies; };
            std::vector<P> ps;
            ENetAddress to{};
            enet_address_set_host_ip(&to, "127.0.0.1");
            to.port = bound.port;
            for (int i = 0; i < count; ++i) {
                ENetHost* h = enet_host_create(nullptr, 1, 2, 0, 0);
                auto cookies = std::make_unique<net::CookieClient>();
                cookies->Attach(h);
                ps.push_back({h, nullptr, false, 0, std::move(cookies)});
            }
            std::vector<uint32_t> mine;
            ENetEvent ev;
            bool measuring = false;
            uint64_t bytes0 = 0;
            double end = 0;
            std::mt19937 rng(static_cast<unsigned>(t + 1));
            // A connect lost on a busy machine must not hold the run for good: after the setup
            // time it measures with the peers that made it.
            const double setupUntil = WallSeconds() + 30;
            for (;;) {
                double now = WallSeconds();
                int all = connected.load();
                if (!measuring && (all == players || now > setupUntil)) {
                    measuring = true;
                    end = now + seconds;
                    for (auto& p : ps) {
                        p.next = now + std::uniform_real_distribution<double>(0, 1.0 / rate)(rng);
                        bytes0 += p.h->totalReceivedData;
                    }
                }
                if (measuring && now >= end) break;
                for (auto& p : ps) {
                    uint32_t cookie = 0;
                    if (!p.peer && p.cookies->Ready(to, cookie)) p.peer = enet_host_connect(p.h, &to, 2, cookie);
                    while (enet_host_service(p.h, &ev, 0) > 0) {
                        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                            p.up = true;
                            enet_peer_throttle_configure(p.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                                         ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                            ++connected;
                        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                            if (measuring && ev.packet->dataLength >= 8) {
                                uint64_t sent;
                                std::memcpy(&sent, ev.packet->data, 8);
                                uint64_t n = NowUs();
                                mine.push_back(static_cast<uint32_t>(n - std::min(n, sent)));
                            }
                            enet_packet_destroy(ev.packet);
                        }
                    }
                    if (measuring && p.up && now >= p.next) {
                        uint8_t state[16] = {};  // the bots' state size: the send time, then padding
                        uint64_t ts = NowUs();
                        std::memcpy(state, &ts, 8);
                        enet_peer_send(p.peer, 1, enet_packet_create(state, sizeof state, 0));
                        enet_host_flush(p.h);
                        p.next += 1.0 / rate;
                    }
                }
                usleep(500);
            }
            uint64_t bytes1 = 0;
            for (auto& p : ps) bytes1 += p.h->totalReceivedData;
            for (auto& p : ps) {
                if (p.peer) enet_peer_disconnect_now(p.peer, 0);
                enet_host_destroy(p.h);
            }
            std::lock_guard<std::mutex> lock(mu);
            latency.insert(latency.end(), mine.begin(), mine.end());
            down += bytes1 - bytes0;
        });
    }
    for (auto& th : load) th.join();
    stop = true;
    server.join();
    enet_host_destroy(host);
    RunResult out;
    out.server = SteadyWindow(samples);
    Latency l = Latency::Of(latency);
    out.p50 = l.p50;
    out.p99 = l.p99;
    out.players = players;
    out.downlink = static_cast<double>(down) / players / seconds;
    return out;
}

void Report(benchmark::State& state, const std::string& prefix, const RunResult& r) {
    state.counters[prefix + "cpu_us_per_msg"] = r.server.cpuPerMsgUs;
    state.counters[prefix + "delivered_per_s"] = r.server.deliveredPerSec;
    state.counters[prefix + "server_core_use"] = r.server.coreUse;
    state.counters[prefix + "server_sys_share"] = r.server.sysShare;
    state.counters[prefix + "p50_ms"] = r.p50;
    state.counters[prefix + "p99_ms"] = r.p99;
    state.counters[prefix + "downlink_B_per_player_s"] = r.downlink;
}

// 100 rooms x 10 players x 10 Hz: the room server and the raw relay in the same run.
void BM_RelayVsRawEnet(benchmark::State& state) {
    int rooms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RunResult raw = RunRawRelay(rooms, 10, 10.0, 6.0, 4);
        RunResult room = RunRoomServer(rooms, 10, 10.0, 6.0, 4);
        Report(state, "raw_", raw);
        Report(state, "room_", room);
        state.counters["room_errors"] = static_cast<double>(room.errors);
        state.counters["cpu_ratio_room_over_raw"] =
            raw.server.cpuPerMsgUs > 0 ? room.server.cpuPerMsgUs / raw.server.cpuPerMsgUs : 0;
        // Capacity on one core: delivered messages per second at full use of the server thread.
        state.counters["room_msgs_per_core_s"] = room.server.cpuPerMsgUs > 0 ? 1e6 / room.server.cpuPerMsgUs : 0;
        state.counters["raw_msgs_per_core_s"] = raw.server.cpuPerMsgUs > 0 ? 1e6 / raw.server.cpuPerMsgUs : 0;
    }
}
BENCHMARK(BM_RelayVsRawEnet)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// How many players one server core carries: {rooms of 10, the minimum gap between services in us}.
void BM_RoomServerCapacity(benchmark::State& state) {
    int rooms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RunResult room = RunRoomServer(rooms, 10, 10.0, 6.0, 10, static_cast<double>(state.range(1)) / 1e6);
        Report(state, "room_", room);
        state.counters["players"] = room.players;
        state.counters["room_errors"] = static_cast<double>(room.errors);
    }
}
BENCHMARK(BM_RoomServerCapacity)->Args({100, 0})->Args({100, 500})->Args({100, 1000})->Args({300, 0})->Args({300, 500})->Args({300, 1000})->Args({500, 0})->Args({500, 1000})->Args({500, 5000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The minimum gap between two services, side by side with the raw relay, alternated twice, one
// worker: {rooms of 10}. 5 ms was the old fixed tick; 1 ms is what tumbletown-server ships with;
// 0 serves every wake-up at once (the lowest latency, the smallest batches).
void BM_ServiceGaps(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    const double gaps[] = {0.005, 0.001, 0.0};
    const char* names[] = {"gap5ms_", "gap1ms_", "gap0_"};
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            const std::string r = "r" + std::to_string(round) + "_";
            Report(state, r + "raw_", RunRawRelay(rooms, 10, 10.0, 6.0, 4));
            for (int g = 0; g < 3; ++g) Report(state, r + names[g], RunRoomServer(rooms, 10, 10.0, 6.0, 4, gaps[g]));
        }
        state.counters["players"] = rooms * 10;
    }
}
BENCHMARK(BM_ServiceGaps)->Arg(100)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One worker against N behind the lobby, with the raw relay of the same traffic, side by side in
// one run: {rooms of 10, workers}.
void BM_OneWorkerVsMany(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    const int many = static_cast<int>(state.range(1));
    for (auto _ : state) {
        RunResult raw = RunRawRelay(rooms, 10, 10.0, 6.0, 4);
        RunResult one = RunWorkers(1, rooms, 10, 10.0, 6.0, 4);
        RunResult n = RunWorkers(many, rooms, 10, 10.0, 6.0, 4);
        Report(state, "raw_", raw);
        Report(state, "w1_", one);
        Report(state, "wN_", n);
        state.counters["players"] = n.players;
        state.counters["w1_errors"] = static_cast<double>(one.errors);
        state.counters["wN_errors"] = static_cast<double>(n.errors);
    }
}
BENCHMARK(BM_OneWorkerVsMany)->Args({100, 4})->Args({300, 4})->Args({500, 4})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
