// The view from each map's first respawn point, as the game's start camera sees it: one frame of
// the render front end (culling, batching) on the counting backend, with the frame's draw calls
// and triangles as counters. Goal for the weak tier: at most 100 draw calls, 100 000 triangles.
//
//   map_views_bench                      every map
//   map_views_bench --benchmark_filter=City
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Context.h"
#include "engine/render/RenderSystem.h"
#include "game/content/MapLooks.h"
#include "game/content/MapScene.h"
#include "game/core/GameTypes.h"

namespace {

struct MapView {
    engine::Context ctx{engine::Context::Options{.seed = 1, .virtualDt = 1.0 / 60}};
    engine::RenderSystem render{ctx, engine::CreateNullBackend()};

    bool Load(const std::string& name) {
        ctx.log().SetStderr(false);
        render.SetScreenSize(1280, 720);
        game::EnableMapLooks(ctx);
        game::RegisterMapScenes(ctx, std::string(TT_SOURCE_DIR) + "/data/maps");
        ctx.LoadScene(name);
        ctx.Step();
        ctx.Step();
        return ctx.activeSceneName() == name;
    }
};

void BM_MapView(benchmark::State& state, std::string name) {
    auto view = std::make_unique<MapView>();
    if (!view->Load(name)) {
        state.SkipWithError(("map " + name + " did not load").c_str());
        return;
    }
    for (auto _ : state) view->render.RenderFrame();
    const engine::FrameStats& f = view->render.lastFrame();
    state.counters["draw_calls"] = f.drawCalls;
    state.counters["triangles"] = f.triangles;
    state.counters["shadow_calls"] = f.shadowDrawCalls;
    state.counters["visible"] = f.visibleRenderers;
}

}  // namespace

int main(int argc, char** argv) {
    for (std::string_view name : game::kMapIDNames)
        benchmark::RegisterBenchmark(("MapView/" + std::string(name)).c_str(), BM_MapView, std::string(name))
            ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
