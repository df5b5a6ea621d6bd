/*
 * Reuses instances of a template instead of building and destroying them each time. Each pool
 * lists its instances in all_ and the waiting ones in free_, while a PooledObject marker on the
 * instance's root records its pool, whether it is out, and its spawn serial. Spawn takes from
 * free_, builds when that is empty, or applies the overflow rule at the cap; Recycle runs the
 * hooks, parks the instance under the inactive holder and lists it again. Hooks can call back into
 * the pool or destroy the instance, so its state is checked again after they run. ObjectPools maps
 * template names to pools, and RecycleObject finds the pool through the marker.
 */
#include "engine/pool/ObjectPool.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
// Collected into a vector before any hook runs, so a listener added by a hook is not called in
// that round.
std::vector<IPoolListener*> Listeners(GameObject& go) { return go.GetComponentsInChildren<IPoolListener>(true); }
}  // namespace

bool PooledObject::Recycle() {
    // pool_ is null on a copied instance and on one whose pool was cleared or destroyed.
    if (pool_) return pool_->Recycle(&gameObject());
    gameObject().SetActive(false);
    return false;
}

// ---------------------------------------------------------------- one pool

ObjectPool::ObjectPool(Context& context, std::string templateName, PoolOptions options)
    : context_(context), templateName_(std::move(templateName)), options_(options) {
    if (options_.prewarm > 0) Prewarm(options_.prewarm);
}

ObjectPool::~ObjectPool() { Clear(); }

bool ObjectPool::Gone(const GameObject* object) {
    if (!object) return true;
    // A destroyed parent takes its children at frame end; count them as gone already.
    for (const Transform* t = &object->transform(); t; t = t->parent())
        if (t->gameObject().destroyPending()) return true;
    return false;
}

// Called before each use of holder_, since a scene load or an outside Destroy can take the holder
// away. Free instances parked under it are then Gone too, and get skipped or pruned.
void ObjectPool::EnsureHolder() {
    if (!Gone(holder_.get())) return;
    GameObject* holder = context_.CreateGameObject("Pool:" + templateName_);
    // Inactive, so instances built under it wake on their first spawn, not before.
    holder->SetActive(false);
    if (options_.surviveSceneLoads) context_.DontDestroyOnLoad(holder);
    holder_ = holder;
}

// Adds the instance to all_ but not to free_: Prewarm lists it itself, and Spawn hands it straight
// out.
GameObject* ObjectPool::Build() {
    EnsureHolder();
    GameObject* go = context_.Instantiate(templateName_, Vector3::zero(), Quaternion::identity(), &holder_->transform());
    if (!go) return nullptr;
    // Switched off in its own right, so that moving it out from under the inactive holder in Spawn
    // does not wake it before its pose is set.
    go->SetActive(false);
    PooledObject* marker = go->GetComponent<PooledObject>();
    if (!marker) marker = go->AddComponent<PooledObject>();
    marker->pool_ = this;
    marker->spawned_ = false;
    all_.push_back(Ref<PooledObject>(marker));
    return go;
}

// count is a total, not an addition: with 5 instances alive, Prewarm(20) builds 15, or 7 if
// maxSize is 12.
int ObjectPool::Prewarm(int count) {
    Prune();
    if (options_.maxSize > 0) count = std::min(count, options_.maxSize);
    // Remembered as the expected size, above which Spawn logs growth.
    options_.prewarm = std::max(options_.prewarm, count);
    while (static_cast<int>(all_.size()) < count) {
        GameObject* go = Build();
        // Without this a template that builds nothing would loop forever.
        if (!go) break;
        free_.push_back(Ref<PooledObject>(go->GetComponent<PooledObject>()));
    }
    return static_cast<int>(all_.size());
}

// The null test must come first, as Gone needs the object behind the reference. Const so that the
// counting methods can call it; the lists are mutable for that reason.
void ObjectPool::Prune() const {
    auto dead = [](const Ref<PooledObject>& m) { return !m || Gone(&m->gameObject()); };
    std::erase_if(all_, dead);
    std::erase_if(free_, dead);
}

// Takes the most recently recycled instance first. Entries that fail the check are dropped from
// free_ for good.
GameObject* ObjectPool::TakeFree() {
    while (!free_.empty()) {
        PooledObject* m = free_.back().get();
        free_.pop_back();
        // Skip the dead, and anything spawned meanwhile (never hand one instance out twice).
        if (!m || m->pool_ != this || m->spawned_ || Gone(&m->gameObject())) continue;
        return &m->gameObject();
    }
    return nullptr;
}

GameObject* ObjectPool::Spawn() { return Spawn(Vector3::zero(), Quaternion::identity(), nullptr); }

GameObject* ObjectPool::Spawn(Vector3 position, Quaternion rotation, Transform* parent) {
    GameObject* go = TakeFree();
    if (go) {
        // A free instance ends the shortage, so the next time the pool runs full it warns again;
        // until then repeated spawns at the cap warn once.
        warnedFull_ = false;
    } else {
        // Dead instances must not count towards maxSize, or a pool whose instances were destroyed
        // from outside would look full.
        Prune();
        const int size = static_cast<int>(all_.size());
        if (options_.maxSize <= 0 || size < options_.maxSize) {
            // With prewarm at 20, the build that follows size 20 logs "grew to 21"; builds up to
            // 20 stay quiet.
            go = Build();
            if (go && size + 1 > options_.prewarm)
                context_.log().Info("pool \"{}\" grew to {} instances", templateName_, size + 1);
        } else {
            if (!warnedFull_) {
                context_.log().Warn("pool \"{}\" is full at {} instances; {}", templateName_, options_.maxSize,
                                    options_.overflow == PoolOverflow::ReuseOldest ? "reusing the oldest" : "spawning nothing");
                warnedFull_ = true;
            }
            if (options_.overflow == PoolOverflow::Refuse) return nullptr;
            PooledObject* oldest = nullptr;
            // The lowest serial was spawned first: among serials 7, 3 and 5, the instance with 3
            // is reused.
            for (auto& ref : all_) {
                PooledObject* m = ref.get();
                if (m && m->spawned_ && (!oldest || m->spawnSerial_ < oldest->spawnSerial_)) oldest = m;
            }
            // Goes through the normal Recycle so that OnRecycled runs and the instance lands in
            // free_, where TakeFree picks it up. If a hook destroys it instead, Spawn may end up
            // with nothing and return null.
            if (oldest) Recycle(&oldest->gameObject());
            go = TakeFree();
        }
        if (!go) return nullptr;
    }
    PooledObject* marker = go->GetComponent<PooledObject>();
    Transform& t = go->transform();
    t.SetParent(parent, false);
    t.SetPositionAndRotation(position, rotation);
    // Set before activation, because Recycle refuses an instance not marked as spawned and an
    // enable hook may already want to send it back.
    marker->spawned_ = true;
    marker->spawnSerial_ = nextSerial_++;
    go->SetActive(true);
    // Hooks may send it back or destroy it; then the caller gets nothing.
    auto stillOut = [&] { return !Gone(go) && marker->spawned_; };
    if (!stillOut()) return nullptr;
    for (IPoolListener* l : Listeners(*go)) {
        l->OnSpawned();
        if (!stillOut()) return nullptr;
    }
    return go;
}

bool ObjectPool::Recycle(GameObject* object) {
    if (!object) return false;
    PooledObject* marker = object->GetComponent<PooledObject>();
    if (!marker || marker->pool_ != this) {
        // The marker names that pool as its owner, so the call is passed on only once.
        if (marker && marker->pool_) return marker->pool_->Recycle(object);
        object->SetActive(false);
        return false;
    }
    if (!marker->spawned_) return false;  // already back: never listed twice
    // Cleared before the hooks run, so a hook that calls Recycle on the same object returns early
    // instead of recursing.
    marker->spawned_ = false;
    if (Gone(object)) return false;  // on its way out; forgotten at the next prune
    for (IPoolListener* l : Listeners(*object)) l->OnRecycled();
    if (Gone(object) || marker->spawned_) return false;  // a hook destroyed or re-spawned it
    object->SetActive(false);
    // The holder may have gone with a scene load while this instance was out.
    EnsureHolder();
    object->transform().SetParent(&holder_->transform(), true);
    // Listed last, so no Spawn from a hook can take it before it is inactive and parked.
    free_.push_back(Ref<PooledObject>(marker));
    return true;
}

// Works from a copy because Recycle runs hooks that may spawn and so grow all_ during the loop.
// Instances first spawned by those hooks stay out.
void ObjectPool::RecycleAll() {
    std::vector<Ref<PooledObject>> out;
    for (auto& ref : all_)
        if (ref && ref->spawned_) out.push_back(ref);
    for (auto& ref : out)
        if (PooledObject* m = ref.get()) Recycle(&m->gameObject());
}

// Spawned instances are destroyed one by one, as they do not sit under the holder; OnRecycled is
// not called for them. The options stay, but nothing is prewarmed again: the next Spawn builds
// afresh.
void ObjectPool::Clear() {
    for (auto& ref : all_) {
        if (PooledObject* m = ref.get()) {
            m->pool_ = nullptr;  // a late Recycle() on it must not reach this pool
            m->spawned_ = false;
            context_.Destroy(&m->gameObject());
        }
    }
    all_.clear();
    free_.clear();
    context_.Destroy(holder_);
    holder_.Reset();
    warnedFull_ = false;
}

// True for free and spawned instances alike, until the instance is destroyed or the pool is
// cleared.
bool ObjectPool::Owns(const GameObject* object) const {
    if (!object) return false;
    const PooledObject* m = object->GetComponent<PooledObject>();
    return m && m->pool_ == this && !Gone(object);
}

int ObjectPool::freeCount() const {
    Prune();
    int n = 0;
    // Prune has just removed the null references, so they are used unchecked. Counting by flag
    // over all_ makes freeCount and spawnedCount add up to size.
    for (auto& ref : all_) n += ref->spawned_ ? 0 : 1;
    return n;
}

int ObjectPool::spawnedCount() const {
    Prune();
    int n = 0;
    for (auto& ref : all_) n += ref->spawned_ ? 1 : 0;
    return n;
}

int ObjectPool::size() const {
    Prune();
    return static_cast<int>(all_.size());
}

void ObjectPool::WarnMissingComponent() const {
    context_.log().Warn("pool \"{}\": the instance lacks the component asked for; sent back", templateName_);
}

// ---------------------------------------------------------------- pools by template

ObjectPools::ObjectPools(Context& context, PoolOptions defaults) : context_(context), defaults_(defaults) {
    // Pools made on first use start empty; only an explicit CreatePool call builds ahead.
    defaults_.prewarm = 0;
}

// The map owns pools by pointer, so the returned reference stays valid as more pools are added,
// until Clear.
ObjectPool& ObjectPools::Pool(std::string_view templateName) {
    auto it = pools_.find(templateName);
    if (it != pools_.end()) return *it->second;
    auto pool = std::make_unique<ObjectPool>(context_, std::string(templateName), defaults_);
    ObjectPool& ref = *pool;
    pools_.emplace(std::string(templateName), std::move(pool));
    return ref;
}

ObjectPool& ObjectPools::CreatePool(std::string_view templateName, int prewarm) {
    ObjectPool& pool = Pool(templateName);
    if (prewarm > 0) pool.Prewarm(prewarm);
    return pool;
}

ObjectPool& ObjectPools::CreatePool(std::string_view templateName, PoolOptions options) {
    auto it = pools_.find(templateName);
    if (it != pools_.end()) {
        context_.log().Warn("pool \"{}\" already exists; its options stay", templateName);
        // Grows the existing pool within its own cap: asking for 20 from a pool with maxSize 10
        // stops at 10.
        if (options.prewarm > 0) it->second->Prewarm(options.prewarm);
        return *it->second;
    }
    auto pool = std::make_unique<ObjectPool>(context_, std::string(templateName), options);
    ObjectPool& ref = *pool;
    pools_.emplace(std::string(templateName), std::move(pool));
    return ref;
}

ObjectPool* ObjectPools::Find(std::string_view templateName) const {
    auto it = pools_.find(templateName);
    return it == pools_.end() ? nullptr : it->second.get();
}

GameObject* ObjectPools::Spawn(std::string_view templateName, Vector3 position, Quaternion rotation, Transform* parent) {
    return Pool(templateName).Spawn(position, rotation, parent);
}

// Looks only at the object's marker, so an instance of a pool outside this set also finds its way
// back.
bool ObjectPools::Recycle(GameObject* object) { return RecycleObject(object); }

// Each pool's destructor destroys its instances, and references or pointers from CreatePool and
// Find end here.
void ObjectPools::Clear() { pools_.clear(); }

bool RecycleObject(GameObject* object) {
    if (!object) return false;
    if (PooledObject* m = object->GetComponent<PooledObject>(); m && m->pool())
        return m->pool()->Recycle(object);
    object->SetActive(false);
    return false;
}

}  // namespace engine
