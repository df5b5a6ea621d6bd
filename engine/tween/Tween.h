#pragma once
// The tween objects the TweenManager owns. Game code never holds these directly: it holds a
// TweenHandle or TweenSequence (Handles.h), which go quiet once the tween has ended.
//
// Timeline of one tween: `delay`, then `loops` passes of `duration` (Yoyo passes alternate
// direction). The playhead only moves forward for a tween the manager plays; a tween inside a
// sequence is moved both ways by its sequence (Yoyo loops and Restart rewinds).
//
// Callbacks fire when the playhead crosses them going forward: onStart when the delay is over,
// onComplete at the end (so a played tween completes exactly once), onUpdate after every move.
// A tween whose target (or, for a sequence, any part's target) is destroyed ends silently: no
// more setter calls and no callbacks.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Mathf.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/tween/Ease.h"

namespace engine {

class GameObject;
class TweenManager;
class SequenceTween;

enum class LoopType { Restart, Yoyo };

template <class T> using TweenGetter = std::function<T()>;
template <class T> using TweenSetter = std::function<void(T)>;

// Interpolation per value type (unclamped: OutBack and OutElastic overshoot).
inline float TweenLerp(float a, float b, float t) { return Mathf::LerpUnclamped(a, b, t); }
inline Vector2 TweenLerp(Vector2 a, Vector2 b, float t) { return Vector2::LerpUnclamped(a, b, t); }
inline Vector3 TweenLerp(Vector3 a, Vector3 b, float t) { return Vector3::LerpUnclamped(a, b, t); }
inline Color TweenLerp(Color a, Color b, float t) { return Color::LerpUnclamped(a, b, t); }
inline Quaternion TweenLerp(Quaternion a, Quaternion b, float t) { return Quaternion::SlerpUnclamped(a, b, t); }

class Tween {
public:
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    uint64_t id() const { return id_; }
    // One pass (for a sequence: its parts' extent, intervals included).
    virtual double LoopDuration() const = 0;
    // Delay plus every pass; infinite for endless loops.
    double FullDuration() const;
    double elapsed() const { return elapsed_; }
    bool started() const { return phase_ != Phase::Before; }
    bool finished() const { return phase_ == Phase::Done; }
    bool nested() const { return parent_ != nullptr; }

    // False once this tween's target, or the target of any part of it, is destroyed.
    virtual bool TargetsAlive() const;
    // Whether this tween (or a part of it) drives `object`.
    virtual bool Targets(const Object* object) const;

protected:
    Tween() = default;

    // Captures the start values (called once, when the tween first starts).
    virtual void Startup() {}
    // Shows the state at `pos` within one pass (0..LoopDuration).
    virtual void Render(double pos) = 0;
    // Moves from the playhead `from` to `to` (both elapsed times); a sequence overrides this to
    // walk its passes one by one.
    virtual void RenderSpan(double from, double to);

    double PosAt(double elapsed, int64_t* loopIndex = nullptr) const;
    bool OwnTargetAlive() const;

private:
    friend class TweenManager;
    friend class SequenceTween;
    template <class S> friend class TweenSettings;
    friend class TweenHandleBase;
    friend class TweenSequence;

    enum class Phase { Before, Running, Done };

    // Moves the playhead; fires the callbacks it crosses going forward.
    void GoTo(double elapsed, bool forward = true);
    Tween* root();
    bool dead() const;  // killed, itself or through its sequence

    TweenManager* manager_ = nullptr;
    SequenceTween* parent_ = nullptr;
    uint64_t id_ = 0;
    int64_t createdFrame_ = 0;
    bool createdInStep_ = false;

protected:
    Ref<Object> target_;
    Ref<GameObject> targetObject_;  // the target's object, for the destroyed-ancestor check
    bool hasTarget_ = false;
    bool hasTargetObject_ = false;
    float duration_ = 0;
    float delay_ = 0;
    int loops_ = 1;  // -1: endless
    LoopType loopType_ = LoopType::Restart;
    Ease ease_ = Ease::OutQuad;
    bool unscaled_ = false;
    bool paused_ = false;
    std::function<void()> onStart_, onUpdate_, onComplete_;

private:
    double elapsed_ = 0;
    Phase phase_ = Phase::Before;
    bool initialized_ = false;
    bool killed_ = false;
    bool busy_ = false;               // inside GoTo (callbacks may reach back)
    bool completeRequested_ = false;  // Complete() asked while busy
};

template <class T>
class ValueTween final : public Tween {
public:
    ValueTween(TweenGetter<T> getter, TweenSetter<T> setter, T to) : getter_(std::move(getter)), setter_(std::move(setter)), to_(to) {}
    ValueTween(TweenSetter<T> setter, T from, T to) : setter_(std::move(setter)), from_(from), to_(to), hasFrom_(true) {}

    double LoopDuration() const override { return duration_; }
    // Extra work at start-up, before the first value is written (relative rotations use it).
    std::function<void()> onStartup;

protected:
    void Startup() override {
        if (onStartup) onStartup();
        if (!hasFrom_ && getter_) from_ = getter_();
    }
    void Render(double pos) override {
        const float t = duration_ > 0 ? static_cast<float>(pos / duration_) : 1.0f;
        if (setter_) setter_(TweenLerp(from_, to_, EaseValue(ease_, t)));
    }

private:
    TweenGetter<T> getter_;
    TweenSetter<T> setter_;
    T from_{};
    T to_{};
    bool hasFrom_ = false;
};

// A zero-length part of a sequence that runs a callback when the playhead passes it forward.
class CallbackTween final : public Tween {
public:
    double LoopDuration() const override { return 0; }
protected:
    void Render(double) override {}
};

class SequenceTween final : public Tween {
public:
    double LoopDuration() const override;
    bool TargetsAlive() const override;
    bool Targets(const Object* object) const override;

protected:
    void Render(double pos) override;
    void RenderSpan(double from, double to) override;

private:
    friend class TweenManager;
    friend class TweenSequence;

    struct Item {
        double start = 0;
        std::unique_ptr<Tween> tween;
    };
    // Moves every part from sequence position `from` to `to` (within one pass).
    void SeekParts(double from, double to);
    void Add(double start, std::unique_ptr<Tween> part);

    std::vector<Item> items_;   // sorted by start; equal starts keep insertion order
    double cursor_ = 0;          // where the next Append goes
    double lastAppendStart_ = 0; // where a Join goes
    double pos_ = 0;             // current position within the pass
};

}  // namespace engine
