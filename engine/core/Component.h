#pragma once
// Base of everything attached to a GameObject. The engine calls the lifecycle hooks:
// Awake once when the object first becomes active, OnEnable/OnDisable as the component becomes
// active and enabled or stops being so, Start before the first Update, then Update, LateUpdate
// and FixedUpdate every frame/step, and OnDestroy when it goes.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Sequence.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
public:
    ~Component() override = default;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // Timed sequences owned by this component.
    SequenceHandle StartSequence(Sequence sequence);
    void StopSequence(SequenceHandle handle);
    void StopAllSequences();
    bool IsSequenceRunning(SequenceHandle handle) const;

    // Delayed calls by name. They run while the object is inactive and stop when it is destroyed.
    void Invoke(std::string name, float delay, std::function<void()> fn);
    void InvokeRepeating(std::string name, float delay, float period, std::function<void()> fn);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;
    bool IsInvoking() const;

protected:
    Component() = default;
    // Copies (for Instantiate of an existing object) keep the settings, not the identity.
    Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base versions of the per-frame hooks take the component off that frame list, so only
    // components that override them cost anything per frame.
    virtual void Update() { wants_[kUpdateList] = false; }
    virtual void LateUpdate() { wants_[kLateUpdateList] = false; }
    virtual void FixedUpdate() { wants_[kFixedUpdateList] = false; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class Context;
    using Cloner = Component* (*)(const Component&);

    GameObject* gameObject_ = nullptr;
    Cloner cloner_ = nullptr;
    int64_t createdFrame_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    // Per-frame lists (Update, LateUpdate, FixedUpdate): whether the component still wants
    // each, and its index in the Context's list (kNoSlot when not on it).
    static constexpr int kUpdateList = 0, kLateUpdateList = 1, kFixedUpdateList = 2, kListCount = 3;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    bool wants_[kListCount] = {true, true, true};
    uint32_t slot_[kListCount] = {kNoSlot, kNoSlot, kNoSlot};
};

}  // namespace engine

// GameObject completes the component lookups declared above.
#include "engine/core/GameObject.h"
