// Navigation costs at map scale: building the mesh of a 200 m x 200 m map with a few hundred
// boxes at load, finding paths across it, and one frame of many agents walking it.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/nav/Nav.h"

using namespace engine;

namespace {

// Ground plus `boxes` boxes (a fifth of them turned), a few ramps, seeded so every run is alike.
NavGeometry Map(int boxes) {
    NavGeometry g;
    g.AddBox({0, -0.5f, 0}, Quaternion::identity(), {200, 1, 200});
    Random rng(7);
    for (int i = 0; i < boxes; ++i) {
        const Vector3 size{rng.Range(1.0f, 8.0f), rng.Range(0.5f, 6.0f), rng.Range(1.0f, 8.0f)};
        const Vector3 at{rng.Range(-95.0f, 95.0f), size.y * 0.5f, rng.Range(-95.0f, 95.0f)};
        const float yaw = (i % 5 == 0) ? rng.Range(0.0f, 90.0f) : 0.0f;
        g.AddBox(at, Quaternion::Euler(0, yaw, 0), size);
    }
    for (int i = 0; i < 10; ++i)
        g.AddWedge({-90.0f + 18.0f * static_cast<float>(i), 1, 60}, Quaternion::Euler(0, 36.0f * static_cast<float>(i), 0), {3, 2, 6});
    return g;
}

void BM_BuildMap(benchmark::State& state) {
    const NavGeometry g = Map(static_cast<int>(state.range(0)));
    NavMeshBuildSettings s;
    s.cellSize = static_cast<float>(state.range(1)) / 100.0f;
    int polys = 0;
    for (auto _ : state) {
        NavMeshBuildResult r = NavMeshBuilder::Build(g, s);
        if (!r) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        polys = r.mesh->polygonCount();
        benchmark::DoNotOptimize(r.mesh);
    }
    state.counters["polygons"] = polys;
    state.counters["triangles"] = static_cast<double>(g.triangleCount());
}
BENCHMARK(BM_BuildMap)->Args({300, 25})->Args({300, 30})->Args({600, 25})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindPathAcrossMap(benchmark::State& state) {
    NavMeshBuildResult r = NavMeshBuilder::Build(Map(300));
    if (!r) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    Random rng(3);
    NavMeshPath path;
    for (auto _ : state) {
        const Vector3 a{rng.Range(-95.0f, 95.0f), 0, rng.Range(-95.0f, 95.0f)};
        const Vector3 b{rng.Range(-95.0f, 95.0f), 0, rng.Range(-95.0f, 95.0f)};
        benchmark::DoNotOptimize(r.mesh->FindPath(a, b, path));
    }
}
BENCHMARK(BM_FindPathAcrossMap)->Unit(benchmark::kMicrosecond);

// One frame of `range(0)` agents chasing targets across the map (paths re-set every 2 s, as
// zombies do).
void BM_AgentsFrame(benchmark::State& state) {
    Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    ctx.log().SetStderr(false);
    if (!NavWorld::Of(ctx).Build(ctx, Map(300))) {
        state.SkipWithError("build failed");
        return;
    }
    std::vector<NavMeshAgent*> agents;
    Random& rng = ctx.random();
    for (int i = 0; i < state.range(0); ++i) {
        GameObject* go = ctx.CreateGameObject("Zombie");
        go->transform().SetPosition({rng.Range(-90.0f, 90.0f), 0, rng.Range(-90.0f, 90.0f)});
        agents.push_back(go->AddComponent<NavMeshAgent>());
    }
    ctx.Step();
    int64_t frame = 0;
    for (auto _ : state) {
        if (frame++ % 120 == 0)
            for (NavMeshAgent* a : agents) a->SetDestination({rng.Range(-90.0f, 90.0f), 0, rng.Range(-90.0f, 90.0f)});
        ctx.Step();
    }
}
BENCHMARK(BM_AgentsFrame)->Arg(21)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
