// The room server's own CPU per delivered message, without sockets: 10 rooms of 10 members on
// the in-memory transport, every member sending states or calls to the others each tick. Only
// the time inside Server::Service() is counted (thread CPU), so what the transport and the
// clients cost stays out of it.
#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "net/Client.h"
#include "net/MemoryTransport.h"
#include "net/Server.h"

namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Rooms {
    Rooms(int rooms, int perRoom) : network(clock) {
        listener = network.Listen("server");
        net::ServerConfig cfg;
        cfg.opsPerSecond = cfg.opsBurst = cfg.statesPerSecond = cfg.statesBurst = 1e9;
        cfg.bytesPerSecond = cfg.bytesBurst = 1e12;
        server = std::make_unique<net::Server>(*listener, clock, cfg);
        net::ClientSettings s;
        s.address = "server";
        for (int r = 0; r < rooms; ++r) {
            for (int k = 0; k < perRoom; ++k) {
                clients.push_back(std::make_unique<net::Client>(clock, &network));
                net::Client& c = *clients.back();
                c.Connect(s);
                Until([&] { return c.IsConnectedAndReady(); });
                if (k == 0) c.CreateRoom("room" + std::to_string(r), {});
                else c.JoinRoom("room" + std::to_string(r));
                Until([&] { return c.InRoom(); });
                views.push_back(c.Instantiate("PlayerPrefab", {}, {}, 0));
            }
        }
        for (int i = 0; i < 10; ++i) Step();
    }
    template <class P> void Until(P pred) {
        for (int i = 0; i < 1000 && !pred(); ++i) Step();
    }
    void Step() {
        clock.Advance(0.01);
        double t = ThreadCpuSeconds();
        server->Service();
        serverCpu += ThreadCpuSeconds() - t;
        for (auto& c : clients) c->Service();
    }

    net::ManualClock clock;
    net::MemoryNetwork network;
    std::unique_ptr<net::ServerTransport> listener;
    std::unique_ptr<net::Server> server;
    std::vector<std::unique_ptr<net::Client>> clients;
    std::vector<int> views;
    double serverCpu = 0;
};

// Each member sends one message a tick: an 8-byte state, or a call with one int like the bots'.
void Relay(benchmark::State& state, bool calls) {
    Rooms world(10, 10);
    uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const net::ValueArray args{net::Value(int32_t{1})};
    const std::string name = "BotCall";
    uint64_t before = world.server->Stats().messagesOut;
    world.serverCpu = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < world.clients.size(); ++i) {
            if (calls) world.clients[i]->Rpc(world.views[i], name, net::RpcTarget::Others, args);
            else world.clients[i]->SendState(world.views[i], rec, sizeof rec);
        }
        world.Step();
    }
    double delivered = static_cast<double>(world.server->Stats().messagesOut - before);
    state.counters["server_ns_per_delivered"] = delivered > 0 ? world.serverCpu / delivered * 1e9 : 0;
}

void BM_ServerRelaysStates(benchmark::State& state) { Relay(state, false); }
void BM_ServerRelaysCalls(benchmark::State& state) { Relay(state, true); }
BENCHMARK(BM_ServerRelaysStates)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerRelaysCalls)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
