// 30 grenades going off within one second among 200 bodies (crates that can be hurt, with rigid
// bodies) in the physics playground, where every blast also throws the bodies in reach: 2 s of
// game at 60 frames a second. Reported as time per frame ("frame"); "hits" per run checks that
// the blasts reached the bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Physics.h"
#include "game/character/Health.h"
#include "game/content/Templates.h"
#include "game/core/MatchState.h"
#include "game/weapons/Grenades.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace {

using engine::Vector3;

constexpr float kDt = 1.0f / 60;
constexpr int kBodies = 200;
constexpr int kBlasts = 30;
constexpr int kFrames = 120;

class Crate : public engine::Component, public game::IDamageReciver {
public:
    int hits = 0;
    void Damage(float, int) override { ++hits; }
    void Heal(float) override {}
};

struct Yard {
    std::unique_ptr<engine::Context> ctx;
    std::unique_ptr<engine::Context::Scope> scope;
    std::vector<Crate*> crates;
    engine::NetworkView* thrower = nullptr;
    game::WeaponsPoolManager* pools = nullptr;

    Yard() {
        ctx = std::make_unique<engine::Context>(engine::Context::Options{.seed = 1, .virtualDt = kDt});
        ctx->log().SetStderr(false);
        scope = std::make_unique<engine::Context::Scope>(*ctx);
        game::RegisterGameTemplates(*ctx, TT_DATA_DIR);
        game::GetMatchState(*ctx).gameType = game::GameMode::FunPhysics;
        pools = ctx->CreateGameObject("WeaponsPool")->AddComponent<game::WeaponsPoolManager>();
        engine::GameObject* ground = ctx->CreateGameObject("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>(Vector3{200, 1, 200});
        thrower = ctx->CreateGameObject("Thrower")->AddComponent<engine::NetworkView>();
        // A 20 x 10 grid, 1.5 m apart.
        for (int i = 0; i < kBodies; ++i) {
            engine::GameObject* go = ctx->CreateGameObject("Crate");
            go->transform().SetPosition({(i % 20) * 1.5f - 15, 0.5f, (i / 20) * 1.5f - 7.5f});
            go->AddComponent<engine::Rigidbody>()->SetMass(5);
            go->AddComponent<engine::BoxCollider>(Vector3{0.8f, 0.8f, 0.8f});
            crates.push_back(go->AddComponent<Crate>());
        }
        ctx->Step();
    }
    void Run() {
        for (int f = 0; f < kFrames; ++f) {
            // One grenade every other frame for the first second, each at a crate of the grid.
            if (f % 2 == 0 && f / 2 < kBlasts) {
                const Vector3 at = crates[static_cast<size_t>((f / 2) * 37 % kBodies)]->transform().position();
                if (auto* g = pools->CreateBullet<game::ArmGrenade>(game::BulletType::Grenade, at, {}, 0, false)) {
                    g->parentNetworkView = thrower;
                    g->Explode();
                }
            }
            ctx->Step();
        }
    }
};

void BM_ThirtyBlastsAmongTwoHundredBodies(benchmark::State& state) {
    long hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Yard yard;
        state.ResumeTiming();
        yard.Run();
        state.PauseTiming();
        for (auto* c : yard.crates) hits += c->hits;
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["frame"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["hits"] = static_cast<double>(hits) / runs;
}
BENCHMARK(BM_ThirtyBlastsAmongTwoHundredBodies)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
