// 20 driven cars (16 cars of four kinds and 4 motorbikes) driving weaving circles on the ground, one fixed
// step per frame: the cost of a frame's physics (the car models, the wheels' rays and Bullet's
// step). "Parked" is the same 20 left alone until they sleep.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

namespace {

using namespace engine;

constexpr float kDt = 0.02f;
const char* const kKinds[] = {"sedan", "pickup", "sports", "police", "motorbike"};

struct Traffic {
    std::unique_ptr<Context> ctx;
    std::vector<CarModel*> cars;
    int frame = 0;

    Traffic() {
        ctx = std::make_unique<Context>(Context::Options{.seed = 1, .virtualDt = kDt});
        // Tiles: the wheels' rays miss a single box kilometres across.
        for (int x = -2; x <= 2; ++x)
            for (int z = -1; z < 8; ++z) {
                GameObject* ground = ctx->CreateGameObject("Ground");
                ground->transform().SetPosition({x * 400.0f, -0.5f, z * 400.0f});
                ground->AddComponent<BoxCollider>(Vector3{400, 1, 400});
            }
        for (int i = 0; i < 20; ++i) {
            CarTuning t;
            std::vector<std::string> errors;
            if (!LoadCarTuning(TT_DATA_DIR, kKinds[i % 5], t, errors)) throw std::runtime_error(errors.front());
            GameObject* go = ctx->CreateGameObject(t.kind);
            go->transform().SetPosition({static_cast<float>(i % 5) * 70.0f - 140, 1.2f, static_cast<float>(i / 5) * 70.0f});
            cars.push_back(CarModel::Build(*go, t));
        }
        ctx->RunFrames(50);  // on their springs
    }
    void Drive() {
        ++frame;
        for (size_t i = 0; i < cars.size(); ++i) {
            const float phase = static_cast<float>(frame) * kDt * 0.7f + static_cast<float>(i);
            // Round and round in weaving circles, so they stay on the ground however long it runs.
            cars[i]->SetInputs(0.6f, 0.45f + std::sin(phase) * 0.2f, 0, 0);
        }
        ctx->Step();
    }
};

void Driving(benchmark::State& state) {
    Traffic traffic;
    for (int i = 0; i < 200; ++i) traffic.Drive();  // up to speed
    for (auto _ : state) traffic.Drive();
    float kmh = 0;
    for (CarModel* c : traffic.cars) kmh += c->speedKmh();
    state.counters["mean km/h"] = kmh / static_cast<float>(traffic.cars.size());
    state.counters["cars"] = static_cast<double>(traffic.cars.size());
}

void Parked(benchmark::State& state) {
    Traffic traffic;
    traffic.ctx->RunFrames(300);
    int asleep = 0;
    for (CarModel* c : traffic.cars) asleep += c->asleep() ? 1 : 0;
    for (auto _ : state) traffic.ctx->Step();
    state.counters["asleep"] = asleep;
}

BENCHMARK(Driving)->Name("Cars20/driving")->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(Parked)->Name("Cars20/parked")->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
