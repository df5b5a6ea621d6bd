/*
 * Keeps two lists of raw pointers, animators and poses, and runs them once a frame from the
 * context's animate hook. Each item stores its own list index, which makes removal a direct
 * lookup. Removal during a tick only leaves a null gap, so indices in the running loops stay
 * valid; the gaps are closed and the stored indices renumbered when the tick is over.
 */
#include "engine/anim/AnimationSystem.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/anim/ProceduralPose.h"
#include "engine/core/Context.h"

namespace engine {

AnimationSystem& AnimationSystem::Of(Context& context) {
    AnimationSystem& system = context.Static<AnimationSystem>();
    if (!system.context_) system.Bind(context);
    return system;
}

void AnimationSystem::Bind(Context& context) {
    context_ = &context;
    token_ = context.onAnimate.Subscribe([this] { Tick(context_->time().deltaTime); });
}

AnimationSystem::~AnimationSystem() {
    // Statics go before the Context's members, so its hook is still there to leave.
    if (context_) context_->onAnimate.Unsubscribe(token_);
}

template <class T>
void AnimationSystem::AddTo(std::vector<T*>& list, T& item, int& slot) {
    // A slot of zero or more means already listed, so adding twice does not tick an item twice.
    if (slot >= 0) return;
    slot = static_cast<int>(list.size());
    list.push_back(&item);
}

template <class T>
void AnimationSystem::RemoveFrom(std::vector<T*>& list, T& item, int& slot) {
    if (slot < 0) return;
    const size_t i = static_cast<size_t>(slot);
    if (i < list.size() && list[i] == &item) list[i] = nullptr;  // compacted after the tick
    slot = -1;
    needsCompaction_ = true;
    if (!ticking_) {
        Compact(animators_);
        Compact(poses_);
        needsCompaction_ = false;
    }
}

template <class T>
void AnimationSystem::Compact(std::vector<T*>& list) {
    std::erase(list, nullptr);
    // Erasing keeps the order but shifts items down: in {a, null, c}, c moves from slot 2 to slot
    // 1 and must be told.
    for (size_t i = 0; i < list.size(); ++i) list[i]->systemSlot_ = static_cast<int>(i);
}

// The template bodies live in this source file, so the versions used by other source files are
// instantiated here; without them those calls would not link.
template void AnimationSystem::AddTo<Animator>(std::vector<Animator*>&, Animator&, int&);
template void AnimationSystem::AddTo<ProceduralPose>(std::vector<ProceduralPose*>&, ProceduralPose&, int&);
template void AnimationSystem::RemoveFrom<Animator>(std::vector<Animator*>&, Animator&, int&);
template void AnimationSystem::RemoveFrom<ProceduralPose>(std::vector<ProceduralPose*>&, ProceduralPose&, int&);

void AnimationSystem::Tick(float dt) {
    if (ticking_) return;
    ticking_ = true;
    // Indices, not iterators: handlers may enable more animators (appended, ticked next frame).
    const size_t animators = animators_.size();
    for (size_t i = 0; i < animators; ++i)
        if (Animator* a = animators_[i]) a->Tick(dt);
    const size_t poses = poses_.size();
    for (size_t i = 0; i < poses; ++i)
        if (ProceduralPose* p = poses_[i]) p->Apply(dt);
    ticking_ = false;
    if (needsCompaction_) {
        Compact(animators_);
        Compact(poses_);
        needsCompaction_ = false;
    }
}

size_t AnimationSystem::animatorCount() const {
    // Gaps left by removals during a tick are not counted.
    return static_cast<size_t>(std::count_if(animators_.begin(), animators_.end(), [](auto* a) { return a != nullptr; }));
}

size_t AnimationSystem::poseCount() const {
    return static_cast<size_t>(std::count_if(poses_.begin(), poses_.end(), [](auto* p) { return p != nullptr; }));
}

}  // namespace engine
