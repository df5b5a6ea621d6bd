// Nine bots and the local player in an offline PvP game on City, on the virtual clock at 50
// frames a second: how many game seconds one wall second plays ("speedup", one core), and the
// share of the frame the bots' sensing and thinking take ("brain_share"). "frags" checks that the
// bots really fought during the run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/network/NetworkService.h"
#include "engine/store/ContextStore.h"
#include "game/bots/BotController.h"
#include "game/bots/BotManager.h"
#include "game/catalog/CatalogLoader.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMotor.h"
#include "game/content/MapNav.h"
#include "game/content/MapPhysics.h"
#include "game/content/MapScene.h"
#include "game/content/Templates.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"

namespace {

// Builds a complete offline match, steps it until the bots have joined, and then times further
// steps of the same match. The setup and the timed loop advance the game by this same step, so
// game time is simply frames times kDt. The figures come from running totals kept by the match,
// read before and after the loop, so what happened while the bots were joining is not counted. The
// constructor's context scope ends with it, so the benchmark opens its own before it reads those
// totals.
constexpr double kDt = 0.02;
constexpr int kBots = 9;

struct CityMatch {
    engine::Context ctx{{.seed = 7, .virtualDt = kDt}};
    game::CatalogContent catalog;
    bool ready = false;

    CityMatch() {
        ctx.log().SetStderr(false);
        engine::Context::Scope scope(ctx);
        const std::string data = TT_DATA_DIR;
        catalog = game::LoadCatalogDir(data + "/catalog").content;
        // The settings live in memory only, so a run neither reads nor changes a player's stored
        // ones.
        engine::AttachSettingsStore(ctx, engine::SettingsStore::OpenInMemory(ctx.log()));
        engine::InstallNetwork(ctx);
        game::RegisterMapPhysics(ctx);
        game::RegisterMapNav(ctx);  // the bots walk City's mesh, as in the game
        game::RegisterMapScenes(ctx, data + "/maps");
        game::RegisterGameTemplates(ctx, data);
        // An empty scene under this name, so that loading it works without building the menu.
        ctx.RegisterScene("MainMenu", [](engine::Context&) {});
        engine::GameObject* managers = ctx.CreateGameObject("Managers");
        managers->AddComponent<game::DataModel>(catalog);
        auto* mc = managers->AddComponent<game::MultiplayerController>();
        // Count, difficulty and seed are set before the room is created, so they are in place when
        // the match starts.
        game::BotSettings& bots = game::GetBotSettings(ctx);
        bots.offlineCount = kBots;
        bots.difficulty = game::BotDifficulty::Normal;
        bots.seed = 7;
        game::MultiplayerController::SetGameType(game::GameMode::PvP);
        mc->selectedMapID = game::MapID::City;
        mc->SetOfflineMode(true);
        mc->CreateRoom("", 1);
        // Stops as soon as all nine bots are counted, or after 3000 steps, which is 60 game
        // seconds. In the second case ready stays false, and the caller has to check it.
        for (int i = 0; i < 3000 && !ready; ++i) {
            ctx.StepBy(kDt);
            ready = Bots() == kBots;
        }
    }
    // Returns 0 while there is no game controller yet, which lets the constructor call it from the
    // first step on. References that no longer resolve, and players without a BotController, are
    // not counted.
    int Bots() {
        int n = 0;
        if (game::GameController* gc = game::GameController::instance())
            for (const auto& r : gc->OtherPlayers)
                if (game::CharacterMotor* m = r.get(); m && m->GetComponent<game::BotController>()) ++n;
        return n;
    }
    // A sum over the bots present now of time accumulated since each one started, so a single call
    // says little; the benchmark takes the difference of two.
    double BrainSeconds() {
        double s = 0;
        if (game::GameController* gc = game::GameController::instance())
            for (const auto& r : gc->OtherPlayers)
                if (game::CharacterMotor* m = r.get())
                    if (auto* c = m->GetComponent<game::BotController>()) s += c->busySeconds;
        return s;
    }
    int Frags() {
        int n = 0;
        if (game::GameController* gc = game::GameController::instance())
            for (const game::CharacterScore& c : gc->Scores()) n += c.frags;
        return n;
    }
};

// One iteration: a second of game.
void BM_NineBotsOnCity(benchmark::State& state) {
    CityMatch match;
    if (!match.ready) {
        // The return is needed as well: SkipWithError only marks the run and does not leave the
        // function.
        state.SkipWithError("the bots did not join");
        return;
    }
    engine::Context::Scope scope(match.ctx);
    // 1 / 0.02 gives 50 frames, one second of game per iteration.
    const int framesPerIteration = static_cast<int>(1 / kDt);
    const double brainBefore = match.BrainSeconds();
    const int fragsBefore = match.Frags();
    double wall = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Timed by hand because the ratios below need the wall time as a number inside the
        // function.
        const auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < framesPerIteration; ++i) match.ctx.StepBy(kDt);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        frames += framesPerIteration;
    }
    // Sixty iterations are 3000 frames, or 60 game seconds; if they took 2 wall seconds, speedup
    // would be 30.
    const double game = static_cast<double>(frames) * kDt;
    state.counters["speedup"] = wall > 0 ? game / wall : 0;
    state.counters["brain_share"] = wall > 0 ? (match.BrainSeconds() - brainBefore) / wall : 0;
    state.counters["frags"] = match.Frags() - fragsBefore;
}
// The count is fixed so that every run covers the same stretch of the match, and the library need
// not repeat the costly setup to find a count of its own.
BENCHMARK(BM_NineBotsOnCity)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
