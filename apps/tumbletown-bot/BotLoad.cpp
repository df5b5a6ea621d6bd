#include "apps/tumbletown-bot/BotLoad.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "net/Client.h"
#include "net/EnetTransport.h"

namespace bot {

namespace {

uint64_t NowUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

struct Player : net::ClientListener {
    Player(const net::Clock& clock, net::TransportFactory* f) : client(clock, f) { client.AddListener(this); }

    net::Client client;
    bool measuring = false;
    bool expectDisconnect = false;
    int othersSeen = 0;
    uint64_t errors = 0, received = 0, callsReceived = 0;
    std::vector<uint32_t> latencyUs;
    std::string lastError;

    void Error(const std::string& what) {
        ++errors;
        lastError = what;
    }
    void OnDisconnected(net::DisconnectCause c, net::ErrorCode, const std::string& m) override {
        if (!expectDisconnect) Error(std::string("disconnected: ") + net::DisconnectCauseName(c) + " " + m);
    }
    void OnCreateRoomFailed(net::ErrorCode, const std::string& m) override { Error("create failed: " + m); }
    void OnJoinRoomFailed(net::ErrorCode, const std::string& m) override { Error("join failed: " + m); }
    void OnJoinRandomFailed(net::ErrorCode, const std::string& m) override { Error("random join failed: " + m); }
    void OnOperationFailed(net::MsgType, net::ErrorCode, const std::string& m) override { Error("operation failed: " + m); }
    void OnInstantiate(const net::Creation& c) override {
        if (c.creator != client.LocalActor()) ++othersSeen;
    }
    void OnRpc(const net::RpcCall& call) override {
        if (measuring && call.sender != client.LocalActor()) ++callsReceived;
    }
    void OnState(int, int, const uint8_t* d, size_t n) override {
        if (!measuring || n != 8) return;
        uint64_t sent;
        std::memcpy(&sent, d, 8);
        uint64_t now = NowUs();
        ++received;
        latencyUs.push_back(static_cast<uint32_t>(std::min<uint64_t>(now - std::min(now, sent), UINT32_MAX)));
    }
};

struct ThreadResult {
    LoadResult r;
    std::vector<uint32_t> latencyUs;
    uint64_t downBytes = 0;
};

void RunRooms(const LoadOptions& o, int firstRoom, int roomCount, ThreadResult& out, net::Logger* logger) {
    net::SteadyClock clock;
    net::EnetClientFactory factory;
    std::vector<std::unique_ptr<Player>> players;
    int perRoom = o.playersPerRoom;
    for (int i = 0; i < roomCount * perRoom; ++i) players.push_back(std::make_unique<Player>(clock, &factory));
    auto pumpAll = [&] {
        for (auto& p : players) p->client.Service();
    };
    auto waitFor = [&](auto pred) {
        double end = clock.Now() + o.setupTimeout;
        while (clock.Now() < end) {
            pumpAll();
            if (pred()) return true;
            usleep(1000);
        }
        return false;
    };
    auto all = [&](auto pred) {
        return [&, pred] {
            for (auto& p : players)
                if (!pred(*p)) return false;
            return true;
        };
    };
    uint64_t errors = 0;

    net::ClientSettings s;
    s.address = o.server;
    s.appId = o.appId;
    s.gameVersion = o.gameVersion;
    for (size_t i = 0; i < players.size(); ++i) {
        s.nickname = "bot" + std::to_string(firstRoom * perRoom + static_cast<int>(i));
        if (!players[i]->client.Connect(s)) ++errors;
        if (i % 64 == 63) pumpAll();  // keep handshakes moving while the rest start
    }
    // A player that already failed counts as settled: waiting longer would not help it.
    if (!waitFor(all([](Player& p) { return p.client.State() == net::ClientState::ConnectedToMaster || p.errors; })))
        ++errors;

    std::string tag = std::to_string(getpid()) + "-" + std::to_string(NowUs() % 1000000);
    net::RoomOptions opt;
    opt.maxPlayers = static_cast<uint8_t>(std::clamp(perRoom, 1, 255));
    opt.customProperties = {{"md", net::Value(uint8_t{0})}, {"mp", net::Value(uint8_t{0})}};
    opt.lobbyProperties = {"md", "mp"};
    for (int r = 0; r < roomCount; ++r)
        players[static_cast<size_t>(r * perRoom)]->client.CreateRoom("bot-" + tag + "-" + std::to_string(firstRoom + r), opt);
    if (!waitFor([&] {
            for (int r = 0; r < roomCount; ++r) {
                auto& p = *players[static_cast<size_t>(r * perRoom)];
                if (!p.client.InRoom() && !p.errors) return false;
            }
            return true;
        }))
        ++errors;
    for (int r = 0; r < roomCount; ++r)
        for (int k = 1; k < perRoom; ++k)
            players[static_cast<size_t>(r * perRoom + k)]->client.JoinRoom("bot-" + tag + "-" + std::to_string(firstRoom + r));
    if (!waitFor(all([](Player& p) { return p.client.InRoom() || p.errors; }))) ++errors;

    std::vector<int> views(players.size(), 0);
    for (size_t i = 0; i < players.size(); ++i)
        views[i] = players[i]->client.Instantiate("PlayerPrefab", {}, {}, 0, {net::Value(int32_t{0})});
    if (!waitFor(all([&](Player& p) { return p.othersSeen >= perRoom - 1 || p.errors; }))) ++errors;

    // Stream. Start times are spread so the players do not tick in lockstep.
    std::mt19937 rng(static_cast<unsigned>(firstRoom + 1));
    double period = o.rate > 0 ? 1.0 / o.rate : 1e9;
    double callPeriod = o.callsPerSecond > 0 ? 1.0 / o.callsPerSecond : 1e9;
    double start = clock.Now();
    std::vector<double> nextState(players.size()), nextCall(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
        nextState[i] = start + std::uniform_real_distribution<double>(0, period)(rng);
        nextCall[i] = start + std::uniform_real_distribution<double>(0, callPeriod)(rng);
    }
    std::vector<uint64_t> bytesAtStart(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
        bytesAtStart[i] = players[i]->client.BytesReceived();
        players[i]->measuring = true;
    }
    double end = start + o.seconds;
    for (;;) {
        double now = clock.Now();
        if (now >= end) break;
        for (size_t i = 0; i < players.size(); ++i) {
            Player& p = *players[i];
            p.client.Service();
            if (views[i] == 0) continue;
            bool sent = false;
            while (now >= nextState[i]) {
                uint64_t t = NowUs();
                uint8_t rec[8];
                std::memcpy(rec, &t, 8);
                if (p.client.SendState(views[i], rec, 8)) ++out.r.sent;
                else p.Error("state refused locally");
                nextState[i] += period;
                sent = true;
            }
            while (now >= nextCall[i]) {
                if (p.client.Rpc(views[i], "BotCall", net::RpcTarget::Others, {net::Value(int32_t{1})})) ++out.r.callsSent;
                nextCall[i] += callPeriod;
                sent = true;
            }
            if (sent) p.client.Flush();
        }
        usleep(500);
    }
    double measured = clock.Now() - start;
    for (size_t i = 0; i < players.size(); ++i) {
        players[i]->measuring = false;
        out.downBytes += players[i]->client.BytesReceived() - bytesAtStart[i];
    }
    // Let what is in flight land, then say goodbye.
    for (auto& p : players) p->expectDisconnect = true;
    for (int i = 0; i < 20; ++i) {
        pumpAll();
        usleep(1000);
    }
    for (auto& p : players) p->client.Disconnect();

    out.r.players = static_cast<int>(players.size());
    out.r.seconds = measured;
    out.r.errors = errors;
    for (auto& p : players) {
        out.r.errors += p->errors;
        out.r.received += p->received;
        out.r.callsReceived += p->callsReceived;
        out.latencyUs.insert(out.latencyUs.end(), p->latencyUs.begin(), p->latencyUs.end());
        if (!p->lastError.empty() && logger) logger->Log(net::LogLevel::Warn, p->lastError);
    }
}

}  // namespace

std::string LoadResult::ToJson() const {
    nlohmann::json j;
    j["players"] = players;
    j["sent"] = sent;
    j["received"] = received;
    j["calls_sent"] = callsSent;
    j["calls_received"] = callsReceived;
    j["errors"] = errors;
    j["latency_ms"] = {{"p50", p50Ms}, {"p99", p99Ms}, {"max", maxMs}};
    j["downlink_bytes_per_player_per_s"] = downlinkBytesPerPlayerPerSecond;
    j["seconds"] = seconds;
    return j.dump();
}

LoadResult RunLoad(const LoadOptions& o, net::Logger* logger) {
    int threads = std::clamp(o.threads, 1, std::max(1, o.rooms));
    std::vector<ThreadResult> parts(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    int base = 0;
    for (int t = 0; t < threads; ++t) {
        int count = o.rooms / threads + (t < o.rooms % threads ? 1 : 0);
        pool.emplace_back([&, t, base, count] { RunRooms(o, base, count, parts[static_cast<size_t>(t)], logger); });
        base += count;
    }
    for (auto& th : pool) th.join();

    LoadResult r;
    std::vector<uint32_t> lat;
    uint64_t down = 0;
    double seconds = 0;
    for (auto& p : parts) {
        r.players += p.r.players;
        r.sent += p.r.sent;
        r.received += p.r.received;
        r.callsSent += p.r.callsSent;
        r.callsReceived += p.r.callsReceived;
        r.errors += p.r.errors;
        seconds = std::max(seconds, p.r.seconds);
        down += p.downBytes;
        lat.insert(lat.end(), p.latencyUs.begin(), p.latencyUs.end());
    }
    r.seconds = seconds;
    if (!lat.empty()) {
        std::sort(lat.begin(), lat.end());
        auto at = [&](double q) { return lat[std::min(lat.size() - 1, static_cast<size_t>(q * static_cast<double>(lat.size())))] / 1000.0; };
        r.p50Ms = at(0.50);
        r.p99Ms = at(0.99);
        r.maxMs = lat.back() / 1000.0;
    }
    if (r.players > 0 && seconds > 0) r.downlinkBytesPerPlayerPerSecond = static_cast<double>(down) / r.players / seconds;
    return r;
}

}  // namespace bot
