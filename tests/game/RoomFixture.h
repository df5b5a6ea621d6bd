#pragma once
#include <optional>
// Several room members in one process: each a game Context with the room service, the map
// scenes (with colliders) and the templates, all on one in-process room server over the
// in-memory transport, stepped by one clock.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/store/ContextStore.h"
#include "game/character/CharacterMotor.h"
#include "game/content/MapPhysics.h"
#include "game/content/MapScene.h"
#include "game/content/Templates.h"
#include "game/catalog/DataModel.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"
#include "net/MemoryTransport.h"
#include "net/Server.h"

namespace gametest {

inline const std::string kRoomData = TT_DATA_DIR;

struct Member {
    // `catalog`: the content the member's catalog holds (none: an empty catalog).
    Member(net::ManualClock& clock, net::MemoryNetwork& network, bool connect = true,
           const game::CatalogContent* catalog = nullptr)
        : ctx({.virtualDt = 0.02}) {
        ctx.log().SetStderr(false);
        engine::Context::Scope scope(ctx);
        engine::AttachSettingsStore(ctx, engine::SettingsStore::OpenInMemory(ctx.log()));
        net = &engine::InstallNetwork(ctx, &clock, &network);
        game::RegisterMapPhysics(ctx);
        game::RegisterMapScenes(ctx, kRoomData + "/maps");
        game::RegisterGameTemplates(ctx, kRoomData);
        ctx.RegisterScene("MainMenu", [](engine::Context&) {});
        engine::GameObject* managers = ctx.CreateGameObject("Managers");
        if (catalog) managers->AddComponent<game::DataModel>(*catalog);
        else managers->AddComponent<game::DataModel>();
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
        members.push_back(std::make_unique<Member>(clock, network, true, catalog ? &*catalog : nullptr));
        Member& m = *members.back();
        EXPECT_TRUE(PumpUntil([&] { return m.net->client().InLobby(); }));
        return m;
    }
    void Step() {
        clock.Advance(0.02);
        if (server) server->Service();
        for (auto& m : members) m->ctx.StepBy(0.02);
    }
    // The server process dies: every link drops with no word from it.
    void KillServer() {
        server.reset();
        listener.reset();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    template <class P> bool PumpUntil(P pred, int steps = 1500) {
        for (int i = 0; i < steps && !pred(); ++i) Step();
        return pred();
    }
    // The first member creates the room; the others join it by name.
    Member& Join(game::GameMode mode = game::GameMode::Sandbox, game::MapID map = game::MapID::Empty) {
        Member& m = Add();
        m.In([&] {
            game::MultiplayerController::SetGameType(mode);
            m.mc->selectedMapID = map;
            if (members.size() == 1) m.mc->CreateRoom("match", 10);
            else m.mc->JoinRandomRoomWithThisName("match");
            return 0;
        });
        EXPECT_TRUE(PumpUntil([&] { return m.ours() != nullptr && m.gc()->isJoinedRoom; })) << "member " << members.size();
        return m;
    }

    // True once every member sees every other member's character.
    bool AllSeeEachOther() {
        return PumpUntil([&] {
            for (auto& m : members)
                if (m->gc()->OtherPlayers.size() != members.size() - 1) return false;
            return true;
        });
    }

    net::ManualClock clock;
    net::MemoryNetwork network;
    // Set before the first Add() for members whose catalog holds the shipped content.
    std::optional<game::CatalogContent> catalog;
    std::unique_ptr<net::ServerTransport> listener;
    std::unique_ptr<net::Server> server;
    std::vector<std::unique_ptr<Member>> members;
};

}  // namespace gametest
