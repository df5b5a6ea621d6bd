#pragma once
// Object pools: inactive instances of a template, handed out and taken back so that frequent
// short-lived objects (projectiles, hit effects, list rows) are not built and destroyed in play.
//
//   ObjectPools pools(ctx);
//   pools.CreatePool("SmallBullet", 20);
//   GameObject* b = pools.Spawn("SmallBullet", muzzle, aim);   // reuses a free one or grows
//   ...
//   pools.Recycle(b);   // or b->GetComponent<PooledObject>()->Recycle()
//
// An instance is built by the Context's template, under the pool's inactive holder object, so
// its Awake and OnEnable wait for its first spawn. Spawn puts it under the given parent (the
// scene root by default), sets the pose and only then activates it, so enable and start hooks see
// the final pose. Spawn does not reset fields: a reused instance keeps what its last use left.
// Recycle deactivates it and puts it back under the holder. Recycling twice, or recycling an
// object no pool made, never lists an instance twice (the latter is simply deactivated).
//
// Instances are held weakly: one destroyed from outside (its parent died, a clean-up, a scene
// change) is forgotten and never handed out again.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace engine {

class Context;
class ObjectPool;
class Transform;

// Components of a pooled instance (root or children) may implement this to hear about reuse.
// OnSpawned runs after the instance is placed and activated (after its OnEnable); OnRecycled runs
// while it is still active, before it is deactivated (before its OnDisable).
class IPoolListener {
public:
    virtual ~IPoolListener() = default;
    virtual void OnSpawned() {}
    virtual void OnRecycled() {}
};

// Put on the root of every instance by its pool, so an instance can send itself back.
class PooledObject final : public Component {
public:
    PooledObject() = default;
    // A copy (Instantiate of an instance) belongs to no pool.
    PooledObject(const PooledObject& other) : Component(other) {}

    ObjectPool* pool() const { return pool_; }
    bool spawned() const { return spawned_; }
    // Back to its pool; an object whose pool is gone is just deactivated. True when it was out.
    bool Recycle();

private:
    friend class ObjectPool;
    ObjectPool* pool_ = nullptr;
    bool spawned_ = false;
    uint64_t spawnSerial_ = 0;  // order of spawns, for reusing the oldest at the cap
};

// What a full pool (at maxSize, none free) does on Spawn.
enum class PoolOverflow {
    ReuseOldest,  // recycle the instance spawned longest ago and hand it out again
    Refuse,       // hand out nothing
};

struct PoolOptions {
    int prewarm = 0;             // instances built at once
    int maxSize = 0;             // 0: grows without limit
    PoolOverflow overflow = PoolOverflow::ReuseOldest;
    // The pool's holder (with the free instances) survives scene loads; otherwise a load empties
    // the pool. Spawned instances go with the scene they are in either way, unless parented
    // under something that survives.
    bool surviveSceneLoads = false;
};

class ObjectPool {
public:
    ObjectPool(Context& context, std::string templateName, PoolOptions options = {});
    ~ObjectPool();  // destroys every instance it made, spawned or not
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    const std::string& templateName() const { return templateName_; }
    const PoolOptions& options() const { return options_; }

    // Builds instances until the pool holds `count` (spawned ones included); returns how many
    // it holds. Stops at maxSize and when the template builds nothing.
    int Prewarm(int count);

    // An active instance: a free one, else a new one. Null when the template is missing, or
    // when the pool is full and refuses.
    GameObject* Spawn();
    GameObject* Spawn(Vector3 position, Quaternion rotation, Transform* parent = nullptr);
    // The spawned instance's component T (searched on the root, then its children); when the
    // template has none, the instance goes straight back and the result is null.
    template <class T> T* Spawn(Vector3 position, Quaternion rotation, Transform* parent = nullptr);

    // True when `object` was a spawned instance of this pool and is now back. Another pool's
    // instance is passed to that pool; any other object is deactivated and false returned.
    bool Recycle(GameObject* object);
    // Every spawned instance back.
    void RecycleAll();
    // Destroys every instance; the pool starts again empty.
    void Clear();

    bool Owns(const GameObject* object) const;
    int freeCount() const;
    int spawnedCount() const;
    int size() const;  // free + spawned
    GameObject* holder() const { return holder_.get(); }

private:
    GameObject* Build();
    GameObject* TakeFree();
    void Prune() const;
    void EnsureHolder();
    void WarnMissingComponent() const;
    static bool Gone(const GameObject* object);

    Context& context_;
    std::string templateName_;
    PoolOptions options_;
    Ref<GameObject> holder_;
    // Every instance (by its marker) and the free ones; dead entries are dropped as found.
    mutable std::vector<Ref<PooledObject>> all_;
    mutable std::vector<Ref<PooledObject>> free_;
    uint64_t nextSerial_ = 1;
    bool warnedFull_ = false;
};

// Pools by template name, made on first use, for an owner with many kinds (a weapons manager).
class ObjectPools {
public:
    explicit ObjectPools(Context& context, PoolOptions defaults = {});
    ObjectPools(const ObjectPools&) = delete;
    ObjectPools& operator=(const ObjectPools&) = delete;

    // The pool of a template, prepared with `prewarm` instances (an existing pool grows to it).
    ObjectPool& CreatePool(std::string_view templateName, int prewarm = 0);
    ObjectPool& CreatePool(std::string_view templateName, PoolOptions options);
    ObjectPool* Find(std::string_view templateName) const;

    // Spawns from the template's pool, making the pool when the template was never pooled.
    GameObject* Spawn(std::string_view templateName, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
    template <class T>
    T* Spawn(std::string_view templateName, Vector3 position, Quaternion rotation, Transform* parent = nullptr) {
        return Pool(templateName).Spawn<T>(position, rotation, parent);
    }
    // Back to whichever pool made it; any other object is deactivated.
    bool Recycle(GameObject* object);
    void Clear();

private:
    ObjectPool& Pool(std::string_view templateName);

    Context& context_;
    PoolOptions defaults_;
    std::map<std::string, std::unique_ptr<ObjectPool>, std::less<>> pools_;
};

// Recycle without knowing the pool: through the object's PooledObject, else just deactivated.
bool RecycleObject(GameObject* object);

template <class T>
T* ObjectPool::Spawn(Vector3 position, Quaternion rotation, Transform* parent) {
    GameObject* go = Spawn(position, rotation, parent);
    if (!go) return nullptr;
    T* found = go->GetComponent<T>();
    if (!found) found = go->GetComponentInChildren<T>(true);
    if (!found) {
        WarnMissingComponent();
        Recycle(go);
    }
    return found;
}

}  // namespace engine
