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
#include "tests/game/RoomFixture.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/content/MapPhysics.h"
#include "game/content/MapScene.h"
#include "game/content/Templates.h"
#include "game/catalog/CatalogLoader.h"
#include "game/catalog/DataModel.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"
#include "net/MemoryTransport.h"
#include "net/Server.h"

namespace chartest {

inline const std::string kData = TT_DATA_DIR;

// The catalog the game ships, for tests whose characters wear real items.
inline game::CatalogContent ShippedCatalog() {
    game::CatalogLoadResult r = game::LoadCatalogDir(kData + "/catalog");
    EXPECT_TRUE(r.ok());
    return std::move(r.content);
}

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

using gametest::Member;
using gametest::RoomTest;

}  // namespace chartest
