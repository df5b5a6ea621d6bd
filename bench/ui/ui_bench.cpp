// The demo screen (every widget, Latin and Cyrillic text) measured without a GPU: what one UI frame
// costs the CPU, and what a finger's raycast costs.
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"
#include "engine/ui/demo/UIDemo.h"

namespace {

struct DemoScreen {
    engine::Context ctx{engine::Context::Options{.seed = 1, .virtualDt = 1.0 / 60}};
    DemoScreen(float w, float h) {
        // The scope covers only the building of the screen and ends with the constructor, so the
        // benchmarks reach the UI system through ctx explicitly.
        engine::Context::Scope scope(ctx);
        engine::ui::UISystem::Of(ctx).SetScreenSizeOverride({w, h});
        engine::ui::BuildUIDemo(ctx);
        // Two frames run here, before any timing, so that first-frame work is not measured.
        ctx.RunFrames(2);
    }
};

void BM_UIFrame(benchmark::State& state) {
    DemoScreen screen(static_cast<float>(state.range(0)), static_cast<float>(state.range(1)));
    auto& ui = engine::ui::UISystem::Of(screen.ctx);
    engine::UIDrawList list;
    for (auto _ : state) {
        // Emptied on every pass, so after the loop the list holds one frame and the counters below
        // describe that frame, not a sum.
        list.Clear();
        ui.Build(list);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    state.counters["draw_calls"] = static_cast<double>(list.commands.size());
    // Three indices make a triangle: 300 indices count as 100.
    state.counters["triangles"] = static_cast<double>(list.indices.size() / 3);
    state.counters["graphics"] = ui.lastGraphicCount;
}
BENCHMARK(BM_UIFrame)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void BM_UILayoutOnly(benchmark::State& state) {
    DemoScreen screen(1280, 720);
    auto& ui = engine::ui::UISystem::Of(screen.ctx);
    for (auto _ : state) ui.Layout();
}
BENCHMARK(BM_UILayoutOnly)->Unit(benchmark::kMicrosecond);

void BM_UIRaycast(benchmark::State& state) {
    DemoScreen screen(1280, 720);
    auto& ui = engine::ui::UISystem::Of(screen.ctx);
    // Laid out once before the loop, so that the first layout is not timed with the raycasts.
    ui.Layout();
    size_t hits = 0;
    for (auto _ : state) {
        auto r = ui.Raycast({640, 290});
        hits = r.size();
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_UIRaycast)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
