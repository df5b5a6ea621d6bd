// 21 zombies walking the mesh of ZArena1 after four characters (the player and three bots) in an
// offline survival game on the virtual clock: the wall time of a frame with them ("frame_ms") and
// without them ("base_ms"), so "zombies_ms" is what the zombies' agents, brains, poses and streams
// cost a frame. The zombies are made unkillable so that all 21 stay for the whole run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/store/ContextStore.h"
#include "game/arena/ArenaScript.h"
#include "game/bots/BotManager.h"
#include "game/catalog/CatalogLoader.h"
#include "game/catalog/DataModel.h"
#include "game/content/MapNav.h"
#include "game/content/MapPhysics.h"
#include "game/content/MapScene.h"
#include "game/content/Templates.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/zombies/ZombieBot.h"
#include "game/zombies/ZombieTemplates.h"

namespace {

constexpr double kDt = 0.02;

struct Survival {
    engine::Context ctx{{.seed = 5, .virtualDt = kDt}};
    game::CatalogContent catalog;
    bool ready = false;

    explicit Survival(game::GameMode mode) {
        ctx.log().SetStderr(false);
        engine::Context::Scope scope(ctx);
        const std::string data = TT_DATA_DIR;
        catalog = game::LoadCatalogDir(data + "/catalog").content;
        engine::AttachSettingsStore(ctx, engine::SettingsStore::OpenInMemory(ctx.log()));
        engine::InstallNetwork(ctx);
        game::RegisterMapPhysics(ctx);
        game::RegisterMapNav(ctx);
        game::RegisterMapScenes(ctx, data + "/maps");
        game::RegisterGameTemplates(ctx, data);
        ctx.RegisterScene("MainMenu", [](engine::Context&) {});
        engine::GameObject* managers = ctx.CreateGameObject("Managers");
        managers->AddComponent<game::DataModel>(catalog);
        auto* mc = managers->AddComponent<game::MultiplayerController>();
        game::BotSettings& bots = game::GetBotSettings(ctx);
        bots.offlineCount = 3;
        bots.seed = 5;
        game::MultiplayerController::SetGameType(mode);
        mc->selectedMapID = game::MapID::ZArena1;
        mc->SetOfflineMode(true);
        mc->CreateRoom("", 1);
        for (int i = 0; i < 3000 && !ready; ++i) {
            ctx.StepBy(kDt);
            game::GameController* gc = game::GameController::instance();
            ready = gc && gc->OurPlayer && gc->OtherPlayers.size() == 3;
        }
    }
    void AddZombies(int n) {
        engine::Context::Scope scope(ctx);
        game::ArenaScript* arena = game::ArenaScript::instance();
        auto* net = engine::GetNetwork(ctx);
        for (int i = 0; arena && net && !arena->ZombieSpawnPoints.empty() && i < n; ++i) {
            engine::Transform* p = arena->ZombieSpawnPoints[static_cast<size_t>(i) % arena->ZombieSpawnPoints.size()].get();
            const char* kind = game::zombies::kZombieKinds[static_cast<size_t>(i) % game::zombies::kZombieKinds.size()];
            if (engine::GameObject* go = net->Instantiate(kind, p->position(), engine::Quaternion::identity()))
                go->GetComponent<game::zombies::BotController>()->hp = 1e9f;
        }
    }
    // Wall milliseconds per frame over `frames` frames.
    double Run(int frames) {
        engine::Context::Scope scope(ctx);
        const auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) ctx.StepBy(kDt);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count() / frames;
    }
};

// One iteration: a second of game each, with and without the zombies.
void BM_TwentyOneZombiesAndFourCharacters(benchmark::State& state) {
    Survival with(game::GameMode::ZombieSurvival), without(game::GameMode::PvP);
    if (!with.ready || !without.ready) {
        state.SkipWithError("the characters did not join");
        return;
    }
    with.AddZombies(21);
    with.Run(50);
    without.Run(50);
    double frame = 0, base = 0;
    int n = 0;
    for (auto _ : state) {
        frame += with.Run(50);
        base += without.Run(50);
        ++n;
    }
    engine::Context::Scope scope(with.ctx);
    state.counters["frame_ms"] = frame / n;
    state.counters["base_ms"] = base / n;
    state.counters["zombies_ms"] = (frame - base) / n;
    state.counters["alive"] = game::zombies::GetZombieRoster(with.ctx).AliveCount();
}
BENCHMARK(BM_TwentyOneZombiesAndFourCharacters)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
