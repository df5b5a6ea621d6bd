// The brain's cost per bot and frame on a map-sized mesh: bots wandering (path planning
// included) and bots in a fight with a few enemies in sight.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Random.h"
#include "engine/nav/Nav.h"
#include "game/bots/BotBrain.h"

using namespace engine;

namespace {

// Ground plus a few hundred boxes, seeded so every run is alike.
std::shared_ptr<NavMesh> MapMesh() {
    NavGeometry g;
    // The slab is 1 thick and centred at -0.5, so its top lies at height 0 and it reaches 100 to
    // each side.
    g.AddBox({0, -0.5f, 0}, Quaternion::identity(), {200, 1, 200});
    Random rng(7);
    for (int i = 0; i < 300; ++i) {
        const Vector3 size{rng.Range(1.0f, 8.0f), rng.Range(0.5f, 6.0f), rng.Range(1.0f, 8.0f)};
        // Half the height as centre puts each box on the ground. Centres stay within 95 and half
        // widths within 4, so no box hangs over the edge at 100.
        g.AddBox({rng.Range(-95.0f, 95.0f), size.y * 0.5f, rng.Range(-95.0f, 95.0f)}, Quaternion::identity(), size);
    }
    NavMeshBuildSettings s;
    s.cellSize = 0.3f;
    return NavMeshBuilder::Build(g, s).mesh;
}

// One bot's closed loop: the senses go into the brain, and Frame writes the resulting movement
// back into the senses.
struct Bot {
    game::BotBrain brain;
    game::BotSenses senses;
};

std::vector<std::unique_ptr<Bot>> MakeBots(const NavMesh* mesh, int count) {
    std::vector<std::unique_ptr<Bot>> bots;
    for (int i = 0; i < count; ++i) {
        // The brain gets a bare pointer, so the mesh has to outlive the bots; both benchmarks
        // declare it first. The seeds count from 1, which gives each bot its own.
        auto b = std::make_unique<Bot>(Bot{game::BotBrain(mesh, game::BotDifficulty::Hard, static_cast<std::uint64_t>(i + 1)), {}});
        NavMeshHit hit;
        // Starts lie 16 apart along one side, from x = -80 to 48 for nine bots, and are moved to a
        // mesh point within 20.
        mesh->SamplePosition({-80.0f + 16.0f * static_cast<float>(i), 0, -80}, 20, hit);
        b->senses.position = hit.position;
        b->senses.dt = 0.02f;
        b->senses.hp = b->senses.maxHp = 100;
        b->senses.currentWeapon = "rifle";
        b->senses.weapons = {{"rifle", game::WeaponRange::Middle, 30, 90}, {"shotgun", game::WeaponRange::Close, 6, 24}};
        bots.push_back(std::move(b));
    }
    return bots;
}

void Frame(std::vector<std::unique_ptr<Bot>>& bots) {
    for (auto& b : bots) {
        game::BotSenses& s = b->senses;
        // Worked out anew each frame, because the position moved at the end of the last one.
        s.eyes = s.position + Vector3{0, 1.6f, 0};
        const game::BotCommand c = b->brain.Think(s);
        benchmark::DoNotOptimize(c);
        // At full direction this is 7 × 0.02 = 0.14 per frame. The step is applied directly, with
        // no physics, so the benchmark times little besides the brain.
        s.position += c.moveDirection * (7.0f * s.dt);
        s.time += s.dt;
    }
}

void BM_Wander(benchmark::State& state) {
    auto mesh = MapMesh();
    auto bots = MakeBots(mesh.get(), static_cast<int>(state.range(0)));
    for (auto _ : state) Frame(bots);
    // Read after the loop, when the iteration count is final. Inverting bots times frames per
    // second gives the time for one bot in one frame.
    state.counters["time_per_bot"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_Wander)->Arg(9)->Unit(benchmark::kMicrosecond);

void BM_Fight(benchmark::State& state) {
    auto mesh = MapMesh();
    auto bots = MakeBots(mesh.get(), static_cast<int>(state.range(0)));
    for (auto& b : bots) {
        // Four enemies stand 12 ahead at x offsets 0, 3, 6 and 9; those with e = 0 and 2 are
        // visible. Frame never moves them, so only the bot's own movement changes the distances.
        for (int e = 0; e < 4; ++e) {
            game::BotEnemy enemy;
            enemy.viewId = e + 1;
            enemy.position = b->senses.position + Vector3{3.0f * static_cast<float>(e), 0, 12};
            enemy.aimPoint = enemy.position + Vector3{0, 1.2f, 0};
            enemy.hp = 100;
            enemy.visible = e % 2 == 0;
            b->senses.enemies.push_back(enemy);
        }
    }
    for (auto _ : state) Frame(bots);
}
BENCHMARK(BM_Fight)->Arg(9)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
