// The mixer's cost: 32 voices, all heard, mixed for one second of audio (44100 stereo frames) in
// frame-sized blocks as the game mixes them. The time per iteration is the cost of one second
// of sound; 2% of a core is 20 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"

namespace {

using namespace engine;

void BM_Mix32VoicesForOneSecond(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    Context ctx(Context::Options{.seed = 1, .virtualDt = 1.0 / 60});
    Context::Scope scope(ctx);
    AudioSystem& audio = AudioSystem::Of(ctx);
    audio.UseDevice(std::make_unique<NullAudioDevice>(44100));
    audio.SetMaxVoices(voices);
    // Long loops with pitches that are not 1, so every voice interpolates, placed around the
    // listener so that every voice pans.
    SynthRecipe recipe;
    recipe.name = "engine";
    recipe.seconds = 1.0f;
    recipe.loop = true;
    SynthLayer layer;
    layer.wave = SynthWave::Saw;
    layer.freq = 90;
    layer.attack = 0;
    layer.decay = 0;
    recipe.layers = {layer};
    auto clip = std::make_shared<const AudioClip>(Synthesize(recipe));
    ctx.CreateGameObject("Listener")->AddComponent<AudioListener>();
    for (int i = 0; i < voices; ++i) {
        GameObject* go = ctx.CreateGameObject("Source");
        go->transform().SetPosition({static_cast<float>(i % 8) - 4, 0, static_cast<float>(i / 8) + 1});
        auto* s = go->AddComponent<AudioSource>();
        s->clip = clip;
        s->loop = true;
        s->spatialBlend = 1;
        s->maxDistance = 100;
        s->pitch = 0.8f + 0.013f * static_cast<float>(i);
        s->Play();
    }
    for (auto _ : state) {
        for (int block = 0; block < 60; ++block) audio.MixFrames(735);
        benchmark::DoNotOptimize(audio.mixedVoices());
    }
    state.counters["voices_heard"] = audio.mixedVoices();
}
BENCHMARK(BM_Mix32VoicesForOneSecond)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_SynthesiseTheClipTable(benchmark::State& state) {
    const ClipTableResult table = LoadClipTable(std::string(TT_DATA_DIR) + "/sounds/clips.json");
    for (auto _ : state) {
        ClipLibrary library;
        benchmark::DoNotOptimize(AddSynthesized(library, table.recipes));
    }
    state.counters["clips"] = static_cast<double>(table.recipes.size());
}
BENCHMARK(BM_SynthesiseTheClipTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
