#pragma once
// Ticks one Context's animation: every active and enabled Animator, then every ProceduralPose,
// once a frame from the Context's onAnimate hook with the frame's deltaTime. It lives in the
// Context's static store and hooks itself up the first time an Animator or pose is enabled.
// Nothing here looks at renderers, so hidden, tiny or off-screen characters animate all the same.
#include <cstddef>
#include <vector>

#include "engine/core/Event.h"

namespace engine {

class Animator;
class Context;
class ProceduralPose;

class AnimationSystem {
public:
    AnimationSystem() = default;
    ~AnimationSystem();
    AnimationSystem(const AnimationSystem&) = delete;
    AnimationSystem& operator=(const AnimationSystem&) = delete;

    static AnimationSystem& Of(Context& context);

    // Animators first (in the order they were enabled), then poses. Components enabled during a
    // tick join at the next one; components disabled during a tick are skipped from then on.
    void Tick(float dt);

    size_t animatorCount() const;
    size_t poseCount() const;

private:
    friend class Animator;
    friend class ProceduralPose;
    void Bind(Context& context);
    template <class T> static void AddTo(std::vector<T*>& list, T& item, int& slot);
    template <class T> void RemoveFrom(std::vector<T*>& list, T& item, int& slot);
    template <class T> static void Compact(std::vector<T*>& list);

    Context* context_ = nullptr;
    EventToken token_;
    std::vector<Animator*> animators_;
    std::vector<ProceduralPose*> poses_;
    bool needsCompaction_ = false;
    bool ticking_ = false;
};

}  // namespace engine
