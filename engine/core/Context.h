#pragma once
// Everything one running game has: time, objects, scenes, templates, random, log, the per-context
// "static" store, and the frame loop. Two Contexts share nothing, so several room members can run
// in one process (tests step them in turn on one thread).
//
// One frame (Step):
//   1. network dispatch hook           6. LateUpdate
//   2. pending Starts, then fixed steps 7. network send hook
//      (FixedUpdate, physics hook)     8. render hook
//   3. Update                          9. deferred destroys, then a requested scene change
//   4. delayed calls, then sequences  10. frame-end hook (the settings store saves here)
//   5. animation hook
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Invoke.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Random.h"
#include "engine/core/Sequence.h"
#include "engine/core/Time.h"
#include "engine/core/Vector3.h"

namespace engine {

class Transform;

using TemplateBuilder = std::function<GameObject*(Context&)>;
using SceneBuilder = std::function<void(Context&)>;

class Context {
public:
    struct Options {
        uint64_t seed = 0;
        double virtualDt = 0;  // > 0: a virtual clock stepping exactly this much per frame
        std::string dataDir;
    };

    Context();
    explicit Context(Options options);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The context running on this thread (inside Step, a builder, or a Scope), or null.
    static Context* Current();
    // Makes a context current for a block (tests, start-up code outside Step).
    class Scope {
    public:
        explicit Scope(Context& context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    private:
        Context* previous_;
    };

    // ---- frames and time
    void Step();                 // one frame with the clock's delta
    void StepBy(double dt);      // one frame with an exact delta (seconds, unscaled)
    void RunFrames(int64_t count);
    void UseVirtualClock(double dt);
    void UseRealClock();
    bool virtualClock() const { return clock_->isVirtual(); }
    const Time& time() const { return time_; }
    void SetTimeScale(float scale) { time_.timeScale = scale < 0 ? 0 : scale; }
    void SetFixedDeltaTime(float dt) { if (dt > 0) time_.fixedDeltaTime = dt; }
    void SetMaxFixedStepsPerFrame(int steps) { maxFixedSteps_ = steps > 0 ? steps : 1; }

    // Hooks for the subsystems that run inside the frame (network, physics, animation, render).
    Event<> onNetworkDispatch;
    Event<> onPhysicsStep;       // after each FixedUpdate pass, with time().fixedDeltaTime
    Event<> onAnimate;
    Event<> onNetworkSend;
    Event<> onRender;
    // Last in the frame, after the scene change: work that wants the frame's whole outcome.
    Event<> onFrameEnd;
    Event<const std::string&> sceneLoaded;

    // ---- objects
    GameObject* CreateGameObject(std::string name = "GameObject", Transform* parent = nullptr);
    // Takes effect at the end of the frame (or of the frame in which the delay runs out).
    void Destroy(GameObject* object, float delay = 0);
    void Destroy(Component* component, float delay = 0);
    template <class T> void Destroy(const Ref<T>& object, float delay = 0) { if (T* p = object.get()) Destroy(p, delay); }
    // Marks the root of the object's hierarchy to survive scene loads.
    void DontDestroyOnLoad(GameObject* object);

    GameObject* Find(std::string_view name) const;  // active objects only
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    template <class T> T* FindObjectOfType(bool includeInactive = false) const;
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    size_t objectCount() const { return liveObjects_; }
    // Every live object in creation order (including inactive ones).
    template <class F> void ForEachObject(F&& f) const {
        for (auto& o : objects_) if (o) f(*o);
    }

    // ---- templates
    void RegisterTemplate(std::string name, TemplateBuilder builder);
    bool HasTemplate(std::string_view name) const;
    // Unknown names yield null and a log line.
    GameObject* Instantiate(std::string_view templateName);
    GameObject* Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
    // A copy of an existing object and its children (copyable components only; Refs inside the
    // copies still point where the original's did).
    GameObject* Instantiate(const GameObject& original);
    GameObject* Instantiate(const GameObject& original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);

    // While a BuildScope is open, Awake/OnEnable of new components wait until the outermost scope
    // closes, so a builder can finish the whole tree first. Templates and scenes use one.
    class BuildScope {
    public:
        explicit BuildScope(Context& context);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;
    private:
        Context& context_;
        Scope current_;
    };

    // ---- scenes
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    // At the end of the frame: destroys every object not marked to survive, builds the scene.
    // An unknown name is logged and ignored, and so is a request for the scene that is being
    // loaded right now (objects torn down by that load often ask for it again).
    void LoadScene(std::string name);
    const std::string& activeSceneName() const { return activeScene_; }
    bool sceneLoadPending() const { return pendingScene_.has_value(); }
    // The scene this frame's end will load, or the one being loaded; empty when none.
    std::string_view pendingSceneName() const {
        return pendingScene_ ? std::string_view(*pendingScene_) : std::string_view(loadingScene_);
    }

    // ---- per-context services
    Log& log() { return log_; }
    Random& random() { return random_; }
    Layers& layers() { return layers_; }
    const Layers& layers() const { return layers_; }
    SequenceRunner& sequences() { return sequences_; }
    InvokeScheduler& invokes() { return invokes_; }
    const std::string& dataDir() const { return options_.dataDir; }
    void SetDataDir(std::string dir) { options_.dataDir = std::move(dir); }

    // The game's process-wide state ("statics"), one instance of each type per Context, created
    // on first use and destroyed with the Context (after its objects, in reverse order).
    template <class T> T& Static();
    template <class T> T* FindStatic() const;

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    void Register(Object& object);
    void Unregister(Object& object);
    void ComponentAttached(Component& c);
    void ActivateComponent(Component& c);    // Awake (once) and OnEnable, as the object's state allows
    void RefreshActive(GameObject& go);      // after activeSelf or the parent changed
    void CallOnEnable(Component& c);
    void CallOnDisable(Component& c);
    void FlushPendingAwake();

    void RunPendingStarts();
    void RunFixedSteps();
    template <class Hook> void RunList(int list, Hook hook);
    void TakeOffList(Component& c, int list);
    void ProcessDestroys();
    void DestroyNow(GameObject& go);
    void DestroyComponentNow(Component& c);
    void CompactLists();
    void ProcessSceneLoad();
    GameObject* CloneTree(const GameObject& original, Transform* parent);
    void PlaceInstance(GameObject& root, Vector3 position, Quaternion rotation, Transform* parent);

    Options options_;
    Log log_;
    Random random_;
    Layers layers_;
    Time time_;
    std::unique_ptr<Clock> clock_;
    double fixedAccumulator_ = 0;
    int maxFixedSteps_ = 16;

    ObjectRegistry registry_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    size_t liveObjects_ = 0;
    bool objectsNeedCompaction_ = false;

    // Per-frame lists; entries go null when a component goes and are compacted at frame end.
    std::vector<Component*> frameLists_[Component::kListCount];
    bool listsNeedCompaction_ = false;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<Component>> pendingAwake_;
    int buildDepth_ = 0;

    struct PendingDestroy {
        Ref<GameObject> object;
        Ref<Component> component;
        double at = 0;
    };
    std::vector<PendingDestroy> destroyQueue_;

    std::unordered_map<std::string, TemplateBuilder> templates_;
    std::unordered_map<std::string, SceneBuilder> scenes_;
    std::string activeScene_;
    std::optional<std::string> pendingScene_;
    std::string loadingScene_;  // while ProcessSceneLoad tears down and builds

    SequenceRunner sequences_;
    InvokeScheduler invokes_;

    struct StaticHolderBase { virtual ~StaticHolderBase() = default; };
    template <class T> struct StaticHolder final : StaticHolderBase { T value{}; };
    std::unordered_map<std::type_index, std::unique_ptr<StaticHolderBase>> statics_;
    std::vector<std::type_index> staticsOrder_;
};

template <class T>
T* Context::FindObjectOfType(bool includeInactive) const {
    for (auto& o : objects_) {
        if (!o || (!includeInactive && !o->activeInHierarchy())) continue;
        for (auto& c : o->components()) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                if (c->destroyPending()) continue;
                if (!includeInactive && !c->enabled()) continue;
                return t;
            }
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> Context::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto& o : objects_) {
        if (!o || (!includeInactive && !o->activeInHierarchy())) continue;
        for (auto& c : o->components()) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                if (c->destroyPending()) continue;
                if (!includeInactive && !c->enabled()) continue;
                out.push_back(t);
            }
        }
    }
    return out;
}

template <class T>
T& Context::Static() {
    const std::type_index key(typeid(T));
    auto it = statics_.find(key);
    if (it == statics_.end()) {
        auto holder = std::make_unique<StaticHolder<T>>();
        T& value = holder->value;
        statics_.emplace(key, std::move(holder));
        staticsOrder_.push_back(key);
        return value;
    }
    return static_cast<StaticHolder<T>*>(it->second.get())->value;
}

template <class T>
T* Context::FindStatic() const {
    auto it = statics_.find(std::type_index(typeid(T)));
    return it == statics_.end() ? nullptr : &static_cast<StaticHolder<T>*>(it->second.get())->value;
}

}  // namespace engine
