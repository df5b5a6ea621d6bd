/*
 * Puts a server and a growing list of members on one manual clock, so network traffic and
 * smoothing move on just when a test steps them. A test calls Join once per member: the first
 * creates the room and the later ones enter it. Create builds an object from a template registered
 * in the member's context, and On reaches a component of an object's copy on another member
 * through the view id. Step drives the server and then the members, and the waiting helpers are
 * built on it.
 */
#pragma once
// Room members in one process: each a Context with the network service, all on one in-process
// room server over the in-memory transport, stepped by one virtual clock. The templates are the
// smoothing components on small networked objects.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkStream.h"
#include "engine/network/NetworkView.h"
#include "game/multiplayer/RotateObjectSync.h"
#include "game/multiplayer/SmoothMove.h"
#include "game/multiplayer/SyncMove.h"
#include "net/MemoryTransport.h"
#include "net/Server.h"

namespace mptest {

// Streams its object's pose as floats and feeds SmoothMove on the copies, as a car does.
class PoseStream : public engine::Component, public engine::IStreamObserver {
public:
    // The reads must keep the order of the writes, position and then rotation. Both are taken
    // before failed() is asked, so a pack that breaks off in either value is dropped whole.
    void OnSerializeNetworkView(engine::NetworkStream& s, const engine::StreamInfo&) override {
        if (s.isWriting()) {
            s.SendNext(transform().position());
            s.SendNext(transform().rotation());
            return;
        }
        const auto p = s.ReceiveNext<engine::Vector3>();
        const auto q = s.ReceiveNext<engine::Quaternion>();
        if (!s.failed())
            if (auto* smooth = GetComponent<game::SmoothMove>()) smooth->AddStreamPack(p, q);
    }
};

inline void RegisterSmoothingTemplates(engine::Context& ctx) {
    ctx.RegisterTemplate("Truck", [](engine::Context& c) {
        engine::GameObject* go = c.CreateGameObject("Truck");
        auto* view = go->AddComponent<engine::NetworkView>();
        view->Observe(go->AddComponent<PoseStream>());
        go->AddComponent<game::SmoothMove>();
        return go;
    });
    ctx.RegisterTemplate("Crate", [](engine::Context& c) {
        engine::GameObject* go = c.CreateGameObject("Crate");
        go->AddComponent<engine::NetworkView>();
        go->AddComponent<game::SyncMove>();
        return go;
    });
    // Turns only about the vertical axis on the wire.
    ctx.RegisterTemplate("Flag", [](engine::Context& c) {
        engine::GameObject* go = c.CreateGameObject("Flag");
        go->AddComponent<engine::NetworkView>();
        auto* sync = go->AddComponent<game::SyncMove>();
        sync->syncRotX = false;
        sync->syncRotZ = false;
        return go;
    });
    // The names come from the speed cut to an int: "Spinner30", "Spinner-45" and "Spinner90". The
    // speed is captured by value because the template runs after the loop variable is gone.
    for (float speed : {30.0f, -45.0f, 90.0f}) {
        ctx.RegisterTemplate("Spinner" + std::to_string(static_cast<int>(speed)), [speed](engine::Context& c) {
            engine::GameObject* go = c.CreateGameObject("Spinner");
            go->AddComponent<engine::NetworkView>();
            go->AddComponent<game::RotateObjectSync>()->speed = speed;
            return go;
        });
    }
    ctx.RegisterTemplate("Spinner", [](engine::Context& c) {
        engine::GameObject* go = c.CreateGameObject("Spinner");
        go->AddComponent<engine::NetworkView>();
        go->AddComponent<game::RotateObjectSync>();
        return go;
    });
}

struct Member {
    // Registering the same templates in each member lets a name sent by one be built by another.
    // It happens before the network is installed, so no copy can be asked for too early.
    Member(net::ManualClock& clock, net::MemoryNetwork& network) : ctx({.seed = 1, .virtualDt = 0.02}) {
        ctx.log().SetStderr(false);
        RegisterSmoothingTemplates(ctx);
        service = &engine::InstallNetwork(ctx, &clock, &network);
    }
    engine::Context ctx;
    engine::NetworkService* service;
    net::Client& client() { return service->client(); }

    // Gives null both when this member has no such view and when the view's object lacks a T.
    template <class T> T* On(int viewId) {
        engine::NetworkView* v = service->FindView(viewId);
        return v ? v->GetComponent<T>() : nullptr;
    }
    engine::GameObject* Create(const std::string& templateName, engine::Vector3 pos = {},
                               engine::Quaternion rot = engine::Quaternion::identity()) {
        engine::Context::Scope scope(ctx);
        return service->Instantiate(templateName, pos, rot);
    }
};

inline int ViewOf(engine::GameObject* go) { return go->GetComponent<engine::NetworkView>()->viewID(); }

class RoomTest : public ::testing::Test {
protected:
    static constexpr double kDt = 0.02;

    RoomTest() : network(clock, 7) {
        listener = network.Listen("server");
        server = std::make_unique<net::Server>(*listener, clock);
    }

    // The new member is in the list before it connects, because PumpUntil steps just the listed
    // ones. The reference stays valid through later joins, since the vector holds pointers.
    Member& Join() {
        members.push_back(std::make_unique<Member>(clock, network));
        Member& m = *members.back();
        net::ClientSettings s;
        s.address = "server";
        s.nickname = "m" + std::to_string(members.size());
        EXPECT_TRUE(m.client().Connect(s));
        EXPECT_TRUE(PumpUntil([&] { return m.client().IsConnectedAndReady(); }));
        if (members.size() == 1) EXPECT_TRUE(m.client().CreateRoom("room", {}));
        else EXPECT_TRUE(m.client().JoinRoom("room"));
        EXPECT_TRUE(PumpUntil([&] { return m.client().InRoom(); }));
        return m;
    }

    // The server runs before the members, so what a member sends in one step is serviced in the
    // next step at the earliest.
    void Step() {
        clock.Advance(kDt);
        server->Service();
        for (auto& m : members) m->ctx.StepBy(kDt);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    // The predicate is asked before each step and once more at the end, so it must bear repeated
    // calls. The default 300 steps are 6 s of virtual time.
    template <class P> bool PumpUntil(P pred, int steps = 300) {
        for (int i = 0; i < steps && !pred(); ++i) Step();
        return pred();
    }

    // The order matters: destruction runs upwards, so members go before the server, and the clock,
    // which the others refer to, goes last.
    net::ManualClock clock;
    net::MemoryNetwork network;
    std::unique_ptr<net::ServerTransport> listener;
    std::unique_ptr<net::Server> server;
    std::vector<std::unique_ptr<Member>> members;
};

}  // namespace mptest
