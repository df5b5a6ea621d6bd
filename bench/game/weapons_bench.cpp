// Ten shooters in one process, each firing the fastest gun of the weapons file at a target 15 m
// away for 10 s of game at 60 frames a second: the shots' projectiles in flight, their line tests
// and the damage calls. Reported as time per frame ("frame"); "shots" and "hits" per run check
// that the load is the one meant.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "game/character/Health.h"
#include "game/content/Templates.h"
#include "game/weapons/Weapons.h"
#include "game/weapons/WeaponsPoolManager.h"

namespace {

using engine::Vector3;

constexpr float kDt = 1.0f / 60;
constexpr int kShooters = 10;
constexpr int kFrames = 600;  // 10 s

class Target : public engine::Component, public game::IDamageReciver {
public:
    int hits = 0;
    void Damage(float, int) override { ++hits; }
    void Heal(float) override {}
};

// The gun with the highest pace that fires projectiles.
game::WeaponData Fastest(engine::Context& ctx) {
    game::WeaponData best;
    best.fireRate = 0;
    std::string path = TT_DATA_DIR;
    path += "/weapons/weapons.json";
    for (const game::WeaponData& d : game::LoadWeaponData(ctx, path))
        if (!d.melee && !d.bulletPivots.empty() && d.fireRate > best.fireRate) best = d;
    return best;
}

struct Range {
    std::unique_ptr<engine::Context> ctx;
    std::unique_ptr<engine::Context::Scope> scope;
    std::vector<game::BaseWeaponScript*> guns;
    std::vector<Target*> targets;
    std::vector<float> untilShot;
    game::WeaponData data;

    Range() {
        ctx = std::make_unique<engine::Context>(engine::Context::Options{.seed = 1, .virtualDt = kDt});
        ctx->log().SetStderr(false);
        scope = std::make_unique<engine::Context::Scope>(*ctx);
        game::RegisterGameTemplates(*ctx, TT_DATA_DIR);
        ctx->CreateGameObject("WeaponsPool")->AddComponent<game::WeaponsPoolManager>();
        engine::GameObject* ground = ctx->CreateGameObject("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>(Vector3{200, 1, 200});
        data = Fastest(*ctx);
        data.magazineCapacity = 0;  // an endless magazine: the run measures shots, not reloads
        for (int i = 0; i < kShooters; ++i) {
            const float x = 3.0f * static_cast<float>(i);
            engine::GameObject* t = ctx->CreateGameObject("Target");
            t->transform().SetPosition({x, 1, 15});
            t->AddComponent<engine::CapsuleCollider>(0.4f, 1.8f);
            targets.push_back(t->AddComponent<Target>());
            engine::GameObject* g = ctx->CreateGameObject("Gun");
            g->transform().SetPosition({x, 1.3f, 0});
            auto* w = g->AddComponent<game::BaseWeaponScript>();
            w->data = data;
            w->Prepare();
            w->aimPoint = {x, 1, 15};
            w->hasAimPoint = true;
            guns.push_back(w);
            untilShot.push_back(0);
        }
        ctx->Step();  // the pools start
    }

    // One frame: each gun fires when its interval is up, as the attack clip's event would.
    void Frame() {
        for (size_t i = 0; i < guns.size(); ++i) {
            untilShot[i] -= kDt;
            if (untilShot[i] <= 0) {
                untilShot[i] += 1.0f / data.fireRate;
                guns[i]->PushBullet();
            }
        }
        ctx->Step();
    }
};

void BM_TenShootersTenSeconds(benchmark::State& state) {
    long shots = 0, hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Range range;
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f) range.Frame();
        state.PauseTiming();
        for (auto* g : range.guns) shots += g->shootedBulletsCount;
        for (auto* t : range.targets) hits += t->hits;
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["frame"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["shots"] = static_cast<double>(shots) / runs;
    state.counters["hits"] = static_cast<double>(hits) / runs;
}
BENCHMARK(BM_TenShootersTenSeconds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
