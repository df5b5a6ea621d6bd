// Animator: clip events (once per crossing, in order, several per long frame, none after a cut,
// a restart or while blending out), play requests, parameter-driven transitions, never culled.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/anim/Anim.h"
#include "engine/core/Engine.h"

namespace {

using namespace engine;

// One frame at 60 fps. The fixture's Context uses it as its virtual step, so RunFrames(n) advances
// n/60 s and the frame counts below are clip times: 30 frames are 0.5 s, 72 frames are 1.2 s.
// Changing it shifts which events fall inside those runs.
constexpr double kDt = 1.0 / 60;

// Records every event with the frame and the state time at which it fired.
struct Fired {
    // The three fields are filled together as an aggregate in OnAnimationEvent, so their order
    // matters there.
    std::string name;
    int64_t frame;
    float stateTime;
};

// Sits on the same object as the Animator and receives its events through IAnimationEventReceiver.
// Tests either read the log afterwards or set onEvent to act from inside the delivery, which is
// how re-entrant calls such as Play, SetActive and SetController are exercised.
class Recorder final : public Component, public IAnimationEventReceiver {
public:
    std::vector<Fired> fired;
    std::function<void(const std::string&)> onEvent;
    void OnAnimationEvent(const std::string& name) override {
        auto* a = GetComponent<Animator>();
        // currentEvent() is non-null only while an event is being delivered, so the layer to read
        // the state time from is known only here. Without an animator or a current event the time
        // is recorded as -1.
        const AnimationEventInfo* info = a ? a->currentEvent() : nullptr;
        fired.push_back({name, context().time().frameCount, info ? a->GetCurrentState(info->layer).time : -1.0f});
        // Runs after the event is stored, so a callback that throws, deactivates the object or
        // swaps the controller still leaves its own event in the log. The tests that count events
        // after such a callback depend on this order.
        if (onEvent) onEvent(name);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& f : fired) out.push_back(f.name);
        return out;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (auto& f : fired) n += f.name == name ? 1 : 0;
        return n;
    }
};

// Uses EXPECT rather than ASSERT because a function that returns a value cannot contain a fatal
// assertion. A parse failure is therefore reported with its message and a null controller is
// returned to the caller.
std::shared_ptr<const AnimatorController> Load(const std::string& json) {
    std::string error;
    auto c = AnimatorController::FromJson(json, &error);
    EXPECT_TRUE(c) << error;
    return c;
}

// The character's shape: a base layer driven by ActionID/RunDir, a top layer with an attack,
// a reload that exits on its end, and a one-shot layer.
const char* kCharacter = R"({
  "parameters": [
    {"name": "ActionID", "type": "int"},
    {"name": "RunDir", "type": "float", "default": 1},
    {"name": "IsAttack", "type": "bool"},
    {"name": "IsDestructed", "type": "bool"},
    {"name": "WeaponIndex", "type": "float"},
    {"name": "Hit", "type": "trigger"}
  ],
  "layers": [
    {"name": "Base", "defaultState": "Idle",
     "states": [
       {"name": "Idle", "length": 1, "loop": true},
       {"name": "Run", "length": 0.4, "loop": true, "events": [{"time": 0.1, "name": "Step"}, {"time": 0.3, "name": "Step"}]},
       {"name": "RunBack", "length": 0.5, "loop": true},
       {"name": "Shoot", "length": 0.2, "loop": true},
       {"name": "Flinch", "length": 0.3}
     ],
     "transitions": [
       {"to": "Shoot", "when": [{"param": "ActionID", "op": "==", "value": 3}]},
       {"to": "Idle", "when": [{"param": "ActionID", "op": "==", "value": 0}]},
       {"to": "Run", "when": [{"param": "ActionID", "op": "==", "value": 1}, {"param": "RunDir", "op": "in", "min": 1, "max": 4}]},
       {"to": "RunBack", "when": [{"param": "ActionID", "op": "==", "value": 1}, {"param": "RunDir", "op": "<", "value": 0}]},
       {"to": "Flinch", "when": [{"param": "Hit"}]}
     ]},
    {"name": "Air", "states": [{"name": "Empty", "length": 0}, {"name": "Jump", "length": 0.3}],
     "transitions": [{"from": "Jump", "to": "Empty", "exitTime": 1}]},
    {"name": "TopLayer", "defaultState": "Idle",
     "states": [
       {"name": "Idle", "length": 1, "loop": true},
       {"name": "Attack", "length": 0.5,
        "events": [{"time": 0.01, "name": "ShootEvent"}, {"time": 0.5, "name": "ShootCycleEnded"}],
        "variantParameter": "WeaponIndex",
        "variants": [
          {"when": 2, "length": 0.1, "loop": true, "events": [{"time": 0.01, "name": "ShootEvent"}]},
          {"min": 5, "max": 7, "length": 0.8, "events": [{"time": 0.3, "name": "MeleeAttackEvent"}, {"time": 0.8, "name": "ShootCycleEnded"}]}
        ]},
       {"name": "Reload", "length": 1.2, "events": [{"time": 1.2, "name": "OnReloadFinished"}]}
     ],
     "transitions": [
       {"from": "Attack", "to": "Idle", "when": [{"param": "IsAttack", "op": "false"}]},
       {"from": "Reload", "to": "Attack", "exitTime": 1, "when": [{"param": "IsAttack"}]},
       {"from": "Reload", "to": "Idle", "exitTime": 1, "when": [{"param": "IsAttack", "op": "false"}]}
     ]},
    {"name": "Death", "states": [{"name": "Empty", "length": 0}, {"name": "Death", "length": 1}],
     "transitions": [
       {"from": "Empty", "to": "Death", "when": [{"param": "IsDestructed"}]},
       {"from": "Death", "to": "Empty", "when": [{"param": "IsDestructed", "op": "false"}]}
     ]},
    {"name": "Throw", "states": [
       {"name": "Empty", "length": 0},
       {"name": "GrenadeThrow", "length": 0.8, "events": [{"time": 0.35, "name": "ThrowGrenadeAnimEvent"}, {"time": 0.8, "name": "ThrowGrenadeFinished"}]}],
     "transitions": [{"from": "GrenadeThrow", "to": "Empty", "exitTime": 1}]}
  ]
})";

// Each test gets a fresh Context. Layer numbers used directly in the tests follow the order in
// kCharacter: Base 0, Air 1, TopLayer 2, Death 3, Throw 4. Inserting or moving a layer there
// breaks the tests that pass 0, 1 or 2.
class AnimatorTest : public ::testing::Test {
protected:
    Context ctx{{.seed = 1, .virtualDt = kDt}};
    // Plain pointers to objects that live in ctx. They are set by Make() or by the test itself and
    // go stale once the body is destroyed.
    GameObject* body = nullptr;
    Animator* anim = nullptr;
    Recorder* rec = nullptr;

    // Builds one animated body and points body, anim and rec at it. A second call does not remove
    // the first body, so a test that calls it in a loop destroys the old one itself.
    void Make(const std::string& json = kCharacter) {
        body = ctx.CreateGameObject("Body");
        anim = body->AddComponent<Animator>(Load(json));
        rec = body->AddComponent<Recorder>();
    }
    // What the character's Shoot() does: the attack pose, held by IsAttack.
    void Shoot() {
        // Only files a request; the state starts at the next update. IsAttack has to be set as
        // well, because the Attack to Idle transition holds as soon as the bool is false and would
        // end the pose early.
        anim->Play("TopLayer.Attack");
        anim->SetBool("IsAttack", true);
    }
    // Looks the layer up by name, so it keeps working if layers are reordered, and returns a copy
    // of the state name.
    std::string State(const char* layer) { return std::string(anim->GetCurrentState(anim->GetLayerIndex(layer)).name); }
};

// ---------------------------------------------------------------- event timing

struct CrossingCase {
    // Also becomes the generated test's name, so it must be unique in the suite and made of
    // characters gtest accepts in names.
    const char* label;
    float length;
    bool loop;
    std::vector<float> eventTimes;  // named e0, e1, ...
    std::vector<double> frames;     // deltas stepped
    std::vector<std::string> expected;
    // Found by gtest through argument-dependent lookup, so a failing case prints its label instead
    // of the raw bytes of the struct.
    friend void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.label; }
};

class EventCrossing : public AnimatorTest, public ::testing::WithParamInterface<CrossingCase> {};

// Builds a single-state controller in code and steps it with the exact deltas of the case, not
// with the context's own step, so frame edges can be placed precisely relative to the events.
TEST_P(EventCrossing, FiresEachCrossingOnceAndInOrder) {
    const CrossingCase& tc = GetParam();
    AnimatorController c;
    auto& layer = c.AddLayer("Base");
    auto& s = layer.AddState("Clip", tc.length, tc.loop);
    // Names follow the order in which the case lists the times, before Validate sorts them. With
    // times 0.3, 0.1, 0.2 the names e0, e1, e2 are expected back as e1, e2, e0, which proves the
    // firing order comes from the time and not from the list.
    for (size_t i = 0; i < tc.eventTimes.size(); ++i) s.motion.events.push_back({tc.eventTimes[i], "e" + std::to_string(i)});
    std::string error;
    ASSERT_TRUE(c.Validate(&error)) << error;
    body = ctx.CreateGameObject("Body");
    // The copy is taken after Validate, so the animator gets the events already sorted by time.
    anim = body->AddComponent<Animator>(std::make_shared<AnimatorController>(c));
    rec = body->AddComponent<Recorder>();
    for (double dt : tc.frames) ctx.StepBy(dt);
    EXPECT_EQ(rec->names(), tc.expected);
}

std::vector<double> Frames(int n, double dt) { return std::vector<double>(static_cast<size_t>(n), dt); }

// In LoopWrapsInOneFrame, 0.25 s over a 0.1 s loop is two full cycles plus 0.05 s: crossings at
// 0.02, 0.08, 0.12, 0.18 and 0.22, while the next one at 0.28 is out of reach. The edge cases step
// by 0.125 or 0.25 because these are exact in binary, so the frame edge lands on the event time
// itself. TenCyclesAt60fps instead uses 1/60, which is inexact, so rounding at the loop seams is
// put to the test.
INSTANTIATE_TEST_SUITE_P(
    Timing, EventCrossing,
    ::testing::Values(
        // An event at 0 fires on the first tick: a press shoots at once.
        CrossingCase{"AtZero", 0.5f, false, {0.0f}, Frames(1, kDt), {"e0"}},
        // One long frame crosses three events: all fire, in time order (written out of order).
        CrossingCase{"LongFrame", 1.0f, false, {0.3f, 0.1f, 0.2f}, {0.32}, {"e1", "e2", "e0"}},
        // A loop wrapped twice in one frame fires every crossing in order.
        CrossingCase{"LoopWrapsInOneFrame", 0.1f, true, {0.02f, 0.08f}, {0.25}, {"e0", "e1", "e0", "e1", "e0"}},
        // 60 frames of a 0.1 s loop: exactly ten shots, never a doubled or lost one at the seams.
        CrossingCase{"TenCyclesAt60fps", 0.1f, true, {0.01f}, Frames(60, kDt),
                     std::vector<std::string>(10, "e0")},
        // Frames landing exactly on the event time: fired once, by the frame that starts there.
        CrossingCase{"FrameEdgeOnEvent", 1.0f, false, {0.25f}, Frames(4, 0.125), {"e0"}},
        // An event at a loop's very end fires as the cycle closes, before the next cycle's 0.
        CrossingCase{"LoopEndAndStart", 0.5f, true, {0.0f, 0.5f}, Frames(3, 0.25), {"e0", "e1", "e0"}},
        // The end of a one-shot is closed: its last event fires once, then the held pose is silent.
        CrossingCase{"OneShotEnd", 0.5f, false, {0.5f}, Frames(30, 0.125), {"e0"}},
        // A zero-length frame crosses nothing.
        CrossingCase{"ZeroFrame", 0.5f, false, {0.1f}, {0.0, 0.0}, {}}),
    [](const auto& tc) { return std::string(tc.param.label); });

TEST_F(AnimatorTest, EventsFireAfterSequencesAndBeforeLateUpdate) {
    // Logs the two ordinary callbacks of a frame so the position of sequences and animation events
    // between them can be read from one shared list.
    struct Order final : Component {
        std::vector<std::string>* log = nullptr;
        void Update() override { log->push_back("Update"); }
        void LateUpdate() override { log->push_back("LateUpdate"); }
    };
    Make();
    std::vector<std::string> log;
    auto* o = body->AddComponent<Order>();
    // Must be set before the first step, since Update and LateUpdate write through it
    // unconditionally.
    o->log = &log;
    ctx.StepBy(kDt);  // Start runs
    // The log is passed as an argument, not captured. The lambda is a temporary that is gone after
    // this statement, while the coroutine keeps running and holds only its parameters in its own
    // frame; a capture would dangle at the first resume.
    o->StartSequence([](std::vector<std::string>* l) -> Sequence {
        for (;;) { co_await NextFrame{}; l->push_back("Sequence"); }
    }(&log));
    rec->onEvent = [&](const std::string& n) { log.push_back(n); };
    Shoot();
    // Drops what the setup step logged, so the comparison covers exactly one frame.
    log.clear();
    ctx.StepBy(kDt);
    EXPECT_EQ(log, (std::vector<std::string>{"Update", "Sequence", "ShootEvent", "LateUpdate"}));
}

// ---------------------------------------------------------------- cuts, restarts, fades

TEST_F(AnimatorTest, RestartCutsTheOldRunAndFiresOnlyTheNewCrossings) {
    Make();
    Shoot();
    ctx.RunFrames(29);  // t = 29/60 ≈ 0.483: the cycle end at 0.5 is one frame away
    ASSERT_EQ(rec->names(), (std::vector<std::string>{"ShootEvent"}));
    // Requested one frame before the old run would end. The next step is the one in which the old
    // run would have crossed 0.5, so a restart that still finished the old run would show up as a
    // ShootCycleEnded here.
    Shoot();
    ctx.StepBy(kDt);
    // Restarted: the new run shoots; the old run's end never fires.
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"ShootEvent", "ShootEvent"}));
    // Together with the step above this is 41 frames, about 0.68 s of the new run: enough to pass
    // its end at 0.5 once. The clip does not loop, so no second shot follows.
    ctx.RunFrames(40);
    EXPECT_EQ(rec->count("ShootCycleEnded"), 1);
    EXPECT_EQ(rec->count("ShootEvent"), 2);
}

// Both requests go to the same layer before an update, so they collapse into one start. One second
// covers the whole 0.5 s clip, and a double start would show as a second ShootEvent.
TEST_F(AnimatorTest, PlayTwiceInOneFrameStartsOnce) {
    Make();
    Shoot();
    Shoot();
    ctx.RunFrames(60);
    EXPECT_EQ(rec->count("ShootEvent"), 1);
    EXPECT_EQ(rec->count("ShootCycleEnded"), 1);
}

TEST_F(AnimatorTest, ACutStateFiresNothingMore) {
    Make();
    anim->Play("Throw.GrenadeThrow");
    ctx.RunFrames(10);  // 0.17 s: before the release at 0.35
    anim->Play("Throw.Empty");
    ctx.RunFrames(120);
    EXPECT_EQ(rec->count("ThrowGrenadeAnimEvent"), 0);
    EXPECT_EQ(rec->count("ThrowGrenadeFinished"), 0);
}

TEST_F(AnimatorTest, AStateBlendingOutFiresNothing) {
    Make();
    anim->Play("Throw.GrenadeThrow");
    ctx.RunFrames(10);
    // The throw is 10/60 s in when the fade starts. Its release at 0.35 s comes 11 frames later
    // and its end at 0.8 s comes 38 frames later, both inside the 60-frame fade, so silence here
    // is due to the blending out and not to the state having gone.
    anim->CrossFade("Throw.Empty", 1.0f);
    // Three frames are 0.05 s of a 1 s fade, which keeps the blend strictly between 0 and 1 for
    // the checks below.
    ctx.RunFrames(3);
    const int throwLayer = anim->GetLayerIndex("Throw");
    ASSERT_TRUE(anim->IsInTransition(throwLayer));
    EXPECT_EQ(anim->GetPreviousState(throwLayer).name, "GrenadeThrow");
    EXPECT_GT(anim->GetBlend(throwLayer), 0.0f);
    EXPECT_LT(anim->GetBlend(throwLayer), 1.0f);
    ctx.RunFrames(120);  // the old throw passes its release and end while fading: silent
    EXPECT_FALSE(anim->IsInTransition(throwLayer));
    EXPECT_TRUE(rec->fired.empty());
}

TEST_F(AnimatorTest, ACrossFadedInStateFiresItsEvents) {
    Make();
    // The fade lasts 0.2 s and the events lie at 0.35 s and 0.8 s, so both fall due once the state
    // has fully faded in. The 60 frames run past the end of the clip.
    anim->CrossFade("Throw.GrenadeThrow", 0.2f);
    ctx.RunFrames(60);
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"ThrowGrenadeAnimEvent", "ThrowGrenadeFinished"}));
}

TEST_F(AnimatorTest, LayersKeepTheirOwnEventsWhenAnotherLayerIsPlayed) {
    // The throw has its own layer, so an attack started during it cannot cut its finish.
    Make();
    anim->Play("GrenadeThrow");  // bare name: found on the Throw layer
    ctx.RunFrames(5);
    Shoot();
    anim->Play("TopLayer.Reload");
    // With the 5 frames before, this is about 1.08 s: past the throw's end at 0.8 s but short of
    // the reload's at 1.2 s. Running longer would break the last check, since Shoot() left
    // IsAttack set and the finished reload would then move on to Attack and fire ShootEvent.
    ctx.RunFrames(60);
    EXPECT_EQ(rec->count("ThrowGrenadeAnimEvent"), 1);
    EXPECT_EQ(rec->count("ThrowGrenadeFinished"), 1);
    EXPECT_EQ(rec->count("ShootEvent"), 0);  // the attack request lost to the reload
}

// ---------------------------------------------------------------- play requests

TEST_F(AnimatorTest, APlayRequestTakesEffectAtTheNextUpdateAndTheLastOneWins) {
    Make();
    // Play returns whether the name was resolved, not whether the state has started, so both calls
    // succeed although only the second one takes effect.
    EXPECT_TRUE(anim->Play("TopLayer.Attack"));
    EXPECT_TRUE(anim->Play("TopLayer.Reload"));
    EXPECT_EQ(State("TopLayer"), "Idle");  // nothing changes before the update
    ctx.StepBy(kDt);
    EXPECT_EQ(State("TopLayer"), "Reload");
    // The requested state starts at 0 and is advanced by the same update, so after one step its
    // time is one frame and not zero.
    EXPECT_NEAR(anim->GetCurrentState(anim->GetLayerIndex("TopLayer")).time, kDt, 1e-6);
    EXPECT_EQ(rec->count("ShootEvent"), 0);
}

TEST_F(AnimatorTest, PlayResolvesLayerDotStateBareNamesAndLayerIndices) {
    Make();
    // A layer of -1 means that none is given: the name alone decides, either through its layer
    // prefix or by searching the layers. Failing cases leave layerName and state empty because the
    // loop never reads them.
    struct Case { const char* name; int layer; bool ok; const char* layerName; const char* state; };
    const Case cases[] = {
        {"TopLayer.Attack", -1, true, "TopLayer", "Attack"},
        {"GrenadeThrow", -1, true, "Throw", "GrenadeThrow"},
        {"Jump", 1, true, "Air", "Jump"},
        {"Idle", -1, true, "Base", "Idle"},           // the first layer holding it
        {"TopLayer.Idle", 2, true, "TopLayer", "Idle"},
        {"Jump", 0, false, "", ""},                   // not on that layer
        {"TopLayer.Nope", -1, false, "", ""},
        {"Nope", -1, false, "", ""},
        {"Jump", 9, false, "", ""},
    };
    // Capture has to start before the failing calls, because the check after the loop looks for
    // the unresolved name in the log.
    ctx.log().StartCapture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(anim->Play(c.name, c.layer), c.ok);
        if (!c.ok) continue;
        // Exactly one step. It applies the request, and the state is read before another update
        // can move it on: IsAttack is false here, so the transition out of Attack already holds.
        ctx.StepBy(kDt);
        EXPECT_EQ(State(c.layerName), c.state);
    }
    EXPECT_TRUE(ctx.log().CapturedContains("Nope"));
}

TEST_F(AnimatorTest, PlayAtANormalizedTimeSkipsEarlierEvents) {
    Make();
    // The start position is a fraction of the clip: 0.5 of 0.8 s is 0.4 s. The events between 0
    // and that point count as skipped, not as crossed.
    anim->Play("Throw.GrenadeThrow", -1, 0.5f);  // 0.4 s in: past the release
    ctx.RunFrames(60);
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"ThrowGrenadeFinished"}));
}

// ---------------------------------------------------------------- parameter-driven layers

struct BaseCase {
    int actionId;
    float runDir;
    const char* state;
    friend void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.actionId << "/" << c.runDir << " -> " << c.state; }
};

class BaseLayerFollows : public AnimatorTest, public ::testing::WithParamInterface<BaseCase> {};

// Each case starts in Idle, and one step is enough for a matching rule to move the layer. A case
// that matches no rule therefore shows up as Idle.
TEST_P(BaseLayerFollows, ActionIdAndRunDir) {
    Make();
    anim->SetInteger("ActionID", GetParam().actionId);
    anim->SetFloat("RunDir", GetParam().runDir);
    ctx.StepBy(kDt);
    EXPECT_EQ(State("Base"), GetParam().state);
}

// RunDir 1 and 4 are the two ends of the run rule's range, so these cases fix both bounds as
// inclusive. ActionID 2 has no rule at all and leaves the layer where it was.
INSTANTIATE_TEST_SUITE_P(Rules, BaseLayerFollows,
                         ::testing::Values(BaseCase{0, 1, "Idle"}, BaseCase{1, 1, "Run"}, BaseCase{1, 4, "Run"},
                                           BaseCase{1, -1, "RunBack"}, BaseCase{3, 1, "Shoot"},
                                           BaseCase{1, 0, "Idle"},  // RunDir 0 matches no run rule: stays
                                           BaseCase{2, 1, "Idle"}));

TEST_F(AnimatorTest, BaseLayerFollowsParametersFrameByFrameWithoutRestarting) {
    Make();
    anim->SetInteger("ActionID", 1);
    ctx.RunFrames(30);  // 0.5 s of running: the 0.4 s loop keeps going, it is not restarted each frame
    EXPECT_EQ(State("Base"), "Run");
    // The normalized time of a loop keeps counting past 1: 0.5 s over a 0.4 s clip is 1.25. The
    // tolerance of 0.05 equals 0.02 s, slightly more than one frame. The Run rule holds in each of
    // these frames, so restarting on it would keep the value near 0.
    EXPECT_NEAR(anim->GetCurrentState(0).normalizedTime, 0.5 / 0.4, 0.05);
    EXPECT_EQ(rec->count("Step"), 3);  // 0.1, 0.3, 0.5
    anim->SetFloat("RunDir", -1);
    ctx.StepBy(kDt);
    EXPECT_EQ(State("Base"), "RunBack");
}

TEST_F(AnimatorTest, ExitTimeTransitionsFollowTheBoolAtTheEnd) {
    for (bool attacking : {true, false}) {
        SCOPED_TRACE(attacking);
        Make();
        anim->SetBool("IsAttack", attacking);
        anim->Play("TopLayer.Reload");
        ctx.RunFrames(72);  // 1.2 s: the reload reaches its end
        EXPECT_EQ(rec->count("OnReloadFinished"), 1);
        // The exit takes one more frame. The reload's end event fires in the frame that reaches
        // the end, and the transition with exitTime 1 leaves afterwards, choosing its target by
        // the value IsAttack has at that moment.
        ctx.StepBy(kDt);
        EXPECT_EQ(State("TopLayer"), attacking ? "Attack" : "Idle");
        // Removes this round's body before Make() replaces the pointers; the step afterwards lets
        // the destruction take effect.
        ctx.Destroy(body);
        ctx.StepBy(kDt);
    }
}

TEST_F(AnimatorTest, BoolsHoldALayerAndTriggersAreConsumed) {
    Make();
    anim->SetBool("IsDestructed", true);
    // Two seconds are twice the length of the Death clip. It has no exit time, so the layer holds
    // the final pose until the bool is cleared.
    ctx.RunFrames(120);
    EXPECT_EQ(State("Death"), "Death");
    anim->SetBool("IsDestructed", false);
    ctx.StepBy(kDt);
    EXPECT_EQ(State("Death"), "Empty");

    anim->SetTrigger("Hit");
    EXPECT_TRUE(anim->GetBool("Hit"));
    // ActionID is 0, so the rule to Idle holds too and is listed before the one to Flinch. It does
    // not get in the way because Idle is already running. In a later frame that same rule can pull
    // the layer out of Flinch, so the state is checked after a single step.
    ctx.StepBy(kDt);
    EXPECT_EQ(State("Base"), "Flinch");
    EXPECT_FALSE(anim->GetBool("Hit"));  // consumed by the transition
}

TEST_F(AnimatorTest, VariantsArePickedByTheParameterWhenTheStateBegins) {
    Make();
    const int top = 2;
    anim->SetFloat("WeaponIndex", 2);  // looping gun: no cycle end
    Shoot();
    anim->SetBool("IsAttack", true);
    ctx.RunFrames(60);
    // The variant is the position in the state's "variants" list: WeaponIndex 2 matches the first
    // entry and gives 0, a value from 5 to 7 matches the second and gives 1, and -1 stands for the
    // state's own motion.
    EXPECT_EQ(anim->GetCurrentState(top).variant, 0);
    EXPECT_TRUE(anim->GetCurrentState(top).loop);
    // One second of the 0.1 s loop is ten cycles with one shot each. This motion has no
    // ShootCycleEnded event of its own, and the state's own events do not fire while a variant
    // runs.
    EXPECT_EQ(rec->count("ShootEvent"), 10);
    EXPECT_EQ(rec->count("ShootCycleEnded"), 0);
    anim->SetFloat("WeaponIndex", 6);  // a switch mid-cycle keeps the running motion
    ctx.StepBy(kDt);
    EXPECT_EQ(anim->GetCurrentState(top).variant, 0);

    anim->Play("TopLayer.Attack");  // the next start picks the melee motion
    // One second covers the whole 0.8 s melee motion, including its hit at 0.3 s and its end.
    // IsAttack is still true from before, so the layer stays in Attack and the variant can still
    // be read.
    ctx.RunFrames(60);
    EXPECT_EQ(anim->GetCurrentState(top).variant, 1);
    EXPECT_EQ(rec->count("MeleeAttackEvent"), 1);
    EXPECT_EQ(rec->count("ShootCycleEnded"), 1);

    anim->SetFloat("WeaponIndex", 0);  // no variant matches: the state's own motion
    Shoot();
    ctx.StepBy(kDt);
    EXPECT_EQ(anim->GetCurrentState(top).variant, -1);
    EXPECT_FLOAT_EQ(anim->GetCurrentState(top).length, 0.5f);
}

TEST_F(AnimatorTest, SpeedParameterScalesTime) {
    Make(R"({"parameters": [{"name": "moveK", "default": 2}],
             "layers": [{"name": "L", "states": [{"name": "Gallop", "length": 1, "loop": true, "speedParameter": "moveK",
                                                   "events": [{"time": 0.5, "name": "Hoof"}]}]}]})");
    // One second at speed 2 is two seconds of clip time, so the 1 s loop crosses Hoof at 0.5 and
    // at 1.5. At normal speed the count would be 1.
    ctx.RunFrames(60);
    EXPECT_EQ(rec->count("Hoof"), 2);
    anim->SetFloat("moveK", -3);  // negative counts as stopped, never backwards
    ctx.RunFrames(60);
    EXPECT_EQ(rec->count("Hoof"), 2);
}

// ---------------------------------------------------------------- parameters

TEST_F(AnimatorTest, ParametersConvertBetweenNumbersAndWarnOnceOnMismatches) {
    Make();
    ctx.log().StartCapture();
    anim->SetFloat("ActionID", 1.4f);  // int parameter: rounds
    EXPECT_EQ(anim->GetInteger("ActionID"), 1);
    anim->SetInteger("RunDir", -1);
    EXPECT_FLOAT_EQ(anim->GetFloat("RunDir"), -1.0f);
    anim->SetFloat("IsAttack", 1);  // bool set as a number: refused
    EXPECT_FALSE(anim->GetBool("IsAttack"));
    for (int i = 0; i < 5; ++i) anim->SetFloat("Missing", 1);
    // Reading an unknown parameter gives 0. It also happens inside the capture, so the single
    // warning checked below has to cover five writes and this read.
    EXPECT_FLOAT_EQ(anim->GetFloat("Missing"), 0.0f);
    int warnings = 0;
    for (const auto& line : ctx.log().TakeCaptured()) warnings += line.find("Missing") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    // The id stands for the name in later calls, and setting and reading through it reach the same
    // parameter as the name does.
    const int id = anim->ParameterId("RunDir");
    anim->SetFloat(id, 3);
    EXPECT_FLOAT_EQ(anim->GetFloat(id), 3.0f);
}

// ---------------------------------------------------------------- delivery and culling

TEST_F(AnimatorTest, EveryReceiverAndNamedHandlerGetsTheEvent) {
    Make();
    auto* second = body->AddComponent<Recorder>();
    std::vector<std::string> handled;
    // Unlike a receiver component, a handler is bound to one event name, so ShootCycleEnded must
    // not reach it. The token is what removes it again later.
    EventToken token = anim->AddEventHandler("ShootEvent", [&](const AnimationEventInfo& e) {
        handled.push_back(std::string(e.layerName) + "." + std::string(e.stateName) + ":" + e.name());
    });
    Shoot();
    ctx.RunFrames(60);
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"ShootEvent", "ShootCycleEnded"}));
    EXPECT_EQ(second->names(), rec->names());
    EXPECT_EQ(handled, (std::vector<std::string>{"TopLayer.Attack:ShootEvent"}));
    anim->RemoveEventHandler(token);
    Shoot();
    // ShootEvent sits at 0.01 s, so five frames are enough for the new run to fire it. The
    // handler's count staying at 1 shows that the removal worked.
    ctx.RunFrames(5);
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(AnimatorTest, APlayFromAHandlerWaitsForTheNextUpdate) {
    Make();
    rec->onEvent = [&](const std::string& n) {
        if (n == "ShootCycleEnded") Shoot();  // a held trigger fires again
    };
    Shoot();
    ctx.RunFrames(31);  // first cycle ends in frame 30; the restart applies in frame 31
    EXPECT_EQ(rec->count("ShootEvent"), 2);
    // Fatal on purpose, because the next line indexes the list. The three entries are the first
    // shot, the cycle's end and the second shot, with the last one exactly a frame after the end.
    ASSERT_EQ(rec->fired.size(), 3u);
    EXPECT_EQ(rec->fired[2].frame, rec->fired[1].frame + 1);
}

TEST_F(AnimatorTest, APlayFromAHandlerWaitsEvenForALaterLayer) {
    Make();
    rec->onEvent = [&](const std::string& n) {
        // Layer 0 delivers its event before layer 2 has been updated in the same tick. If requests
        // were picked up layer by layer, the reload would start at once here, while the same call
        // aimed at an earlier layer would wait a frame.
        if (n == "Step") anim->Play("TopLayer.Reload");  // Base (layer 0) fires; TopLayer is layer 2
    };
    anim->SetInteger("ActionID", 1);
    ctx.RunFrames(6);  // the first Step at 0.1 s fires in frame 6
    ASSERT_EQ(rec->count("Step"), 1);
    EXPECT_EQ(State("TopLayer"), "Idle");
    ctx.StepBy(kDt);
    EXPECT_EQ(State("TopLayer"), "Reload");
}

TEST_F(AnimatorTest, AThrowingHandlerDoesNotStopTheAnimator) {
    Make();
    bool thrown = false;
    rec->onEvent = [&](const std::string&) {
        // Only the first delivery throws, so the second Tick can show that the animator still
        // works.
        if (!thrown) { thrown = true; throw std::runtime_error("handler failed"); }
    };
    Shoot();
    // Tick is called directly instead of stepping the context, so the exception arrives in the
    // test and does not pass through the frame loop.
    EXPECT_THROW(anim->Tick(static_cast<float>(kDt)), std::runtime_error);
    // The current event must be cleared even when delivery ends by an exception; otherwise later
    // code would see an event that is no longer being delivered.
    EXPECT_EQ(anim->currentEvent(), nullptr);
    Shoot();
    anim->Tick(static_cast<float>(kDt));
    EXPECT_EQ(rec->count("ShootEvent"), 2);
}

TEST_F(AnimatorTest, DeactivatingFromAHandlerStopsTheRestOfTheFrame) {
    Make(R"({"layers": [{"name": "L", "states": [{"name": "S", "length": 1,
             "events": [{"time": 0.1, "name": "e0"}, {"time": 0.2, "name": "e1"}]}]}]})");
    rec->onEvent = [&](const std::string& n) { if (n == "e0") body->SetActive(false); };
    // One step of 0.3 s crosses both events, so e1 is already due when the handler for e0 switches
    // the object off. It has to be dropped, not delivered to an inactive object.
    ctx.StepBy(0.3);
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"e0"}));
}

TEST_F(AnimatorTest, SwappingTheControllerFromAHandlerEndsTheTick) {
    Make(R"({"layers": [{"name": "L", "states": [{"name": "S", "length": 1,
             "events": [{"time": 0.1, "name": "e0"}, {"time": 0.2, "name": "e1"}]}]}]})");
    rec->onEvent = [&](const std::string& n) {
        // Make() keeps no reference to the controller, so the animator may be its last owner and
        // the swap can free the states and events that the running tick is walking through. The
        // tick therefore has to stop after this handler, which is why e1 must not appear.
        if (n == "e0") anim->SetController(Load(kCharacter));  // the old controller may be freed here
    };
    ctx.StepBy(0.3);
    EXPECT_EQ(rec->names(), (std::vector<std::string>{"e0"}));
    // The new controller's default state can be read straight after the swap, before any further
    // update. The extra step that follows ticks the animator with it.
    EXPECT_EQ(State("Base"), "Idle");
    ctx.StepBy(kDt);
}

TEST_F(AnimatorTest, WithoutAControllerEverythingIsHarmless) {
    body = ctx.CreateGameObject("Body");
    anim = body->AddComponent<Animator>();
    ctx.log().StartCapture();
    EXPECT_FALSE(anim->Play("Idle"));
    anim->SetFloat("ActionID", 1);
    EXPECT_FLOAT_EQ(anim->GetFloat("ActionID"), 0.0f);
    EXPECT_EQ(anim->layerCount(), 0);
    // Asking for the state of a layer that does not exist gives a result with an empty name, so
    // callers need no check for a controller first.
    EXPECT_TRUE(anim->GetCurrentState(0).name.empty());
    ctx.RunFrames(3);
    EXPECT_TRUE(ctx.log().CapturedContains("ActionID"));
}

TEST_F(AnimatorTest, HiddenOrZeroScaleBodiesStillAnimateButInactiveOnesWait) {
    Make();
    body->transform().SetLocalScale(Vector3{0, 0, 0});
    Shoot();
    ctx.StepBy(kDt);
    EXPECT_EQ(rec->count("ShootEvent"), 1);  // never culled

    // The request is still pending when the object goes inactive. Two seconds pass without it
    // starting, and it is applied only after reactivation; the 60 frames that follow then cover
    // the 0.8 s clip, so the finish event arrives once.
    anim->Play("Throw.GrenadeThrow");
    body->SetActive(false);
    ctx.RunFrames(120);
    EXPECT_TRUE(rec->fired.size() == 1u) << "an inactive object is not animated";
    body->SetActive(true);
    ctx.RunFrames(60);
    EXPECT_EQ(rec->count("ThrowGrenadeFinished"), 1);

    // Disabling only the component has the same effect as an inactive object: the new attack
    // request is not carried out and the count stays at 1.
    anim->SetEnabled(false);
    Shoot();
    ctx.RunFrames(10);
    EXPECT_EQ(rec->count("ShootEvent"), 1);
}

TEST_F(AnimatorTest, DestroyedAnimatorsLeaveTheSystem) {
    Make();
    auto& system = AnimationSystem::Of(ctx);
    EXPECT_EQ(system.animatorCount(), 1u);
    ctx.Destroy(body);
    // The count is checked after a step, once the destruction has taken effect. The second step
    // shows that the system no longer holds the animator.
    ctx.StepBy(kDt);
    EXPECT_EQ(system.animatorCount(), 0u);
    ctx.StepBy(kDt);  // no dangling tick
}

TEST_F(AnimatorTest, ACopyPlaysTheSameControllerWithTheSameParameters) {
    Make();
    anim->SetInteger("ActionID", 1);
    ctx.StepBy(kDt);
    GameObject* copy = ctx.Instantiate(*body);
    auto* copyAnim = copy->GetComponent<Animator>();
    ASSERT_NE(copyAnim, nullptr);
    // Compares pointers: the copy shares the controller object and does not clone it, while its
    // parameter values are its own and start equal to the original's.
    EXPECT_EQ(copyAnim->controller(), anim->controller());
    EXPECT_EQ(copyAnim->GetInteger("ActionID"), 1);
    ctx.StepBy(kDt);
    EXPECT_EQ(copyAnim->GetCurrentState(0).name, "Run");
}

// ---------------------------------------------------------------- controller data

TEST(AnimatorControllerTest, BuiltInCodeAndValidated) {
    AnimatorController c;
    c.AddParameter("ActionID", AnimatorParameterType::Int);
    auto& base = c.AddLayer("Base");
    base.AddState("Idle", 1, true);
    base.AddState("Run", 0.4f, true).motion.events = {{0.3f, "B"}, {0.1f, "A"}};
    // The source "*" matches whichever state is running, like the transitions without "from" in
    // the JSON form.
    base.AddTransition("*", "Run").When("ActionID", ConditionOp::Equals, 1);
    std::string error;
    ASSERT_TRUE(c.Validate(&error)) << error;
    EXPECT_EQ(c.layers[0].states[1].motion.events[0].name, "A");  // sorted by time
    // Fly was never added as a state, so a controller that has just passed fails when it is
    // validated again. The message must name the missing state.
    base.AddTransition("Idle", "Fly");
    EXPECT_FALSE(c.Validate(&error));
    EXPECT_NE(error.find("Fly"), std::string::npos);
}

TEST(AnimatorControllerTest, AnAnimatorRefusesAnUncheckedBadController) {
    Context ctx({.seed = 1, .virtualDt = kDt});
    ctx.log().StartCapture();
    auto c = std::make_shared<AnimatorController>();
    // This controller is handed over without a call to Validate, and it carries two different
    // problems: a loop without length, which is an error, and events out of time order, which
    // validation puts right by itself.
    auto& l = c->AddLayer("L");
    l.AddState("Spin", 0, true);  // a zero-length loop: never validated
    l.AddState("Clip", 1).motion.events = {{0.5f, "late"}, {0.1f, "early"}};
    GameObject* go = ctx.CreateGameObject("Body");
    auto* anim = go->AddComponent<Animator>(c);
    ctx.RunFrames(3);
    EXPECT_EQ(anim->controller(), nullptr);
    EXPECT_TRUE(ctx.log().CapturedContains("controller refused"));
    std::string error;
    EXPECT_FALSE(c->Validate(&error));  // still bad: the loop has no length
    // Clearing the flag is enough: a state of length 0 is allowed as long as it does not loop, as
    // the Empty states in kCharacter show.
    c->layers[0].states[0].motion.loop = false;
    ASSERT_TRUE(c->Validate(&error)) << error;  // sorts the events
    // The animator dropped the controller when it refused it, so the same object has to be set
    // again now that it passes.
    anim->SetController(c);
    EXPECT_NE(anim->controller(), nullptr);
}

struct BadJson {
    const char* label;
    const char* json;
    // A fragment the error text must contain. Only this part is fixed by the test, so the rest of
    // the message can be reworded freely.
    const char* mentions;
    friend void PrintTo(const BadJson& c, std::ostream* os) { *os << c.label; }
};

class ControllerJsonErrors : public ::testing::TestWithParam<BadJson> {};

// Both halves of the contract are checked: the result is null, and the error says what is wrong in
// terms the author of the data can find again.
TEST_P(ControllerJsonErrors, AreRefusedWithAClearMessage) {
    std::string error;
    EXPECT_EQ(AnimatorController::FromJson(GetParam().json, &error), nullptr);
    EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
}

// Labels become test names, and each document is meant to break one rule. HugeNumber is valid JSON
// whose 1e300 fits a double but not a float, so it has to be caught as a bad length and not stored
// as infinity.
INSTANTIATE_TEST_SUITE_P(
    Data, ControllerJsonErrors,
    ::testing::Values(
        BadJson{"NotJson", "{\"layers\": [", "not valid JSON"},
        BadJson{"NoLayers", "{}", "no layer"},
        BadJson{"NotAnObject", "[1, 2]", "must be an object"},
        BadJson{"UnknownParameter", R"({"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"to":"A","when":[{"param":"Ghost"}]}]}]})", "Ghost"},
        BadJson{"UnknownState", R"({"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"to":"B"}]}]})", "'B'"},
        BadJson{"EventPastTheEnd", R"({"layers":[{"name":"L","states":[{"name":"A","length":1,"events":[{"time":1.5,"name":"E"}]}]}]})", "outside"},
        BadJson{"NegativeLength", R"({"layers":[{"name":"L","states":[{"name":"A","length":-1}]}]})", "length"},
        BadJson{"ZeroLengthLoop", R"({"layers":[{"name":"L","states":[{"name":"A","length":0,"loop":true}]}]})", "cannot loop"},
        BadJson{"DuplicateState", R"({"layers":[{"name":"L","states":[{"name":"A"},{"name":"A"}]}]})", "twice"},
        BadJson{"WrongKind", R"({"layers":[{"name":"L","states":[{"name":"A","length":"long"}]}]})", "must be a number"},
        BadJson{"UnknownOp", R"({"parameters":[{"name":"P"}],"layers":[{"name":"L","states":[{"name":"A"}],"transitions":[{"to":"A","when":[{"param":"P","op":"~"}]}]}]})", "unknown op"},
        BadJson{"UnknownType", R"({"parameters":[{"name":"P","type":"string"}],"layers":[{"name":"L","states":[{"name":"A"}]}]})", "unknown type"},
        BadJson{"VariantsWithoutParameter", R"({"layers":[{"name":"L","states":[{"name":"A","variants":[{"when":1}]}]}]})", "variantParameter"},
        BadJson{"HugeNumber", R"({"layers":[{"name":"L","states":[{"name":"A","length":1e300}]}]})", "length"},
        // An int parameter that has no int: it would wrap to 1 rather than be refused.
        BadJson{"HugeIntParameter", R"({"layers":[{"name":"L","states":[{"name":"A","length":1,"events":[{"time":0,"name":"E","int":4294967297}]}]}]})", "'int' is out of range"},
        BadJson{"EventWithoutName", R"({"layers":[{"name":"L","states":[{"name":"A","events":[{"time":0}]}]}]})", "'name' is missing"}),
    [](const auto& tc) { return std::string(tc.param.label); });

TEST(AnimatorControllerTest, LoadFileReportsAMissingFile) {
    std::string error;
    EXPECT_EQ(AnimatorController::LoadFile("/nonexistent/controller.json", &error), nullptr);
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace

namespace {

// A one-shot whose last event sits exactly at its end and that leaves on an exit time of 1:
// summed frame deltas reach a hair below the length, which as a float reads as the end, and the
// exit must still wait for the end events.
TEST(AnimatorExitTest, EndEventFiresBeforeAnExitTimeTransitionLeaves) {
    // Has its own context because the step matters: 24 frames of 0.05 s add up to the 1.2 s
    // length, and the rounding error of that sum is what this test is about.
    Context ctx({.seed = 1, .virtualDt = 0.05});
    const char* json = R"({
      "parameters": [],
      "layers": [{"name": "Base", "default": "Reload",
        "states": [{"name": "Reload", "length": 1.2, "events": [{"time": 1.2, "name": "OnReloadFinished"}]},
                   {"name": "Idle", "length": 1, "loop": true}],
        "transitions": [{"from": "Reload", "to": "Idle", "exitTime": 1}]}]
    })";
    GameObject* body = ctx.CreateGameObject("Body");
    auto* anim = body->AddComponent<Animator>(Load(json));
    auto* rec = body->AddComponent<Recorder>();
    // 30 frames are 1.5 s, which leaves about six frames after the reload's end for the
    // transition. Leaving too early would lose the event, and never leaving would fail the check
    // for Idle.
    ctx.RunFrames(30);
    EXPECT_EQ(rec->count("OnReloadFinished"), 1);
    EXPECT_EQ(std::string(anim->GetCurrentState(0).name), "Idle");
}

}  // namespace
