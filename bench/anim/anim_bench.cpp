// Cost of animating characters: a five-layer controller with parameter rules and a looping
// attack that fires events, plus the pose layer moving five primitive parts.
#include <benchmark/benchmark.h>

#include "engine/anim/Anim.h"
#include "engine/core/Engine.h"

using namespace engine;

namespace {

// Fills a context with characters and times whole frames in which their animation is driven by
// parameter name. One const controller is shared by the animators, while each character has its
// own event counter and, when the second argument is not zero, its own pose drivers. The parts
// meet by name: the drivers refer to states, a layer, a parameter and an event of this controller,
// and to the child objects the benchmark creates, so a rename has to be made in each of these
// places.
std::shared_ptr<const AnimatorController> CharacterController() {
    AnimatorController c;
    c.AddParameter("ActionID", AnimatorParameterType::Float);
    c.AddParameter("RunDir", AnimatorParameterType::Float, 1);
    c.AddParameter("IsAttack", AnimatorParameterType::Bool);
    c.AddParameter("IsInAir", AnimatorParameterType::Bool);
    c.AddParameter("IsDestructed", AnimatorParameterType::Bool);
    c.AddParameter("ArmsPitch", AnimatorParameterType::Float);
    // Each layer is finished before the next AddLayer call, so no reference to an earlier layer is
    // used after the controller has grown.
    auto& base = c.AddLayer("Base");
    base.AddState("Idle", 1, true);
    base.AddState("Run", 0.4f, true);
    base.AddState("RunBack", 0.5f, true);
    base.AddTransition("*", "Idle").When("ActionID", ConditionOp::Equals, 0);
    // The sign of RunDir splits running in two without overlap: 0 and above is Run, below 0 is
    // RunBack. The benchmark keeps RunDir at 1, so its characters switch between Idle and Run.
    base.AddTransition("*", "Run").When("ActionID", ConditionOp::Equals, 1).When("RunDir", ConditionOp::GreaterOrEqual, 0);
    base.AddTransition("*", "RunBack").When("ActionID", ConditionOp::Equals, 1).When("RunDir", ConditionOp::Less, 0);
    auto& air = c.AddLayer("Air");
    air.AddState("Empty", 0);
    air.AddState("Jump", 0.5f);
    air.AddState("FlyOnJetpack", 1, true);
    air.AddTransition("Jump", "Empty").AtExitTime(1);
    air.AddTransition("FlyOnJetpack", "Empty").WhenFalse("IsInAir");
    auto& top = c.AddLayer("TopLayer");
    top.AddState("Idle", 1, true);
    // The loop lasts 0.1 s, or six frames at 60 a second, so a shooting character fires about ten
    // ShootEvents per game second.
    top.AddState("Attack", 0.1f, true).motion.events = {{0.01f, "ShootEvent"}};
    top.AddState("Reload", 1.2f).motion.events = {{1.2f, "OnReloadFinished"}};
    top.AddTransition("Attack", "Idle").WhenFalse("IsAttack");
    // Both rules wait for the end of the reload, and IsAttack then picks exactly one of them.
    top.AddTransition("Reload", "Attack").AtExitTime(1).WhenTrue("IsAttack");
    top.AddTransition("Reload", "Idle").AtExitTime(1).WhenFalse("IsAttack");
    auto& death = c.AddLayer("Death");
    death.AddState("Empty", 0);
    death.AddState("Death", 1);
    death.AddTransition("Empty", "Death").WhenTrue("IsDestructed");
    death.AddTransition("Death", "Empty").WhenFalse("IsDestructed");
    auto& thr = c.AddLayer("Throw");
    thr.AddState("Empty", 0);
    thr.AddState("GrenadeThrow", 0.8f).motion.events = {{0.35f, "ThrowGrenadeAnimEvent"}, {0.8f, "ThrowGrenadeFinished"}};
    thr.AddTransition("GrenadeThrow", "Empty").AtExitTime(1);
    // Checked while still local; afterwards the controller is moved into a pointer to const and
    // cannot be changed by its users.
    c.Validate();
    return std::make_shared<AnimatorController>(std::move(c));
}

std::vector<PoseDriver> Drivers() {
    // Designated initializers must keep the order in which PoseDriver declares its members, and
    // those left out keep their defaults. The two shoes differ only in part and phase; the 0.5
    // keeps them out of step.
    return {
        {.kind = PoseDriverKind::Bob, .part = "Body", .states = {"Run", "RunBack"}, .amplitude = 0.1f, .cycles = 2},
        {.kind = PoseDriverKind::Swing, .part = "ShoeL", .states = {"Run", "RunBack"}, .amplitude = 30, .axis = {1, 0, 0}},
        {.kind = PoseDriverKind::Swing, .part = "ShoeR", .states = {"Run", "RunBack"}, .amplitude = 30, .axis = {1, 0, 0}, .phase = 0.5f},
        {.kind = PoseDriverKind::Squash, .part = "Body", .layer = "Air", .states = {"Jump"}, .amplitude = 0.2f},
        {.kind = PoseDriverKind::Recoil, .part = "Gun", .amplitude = 0.2f, .axis = {0, 0, -1}, .event = "ShootEvent", .duration = 0.1f},
        {.kind = PoseDriverKind::PitchFollow, .part = "Arms", .amplitude = 1, .axis = {1, 0, 0}, .parameter = "ArmsPitch"},
    };
}

// Gives the fired events a receiver on the character. The body is a bare increment, so the time
// measured is the delivery and not the handling.
struct Counter final : Component, IAnimationEventReceiver {
    int64_t events = 0;
    void OnAnimationEvent(const std::string&) override { ++events; }
};

// Half the characters run, a quarter shoot; every frame sets the per-frame parameters by name,
// as the character code does. ns per character per frame is the counter to watch.
void BM_AnimateCharacters(benchmark::State& state) {
    Context ctx({.virtualDt = 1.0 / 60});
    const auto controller = CharacterController();
    const int64_t count = state.range(0);
    const bool withPose = state.range(1) != 0;
    std::vector<Animator*> animators;
    for (int64_t i = 0; i < count; ++i) {
        GameObject* root = ctx.CreateGameObject("Player");
        for (const char* part : {"Body", "ShoeL", "ShoeR", "Arms"}) ctx.CreateGameObject(part, &root->transform());
        // Arms must exist by now, since Gun is attached to the child found under that name.
        ctx.CreateGameObject("Gun", root->transform().Find("Arms"));
        auto* a = root->AddComponent<Animator>(controller);
        root->AddComponent<Counter>();
        if (withPose) root->AddComponent<ProceduralPose>(Drivers());
        // Characters 0, 4, 8 and so on shoot, 25 out of 100. Play starts the attack and IsAttack
        // holds it, because the rule back to Idle fires as soon as the flag is false.
        if (i % 4 == 0) {
            a->Play("TopLayer.Attack");
            a->SetBool("IsAttack", true);
        }
        animators.push_back(a);
    }
    // One untimed frame, so that first-frame work of the new components stays out of the result.
    ctx.Step();
    int64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < animators.size(); ++i) {
            // Neighbours alternate, and the halves swap every 60 frames: at frame 59 character 1
            // runs, at frame 60 character 0 does. State changes are thus part of the cost.
            animators[i]->SetFloat("ActionID", (i + static_cast<size_t>(frame / 60)) % 2 ? 1.0f : 0.0f);
            animators[i]->SetFloat("RunDir", 1);
        }
        ctx.Step();
    }
    // The rate is count times iterations over time, and inverting it gives seconds per character
    // and frame. With 100 characters and a frame of 50 µs that is 0.5 µs, shown as 500n.
    state.counters["ns_per_character"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The first two runs differ only in the pose layer, so their difference is its cost. The third
// shows how the cost scales to ten times the characters.
BENCHMARK(BM_AnimateCharacters)->Args({100, 0})->Args({100, 1})->Args({1000, 1});

}  // namespace

BENCHMARK_MAIN();
