#pragma once
// The per-object animation state machine. It plays an AnimatorController: one current state per
// layer, parameters by name, Play/CrossFade requests, rule-driven transitions, and clip events.
//
// Once a frame (after the timed sequences, before LateUpdate) the animation system ticks every
// active and enabled Animator with the frame's deltaTime. Per layer a tick:
//   1. applies the last Play/CrossFade request made for that layer since the previous tick
//      (the state restarts at the requested time); otherwise takes the first transition whose
//      rule holds (at most one per layer per tick);
//   2. advances the current state and fires the events its time crossed: each event once per
//      crossing of [previous time, new time), in time order, several in one long frame, across
//      loop wraps; a non-looping state's final stretch is closed, so events at its very end fire.
// Only the state holding its layer fires: a state that was cut, replaced by a restart or is
// blending out of a cross-fade fires nothing more. Hidden renderers and scale never matter.
//
// Events go to every component of this object implementing IAnimationEventReceiver, then to the
// handlers registered here. A Play made inside a handler takes effect at the next tick.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace engine {

class Animator;

struct AnimationEventInfo {
    const AnimationEvent* event = nullptr;
    Animator* animator = nullptr;
    int layer = 0;
    std::string_view layerName;
    std::string_view stateName;

    const std::string& name() const { return event->name; }
};

// Implemented by components that want the clip events of the Animator on their object.
class IAnimationEventReceiver {
public:
    virtual ~IAnimationEventReceiver() = default;
    virtual void OnAnimationEvent(const std::string& name) = 0;
};

struct AnimatorStateInfo {
    std::string_view name;     // empty when there is no controller
    std::string_view layerName;
    int layer = -1;
    int state = -1;
    int variant = -1;          // the variant picked at entry, -1 for the state's own motion
    float time = 0;            // seconds since the state began (not wrapped)
    float normalizedTime = 0;  // loops count up past 1 (1.5 = halfway through the 2nd cycle); others stop at 1
    float length = 0;
    bool loop = false;

    // The bare name or "Layer.State".
    bool IsName(std::string_view stateName) const;
    // Where in the current cycle: 0..1 (loops wrap, others stop at 1).
    float cyclePhase() const;
};

class Animator final : public Component {
public:
    Animator() = default;
    explicit Animator(std::shared_ptr<const AnimatorController> controller);
    // A copy plays the same controller with the same parameter values, from the default states.
    Animator(const Animator& other);

    // Resets every layer to its default state and every parameter to its default. A controller
    // that fails AnimatorController::Check is refused (logged): the Animator then has none.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* controller() const { return controller_.get(); }
    void Rebind() { SetController(controller_); }

    // ---- parameters. Unknown names and a bool/number mismatch log a warning (once per name) and
    // change nothing; floats and ints convert into each other (ints round).
    int ParameterId(std::string_view name) const;  // -1 when absent
    bool HasParameter(std::string_view name) const { return ParameterId(name) >= 0; }
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    void SetBool(std::string_view name, bool value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;  // bools and triggers
    void SetFloat(int id, float value);
    float GetFloat(int id) const;

    // ---- playing. `state` is "Layer.State" or a bare state name (the first layer holding it);
    // layer >= 0 looks only there. Unknown names log a warning and return false.
    bool Play(std::string_view state, int layer = -1, float normalizedTime = 0);
    // Like Play, blending from the current pose over `seconds` (the old state fires no events).
    bool CrossFade(std::string_view state, float seconds, int layer = -1, float normalizedTime = 0);

    int layerCount() const { return static_cast<int>(layers_.size()); }
    int GetLayerIndex(std::string_view layerName) const;
    std::string_view GetLayerName(int layer) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);  // clamped to 0..1

    AnimatorStateInfo GetCurrentState(int layer) const;
    // While a cross-fade runs: the state blending out, and how far the blend is (0..1).
    bool IsInTransition(int layer) const;
    AnimatorStateInfo GetPreviousState(int layer) const;
    float GetBlend(int layer) const;  // weight of the current state; 1 outside a cross-fade

    // Multiplies every state's speed.
    float speed = 1;

    // ---- events
    // Every event, after the receivers on the object.
    Event<const AnimationEventInfo&> onEvent;
    // Only events with this name.
    EventToken AddEventHandler(std::string name, std::function<void(const AnimationEventInfo&)> handler);
    void RemoveEventHandler(EventToken& token) { onEvent.Unsubscribe(token); }
    // The event being delivered right now, or null.
    const AnimationEventInfo* currentEvent() const { return current_; }
    // The names fired by the latest tick, in firing order (the pose layer reads them).
    const std::vector<std::string>& eventsLastTick() const { return firedLastTick_; }
    // How many ticks ran; tells a reader whether eventsLastTick() is new.
    uint64_t tickCount() const { return tickCount_; }

    // One animation update. The animation system calls it once a frame; tools may call it too.
    void Tick(float dt);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AnimationSystem;

    struct ParamValue {
        AnimatorParameterType type = AnimatorParameterType::Float;
        float f = 0;
        int i = 0;
        bool b = false;
        float Number() const;
    };
    struct Playing {
        int state = -1;
        int variant = -1;
        double time = 0;
        bool ended = false;
    };
    struct Request {
        int state = -1;
        float normalizedTime = 0;
        float fade = 0;
    };
    struct Layer {
        Playing current;
        Playing previous;  // valid while fading
        bool fading = false;
        float fadeDuration = 0;
        float fadeElapsed = 0;
        float weight = 1;
        std::optional<Request> pending;
    };
    struct Resolved {
        int from = -1;  // -1: any state
        int to = -1;
        std::vector<int> params;  // per condition
    };
    struct PendingEvent {
        const AnimationEvent* event;
        int layer;
    };
    std::string refused_;  // why the last controller was refused, until it is logged

    void Reset();
    bool Enqueue(std::string_view state, int layer, float normalizedTime, float fade, const char* what);
    bool Resolve(std::string_view state, int layer, int& outLayer, int& outState) const;
    const AnimatorMotion& MotionOf(int layer, const Playing& p) const;
    float NormalizedTime(int layer, const Playing& p) const;
    bool ExitTimeReached(int layer, const Playing& p, float exitTime) const;
    AnimatorStateInfo Info(int layer, const Playing& p) const;
    float EffectiveSpeed(int layer, const Playing& p) const;
    void Begin(int layer, int state, float normalizedTime, float fade);
    bool TakeTransition(int layer);
    bool ConditionHolds(const AnimatorCondition& c, int param) const;
    void Advance(int layer, float dt);
    void CollectEvents(int layer, const AnimatorMotion& m, double prev, double now, bool closedEnd);
    bool StillRunning(uint64_t generation) const;
    ParamValue* Param(std::string_view name, const char* what);
    void WarnOnce(std::string_view name, const char* what) const;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<ParamValue> params_;
    std::vector<Layer> layers_;
    std::vector<std::vector<Resolved>> resolved_;
    uint64_t generation_ = 0;
    uint64_t tickCount_ = 0;  // moves on with every SetController, so a tick notices a swap
    bool ticking_ = false;
    std::vector<PendingEvent> pendingEvents_;
    std::vector<std::optional<Request>> taken_;  // this tick's requests, per layer
    std::vector<std::string> firedLastTick_;
    const AnimationEventInfo* current_ = nullptr;
    mutable std::unordered_set<std::string> warned_;
    int systemSlot_ = -1;
};

}  // namespace engine
