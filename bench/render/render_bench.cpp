/*
 * Measures the CPU side of rendering: frame preparation on a null backend, a particle step, and
 * whole frames on an offscreen GL context. Each benchmark builds its own seeded context, sets up
 * its objects outside the timed loop and repeats one piece of work inside it. The render
 * benchmarks step the context once beforehand and not again, so game time stands still while
 * frames are rendered. Their counters are read from the last frame once the loop is over.
 */
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/platform/GLContext.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/demo/DemoScene.h"

namespace {

using namespace engine;

// Called after the loop, outside the timing. The counters are assigned rather than summed, so they
// show a single frame whatever the iteration count.
void Figures(benchmark::State& state, const FrameStats& s) {
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["triangles"] = s.triangles;
    state.counters["visible"] = s.visibleRenderers;
}

// Culling, batching and sorting of the demo scene's views, without drawing.
void BM_FrontEnd_DemoScene(benchmark::State& state) {
    Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    RenderSystem render(ctx, CreateNullBackend());
    render.SetScreenSize(1280, 720);
    BuildDemoScene(ctx);
    ctx.Step();
    for (auto _ : state) render.RenderFrame();
    Figures(state, render.lastFrame());
}
BENCHMARK(BM_FrontEnd_DemoScene)->Unit(benchmark::kMicrosecond);

// A field of N boxes, a quarter of them in view: what culling and instancing cost per object.
void BM_FrontEnd_Boxes(benchmark::State& state) {
    Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    RenderSystem render(ctx, CreateNullBackend());
    auto* cam = ctx.CreateGameObject("Cam")->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->farClipPlane = 200;
    auto mesh = Mesh::Box();
    auto mat = Material::Create(Color::red());
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto* go = ctx.CreateGameObject("Box");
        // Rows of 100 boxes, 2 units apart: i = 250 lands at x = 50 * 2 - 100 = 0 and z = 2 * 2 +
        // 5 = 9. A thousand boxes reach z = 23, ten thousand reach z = 203.
        go->transform().SetPosition({static_cast<float>(i % 100) * 2 - 100, 0, static_cast<float>(i / 100) * 2 + 5});
        go->AddComponent<MeshRenderer>(mesh, mat);
    }
    ctx.Step();
    for (auto _ : state) render.RenderFrame();
    Figures(state, render.lastFrame());
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrontEnd_Boxes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Particles_Simulate(benchmark::State& state) {
    Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    auto* ps = ctx.CreateGameObject("Fx")->AddComponent<ParticleSystem>();
    ps->maxParticles = 100000;
    ps->rateOverTime = 0;
    // With no steady emission and a lifetime of a million seconds, 60 million steps of 1/60 s, the
    // emitted particles outlast the run and the item count stays true.
    ps->startLifetime = 1e6f;
    ps->gravityModifier = 1;
    ps->Emit(static_cast<int>(state.range(0)));
    for (auto _ : state) ps->Simulate(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Particles_Simulate)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A whole frame through GL (llvmpipe here: a software renderer, so this measures CPU raster).
void BM_GLFrame_DemoScene(benchmark::State& state) {
    std::string why;
    auto gl = CreateOffscreenGLContext(&why);
    if (!gl) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return;
    }
    Context ctx({.seed = 1, .virtualDt = 1.0 / 60});
    auto backend = CreateGLBackend({}, &why);
    if (!backend) {
        state.SkipWithError(why.c_str());
        return;
    }
    // The system gets a raw pointer to the GL context, which gl keeps owning; gl is declared
    // earlier and is therefore destroyed later.
    RenderSystem render(ctx, std::move(backend), gl.get());
    render.SetScreenSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    BuildDemoScene(ctx);
    ctx.Step();
    Image sink;
    for (auto _ : state) {
        render.RenderFrame();
        render.ReadScreen(sink);  // waits for the frame to finish
    }
    Figures(state, render.lastFrame());
}
BENCHMARK(BM_GLFrame_DemoScene)->Args({854, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
