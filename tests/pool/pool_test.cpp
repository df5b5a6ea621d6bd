// Object pools over the Context's templates.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/pool/ObjectPool.h"

using namespace engine;

namespace {

using Events = std::vector<std::string>;

// Records its lifecycle and pool hooks; `damage` stands for a field that must survive reuse.
class Probe : public Component, public IPoolListener {
public:
    // The list is borrowed and must outlive the probe, because hooks write to it until the object
    // is gone. A null list switches logging off.
    explicit Probe(Events* events, std::string name) : events_(events), name_(std::move(name)) {}
    float damage = 5;
    Vector3 enabledAt{};

    void Awake() override { Log("Awake"); }
    // Stores the position at the moment of enabling, so a test can tell whether the pool placed
    // the object before activating it.
    void OnEnable() override { enabledAt = transform().position(); Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnSpawned() override { Log("OnSpawned"); }
    void OnRecycled() override { Log("OnRecycled"); }

private:
    void Log(const char* what) { if (events_) events_->push_back(name_ + "." + what); }
    Events* events_;
    std::string name_;
};

// Has no behaviour; it gives the typed Spawn calls something to find, or to miss on a template
// without it.
class Marker : public Component {};

// Sends its object back after a number of frames, as a projectile at the end of its life.
class Expire : public Component {
public:
    int frames = 3;
    int left = 0;
    // Reloading the counter here, not in Start, makes every reuse count afresh. A recycled object
    // keeps its fields, so left would otherwise still be 0.
    void OnEnable() override { left = frames; }
    void Update() override {
        // Equality makes the recycle happen on one Update only. With the default 3 that is the
        // third; a count starting at 0 would go to -1 and never match. The object must come from a
        // pool, since the marker component is used without a check.
        if (--left == 0) GetComponent<PooledObject>()->Recycle();
    }
};

// Registers the templates the tests spawn from. Bullet has a probed root and child, which exposes
// hook order over a hierarchy; Plain is a bare object for counting; Tracer recycles itself. Scenes
// A and B build nothing, so loading them shows only what a load does to the pool.
class PoolTest : public ::testing::Test {
protected:
    PoolTest() {
        ctx.RegisterTemplate("Bullet", [this](Context& c) {
            GameObject* root = c.CreateGameObject("Bullet");
            root->AddComponent<Probe>(&events, "root");
            GameObject* trail = c.CreateGameObject("Trail", &root->transform());
            trail->AddComponent<Probe>(&events, "trail");
            return root;
        });
        ctx.RegisterTemplate("Plain", [](Context& c) { return c.CreateGameObject("Plain"); });
        ctx.RegisterTemplate("Tracer", [](Context& c) {
            GameObject* go = c.CreateGameObject("Tracer");
            go->AddComponent<Expire>();
            return go;
        });
        ctx.RegisterScene("A", [](Context&) {});
        ctx.RegisterScene("B", [](Context&) {});
    }

    Events events;  // before ctx: the objects' last hooks write here while ctx goes
    Context ctx{{.virtualDt = 1.0 / 60}};
};

TEST_F(PoolTest, PrewarmBuildsInactiveInstancesThatWakeOnFirstSpawn) {
    ObjectPool pool(ctx, "Bullet", {.prewarm = 20});
    EXPECT_EQ(pool.size(), 20);
    EXPECT_EQ(pool.freeCount(), 20);
    EXPECT_EQ(pool.spawnedCount(), 0);
    ASSERT_NE(pool.holder(), nullptr);
    EXPECT_EQ(pool.holder()->transform().childCount(), 20);
    for (Transform* child : pool.holder()->transform().children()) {
        EXPECT_FALSE(child->gameObject().activeSelf());
        EXPECT_NE(child->gameObject().GetComponent<PooledObject>(), nullptr);
    }
    EXPECT_TRUE(events.empty());  // nothing woke up
    // Prewarm takes a target total, not a number to add, and returns the resulting size: 10 is
    // already covered by 20, while 22 builds two more.
    EXPECT_EQ(pool.Prewarm(10), 20);  // never shrinks
    EXPECT_EQ(pool.Prewarm(22), 22);
}

TEST_F(PoolTest, SpawnPlacesThenActivatesAndHooksRunInOrder) {
    ObjectPool pool(ctx, "Bullet", {.prewarm = 1});
    const Vector3 at{1, 2, 3};
    GameObject* b = pool.Spawn(at, Quaternion::Euler(0, 90, 0));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->activeInHierarchy());
    EXPECT_EQ(b->transform().parent(), nullptr);  // the scene root
    EXPECT_EQ(b->GetComponent<Probe>()->enabledAt, at);  // the enable hook sees the final pose
    // Awake and OnEnable run object by object, root first. OnSpawned follows only when the whole
    // hierarchy is awake, so a root's OnSpawned can rely on its children.
    EXPECT_EQ(events, (Events{"root.Awake", "root.OnEnable", "trail.Awake", "trail.OnEnable", "root.OnSpawned", "trail.OnSpawned"}));

    events.clear();
    // Start is not part of Spawn; it waits for the next frame.
    ctx.Step();
    EXPECT_EQ(events, (Events{"root.Start", "trail.Start"}));

    events.clear();
    EXPECT_TRUE(pool.Recycle(b));
    // OnRecycled reaches the whole hierarchy before the first OnDisable, so clean-up code there
    // still runs on an enabled object.
    EXPECT_EQ(events, (Events{"root.OnRecycled", "trail.OnRecycled", "root.OnDisable", "trail.OnDisable"}));
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(b->transform().parent(), &pool.holder()->transform());

    events.clear();
    EXPECT_EQ(pool.Spawn(), b);
    // A reused instance gets no second Awake. Per-use setup therefore belongs in OnEnable or
    // OnSpawned.
    EXPECT_EQ(events, (Events{"root.OnEnable", "trail.OnEnable", "root.OnSpawned", "trail.OnSpawned"}));
}

TEST_F(PoolTest, SpawnAndRecycleReuseTheSameObjectsAndKeepTheirFields) {
    ObjectPool pool(ctx, "Bullet", {.prewarm = 3});
    // Sets, because the test claims that the same objects come back, not in which order.
    std::set<GameObject*> first;
    for (int i = 0; i < 3; ++i) first.insert(pool.Spawn({0, 0, float(i)}, Quaternion::identity()));
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(pool.spawnedCount(), 3);
    for (GameObject* go : first) go->GetComponent<Probe>()->damage = 42;
    for (GameObject* go : first) EXPECT_TRUE(pool.Recycle(go));
    const size_t objects = ctx.objectCount();
    std::set<GameObject*> second;
    for (int i = 0; i < 3; ++i) second.insert(pool.Spawn());
    EXPECT_EQ(second, first);
    EXPECT_EQ(ctx.objectCount(), objects);  // nothing built
    // The pool does not restore template values: damage was 5 when built and stays 42. Anything
    // that must start fresh has to be reset by the component itself.
    for (GameObject* go : second) EXPECT_EQ(go->GetComponent<Probe>()->damage, 42);
}

TEST_F(PoolTest, RecycleNeverListsAnInstanceTwice) {
    ObjectPool pool(ctx, "Plain", {.prewarm = 2});
    GameObject* a = pool.Spawn();
    EXPECT_TRUE(pool.Recycle(a));
    EXPECT_FALSE(pool.Recycle(a));  // a second recycle of the same shot
    EXPECT_FALSE(a->GetComponent<PooledObject>()->Recycle());
    EXPECT_EQ(pool.freeCount(), 2);
    GameObject* x = pool.Spawn();
    GameObject* y = pool.Spawn();
    // If the double recycle had put the instance on the free list twice, these two spawns would
    // hand out the same object.
    EXPECT_NE(x, y);
    EXPECT_EQ(pool.size(), 2);

    GameObject* stranger = ctx.CreateGameObject("mine");
    EXPECT_FALSE(pool.Recycle(stranger));  // not the pool's: just switched off
    EXPECT_FALSE(stranger->activeSelf());
    EXPECT_FALSE(pool.Owns(stranger));
    EXPECT_FALSE(RecycleObject(nullptr));
}

TEST_F(PoolTest, GrowthAndCap) {
    // lastIsFirst and lastNull describe the final spawn, the one that meets the limit: it either
    // returns the first instance again or null. The log field is a fragment of the message
    // expected on the way.
    struct Case { const char* name; PoolOptions options; int spawns; int size; bool lastIsFirst; bool lastNull; const char* log; };
    const Case cases[] = {
        {"no cap", {.prewarm = 2}, 5, 5, false, false, "pool \"Plain\" grew to 3 instances"},
        {"cap reuses the oldest", {.prewarm = 1, .maxSize = 3}, 4, 3, true, false, "full at 3 instances; reusing the oldest"},
        {"cap refuses", {.maxSize = 3, .overflow = PoolOverflow::Refuse}, 4, 3, false, true, "spawning nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capture starts before the pool exists, so messages from its construction and growth are
        // all included.
        ctx.log().StartCapture();
        ObjectPool pool(ctx, "Plain", c.options);
        std::vector<GameObject*> out;
        for (int i = 0; i < c.spawns; ++i) out.push_back(pool.Spawn());
        EXPECT_EQ(pool.size(), c.size);
        EXPECT_TRUE(ctx.log().CapturedContains(c.log));
        if (c.lastIsFirst) {
            EXPECT_EQ(out.back(), out.front());
            // Taking the oldest back and handing it out again leaves the count at the cap of 3,
            // although Spawn was called four times.
            EXPECT_EQ(pool.spawnedCount(), 3);
        }
        if (c.lastNull) { EXPECT_EQ(out.back(), nullptr); }
        // Stops before the last entry, which is null in the refusing case.
        for (int i = 0; i + 1 < c.spawns; ++i) EXPECT_NE(out[i], nullptr);
    }
}

TEST_F(PoolTest, ADestroyedPooledObjectIsForgotten) {
    ObjectPool pool(ctx, "Bullet", {.prewarm = 3});
    // A hole stuck to a wall that is destroyed; a free one destroyed from outside; one destroyed
    // in the same frame it would be handed out again.
    GameObject* wall = ctx.CreateGameObject("wall");
    // Parented to the wall, so it is destroyed along with it although no Destroy call names it.
    // The pool has to notice a loss it was never told about.
    GameObject* hole = pool.Spawn({}, Quaternion::identity(), &wall->transform());
    GameObject* freeOne = pool.Spawn();
    pool.Recycle(freeOne);
    GameObject* third = pool.Spawn();
    pool.Recycle(third);
    ctx.Destroy(wall);
    ctx.Destroy(freeOne);
    ctx.Destroy(third);
    GameObject* next = pool.Spawn();  // all three are on their way out: a new one is built
    EXPECT_NE(next, hole);
    EXPECT_NE(next, freeOne);
    EXPECT_NE(next, third);
    EXPECT_TRUE(pool.Owns(next));
    // Checked before the Step as well as after: objects marked for destruction stop counting at
    // once, not at the end of the frame.
    EXPECT_EQ(pool.size(), 1);
    ctx.Step();
    EXPECT_EQ(pool.size(), 1);
    EXPECT_TRUE(pool.Recycle(next));
    EXPECT_EQ(pool.freeCount(), 1);
}

TEST_F(PoolTest, InstancesSendThemselvesBack) {
    ObjectPool pool(ctx, "Tracer");
    GameObject* t = pool.Spawn();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetComponent<PooledObject>()->pool(), &pool);
    // Two frames can bring the counter from 3 down to 1 at the lowest, so the object must still be
    // active here. The next two frames take it past the third Update.
    ctx.RunFrames(2);  // Start, then Updates count down
    EXPECT_TRUE(t->activeSelf());
    ctx.RunFrames(2);
    EXPECT_FALSE(t->activeSelf());
    EXPECT_EQ(pool.freeCount(), 1);
    EXPECT_EQ(pool.Spawn(), t);
    ctx.RunFrames(3);
    EXPECT_FALSE(t->activeSelf());  // the countdown restarted with the spawn
}

TEST_F(PoolTest, SceneLoadsClearOrKeepThePool) {
    struct Case { bool survive; int freeAfter; };
    for (const Case& c : {Case{false, 0}, Case{true, 2}}) {
        SCOPED_TRACE(c.survive ? "survives" : "cleared");
        ObjectPool pool(ctx, "Bullet", {.prewarm = 3, .surviveSceneLoads = c.survive});
        GameObject* inScene = pool.Spawn();
        // A Ref turns false once its object is destroyed, which lets the test ask about objects
        // that may be gone. A raw pointer could not be used for that.
        std::vector<Ref<GameObject>> free;
        // The spawned instance has left the holder, so this collects the two that are still free.
        for (Transform* child : pool.holder()->transform().children()) free.emplace_back(&child->gameObject());
        ctx.LoadScene(c.survive ? "A" : "B");
        ctx.Step();
        (void)inScene;
        EXPECT_EQ(pool.spawnedCount(), 0);  // the spawned one went with the scene
        // Of three prewarmed, one was spawned and went with the old scene. The other two stay if
        // the pool survives loads, and none do otherwise.
        EXPECT_EQ(pool.freeCount(), c.freeAfter);
        for (auto& f : free) EXPECT_EQ(static_cast<bool>(f), c.survive);
        // A cleared pool remains usable and builds a new instance on demand.
        GameObject* again = pool.Spawn();
        ASSERT_NE(again, nullptr);
        if (c.survive) { EXPECT_TRUE(free[1] == again || free[0] == again); }
        EXPECT_TRUE(again->activeInHierarchy());
    }
}

TEST_F(PoolTest, MissingTemplateOrComponentYieldsNothing) {
    ctx.log().StartCapture();
    ObjectPool missing(ctx, "NoSuchThing", {.prewarm = 2});
    EXPECT_EQ(missing.size(), 0);
    EXPECT_EQ(missing.Spawn(), nullptr);
    EXPECT_TRUE(ctx.log().CapturedContains("no template named \"NoSuchThing\""));

    ObjectPool plain(ctx, "Plain", {.prewarm = 1});
    // Plain has no Marker, so the typed Spawn takes an instance, fails to find the component and
    // returns null. The instance must go back, or each failed call would leak one from the pool.
    EXPECT_EQ(plain.Spawn<Marker>({}, Quaternion::identity()), nullptr);
    EXPECT_EQ(plain.freeCount(), 1);  // sent straight back
    ObjectPool bullets(ctx, "Bullet");
    Probe* p = bullets.Spawn<Probe>({}, Quaternion::identity());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->gameObject().name(), "Bullet");
}

TEST_F(PoolTest, AnInstanceOutlivingItsPoolOnlyDeactivates) {
    auto pool = std::make_unique<ObjectPool>(ctx, "Tracer", PoolOptions{.prewarm = 1});
    GameObject* t = pool->Spawn();
    Ref<GameObject> ref(t);
    PooledObject* marker = t->GetComponent<PooledObject>();
    pool.reset();  // the pool's instances go with it
    // The raw marker pointer is valid only until the Step below, because destruction waits for the
    // end of the frame. By then the link to the dead pool must already be cut, so that Recycle has
    // nothing stale to call.
    EXPECT_EQ(marker->pool(), nullptr);
    EXPECT_FALSE(marker->Recycle());  // same frame: still there, reaches no pool
    ctx.Step();
    EXPECT_FALSE(ref);
}

TEST_F(PoolTest, RecycleReparentsAnAttachedInstanceAndKeepsItsWorldScale) {
    ObjectPool pool(ctx, "Plain", {.prewarm = 1});
    GameObject* wall = ctx.CreateGameObject("wall");
    wall->transform().SetLocalScale({4, 4, 4});
    GameObject* hole = pool.Spawn({1, 0, 0}, Quaternion::identity());
    // Keeping the world pose under a wall scaled by 4 gives the hole a local scale of 0.25. If
    // that value survived the move back to the holder, the next spawn would come out at a quarter
    // of its size.
    hole->transform().SetParent(&wall->transform(), true);  // stuck to what it hit
    EXPECT_TRUE(pool.Recycle(hole));
    EXPECT_EQ(hole->transform().parent(), &pool.holder()->transform());
    EXPECT_EQ(wall->transform().childCount(), 0);
    GameObject* again = pool.Spawn({0, 0, 0}, Quaternion::identity());
    ASSERT_EQ(again, hole);
    EXPECT_NEAR(again->transform().lossyScale().x, 1.0f, 1e-5f);
}

TEST_F(PoolTest, PoolsByTemplateNameForManyKinds) {
    // One template per projectile kind, with the start-up counts of the busy ones.
    const char* kinds[] = {"SmallBullet", "BigBullet", "Missile1", "BigBullet2", "Grenade", "SingleTank1", "DoubleTank1",
                           "FireBall", "Bottle", "MolotovBottle", "BigBarrelBomb", "SciFi01", "SciFi02", "HotDog"};
    for (const char* k : kinds) {
        // k is captured by value because the template runs long after this loop variable is gone;
        // the string literal it points to lives on.
        ctx.RegisterTemplate(k, [k](Context& c) {
            GameObject* go = c.CreateGameObject(k);
            go->AddComponent<Marker>();
            return go;
        });
    }
    ObjectPools pools(ctx);
    const std::pair<const char*, int> prewarm[] = {{"SmallBullet", 20}, {"BigBullet", 5}, {"Grenade", 3}, {"BigBarrelBomb", 1}, {"Missile1", 2}};
    for (auto [name, n] : prewarm) pools.CreatePool(name, n);
    for (auto [name, n] : prewarm) EXPECT_EQ(pools.Find(name)->freeCount(), n) << name;
    // Registering a template does not create its pool. HotDog gets one only when it is first
    // spawned below.
    EXPECT_EQ(pools.Find("HotDog"), nullptr);

    for (const char* k : kinds) {
        Marker* m = pools.Spawn<Marker>(k, {}, Quaternion::identity());
        ASSERT_NE(m, nullptr) << k;
        EXPECT_EQ(m->gameObject().name(), k);
        EXPECT_TRUE(pools.Recycle(&m->gameObject()));
        // One instance went out and came back. A prewarmed pool returns to its starting count,
        // such as 20 for SmallBullet, while a pool made on demand started with none and now holds
        // the one it built.
        EXPECT_EQ(pools.Find(k)->freeCount(), std::max(1, pools.Find(k)->options().prewarm)) << k;
    }
    pools.Clear();
    EXPECT_EQ(pools.Find("SmallBullet"), nullptr);
}

}  // namespace

namespace {
// Disabled until the core wakes components first activated inside a build scope when they were
// attached under an earlier one (they never get Awake/OnEnable today).
TEST_F(PoolTest, SpawnInsideASceneBuilderWakesTheInstance) {
    // The pool must survive loads here, since it is used in the middle of one and its prewarmed
    // instance should still be there for the builder to spawn.
    ObjectPool pool(ctx, "Bullet", {.prewarm = 1, .surviveSceneLoads = true});
    GameObject* spawned = nullptr;
    ctx.RegisterScene("Arena", [&](Context&) { spawned = pool.Spawn(); });
    ctx.LoadScene("Arena");
    ctx.Step();
    ASSERT_NE(spawned, nullptr);
    EXPECT_TRUE(spawned->activeInHierarchy());
    // Prewarming logs no events, so this entry can only come from the spawn made inside the scene
    // builder.
    EXPECT_NE(std::find(events.begin(), events.end(), "root.OnEnable"), events.end());
}
}  // namespace
