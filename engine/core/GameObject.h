/*
 * Holds a scene object's own state and the component lookups that other code runs on it.
 * AddComponent builds a component and passes ownership to AttachComponent, which stores it in
 * components_; the pointers handed out are borrowed. Lookups scan that list by dynamic_cast and
 * pass over components waiting to be destroyed. The searches through children or parents apply the
 * same lookup to each object they reach, following the Transform's links through small
 * non-template helpers.
 */
#pragma once
// A node of the scene: name, tag, layer, an active flag, a Transform and components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {

class Transform;

class GameObject final : public Object {
public:
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    // Layers index the bits of a 32-bit mask, so a value outside 0 to 31 falls back to layer 0;
    // for example, 32 is stored as 0.
    void SetLayer(int layer) { layer_ = (layer >= 0 && layer < 32) ? layer : 0; }

    // This is the object's own switch. It can be true while activeInHierarchy is false, and the
    // searches below test the latter.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Propagates through the children: OnEnable/OnDisable for every component whose state changes.
    void SetActive(bool active);

    Transform& transform() const { return *transform_; }
    Ref<GameObject> ref() { return Ref<GameObject>(this); }

    // The template this object was built from ("" when built by hand).
    const std::string& templateName() const { return templateName_; }

    template <class T, class... A> T* AddComponent(A&&... args);

    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Changes whenever a component is added or removed, so lookups over them can be cached.
    uint32_t componentsVersion() const { return componentsVersion_; }

private:
    friend class Context;
    friend class Transform;
    // Private, so only the friend classes can create an object. It leaves transform_ null, and
    // transform() and the hierarchy helpers dereference that pointer without a check, so it has to
    // be set before any of them is used.
    explicit GameObject(std::string name) : name_(std::move(name)) {}

    Component* AttachComponent(std::unique_ptr<Component> component);
    // Depth-first over this object and its descendants.
    template <class F> void ForEachInHierarchy(F&& f, bool includeInactive) const;
    // Hierarchy walking without needing Transform's definition here.
    size_t ChildCount() const;
    GameObject* ChildAt(size_t index) const;
    GameObject* ParentObject() const;

    std::string name_;
    std::string tag_ = "Untagged";
    std::string templateName_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool dontDestroyOnLoad_ = false;
    size_t objectSlot_ = 0;  // index in the Context's object list
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    uint32_t componentsVersion_ = 0;
};


// Constructs the component from the forwarded arguments and returns a borrowed pointer, since the
// object keeps ownership. The constructor of T runs before the component is attached, so it cannot
// use lookups that go through its GameObject.
template <class T, class... A>
T* GameObject::AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component");
    static_assert(!std::is_same_v<T, Transform>, "every GameObject already has its Transform");
    auto component = std::make_unique<T>(std::forward<A>(args)...);
    // The concrete type is known only here, so copying is captured now as a function that casts
    // back to T. It must only be given a component that really is a T. Types without a copy
    // constructor get no cloner from this call.
    if constexpr (std::is_copy_constructible_v<T>) {
        component->cloner_ = [](const Component& c) -> Component* { return new T(static_cast<const T&>(c)); };
    }
    return static_cast<T*>(AttachComponent(std::move(component)));
}

// Returns the first match in the order of attachment, or null. The dynamic_cast means T may also
// be a base class shared by several component types.
template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending()) out.push_back(t);
    return out;
}

template <class F>
void GameObject::ForEachInHierarchy(F&& f, bool includeInactive) const {
    // An inactive object ends the walk for its whole branch, not just for itself.
    if (!includeInactive && !activeInHierarchy_) return;
    f(*this);
    // The child count is read once, so the callback must not remove children during the walk, or
    // ChildAt would index past the end.
    for (size_t i = 0, n = ChildCount(); i < n; ++i) ChildAt(i)->ForEachInHierarchy(f, includeInactive);
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    // The walk has no early exit, so the check on found is what keeps the first match. This object
    // comes before its children, and each child's branch is finished before the next child.
    ForEachInHierarchy([&](const GameObject& go) { if (!found) found = go.GetComponent<T>(); }, includeInactive);
    return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    ForEachInHierarchy([&](const GameObject& go) {
        for (T* t : go.GetComponents<T>()) out.push_back(t);
    }, includeInactive);
    return out;
}

// The search starts at this object, not at its parent. Inactive objects are skipped rather than
// ending the climb.
template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (const GameObject* go = this; go; go = go->ParentObject()) {
        if (!includeInactive && !go->activeInHierarchy()) continue;
        if (T* found = go->GetComponent<T>()) return found;
    }
    return nullptr;
}

// These forwarders are defined here because they need the full GameObject type. They dereference
// gameObject_, so they work only once AttachComponent has set it.
template <class T> T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return gameObject_->GetComponentInChildren<T>(inc); }
template <class T> T* Component::GetComponentInParent(bool inc) const { return gameObject_->GetComponentInParent<T>(inc); }
template <class T> std::vector<T*> Component::GetComponents() const { return gameObject_->GetComponents<T>(); }
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool inc) const { return gameObject_->GetComponentsInChildren<T>(inc); }

}  // namespace engine
