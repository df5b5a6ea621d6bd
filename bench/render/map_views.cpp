// The view from each map's first respawn point, as the game's start camera sees it: one frame of
// the render front end (culling, batching) on the counting backend, with the frame's draw calls
// and triangles as counters. Goal for the weak tier: at most 100 draw calls, 100 000 triangles.
//
// MapFrameGL draws the same view through the GL backend offscreen at 1280x720 (llvmpipe here:
// the time is software raster, so compare maps and versions, not phones).
//
//   map_views_bench                      every map
//   map_views_bench --benchmark_filter=City
//   map_views_bench --benchmark_filter=MapFrameGL
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Context.h"
#include "engine/platform/GLContext.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "game/content/MapLooks.h"
#include "game/content/MapScene.h"
#include "game/core/GameTypes.h"

namespace {

struct MapView {
    explicit MapView(std::unique_ptr<engine::RenderBackend> backend = engine::CreateNullBackend(),
                     engine::GLContext* gl = nullptr)
        : render(ctx, std::move(backend), gl) {}
    engine::Context ctx{engine::Context::Options{.seed = 1, .virtualDt = 1.0 / 60}};
    engine::RenderSystem render;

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

void BM_MapFrameGL(benchmark::State& state, std::string name) {
    std::string why;
    auto gl = engine::CreateOffscreenGLContext(&why);
    if (!gl) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return;
    }
    auto backend = engine::CreateGLBackend({}, &why);
    if (!backend) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto view = std::make_unique<MapView>(std::move(backend), gl.get());
    if (!view->Load(name)) {
        state.SkipWithError(("map " + name + " did not load").c_str());
        return;
    }
    engine::Image sink;
    for (auto _ : state) {
        view->render.RenderFrame();
        view->render.ReadScreen(sink);  // waits for the frame to finish
    }
    const engine::FrameStats& f = view->render.lastFrame();
    state.counters["draw_calls"] = f.drawCalls;
    state.counters["triangles"] = f.triangles;
    view.reset();  // GL objects go while the context is current
}

}  // namespace

int main(int argc, char** argv) {
    for (std::string_view name : game::kMapIDNames)
        benchmark::RegisterBenchmark(("MapView/" + std::string(name)).c_str(), BM_MapView, std::string(name))
            ->Unit(benchmark::kMicrosecond);
    for (std::string_view name : game::kMapIDNames)
        benchmark::RegisterBenchmark(("MapFrameGL/" + std::string(name)).c_str(), BM_MapFrameGL, std::string(name))
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
