/*
 * Changes a GameObject's active flag and component list, telling the Context after each change,
 * and answers hierarchy questions by reading the Transform's links.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Context.h"
#include "engine/core/Transform.h"

namespace engine {

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    context().RefreshActive(*this);
}

Component* GameObject::AttachComponent(std::unique_ptr<Component> component) {
    Component* c = component.get();
    // The back pointer comes first because the component's own lookups go through it, and the
    // Context is told about the component below.
    c->gameObject_ = this;
    components_.push_back(std::move(component));
    ++componentsVersion_;
    context().ComponentAttached(*c);
    return c;
}

size_t GameObject::ChildCount() const { return transform_->children_.size(); }
GameObject* GameObject::ChildAt(size_t index) const { return &transform_->children_[index]->gameObject(); }
GameObject* GameObject::ParentObject() const {
    return transform_->parent_ ? &transform_->parent_->gameObject() : nullptr;
}

}  // namespace engine
