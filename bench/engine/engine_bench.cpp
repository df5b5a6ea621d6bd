// Costs of the frame loop and of handles.
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

// Measures the engine's basic costs: a frame with nothing in it, frames with many components that
// do nothing, resolving handles, and an object's whole life. Each benchmark has its own context,
// so no objects carry over between them. The two component benchmarks differ only in whether
// Update is overridden, and comparing them shows the price of the call.
struct EmptyUpdate : Component {
    void Update() override {}
};

// Overrides nothing: after its first frame it costs nothing per frame.
struct Inert : Component {};

void BM_EmptyFrame(benchmark::State& state) {
    Context ctx({.virtualDt = 1.0 / 60});
    for (auto _ : state) ctx.Step();
}
BENCHMARK(BM_EmptyFrame);

// ns per component per frame: divide the reported time by the component count.
void BM_FrameWithEmptyUpdates(benchmark::State& state) {
    Context ctx({.virtualDt = 1.0 / 60});
    const int64_t count = state.range(0);
    for (int64_t i = 0; i < count; ++i) ctx.CreateGameObject("o")->AddComponent<EmptyUpdate>();
    // The first frame of the new components is left out of the timing.
    ctx.Step();
    for (auto _ : state) ctx.Step();
    state.SetItemsProcessed(state.iterations() * count);
    // Seconds per component: a 100 µs frame with 10000 components shows as 10n.
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithEmptyUpdates)->Arg(10000);

void BM_FrameWithInertComponents(benchmark::State& state) {
    Context ctx({.virtualDt = 1.0 / 60});
    const int64_t count = state.range(0);
    for (int64_t i = 0; i < count; ++i) ctx.CreateGameObject("o")->AddComponent<Inert>();
    ctx.Step();
    for (auto _ : state) ctx.Step();
}
BENCHMARK(BM_FrameWithInertComponents)->Arg(10000);

void BM_ResolveRef(benchmark::State& state) {
    Context ctx;
    std::vector<Ref<GameObject>> refs;
    for (int i = 0; i < 1024; ++i) refs.push_back(ctx.CreateGameObject("o"));
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index at 1024, the number of handles, and works only for a power of
        // two.
        benchmark::DoNotOptimize(refs[i++ & 1023].get());
    }
}
BENCHMARK(BM_ResolveRef);

void BM_ResolveDeadRef(benchmark::State& state) {
    Context ctx;
    Ref<GameObject> ref = ctx.CreateGameObject("o");
    ctx.Destroy(ref);
    // Destruction is given a frame to complete, so the loop times a handle whose object is gone.
    ctx.Step();
    for (auto _ : state) benchmark::DoNotOptimize(ref.get());
}
BENCHMARK(BM_ResolveDeadRef);

void BM_CreateAndDestroyObject(benchmark::State& state) {
    Context ctx({.virtualDt = 1.0 / 60});
    for (auto _ : state) {
        GameObject* go = ctx.CreateGameObject("bullet");
        go->AddComponent<EmptyUpdate>();
        ctx.Destroy(go);
        // The step is timed too, so the cost includes the clean-up and destroyed objects do not
        // pile up between iterations.
        ctx.Step();
    }
}
BENCHMARK(BM_CreateAndDestroyObject);

}  // namespace

BENCHMARK_MAIN();
