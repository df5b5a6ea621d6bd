// Lifecycle order, activation, destruction and handles of the object model.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

using Journal = std::vector<std::string>;

// Writes every hook it receives into a journal as "id:Hook".
class Recorder : public Component {
public:
    // The journal is borrowed, not owned. It must outlive the recorder, because OnDestroy still
    // writes to it when the context is torn down.
    Recorder(Journal* journal, std::string id) : journal_(journal), id_(std::move(id)) {}
    // Runs once, in the next Update, and is then forgotten; a test that wants it again has to set
    // it again.
    std::function<void(Recorder&)> onUpdate;

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        if (onUpdate) {
            auto once = std::move(onUpdate);  // a hook may set a new one
            // A moved-from std::function is in an unspecified state, so it is cleared explicitly.
            // This has to happen before the call, or it would wipe out a hook that the call has
            // just set.
            onUpdate = nullptr;
            once(*this);
        }
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* hook) { journal_->push_back(id_ + ":" + hook); }
    Journal* journal_;
    std::string id_;
};

class LifecycleTest : public ::testing::Test {
protected:
    Journal journal;  // declared first: the context's teardown still writes to it
    // 0.02 s frames: exactly one fixed step per frame keeps the journals readable.
    Context ctx{{.virtualDt = 0.02}};

    // For an active object outside a build scope, Awake and OnEnable run inside AddComponent, so
    // both are already in the journal when this returns.
    Recorder* Make(const std::string& id, Transform* parent = nullptr) {
        GameObject* go = ctx.CreateGameObject(id, parent);
        return go->AddComponent<Recorder>(&journal, id);
    }
    // Returns what was written since the last call and leaves the journal empty, so each
    // comparison covers one stretch of the test.
    Journal Take() { Journal j; j.swap(journal); return j; }
};

TEST_F(LifecycleTest, FullOrderFromCreationToDestroy) {
    Recorder* a = Make("a");
    EXPECT_EQ(Take(), (Journal{"a:Awake", "a:OnEnable"}));
    ctx.Step();
    EXPECT_EQ(Take(), (Journal{"a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate"}));
    ctx.Step();
    EXPECT_EQ(Take(), (Journal{"a:FixedUpdate", "a:Update", "a:LateUpdate"}));
    // Destroy only marks the object here; the hooks that follow from it are written during the
    // Step.
    ctx.Destroy(&a->gameObject());
    ctx.Step();
    // A destroyed object gets no more frame hooks; it goes at the frame's end.
    EXPECT_EQ(Take(), (Journal{"a:OnDisable", "a:OnDestroy"}));
    EXPECT_EQ(ctx.objectCount(), 0u);
}

TEST_F(LifecycleTest, ObjectCreatedDuringUpdateStartsNextFrame) {
    Recorder* a = Make("a");
    ctx.Step();
    Take();
    a->onUpdate = [&](Recorder&) {
        Make("b");
    };
    ctx.Step();
    // The new object wakes in the middle of a's Update, inside the creating call, but takes no
    // part in the rest of this frame, not even LateUpdate. Its Start opens the next one.
    EXPECT_EQ(Take(), (Journal{"a:FixedUpdate", "a:Update", "b:Awake", "b:OnEnable", "a:LateUpdate"}));
    ctx.Step();
    EXPECT_EQ(Take(), (Journal{"b:Start", "a:FixedUpdate", "b:FixedUpdate", "a:Update", "b:Update", "a:LateUpdate", "b:LateUpdate"}));
}

TEST_F(LifecycleTest, ObjectDestroyedDuringUpdateGoesAtFrameEnd) {
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    Ref<Recorder> bRef = b;
    ctx.Step();
    Take();
    // a was created first and so updates first. b has had its FixedUpdate by then, but loses the
    // Update that was still to come in the same frame.
    a->onUpdate = [&](Recorder&) {
        ctx.Destroy(&b->gameObject());
        EXPECT_TRUE(bRef) << "a destroyed object still reads as itself until the frame ends";
    };
    ctx.Step();
    EXPECT_EQ(Take(), (Journal{"a:FixedUpdate", "b:FixedUpdate", "a:Update", "a:LateUpdate", "b:OnDisable", "b:OnDestroy"}));
    EXPECT_FALSE(bRef);
    EXPECT_EQ(bRef.get(), nullptr);
}

TEST_F(LifecycleTest, RefReadsNullOnlyAfterTheFrameEnds) {
    struct Case { const char* name; float delay; int framesUntilNull; };
    // At 0.02 s frames a 0.05 s delay runs out on the third frame (t = 0.06).
    for (Case c : {Case{"immediate", 0.0f, 1}, Case{"delayed", 0.05f, 3}}) {
        SCOPED_TRACE(c.name);
        GameObject* go = ctx.CreateGameObject("x");
        Ref<GameObject> ref = go;
        Ref<Transform> tr = &go->transform();
        ctx.Destroy(go, c.delay);
        // Steps one frame fewer than the case allows: none for the immediate case, two for the
        // delayed one. The Step after the loop is then the one that must end the object.
        for (int f = 1; f < c.framesUntilNull; ++f) { ctx.Step(); EXPECT_TRUE(ref) << "frame " << f; }
        EXPECT_TRUE(ref);
        ctx.Step();
        EXPECT_FALSE(ref);
        EXPECT_FALSE(tr) << "components go with their object";
    }
}

TEST_F(LifecycleTest, RefToARecycledSlotStaysNull) {
    GameObject* first = ctx.CreateGameObject("first");
    Ref<GameObject> old = first;
    ctx.Destroy(first);
    ctx.Step();
    GameObject* second = ctx.CreateGameObject("second");  // may reuse the freed slot
    // Checked after the second object exists, since a handle that looked only at the slot would
    // now find the newcomer and read as valid.
    EXPECT_FALSE(old);
    EXPECT_TRUE(Ref<GameObject>(second));
}

TEST_F(LifecycleTest, SetActivePropagatesThroughTheHierarchy) {
    Recorder* parent = Make("p");
    Recorder* child = Make("c", &parent->transform());
    Recorder* grandchild = Make("g", &child->transform());
    ctx.Step();
    Take();

    struct Step { std::function<void()> act; Journal expected; bool pActive, cActive, gActive; };
    // The steps build on one another and cannot be reordered. Step two switches off a child that
    // is already hidden, so no hook runs, yet the choice is remembered: step three brings back the
    // parent alone, and the child and grandchild wait for step four.
    std::vector<Step> steps = {
        {[&] { parent->gameObject().SetActive(false); }, {"p:OnDisable", "c:OnDisable", "g:OnDisable"}, false, false, false},
        {[&] { child->gameObject().SetActive(false); }, {}, false, false, false},  // already off in the hierarchy
        {[&] { parent->gameObject().SetActive(true); }, {"p:OnEnable"}, true, false, false},
        {[&] { child->gameObject().SetActive(true); }, {"c:OnEnable", "g:OnEnable"}, true, true, true},
        {[&] { grandchild->gameObject().SetActive(false); }, {"g:OnDisable"}, true, true, false},
        {[&] { grandchild->SetEnabled(false); }, {}, true, true, false},
        {[&] { grandchild->gameObject().SetActive(true); }, {}, true, true, true},  // component still disabled
        {[&] { grandchild->SetEnabled(true); }, {"g:OnEnable"}, true, true, true},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i].act();
        EXPECT_EQ(Take(), steps[i].expected);
        EXPECT_EQ(parent->gameObject().activeInHierarchy(), steps[i].pActive);
        EXPECT_EQ(child->gameObject().activeInHierarchy(), steps[i].cActive);
        // This follows the objects' flags and not the component's: in the second-to-last step the
        // grandchild is active although its recorder is disabled and gets no OnEnable.
        EXPECT_EQ(grandchild->gameObject().activeInHierarchy(), steps[i].gActive);
    }
}

TEST_F(LifecycleTest, InactiveObjectWakesAndStartsOnFirstActivation) {
    GameObject* go = ctx.CreateGameObject("a");
    go->SetActive(false);
    go->AddComponent<Recorder>(&journal, "a");
    // Frames passing must not wake the component; its Awake is held until the object is first
    // switched on.
    ctx.RunFrames(2);
    EXPECT_TRUE(Take().empty()) << "no hooks at all while inactive";
    go->SetActive(true);
    EXPECT_EQ(Take(), (Journal{"a:Awake", "a:OnEnable"}));
    ctx.Step();
    EXPECT_EQ(Take(), (Journal{"a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledComponentIsNotUpdatedButStillWakes) {
    GameObject* go = ctx.CreateGameObject("a");
    auto* r = go->AddComponent<Recorder>(&journal, "a");
    // Awake and OnEnable have already run inside AddComponent, so disabling adds an OnDisable
    // after them. Start has not run yet, and the disabled component keeps it pending through the
    // next frame.
    r->SetEnabled(false);
    ctx.Step();
    EXPECT_EQ(Take(), (Journal{"a:Awake", "a:OnEnable", "a:OnDisable"}));
    r->SetEnabled(true);
    ctx.Step();
    // The pending Start runs in the first frame after enabling, once and before the frame's other
    // hooks.
    EXPECT_EQ(Take(), (Journal{"a:OnEnable", "a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesTheObject) {
    Recorder* a = Make("a");
    auto* other = a->gameObject().AddComponent<Recorder>(&journal, "other");
    ctx.Step();
    Take();
    Ref<Recorder> otherRef = other;
    // Destroying the component, not its object, takes one recorder away. It gets no more frame
    // hooks, while its neighbour on the same object runs a full frame.
    ctx.Destroy(other);
    ctx.Step();
    EXPECT_EQ(Take(), (Journal{"a:FixedUpdate", "a:Update", "a:LateUpdate", "other:OnDisable", "other:OnDestroy"}));
    EXPECT_FALSE(otherRef);
    EXPECT_EQ(a->GetComponents<Recorder>().size(), 1u);
}

TEST_F(LifecycleTest, FixedStepsFollowScaledTimeWithBoundedCatchUp) {
    int fixed = 0;
    struct Counter : Component {
        int* n;
        explicit Counter(int* counter) : n(counter) {}
        void FixedUpdate() override { ++*n; }
    };
    ctx.CreateGameObject("c")->AddComponent<Counter>(&fixed);
    // Replaces the fixture's 0.02 s frames, so that frames and fixed steps no longer line up one
    // to one: 60 frames have to yield 50 fixed steps.
    ctx.UseVirtualClock(1.0 / 60);
    ctx.RunFrames(60);
    EXPECT_EQ(fixed, 50) << "one second at 0.02 s steps";
    fixed = 0;
    // At scale zero the scaled time stands still and no fixed step falls due, though frames go on.
    ctx.SetTimeScale(0);
    ctx.RunFrames(30);
    EXPECT_EQ(fixed, 0);
    ctx.SetTimeScale(1);
    ctx.StepBy(10.0);  // a ten-second stall
    // A third of a second holds 16.7 steps of 0.02 s, so with a remainder carried over 17 is the
    // most that can run. Without the limit the stall would ask for 500.
    EXPECT_LE(fixed, 17) << "the stall is clamped to a third of a second";
    // Unscaled time ignores both the zero scale and the clamp: 1 s of normal frames, 30 frames at
    // 1/60 s while stopped, and the full 10 s stall.
    EXPECT_NEAR(ctx.time().unscaledTime, 1.0 + 0.5 + 10.0, 1e-9);
}

}  // namespace

namespace {

// Destroy callbacks that destroy or create more objects, as game code does (a bomb's
// OnDestroy spawning debris, a manager tearing down what it owns).
TEST(LifecycleChainTest, DestroyCallbacksMayDestroyAndCreate) {
    Context ctx({.virtualDt = 0.02});
    struct Chain : Component {
        // A Ref rather than a plain pointer, so the check in OnDestroy reads null if the next
        // object has already gone.
        Ref<GameObject> next;
        bool spawnDebris = false;
        void OnDestroy() override {
            if (next) context().Destroy(next);
            if (spawnDebris) context().CreateGameObject("debris");
        }
    };
    GameObject* a = ctx.CreateGameObject("a");
    GameObject* b = ctx.CreateGameObject("b");
    GameObject* c = ctx.CreateGameObject("c");
    a->AddComponent<Chain>()->next = b;
    b->AddComponent<Chain>()->next = c;
    c->AddComponent<Chain>()->spawnDebris = true;
    ctx.Destroy(a);
    // Destroying a sets off b, and b sets off c, all from within callbacks. A single Step has to
    // finish the whole chain, and the debris that c creates on the way must survive it.
    ctx.Step();
    EXPECT_EQ(ctx.Find("a"), nullptr);
    EXPECT_EQ(ctx.Find("b"), nullptr);
    EXPECT_EQ(ctx.Find("c"), nullptr);
    EXPECT_NE(ctx.Find("debris"), nullptr);
    EXPECT_EQ(ctx.objectCount(), 1u);
}

TEST(LifecycleChainTest, ManyCreatedAndDestroyedInOneUpdate) {
    Context ctx({.virtualDt = 0.02});
    struct Spawner : Component {
        std::vector<Ref<GameObject>> made;
        void Update() override {
            // Runs before the new batch is made, so the objects destroyed are those of the
            // previous frame.
            for (auto& r : made) context().Destroy(r);
            made.clear();
            for (int i = 0; i < 50; ++i) {
                GameObject* g = context().CreateGameObject("bullet");
                g->AddComponent<Spawner>();  // spawners made here only start next frame
                made.push_back(g);
            }
        }
    };
    ctx.CreateGameObject("root")->AddComponent<Spawner>();
    // The count goes from 1 to 51 in the first frame. In each later one 50 leave and 50 arrive, so
    // it stays at 51.
    ctx.RunFrames(3);
    // Each frame the root (first in the list) destroys last frame's 50 before they get their
    // first Update, so they never spawn: the root and its newest 50 remain.
    EXPECT_EQ(ctx.objectCount(), 51u);
}

}  // namespace

namespace {

// An object built inactive in one build scope and first switched on inside a later one (a pool
// spawning from a scene builder) must still wake when that later scope closes.
TEST(LifecycleBuildScopeTest, ActivationInsideALaterScopeWakesComponentsBuiltEarlier) {
    Journal journal;  // first: the context's teardown still writes to it
    Context ctx({.virtualDt = 0.02});
    GameObject* pooled = nullptr;
    {
        // The scope holds back Awake and OnEnable for what is built inside it until its destructor
        // runs at the closing brace.
        Context::BuildScope first(ctx);
        pooled = ctx.CreateGameObject("pooled");
        pooled->SetActive(false);
        pooled->AddComponent<Recorder>(&journal, "p");
    }
    // The scope has closed, but the object is inactive, so its recorder has still not woken.
    EXPECT_TRUE(journal.empty());
    {
        Context::BuildScope later(ctx);
        pooled->SetActive(true);
        EXPECT_TRUE(journal.empty()) << "waits for the scope to close";
    }
    // Closing the scope is enough to wake the component; no Step is needed.
    EXPECT_EQ(journal, (Journal{"p:Awake", "p:OnEnable"}));
}

}  // namespace
