#pragma once
// Worlds for the character tests: a lone character on a flat ground box on a virtual clock, and
// members of a room over an in-process server.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Physics.h"
#include "engine/store/ContextStore.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterMotor.h"
#include "game/content/MapPhysics.h"
#include "game/content/MapScene.h"
#include "game/content/Templates.h"
#include "game/core/DataModel.h"
#include "game/core/GameController.h"
#include "game/multiplayer/MultiplayerController.h"
#include "net/MemoryTransport.h"
#include "net/Server.h"

namespace chartest {

inline const std::string kData = TT_DATA_DIR;

// One character, owned here (no network), on a 200 x 200 ground whose top is y = 0.
class SoloWorld : public ::testing::Test {
protected:
    static constexpr double kDt = 1.0 / 60;

    SoloWorld() : ctx({.seed = 1, .virtualDt = kDt}) {
        ctx.log().SetStderr(false);
        scope = std::make_unique<engine::Context::Scope>(ctx);
        game::RegisterGameTemplates(ctx, kData);
        ground = ctx.CreateGameObject("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>(engine::Vector3{200, 1, 200});
    }

    game::CharacterMotor* Spawn(engine::Vector3 at, float yaw = 0) {
        engine::GameObject* go = ctx.Instantiate(game::kPlayerPrefab, at, engine::Quaternion::Euler(0, yaw, 0));
        EXPECT_NE(go, nullptr);
        auto* m = go->GetComponent<game::CharacterMotor>();
        // Aim straight ahead, so the start turn keeps the heading.
        m->SetTargetAndLookPoint(at + engine::Quaternion::Euler(0, yaw, 0) * engine::Vector3{0, 0, 100});
        ctx.Step();  // Start: full health, the start turn
        return m;
    }
    // A match controller that only carries the camera mode.
    game::GameController* CameraMode(game::CameraMode mode) {
        engine::GameObject* go = ctx.CreateGameObject("GameController");
        auto* gc = go->AddComponent<game::GameController>();
        go->SetActive(false);
        gc->cameraMode = mode;
        return gc;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) ctx.Step();
    }
    template <class P> int FramesUntil(P pred, int limit = 600) {
        for (int i = 1; i <= limit; ++i) {
            ctx.Step();
            if (pred()) return i;
        }
        return -1;
    }

    engine::Context ctx;
    std::unique_ptr<engine::Context::Scope> scope;
    engine::GameObject* ground = nullptr;
};

// ---------------------------------------------------------------- members over a room server

struct Member {
    Member(net::ManualClock& clock, net::MemoryNetwork& network, bool connect = true) : ctx({.virtualDt = 0.02}) {
        ctx.log().SetStderr(false);
        engine::Context::Scope scope(ctx);
        engine::AttachSettingsStore(ctx, engine::SettingsStore::OpenInMemory(ctx.log()));
        net = &engine::InstallNetwork(ctx, &clock, &network);
        game::RegisterMapPhysics(ctx);
        game::RegisterMapScenes(ctx, kData + "/maps");
        game::RegisterGameTemplates(ctx, kData);
        ctx.RegisterScene("MainMenu", [](engine::Context&) {});
        engine::GameObject* managers = ctx.CreateGameObject("Managers");
        managers->AddComponent<game::DataModel>();
        mc = managers->AddComponent<game::MultiplayerController>();
        ctx.log().StartCapture();
        if (!connect) return;
        net::ClientSettings s;
        s.address = "server";
        EXPECT_TRUE(net->client().Connect(s));
    }
    engine::Context ctx;
    engine::NetworkService* net;
    game::MultiplayerController* mc;

    template <class F> auto In(F f) {
        engine::Context::Scope scope(ctx);
        return f();
    }
    game::GameController* gc() { return In([] { return game::GameController::instance(); }); }
    game::CharacterMotor* ours() { game::GameController* g = gc(); return g ? g->OurPlayer.get() : nullptr; }
    int viewOf(game::CharacterMotor* m) { return m->GetComponent<engine::NetworkView>()->viewID(); }
    game::CharacterMotor* copyOf(int viewId) {
        auto* v = net->FindView(viewId);
        return v ? v->GetComponent<game::CharacterMotor>() : nullptr;
    }
};

class RoomTest : public ::testing::Test {
protected:
    RoomTest() : network(clock, 5) {
        listener = network.Listen("server");
        server = std::make_unique<net::Server>(*listener, clock);
    }
    Member& Add() {
        members.push_back(std::make_unique<Member>(clock, network));
        Member& m = *members.back();
        EXPECT_TRUE(PumpUntil([&] { return m.net->client().InLobby(); }));
        return m;
    }
    void Step() {
        clock.Advance(0.02);
        server->Service();
        for (auto& m : members) m->ctx.StepBy(0.02);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    template <class P> bool PumpUntil(P pred, int steps = 1500) {
        for (int i = 0; i < steps && !pred(); ++i) Step();
        return pred();
    }
    Member& Join(game::MapID map = game::MapID::Empty) {
        Member& m = Add();
        m.In([&] {
            game::MultiplayerController::SetGameType(game::GameMode::Sandbox);
            m.mc->selectedMapID = map;
            if (members.size() == 1) m.mc->CreateRoom("match", 10);
            else m.mc->JoinRandomRoomWithThisName("match");
            return 0;
        });
        EXPECT_TRUE(PumpUntil([&] { return m.ours() != nullptr && m.gc()->isJoinedRoom; })) << "member " << members.size();
        return m;
    }

    net::ManualClock clock;
    net::MemoryNetwork network;
    std::unique_ptr<net::ServerTransport> listener;
    std::unique_ptr<net::Server> server;
    std::vector<std::unique_ptr<Member>> members;
};

}  // namespace chartest
