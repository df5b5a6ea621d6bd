/*
 * Runs clients and servers in one process over an in-memory network, on simulated time that moves
 * only when a test steps it. World owns the clock, the network, the servers and the members; each
 * Step advances the clock, then services the servers and after them the clients. Callbacks raised
 * by a client land in its member's Recorder, which tests read once PumpUntil sees the state they
 * wait for. A Member cut off from World's list, as some tests make, has to be serviced by the test
 * itself.
 */
#pragma once
// Shared fixture pieces: a recording listener and a room of in-memory members stepped by one clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/Client.h"
#include "net/Directory.h"
#include "net/MemoryTransport.h"
#include "net/Server.h"

namespace nettest {

// Built with NETTEST_SPLIT, the same tests run with "server" a lobby that holds no rooms and two
// game servers behind it ("w1", "w2"): every create and join goes through a redirect.
#ifdef NETTEST_SPLIT
inline constexpr bool kSplit = true;
#else
inline constexpr bool kSplit = false;
#endif

// The log keeps the order of events as text, while the vectors keep their payloads. Room list
// updates, property changes, ownership events and state data go to vectors only, so Count finds
// nothing for them.
struct Recorder : net::ClientListener {
    std::vector<std::string> log;
    // Negative until a drain notice arrives, so a notice with 0 seconds left can be told from
    // none.
    double drainSeconds = -1;
    std::string drainMessage;
    std::vector<net::Creation> creations;
    std::vector<std::pair<int, int>> destroys;  // view, by
    std::vector<net::RpcCall> rpcs;
    std::vector<std::pair<int, std::vector<uint8_t>>> states;
    std::vector<net::PropertyChange> props;
    std::vector<std::tuple<int, int, int>> owners;  // view, new, prev
    std::vector<std::pair<int, int>> ownershipRequests;
    std::vector<net::RoomInfo> roomUpdates;
    // Create, join, random join and other operation failures share this list, so back() is the
    // latest of any kind; the log entry tells which kind it was.
    std::vector<std::pair<net::ErrorCode, std::string>> failures;
    net::DisconnectCause cause = net::DisconnectCause::None;
    net::ErrorCode causeCode = net::ErrorCode::Ok;
    std::string causeMessage;
    std::function<void()> onJoined;

    void OnConnected() override { log.push_back("connected"); }
    void OnConnectedToMaster() override { log.push_back("master"); }
    void OnDisconnected(net::DisconnectCause c, net::ErrorCode code, const std::string& m) override {
        log.push_back("disconnected");
        cause = c;
        causeCode = code;
        causeMessage = m;
    }
    void OnJoinedLobby() override { log.push_back("lobby"); }
    void OnRoomListUpdate(const std::vector<net::RoomInfo>& changed) override {
        // Appends each batch of changes, so a room that changes twice appears twice; this is a
        // history, not the current list.
        roomUpdates.insert(roomUpdates.end(), changed.begin(), changed.end());
    }
    void OnCreatedRoom() override { log.push_back("created"); }
    void OnJoinedRoom() override {
        log.push_back("joined");
        // The hook runs inside the callback, after "joined" is logged. Calling an empty
        // std::function throws, hence the test.
        if (onJoined) onJoined();
    }
    void OnCreateRoomFailed(net::ErrorCode c, const std::string& m) override {
        log.push_back("create-failed");
        failures.emplace_back(c, m);
    }
    void OnJoinRoomFailed(net::ErrorCode c, const std::string& m) override {
        log.push_back("join-failed");
        failures.emplace_back(c, m);
    }
    void OnJoinRandomFailed(net::ErrorCode c, const std::string& m) override {
        log.push_back("random-failed");
        failures.emplace_back(c, m);
    }
    void OnOperationFailed(net::MsgType, net::ErrorCode c, const std::string& m) override {
        log.push_back("op-failed");
        failures.emplace_back(c, m);
    }
    void OnLeftRoom() override { log.push_back("left"); }
    void OnServerDraining(double secondsLeft, const std::string& m) override {
        log.push_back("draining");
        drainSeconds = secondsLeft;
        drainMessage = m;
    }
    void OnPlayerEntered(const net::ActorInfo& a) override { log.push_back("entered " + std::to_string(a.number)); }
    void OnPlayerLeft(const net::ActorInfo& a, bool inactive) override {
        log.push_back("player-left " + std::to_string(a.number) + (inactive ? " inactive" : ""));
    }
    void OnMasterClientSwitched(int m) override { log.push_back("master-switched " + std::to_string(m)); }
    void OnRoomPropertiesChanged(const net::PropertyChange& c) override { props.push_back(c); }
    void OnNicknameChanged(const net::ActorInfo& a) override { log.push_back("nick " + a.nickname); }
    void OnInstantiate(const net::Creation& c) override {
        creations.push_back(c);
        log.push_back("create " + std::to_string(c.viewId));
    }
    void OnDestroy(int view, int by) override {
        destroys.emplace_back(view, by);
        log.push_back("destroy " + std::to_string(view));
    }
    void OnOwnershipRequest(int view, int requester) override { ownershipRequests.emplace_back(view, requester); }
    void OnOwnershipTransferred(int view, int now, int prev) override { owners.emplace_back(view, now, prev); }
    void OnRpc(const net::RpcCall& call) override {
        rpcs.push_back(call);
        log.push_back("rpc " + std::string(call.name));
    }
    void OnState(int view, int, const uint8_t* d, size_t n) override {
        // Copies the n bytes, so the record does not depend on the caller's buffer afterwards.
        states.emplace_back(view, std::vector<uint8_t>(d, d + n));
    }
    // Matches whole entries: "player-left 2" does not count "player-left 2 inactive".
    size_t Count(const std::string& entry) const { return static_cast<size_t>(std::count(log.begin(), log.end(), entry)); }
};

struct Member {
    // The client is given the address of rec, so a Member must stay where it was built; World
    // keeps each one behind a unique_ptr.
    Member(const net::Clock& clock, net::TransportFactory* f) : client(clock, f) { client.AddListener(&rec); }
    net::Client client;
    Recorder rec;
};

class World {
public:
    explicit World(net::ServerConfig cfg = {}, net::LinkConditions cond = {})
        : network(clock, 7) {
        network.SetConditions(cond);
        listener = network.Listen("server");
        if (!kSplit) {
            server = std::make_unique<net::Server>(*listener, clock, cfg);
            return;
        }
        for (int i = 1; i <= 2; ++i) {
            // Each game server gets its own copy of cfg, so limits apply per server: maxRooms = 2
            // allows four rooms in all. The copy is taken before lobbyOnly is set below.
            net::ServerConfig wc = cfg;
            wc.directory = &directory;
            wc.publicAddress = "w" + std::to_string(i);
            workerListeners.push_back(network.Listen(wc.publicAddress));
            workers.push_back(std::make_unique<net::Server>(*workerListeners.back(), clock, wc));
        }
        for (auto& w : workers) w->Service();  // they announce themselves
        cfg.directory = &directory;
        cfg.lobbyOnly = true;
        server = std::make_unique<net::Server>(*listener, clock, cfg);
    }
    ~World() {
        // The explicit order matters: directory is declared after server, so by default it would
        // be destroyed first, while the lobby still holds a pointer to it.
        members.clear();
        server.reset();
        workers.clear();
    }

    Member& Add(const std::string& nick = "", bool connect = true) {
        // The vector may reallocate as members are added, but the Member objects stay put, so
        // references returned earlier remain valid.
        members.push_back(std::make_unique<Member>(clock, &network));
        Member& m = *members.back();
        if (connect) {
            net::ClientSettings s;
            s.address = "server";
            s.nickname = nick;
            // "late" becomes "uid-late"; two members added with the same nickname share a user id.
            s.userId = nick.empty() ? "" : "uid-" + nick;
            EXPECT_TRUE(m.client.Connect(s));
            PumpUntil([&] { return m.client.State() == net::ClientState::ConnectedToMaster; });
        }
        return m;
    }

    // Clients run last, so what they send in one step is handled by the servers in the next.
    void Step(double dt = 0.01) {
        clock.Advance(dt);
        for (auto& w : workers) w->Service();
        server->Service();
        for (auto& m : members) m->client.Service();
    }
    void Pump(int steps = 5, double dt = 0.01) {
        for (int i = 0; i < steps; ++i) Step(dt);
    }
    template <class Pred>
    bool PumpUntil(Pred pred, int maxSteps = 500, double dt = 0.01) {
        // The condition is checked before each step and once more after the last. The defaults
        // allow 500 steps of 0.01, 5 simulated seconds, without any real waiting.
        for (int i = 0; i < maxSteps; ++i) {
            if (pred()) return true;
            Step(dt);
        }
        return pred();
    }

    // The first member creates the room, the rest join it by name.
    std::vector<Member*> Room(int n, const std::string& name = "r", net::RoomOptions opt = {}) {
        std::vector<Member*> out;
        for (int i = 0; i < n; ++i) {
            // Numbers count all members of the World, so a second Room call carries on: after p1
            // and p2 comes p3, and user ids stay distinct.
            Member& m = Add("p" + std::to_string(members.size() + 1));
            if (i == 0) EXPECT_TRUE(m.client.CreateRoom(name, opt));
            else EXPECT_TRUE(m.client.JoinRoom(name));
            // Waiting here means the room exists before the next member joins it by name, and
            // members enter in the order of the returned vector.
            EXPECT_TRUE(PumpUntil([&] { return m.client.InRoom(); }));
            out.push_back(&m);
        }
        // A few more steps give the earlier members time to hear of the last one to join.
        Pump();
        return out;
    }

    // Where a room lives: "server" with one server, the game server holding it when split.
    std::string RoomAddress(const std::string& room) {
        return kSplit ? directory.Locate(room) : std::string("server");
    }
    net::Server& RoomServer(const std::string& room) {
        if (!kSplit) return *server;
        std::string at = directory.Locate(room);
        for (auto& w : workers)
            if (w->Config().publicAddress == at) return *w;
        // When split, a room that the directory does not place on either game server yields the
        // lobby.
        return *server;
    }

    net::ManualClock clock;
    net::MemoryNetwork network;
    // Transports are declared before the servers that use them, so they are destroyed after them.
    std::unique_ptr<net::ServerTransport> listener;
    std::unique_ptr<net::Server> server;
    net::LocalDirectory directory;
    std::vector<std::unique_ptr<net::ServerTransport>> workerListeners;
    std::vector<std::unique_ptr<net::Server>> workers;
    std::vector<std::unique_ptr<Member>> members;
};

}  // namespace nettest
