// 500 boxes dropped in a 10 x 10 x 5 block onto a ground box, stepped at 0.02 s, through our
// layer (a Context frame per step: sync in, step, write back, contacts) and through raw Bullet
// set up the same way. "Settling" times the first 100 steps after the drop (bodies fall asleep
// as they come to rest); "Awake" times single steps of the settled pile with sleeping off.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

namespace {

using namespace engine;

constexpr int kSide = 10, kLayers = 5;
constexpr float kDt = 0.02f;

// The index runs along x first, then z, then up a layer. Slot 123 has x = 3, z = 2, y = 1 and so
// sits at (-3, 2.5, -4.5). A spacing of 1.5 leaves gaps of 0.5 between the unit boxes, so none
// overlap at the start.
Vector3 Slot(int i) {
    const int x = i % kSide, z = (i / kSide) % kSide, y = i / (kSide * kSide);
    return {1.5f * static_cast<float>(x - kSide / 2), 1.0f + 1.5f * static_cast<float>(y), 1.5f * static_cast<float>(z - kSide / 2)};
}

// Settling and Awake need two things from a scene: a constructor taking awake and a Step().
// RawScene has the same pair, so sizes, positions and step length must be changed in both
// together.
struct OurScene {
    std::unique_ptr<Context> ctx;
    explicit OurScene(bool awake) {
        ctx = std::make_unique<Context>(Context::Options{.seed = 1, .virtualDt = kDt});
        GameObject* ground = ctx->CreateGameObject("Ground");
        // The ground is 1 thick, so its top lies at y = 0 and the lowest boxes fall 0.5 before
        // they touch it.
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>(Vector3{40, 1, 40});
        for (int i = 0; i < kSide * kSide * kLayers; ++i) {
            GameObject* box = ctx->CreateGameObject("Box");
            box->transform().SetPosition(Slot(i));
            box->AddComponent<BoxCollider>(Vector3{1, 1, 1});
            auto* rb = box->AddComponent<Rigidbody>();
            if (awake) rb->SetSleepThreshold(0);
        }
        // Bullet objects are made lazily; make them here, as the raw scene does in its set-up.
        GetPhysics(*ctx).SyncTransforms();
    }
    void Step() { ctx->Step(); }
};

struct RawScene {
    // The world keeps pointers to the four objects above it, so they must be declared first and
    // destroyed last.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Bullet takes half extents: this is the 40 x 1 x 40 ground of OurScene.
    btBoxShape groundShape{btVector3(20, 0.5f, 20)};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit RawScene(bool awake) {
        world.setGravity(btVector3(0, -9.81f, 0));
        // Mass 0 makes the body static. With no motion state, the start transform set below places
        // it.
        btRigidBody::btRigidBodyConstructionInfo gi(0, nullptr, &groundShape);
        gi.m_friction = 0.6f;
        gi.m_startWorldTransform.setOrigin(btVector3(0, -0.5f, 0));
        bodies.push_back(std::make_unique<btRigidBody>(gi));
        world.addRigidBody(bodies.back().get());
        for (int i = 0; i < kSide * kSide * kLayers; ++i) {
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
            btVector3 inertia;
            shapes.back()->calculateLocalInertia(1, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shapes.back().get(), inertia);
            Vector3 p = Slot(i);
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            // Bullet scales angular velocity by (1 - damping)^dt, so this value, about 0.049,
            // gives exp(-0.05 * dt) per step.
            info.m_angularDamping = 1.0f - std::exp(-0.05f);  // the same defaults as ours
            info.m_friction = 0.6f;
            // A body counts as resting only while its speeds are strictly below the thresholds,
            // which zero rules out.
            if (awake) info.m_linearSleepingThreshold = info.m_angularSleepingThreshold = 0;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
    }
    // Bodies and shapes are declared after the world and so are freed before it; the world must
    // let go of the bodies first.
    ~RawScene() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    // Zero substeps makes Bullet take exactly one step of the length given, with no leftover time
    // carried over.
    void Step() { world.stepSimulation(kDt, 0, kDt); }
};

// Every iteration needs a fresh drop, so building and freeing the scene are kept off the clock.
// The 100 steps cover 2 simulated seconds.
template <class Scene>
void Settling(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>(false);
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) scene->Step();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    // The rate divides all steps by the measured time: 50 iterations in 2 s give 2500 steps/s.
    state.counters["steps/s"] = benchmark::Counter(100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The 150 untimed steps, 3 simulated seconds, let the pile come down; the timed steps then carry
// on with the same scene.
template <class Scene>
void Awake(benchmark::State& state) {
    Scene scene(true);
    for (int i = 0; i < 150; ++i) scene.Step();
    for (auto _ : state) scene.Step();
}

// A ray down through the settled pile, from a different column each time.
void Raycast_raw_bullet(benchmark::State& state) {
    RawScene scene(false);
    for (int i = 0; i < 150; ++i) scene.Step();
    int i = 0;
    for (auto _ : state) {
        // Wrapping at 100 stays in the lowest layer's slots, one per column; only x and z are
        // used.
        Vector3 p = Slot(i++ % (kSide * kSide));
        btCollisionWorld::ClosestRayResultCallback cb(btVector3(p.x, 20, p.z), btVector3(p.x, -5, p.z));
        scene.world.rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
        benchmark::DoNotOptimize(cb.m_closestHitFraction);
    }
}

// Same columns and reach as the raw version: 25 down from y = 20 ends at y = -5, below the ground.
void Raycast_our_layer(benchmark::State& state) {
    OurScene scene(false);
    for (int i = 0; i < 150; ++i) scene.Step();
    PhysicsWorld& world = GetPhysics(*scene.ctx);
    int i = 0;
    for (auto _ : state) {
        Vector3 p = Slot(i++ % (kSide * kSide));
        RaycastHit hit;
        benchmark::DoNotOptimize(world.Raycast({p.x, 20, p.z}, Vector3::down(), hit, 25));
    }
}

BENCHMARK(Raycast_raw_bullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raycast_our_layer)->Unit(benchmark::kMicrosecond);

BENCHMARK_TEMPLATE(Settling, RawScene)->Name("Settling/raw_bullet")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_TEMPLATE(Settling, OurScene)->Name("Settling/our_layer")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_TEMPLATE(Awake, RawScene)->Name("Awake/raw_bullet")->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK_TEMPLATE(Awake, OurScene)->Name("Awake/our_layer")->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
