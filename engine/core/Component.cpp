/*
 * Connects a component to the rest of the engine: identity questions go to the owning GameObject,
 * while enabling, sequences and delayed calls go to the Context. The component passes itself along
 * as the owner of what it starts, and names itself again when it stops everything at once.
 */
#include "engine/core/Component.h"

#include "engine/core/Context.h"
#include "engine/core/Transform.h"

namespace engine {

Transform& Component::transform() const { return gameObject_->transform(); }
const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }

// Unlike the accessors above, this accepts a component with no GameObject yet and answers false.
bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

// Under an inactive object only the flag changes, and OnEnable follows when the object is
// activated. Disabling calls OnDisable only if OnEnable ran, so the two stay paired.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!gameObject_ || destroyPending()) return;
    if (enabled) {
        context().ActivateComponent(*this);
    } else if (onEnableCalled_) {
        context().CallOnDisable(*this);
    }
}

SequenceHandle Component::StartSequence(Sequence sequence) {
    return context().sequences().Start(*this, std::move(sequence));
}
void Component::StopSequence(SequenceHandle handle) { context().sequences().Stop(handle); }
void Component::StopAllSequences() { context().sequences().StopAll(*this); }
bool Component::IsSequenceRunning(SequenceHandle handle) const { return context().sequences().IsRunning(handle); }

void Component::Invoke(std::string name, float delay, std::function<void()> fn) {
    context().invokes().Add(*this, std::move(name), delay, -1.0, std::move(fn));
}
void Component::InvokeRepeating(std::string name, float delay, float period, std::function<void()> fn) {
    // A negative period becomes 0, so it cannot be mistaken for the -1.0 that Invoke passes.
    context().invokes().Add(*this, std::move(name), delay, period < 0 ? 0.0 : period, std::move(fn));
}
void Component::CancelInvoke(std::string_view name) { context().invokes().Cancel(*this, name); }
void Component::CancelInvoke() { context().invokes().CancelAll(*this); }
bool Component::IsInvoking(std::string_view name) const { return context().invokes().IsInvoking(*this, name); }
bool Component::IsInvoking() const { return context().invokes().IsInvoking(*this); }

}  // namespace engine
