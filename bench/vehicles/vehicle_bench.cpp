// 20 driven cars as the game has them (the vehicle templates: controller, car model, looks,
// smoothing, entry zone), one fixed step per frame: the frame's cost with the controllers'
// driving step and the display wheels. "Stream" is one serialization tick of 20 cars: each owner
// writes its state, each copy reads and checks it. "Aircraft20" flies ten helicopters and ten planes
// from the game's templates (controllers, the flight model, looks, sounds, smoothing), banking
// round and round: the frame's cost with the flight steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "game/content/Templates.h"
#include "game/content/VehicleTemplates.h"
#include "engine/physics/FlightModel.h"
#include "game/vehicles/CarController.h"
#include "game/vehicles/HelicopterController.h"
#include "game/vehicles/PlaneController.h"

namespace {

using namespace engine;

// 50 steps per simulated second; it is the context's virtual frame time and also the time base of
// the steering wave in Drive.
constexpr float kDt = 0.02f;
const char* const kKinds[] = {"sedan", "pickup", "sports", "police", "motorbike"};

// The shared setup of Driving and Stream: a ground, 20 cars already under way, and Drive to feed
// them inputs and step one frame.
struct Traffic {
    std::unique_ptr<Context> ctx;
    // Declared after ctx, so it is destroyed first and never outlives the context it refers to.
    std::unique_ptr<Context::Scope> scope;
    std::vector<game::CarController*> cars;
    int frame = 0;

    Traffic() {
        ctx = std::make_unique<Context>(Context::Options{.seed = 1, .virtualDt = kDt});
        scope = std::make_unique<Context::Scope>(*ctx);
        ctx->log().SetStderr(false);
        game::RegisterGameTemplates(*ctx, TT_DATA_DIR);
        // 5 by 9 tiles, 400 units wide and edge to edge, cover x from -1000 to 1000 and z from
        // -600 to 3000. Each box is 1 high and centred at -0.5, which puts the surface at y = 0.
        for (int x = -2; x <= 2; ++x)
            for (int z = -1; z < 8; ++z) {
                GameObject* ground = ctx->CreateGameObject("Ground");
                ground->transform().SetPosition({x * 400.0f, -0.5f, z * 400.0f});
                ground->AddComponent<BoxCollider>(Vector3{400, 1, 400});
            }
        for (int i = 0; i < 20; ++i) {
            // Five columns and four rows, 70 units apart: car 7 stands at x = 2 * 70 - 140 = 0, z
            // = 70. With i % 5 also picking the kind, each column holds one kind and there are
            // four cars of each.
            const Vector3 at{static_cast<float>(i % 5) * 70.0f - 140, 1.2f, static_cast<float>(i / 5) * 70.0f};
            GameObject* go = ctx->Instantiate(game::VehicleTemplateName(kKinds[i % 5]), at, Quaternion::identity());
            if (!go) throw std::runtime_error("no vehicle template");
            cars.push_back(go->GetComponent<game::CarController>());
        }
        ctx->RunFrames(5);
        for (game::CarController* c : cars) {
            c->isBusyByPlayer = true;  // driven
            c->EnablePhysics(true);
        }
        ctx->RunFrames(50);
    }
    void Drive() {
        ++frame;
        for (size_t i = 0; i < cars.size(); ++i) {
            // Each car is shifted by its index, so the cars do not all swing in step. One full
            // swing takes 2 * pi / 0.7, about 9 simulated seconds or 449 frames, and moves the
            // third input between 0.25 and 0.65.
            const float phase = static_cast<float>(frame) * kDt * 0.7f + static_cast<float>(i);
            cars[i]->SetInputs(0.6f, 0, 0.45f + std::sin(phase) * 0.2f, 0);
        }
        ctx->Step();
    }
};

void Driving(benchmark::State& state) {
    Traffic traffic;
    // Four simulated seconds of driving before the timing, so the loop measures moving cars and
    // not the start.
    for (int i = 0; i < 200; ++i) traffic.Drive();
    for (auto _ : state) traffic.Drive();
    float speed = 0;
    for (game::CarController* c : traffic.cars) speed += std::fabs(c->CurrentSpeed());
    // 3.6 turns metres per second into km/h, so 10 shows as 36. The absolute value above keeps a
    // car rolling backwards from cancelling out another.
    state.counters["mean km/h"] = 3.6f * speed / static_cast<float>(traffic.cars.size());
}

void Stream(benchmark::State& state) {
    Traffic traffic;
    for (int i = 0; i < 100; ++i) traffic.Drive();
    std::vector<uint8_t> bytes;
    size_t size = 0;
    for (auto _ : state) {
        int taken = 0;
        for (game::CarController* c : traffic.cars) {
            // Cleared for each car, so the reader sees only that car's state; the vector keeps its
            // capacity, which spares an allocation per car.
            bytes.clear();
            NetworkStream w = NetworkStream::Writer(bytes);
            StreamInfo info;
            c->OnSerializeNetworkView(w, info);
            NetworkStream r = NetworkStream::Reader(bytes.data(), bytes.size());
            game::CarStreamState s;
            taken += game::ReadCarState(r, s) ? 1 : 0;
            size = bytes.size();
        }
        // Keeps the reads' result in use, so the compiler cannot drop the work that leads to it.
        benchmark::DoNotOptimize(taken);
    }
    state.counters["bytes per car"] = static_cast<double>(size);
}

void Flying(benchmark::State& state) {
    auto ctx = std::make_unique<Context>(Context::Options{.seed = 1, .virtualDt = kDt});
    Context::Scope scope(*ctx);
    ctx->log().SetStderr(false);
    game::RegisterGameTemplates(*ctx, TT_DATA_DIR);
    for (int x = -2; x <= 2; ++x)
        for (int z = -2; z <= 2; ++z) {
            GameObject* ground = ctx->CreateGameObject("Ground");
            ground->transform().SetPosition({x * 400.0f, -0.5f, z * 400.0f});
            ground->AddComponent<BoxCollider>(Vector3{400, 1, 400});
        }
    std::vector<game::HelicopterController*> helis;
    std::vector<game::PlaneController*> planes;
    for (int i = 0; i < 20; ++i) {
        const bool heli = i % 2 == 0;
        // Even indices are helicopters at height 20, odd ones planes at 120, ten of each. Aircraft
        // 7 is a plane at x = 2 * 90 - 180 = 0, z = 90 - 135 = -45.
        const Vector3 at{static_cast<float>(i % 5) * 90.0f - 180, heli ? 20.0f : 120.0f, static_cast<float>(i / 5) * 90.0f - 135};
        GameObject* go = ctx->Instantiate(game::VehicleTemplateName(heli ? "heli_rescue" : "plane_prop"), at, Quaternion::identity());
        if (!go) throw std::runtime_error("no aircraft template");
        if (heli) helis.push_back(go->GetComponent<game::HelicopterController>());
        else planes.push_back(go->GetComponent<game::PlaneController>());
    }
    ctx->RunFrames(5);
    for (game::HelicopterController* h : helis) {
        h->isBusyByPlayer = true;
        h->EnablePhysics(true);
        h->SetDelta({0.4f, 1});
    }
    for (game::PlaneController* p : planes) {
        p->isBusyByPlayer = true;
        p->EnablePhysics(true);
        // Planes start with engine power set and 35 units per second along z, so they enter the
        // warm-up already flying.
        p->aeroplaneMotor->SetEnginePower(1);
        p->rb->SetVelocity({0, 0, 35});
        p->SetAccel(1);
        p->SetDelta({0.6f, 0});
    }
    ctx->RunFrames(200);
    // The controls were set once before the warm-up; unlike Drive, this loop feeds no new inputs
    // and times the step alone.
    for (auto _ : state) ctx->Step();
    float speed = 0;
    for (game::PlaneController* p : planes) speed += p->SpeedNow();
    state.counters["plane u/s"] = speed / static_cast<float>(planes.size());
}

BENCHMARK(Flying)->Name("Aircraft20/flying")->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(Driving)->Name("Vehicles20/driving")->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(Stream)->Name("Vehicles20/stream")->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
