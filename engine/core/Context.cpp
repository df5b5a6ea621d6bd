/*
 * Runs one game: it owns the objects, advances time frame by frame and calls the component hooks
 * in a fixed order. New components are registered, put on the per-frame lists and woken at once,
 * or when the outermost BuildScope closes; their Start waits for a later frame. Destruction and
 * scene changes are only requested during a frame and carried out near its end, so pointers held
 * by running hooks stay valid. Removed entries leave null slots behind, and CompactLists closes
 * the gaps once the destroy callbacks are done.
 */
#include "engine/core/Context.h"

#include <algorithm>

#include "engine/core/Transform.h"

namespace engine {

namespace {
// Which context runs on this thread. This is the one piece of thread state in the engine: it
// names the running context and holds none of its data, so contexts stay independent.
thread_local Context* tCurrent = nullptr;
// Seconds of tolerance for sums of small steps that land just short of a due time or of a full
// fixed step.
constexpr double kTimeSlack = 1e-6;
}  // namespace

Context* Context::Current() { return tCurrent; }

// Scopes nest: each one restores the context it replaced, so they must close in reverse order of
// opening.
Context::Scope::Scope(Context& context) : previous_(tCurrent) { tCurrent = &context; }
Context::Scope::~Scope() { tCurrent = previous_; }

Context::BuildScope::BuildScope(Context& context) : context_(context), current_(context) { ++context_.buildDepth_; }
// The member current_ is destroyed after this body, so the flushed Awakes still run with this
// context current.
Context::BuildScope::~BuildScope() {
    if (--context_.buildDepth_ == 0) context_.FlushPendingAwake();
}

Context::Context() : Context(Options{}) {}

// The random generator reads options_, which works because options_ is declared before it; members
// are built in declaration order, not in the order of this list.
Context::Context(Options options)
    : options_(std::move(options)),
      random_(options_.seed),
      sequences_(*this),
      invokes_(*this) {
    if (options_.virtualDt > 0) clock_ = std::make_unique<VirtualClock>(options_.virtualDt);
    else clock_ = std::make_unique<RealClock>();
}

// All roots are marked before the first one is destroyed, so an OnDestroy that searches for
// objects by name or tag no longer finds a root that is about to go. Statics go newest first: a
// static that created another one in its constructor was recorded after it, and so is gone before
// it.
Context::~Context() {
    Scope scope(*this);
    // Objects go first (their OnDestroy may still reach the statics), then the statics.
    for (auto& o : objects_)
        if (o && !o->transform().parent()) { o->destroyPending_ = true; }
    // Index loop with the size read each time, because an OnDestroy may create objects; they are
    // appended and destroyed by this same loop. Children are skipped here, since DestroyNow on the
    // root takes the whole tree.
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i] && !objects_[i]->transform().parent()) DestroyNow(*objects_[i]);
    objects_.clear();
    for (auto it = staticsOrder_.rbegin(); it != staticsOrder_.rend(); ++it) statics_.erase(*it);
}

// ---------------------------------------------------------------- registry

void Context::Register(Object& object) {
    object.context_ = this;
    object.registry_ = &registry_;
    object.index_ = registry_.Add(&object, object.generation_);
}

void Context::Unregister(Object& object) { registry_.Remove(object.index_); }

// ---------------------------------------------------------------- objects

GameObject* Context::CreateGameObject(std::string name, Transform* parent) {
    Scope scope(*this);
    auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* go = owned.get();
    Register(*go);
    // The slot must equal the object's index in objects_, because DestroyNow frees the object
    // through it. CompactLists renumbers the slots after closing gaps.
    go->objectSlot_ = objects_.size();
    objects_.push_back(std::move(owned));
    ++liveObjects_;
    auto transform = std::make_unique<Transform>();
    go->transform_ = transform.get();
    // The object takes ownership of the Transform here; transform_ remains a plain pointer to it.
    // Being attached first, the Transform precedes every other component in the list.
    go->AttachComponent(std::move(transform));
    if (parent) go->transform_->SetParent(parent, false);
    return go;
}

void Context::ComponentAttached(Component& c) {
    Register(c);
    // RunPendingStarts compares this with the current frame to hold Start back until a later one.
    c.createdFrame_ = time_.frameCount;
    if (dynamic_cast<Transform*>(&c) == nullptr) {
        // Every other component starts on the frame lists; the base hooks take themselves off.
        for (int l = 0; l < Component::kListCount; ++l) {
            c.slot_[l] = static_cast<uint32_t>(frameLists_[l].size());
            frameLists_[l].push_back(&c);
        }
    } else {
        // A Transform has no per-frame hooks to run, so it is never listed and keeps kNoSlot in
        // each slot.
        for (bool& w : c.wants_) w = false;
    }
    if (buildDepth_ > 0) pendingAwake_.push_back(Ref<Component>(&c));
    else ActivateComponent(c);
}

// Brings a component as far as its state allows, and can be called repeatedly: awoken_ and
// onEnableCalled_ stop a hook from running twice. A disabled component on an active object still
// gets its Awake, but no OnEnable. On an inactive object nothing happens until RefreshActive calls
// this again.
void Context::ActivateComponent(Component& c) {
    GameObject& go = c.gameObject();
    if (!go.activeInHierarchy() || c.destroyPending()) return;
    Scope scope(*this);
    if (!c.awoken_) {
        // Set before the call, so that an Awake which leads back here does not start a second
        // Awake.
        c.awoken_ = true;
        c.Awake();
        if (!go.activeInHierarchy() || c.destroyPending()) return;  // Awake turned it off
    }
    if (c.enabled_ && !c.onEnableCalled_) CallOnEnable(c);
}

// The flag is set before the hook, so an OnEnable that disables its own component gets the
// matching OnDisable. A component switched off and on again before its Start is queued twice;
// RunPendingStarts drops the second entry through started_.
void Context::CallOnEnable(Component& c) {
    c.onEnableCalled_ = true;
    c.OnEnable();
    if (!c.started_) pendingStart_.push_back(Ref<Component>(&c));
}

void Context::CallOnDisable(Component& c) {
    c.onEnableCalled_ = false;
    c.OnDisable();
}

// Runs when the depth is back at 0. An entry whose component has been destroyed meanwhile yields
// null and is skipped, and one whose object is inactive is dropped from the list; RefreshActive
// wakes it when the object is activated.
void Context::FlushPendingAwake() {
    // Awakes may build more objects; those go through the same list.
    for (size_t i = 0; i < pendingAwake_.size(); ++i) {
        Component* c = pendingAwake_[i].get();
        if (c) ActivateComponent(*c);
    }
    pendingAwake_.clear();
}

// Recomputes the cached state of one object and passes a change down the tree. An object with
// activeSelf_ true under an inactive parent comes out as false. If the result equals the cached
// value the whole subtree is left alone, since the children depend on this value and their own
// flags.
void Context::RefreshActive(GameObject& go) {
    const GameObject* parent = go.ParentObject();
    const bool now = go.activeSelf_ && (!parent || parent->activeInHierarchy_);
    if (now == go.activeInHierarchy_) return;
    // Stored before any callback, so that hooks asking about the object see its new state.
    go.activeInHierarchy_ = now;
    Scope scope(*this);
    // Index loops: callbacks may add components or children.
    for (size_t i = 0; i < go.components_.size(); ++i) {
        Component& c = *go.components_[i];
        if (go.activeInHierarchy_ != now) return;  // a callback flipped it back; that call finished the job
        if (c.destroyPending()) continue;
        if (now) {
            if (buildDepth_ > 0 && !c.awoken_) {
                // Wake it when the open build scope closes (it may come from an earlier scope).
                pendingAwake_.push_back(Ref<Component>(&c));
                continue;
            }
            ActivateComponent(c);
        } else {
            if (c.onEnableCalled_) CallOnDisable(c);
            // Deactivation ends sequences, which SetEnabled(false) does not do. It comes after
            // OnDisable, so sequences started in that hook end too.
            sequences_.StopAll(c);
        }
    }
    // Works on a copy, because callbacks may reparent children and change the original list. A
    // child that has moved away is still handled correctly, as its state is computed from its
    // present parent.
    auto children = go.transform_->children_;
    for (Transform* child : children) RefreshActive(child->gameObject());
}

// Without a delay the object is marked at once and further undelayed requests are ignored, but its
// memory stays until ProcessDestroys. A delayed request sets no mark, so several may wait
// together; the earliest wins and the others find a null Ref. The due time is in scaled game time:
// at time 10, a delay of 2.5 gives 12.5, and a time scale of 0 holds it off.
void Context::Destroy(GameObject* object, float delay) {
    if (!object) return;
    if (delay <= 0) {
        if (object->destroyPending_) return;
        object->destroyPending_ = true;
    }
    destroyQueue_.push_back({Ref<GameObject>(object), {}, time_.time + std::max(0.0f, delay)});
}

void Context::Destroy(Component* component, float delay) {
    if (!component) return;
    // Every GameObject relies on its Transform through transform_, so removing it alone would
    // leave a dangling pointer.
    if (dynamic_cast<Transform*>(component)) {
        log_.Warn("a Transform cannot be destroyed on its own; destroy {} instead", component->name());
        return;
    }
    if (delay <= 0) {
        if (component->destroyPending_) return;
        component->destroyPending_ = true;
    }
    destroyQueue_.push_back({{}, Ref<Component>(component), time_.time + std::max(0.0f, delay)});
}

void Context::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    // The mark goes on the root because ProcessSceneLoad looks at the flag of roots only, and a
    // child goes or stays with its root.
    object->transform().root().gameObject().dontDestroyOnLoad_ = true;
}

void Context::ProcessDestroys() {
    // Destroy callbacks may destroy more; keep going until the queue holds only future entries.
    for (int round = 0; round < 64; ++round) {
        // Due entries are moved out and the rest put back before any callback runs, because
        // callbacks push onto destroyQueue_ while the batch is being worked through. Their
        // undelayed requests are picked up in the next round. The round limit stops callbacks that
        // keep creating and destroying objects from holding the frame forever; what is left stays
        // queued.
        std::vector<PendingDestroy> due;
        std::vector<PendingDestroy> later;
        for (auto& d : destroyQueue_) {
            if (d.at <= time_.time + kTimeSlack) due.push_back(std::move(d));
            else later.push_back(std::move(d));
        }
        destroyQueue_ = std::move(later);
        if (due.empty()) break;
        for (auto& d : due) {
            // Either Ref may be null by now, for instance when a parent earlier in the batch took
            // this object with it.
            if (GameObject* go = d.object.get()) {
                go->destroyPending_ = true;
                DestroyNow(*go);
            } else if (Component* c = d.component.get()) {
                c->destroyPending_ = true;
                DestroyComponentNow(*c);
            }
        }
    }
    CompactLists();
}

// Works in separate passes over the tree: each OnDisable that is due, then the OnDestroy calls,
// then the freeing. No memory goes before the last OnDestroy returns, so these hooks can still
// reach other objects of the tree.
void Context::DestroyNow(GameObject& root) {
    Scope scope(*this);
    // Parent first, then children, for the callbacks; memory goes children first.
    std::vector<GameObject*> tree;
    tree.push_back(&root);
    // The vector grows while it is walked, which lists the tree level by level with parents ahead
    // of their children.
    for (size_t i = 0; i < tree.size(); ++i)
        for (Transform* child : tree[i]->transform_->children_) tree.push_back(&child->gameObject());
    for (GameObject* go : tree) {
        go->destroyPending_ = true;
        for (size_t i = 0; i < go->components_.size(); ++i) {
            Component& c = *go->components_[i];
            c.destroyPending_ = true;
            if (c.onEnableCalled_) CallOnDisable(c);
        }
    }
    for (GameObject* go : tree)
        for (size_t i = 0; i < go->components_.size(); ++i) {
            Component& c = *go->components_[i];
            // A component whose object was never active has had no Awake and therefore gets no
            // OnDestroy.
            if (c.awoken_) c.OnDestroy();
        }
    root.transform_->Unlink();
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        GameObject* go = *it;
        for (auto& c : go->components_) {
            // The runners, the frame lists and the registry all refer to the component, so it must
            // be withdrawn from each before the reset below frees it.
            sequences_.StopAll(*c);
            invokes_.CancelAll(*c);
            for (int l = 0; l < Component::kListCount; ++l) TakeOffList(*c, l);
            Unregister(*c);
        }
        Unregister(*go);
        --liveObjects_;
        objects_[go->objectSlot_].reset();  // frees the object and its components
    }
    objectsNeedCompaction_ = true;
}

// Same order as DestroyNow, but the GameObject lives on. The erase frees the component, so `c`
// must not be used after it.
void Context::DestroyComponentNow(Component& c) {
    Scope scope(*this);
    GameObject& go = c.gameObject();
    if (c.onEnableCalled_) CallOnDisable(c);
    if (c.awoken_) c.OnDestroy();
    sequences_.StopAll(c);
    invokes_.CancelAll(c);
    Unregister(c);
    for (int l = 0; l < Component::kListCount; ++l) TakeOffList(c, l);
    auto& list = go.components_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &c) { list.erase(it); break; }
    }
    ++go.componentsVersion_;
}

// Nulls the entry instead of erasing it, so that a RunList pass in progress and the other
// components' slots keep their indices. Taking B off [A, B, C] gives [A, null, C]; C keeps slot 2
// until CompactLists moves it to 1.
void Context::TakeOffList(Component& c, int list) {
    if (c.slot_[list] == Component::kNoSlot) return;
    frameLists_[list][c.slot_[list]] = nullptr;
    c.slot_[list] = Component::kNoSlot;
    listsNeedCompaction_ = true;
}

// Must not run during a RunList pass, whose index and count would no longer fit the list. Erasing
// keeps the order of the survivors, so objects stay in creation order and hooks in the order of
// attachment.
void Context::CompactLists() {
    if (objectsNeedCompaction_) {
        std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o; });
        for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->objectSlot_ = i;
        objectsNeedCompaction_ = false;
    }
    if (!listsNeedCompaction_) return;
    for (int l = 0; l < Component::kListCount; ++l) {
        auto& list = frameLists_[l];
        std::erase(list, nullptr);
        for (size_t i = 0; i < list.size(); ++i) list[i]->slot_[l] = static_cast<uint32_t>(i);
    }
    listsNeedCompaction_ = false;
}

// ---------------------------------------------------------------- finds

GameObject* Context::Find(std::string_view name) const {
    // Creation order decides between equal names: the oldest match wins. Slots can be null here,
    // between a destroy and the next compaction.
    for (auto& o : objects_)
        if (o && o->activeInHierarchy() && !o->destroyPending_ && o->name() == name) return o.get();
    return nullptr;
}

GameObject* Context::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (o && o->activeInHierarchy() && !o->destroyPending_ && o->tag() == tag) return o.get();
    return nullptr;
}

std::vector<GameObject*> Context::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (o && o->activeInHierarchy() && !o->destroyPending_ && o->tag() == tag) out.push_back(o.get());
    return out;
}

// ---------------------------------------------------------------- templates

void Context::RegisterTemplate(std::string name, TemplateBuilder builder) { templates_[std::move(name)] = std::move(builder); }

bool Context::HasTemplate(std::string_view name) const { return templates_.count(std::string(name)) != 0; }

GameObject* Context::Instantiate(std::string_view templateName) {
    return Instantiate(templateName, Vector3::zero(), Quaternion::identity(), nullptr);
}

// The scope holds back Awake until the root is placed, so the hooks see the final parent and pose.
// If no outer scope is open, they have run by the time the caller gets the pointer. The given pose
// replaces whatever the builder set on the root; its scale is kept.
GameObject* Context::Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation, Transform* parent) {
    auto it = templates_.find(std::string(templateName));
    if (it == templates_.end()) {
        log_.Warn("Instantiate: no template named \"{}\"", templateName);
        return nullptr;
    }
    BuildScope scope(*this);
    GameObject* root = it->second(*this);
    if (!root) {
        log_.Warn("Instantiate: template \"{}\" built nothing", templateName);
        return nullptr;
    }
    root->templateName_ = std::string(templateName);
    PlaceInstance(*root, position, rotation, parent);
    return root;
}

GameObject* Context::Instantiate(const GameObject& original) {
    return Instantiate(original, original.transform().position(), original.transform().rotation(), nullptr);
}

GameObject* Context::Instantiate(const GameObject& original, Vector3 position, Quaternion rotation, Transform* parent) {
    BuildScope scope(*this);
    // The copy is built without a parent and attached afterwards, so copying an object underneath
    // itself does not add to the child list that CloneTree is walking.
    GameObject* root = CloneTree(original, nullptr);
    root->SetName(original.name() + "(Clone)");
    PlaceInstance(*root, position, rotation, parent);
    return root;
}

void Context::PlaceInstance(GameObject& root, Vector3 position, Quaternion rotation, Transform* parent) {
    if (parent) root.transform().SetParent(parent, false);
    root.transform().SetPositionAndRotation(position, rotation);
}

// Needs an open BuildScope, which Instantiate provides: the copy is active until the last step,
// and without the scope its components would wake in a half-built tree, even for an inactive
// original.
GameObject* Context::CloneTree(const GameObject& original, Transform* parent) {
    GameObject* copy = CreateGameObject(original.name(), parent);
    copy->tag_ = original.tag_;
    copy->layer_ = original.layer_;
    copy->templateName_ = original.templateName_;
    const Transform& from = original.transform();
    copy->transform().SetLocalPosition(from.localPosition());
    copy->transform().SetLocalRotation(from.localRotation());
    copy->transform().SetLocalScale(from.localScale());
    for (auto& c : original.components_) {
        // CreateGameObject has already given the copy its own Transform, whose local pose was set
        // above.
        if (c.get() == original.transform_ || c->destroyPending()) continue;
        if (!c->cloner_) {
            log_.Warn("Instantiate: a component of {} cannot be copied and was left out", original.name());
            continue;
        }
        std::unique_ptr<Component> cloned(c->cloner_(*c));
        // The copy constructor of Component does not carry the cloner over; without this line a
        // copy could not be copied again.
        cloned->cloner_ = c->cloner_;
        copy->AttachComponent(std::move(cloned));
    }
    for (Transform* child : from.children_) CloneTree(child->gameObject(), &copy->transform());
    // Children first, so a copy of an inactive object's active child wakes with the right state.
    copy->SetActive(original.activeSelf_);
    return copy;
}

// ---------------------------------------------------------------- scenes

void Context::RegisterScene(std::string name, SceneBuilder builder) { scenes_[std::move(name)] = std::move(builder); }

bool Context::HasScene(std::string_view name) const { return scenes_.count(std::string(name)) != 0; }

// Only records the request. A second valid name in the same frame replaces the first. During a
// load, a request for a different scene is kept and served at the end of the next frame.
void Context::LoadScene(std::string name) {
    if (!HasScene(name)) {
        log_.Error("LoadScene: no scene named \"{}\"", name);
        return;
    }
    if (!loadingScene_.empty() && name == loadingScene_) return;
    pendingScene_ = std::move(name);
}

void Context::ProcessSceneLoad() {
    if (!pendingScene_) return;
    std::string name = std::move(*pendingScene_);
    // Cleared before the teardown, so that a request made by an OnDestroy or by the builder is not
    // wiped out.
    pendingScene_.reset();
    loadingScene_ = name;
    // Only roots are queued, as DestroyNow takes their children along. The entries are due at the
    // current time, so the ProcessDestroys below removes the old scene before the new one is
    // built.
    for (auto& o : objects_) {
        if (o && !o->transform().parent() && !o->dontDestroyOnLoad_ && !o->destroyPending_) {
            o->destroyPending_ = true;
            destroyQueue_.push_back({Ref<GameObject>(o.get()), {}, time_.time});
        }
    }
    ProcessDestroys();
    activeScene_ = name;
    time_.timeSinceLevelLoad = 0;
    log_.Info("scene \"{}\" loaded", name);
    {
        // Closing this scope runs the new scene's Awakes while loadingScene_ is still set, so one
        // that asks for the same scene is ignored. Handlers of sceneLoaded run after it is cleared
        // and may ask for it again.
        BuildScope scope(*this);
        scenes_[name](*this);
    }
    loadingScene_.clear();
    sceneLoaded.Raise(activeScene_);
}

// ---------------------------------------------------------------- frames

void Context::UseVirtualClock(double dt) { clock_ = std::make_unique<VirtualClock>(dt); }
void Context::UseRealClock() { clock_ = std::make_unique<RealClock>(); }

void Context::Step() { StepBy(clock_->NextDelta()); }

void Context::RunFrames(int64_t count) {
    for (int64_t i = 0; i < count; ++i) Step();
}

// The clamp and the time scale apply to game time only. With maximumDeltaTime 0.1 and timeScale
// 0.5, a dt of 0.3 gives unscaledDeltaTime 0.3 but deltaTime 0.05.
void Context::StepBy(double dt) {
    Scope scope(*this);
    if (!(dt >= 0)) dt = 0;  // also catches NaN
    ++time_.frameCount;
    const double clamped = std::min(dt, static_cast<double>(time_.maximumDeltaTime));
    const double scaled = clamped * time_.timeScale;
    time_.unscaledDeltaTime = static_cast<float>(dt);
    time_.deltaTime = static_cast<float>(scaled);
    time_.unscaledTime += dt;
    time_.realtimeSinceStartup += dt;
    time_.time += scaled;
    time_.timeSinceLevelLoad += scaled;

    onNetworkDispatch.Raise();
    // Starts come before the fixed steps and Update, so a component gets its first update hooks in
    // the frame of its Start.
    RunPendingStarts();
    fixedAccumulator_ += scaled;
    RunFixedSteps();
    RunList(Component::kUpdateList, [](Component& c) { c.Update(); });
    invokes_.Run();
    sequences_.ResumeAll();
    onAnimate.Raise();
    RunList(Component::kLateUpdateList, [](Component& c) { c.LateUpdate(); });
    onNetworkSend.Raise();
    onRender.Raise();
    // Placed after the update passes and the render hook, since those still use pointers to
    // objects marked for destruction.
    ProcessDestroys();
    ProcessSceneLoad();
    onFrameEnd.Raise();
}

void Context::RunPendingStarts() {
    // Components enabled during this pass wait for the next frame.
    std::vector<Ref<Component>> batch;
    batch.swap(pendingStart_);
    for (auto& ref : batch) {
        Component* c = ref.get();
        if (!c || c->started_) continue;
        if (!c->isActiveAndEnabled() || c->destroyPending()) continue;  // re-queued at its next OnEnable
        // Created in this very frame, for example by a network dispatch handler, so it waits. A
        // component made during Update of frame 7 passes in frame 8.
        if (c->createdFrame_ >= time_.frameCount) { pendingStart_.push_back(ref); continue; }
        c->started_ = true;
        c->Start();
    }
}

// Spends the accumulated game time in whole steps and keeps the rest. With a step of 0.02, a
// backlog of 0.05 gives two steps and leaves 0.01 for the next frame.
void Context::RunFixedSteps() {
    const double fixedDt = time_.fixedDeltaTime;
    int steps = 0;
    const float frameDelta = time_.deltaTime;
    while (fixedAccumulator_ + kTimeSlack >= fixedDt && steps < maxFixedSteps_) {
        fixedAccumulator_ -= fixedDt;
        ++steps;
        time_.inFixedStep = true;
        // FixedUpdate and the physics hook read the fixed step as deltaTime; the frame's own value
        // is put back after each step.
        time_.deltaTime = time_.fixedDeltaTime;
        time_.fixedTime += fixedDt;
        RunList(Component::kFixedUpdateList, [](Component& c) { c.FixedUpdate(); });
        onPhysicsStep.Raise();
        time_.inFixedStep = false;
        time_.deltaTime = frameDelta;
    }
    // After a stall the backlog is dropped rather than replayed.
    if (steps == maxFixedSteps_ && fixedAccumulator_ > fixedDt) fixedAccumulator_ = 0;
}

// Calls one hook on each listed component that is started, enabled and active. A base hook clears
// its wants_ entry, so a component without an override leaves the list after its first call. An
// override that calls the base version leaves too, and nothing puts it back.
template <class Hook>
void Context::RunList(int listIndex, Hook hook) {
    auto& list = frameLists_[listIndex];
    const size_t count = list.size();  // components added during the pass run next frame
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];  // re-read each time: the list may grow (and move) during hooks
        if (!c) continue;
        // Checked right before each call, because a hook earlier in the pass may have disabled or
        // destroyed this component or its object.
        if (!c->started_ || c->destroyPending_ || !c->enabled_ || !c->gameObject_->activeInHierarchy_ ||
            c->gameObject_->destroyPending_)
            continue;
        hook(*c);
        // Components are freed only at frame end, so `c` is still valid here.
        if (!c->wants_[listIndex]) TakeOffList(*c, listIndex);
    }
}

}  // namespace engine
