#pragma once
// Tweens: timed changes of a value, played by one TweenManager per Context after each frame's
// Update (the Context's animation hook).
//
//   auto& tweens = TweenManager::Of(ctx);
//   tweens.Move(&camera->transform(), station.position(), 0.4f);               // default ease
//   tweens.Fade(panel, getAlpha, setAlpha, 0.0f, 0.3f).SetEase(Ease::Linear)
//         .OnComplete([panel] { panel->gameObject().SetActive(false); });
//   tweens.Sequence(panel).Append(tweens.Fade(...)).AppendInterval(0.2f).AppendCallback(fn);
//
// A tween starts playing on the frame after the one it was made in (or on the next Step when
// made outside a frame), so the frame it was made in never counts towards its duration. Start
// values are read when the delay is over. Getters and setters are only called while the target
// is alive, so they may hold plain pointers to it. A tween made with a dead target never runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/Event.h"
#include "engine/tween/Tween.h"

namespace engine {

class Context;
class Transform;

// Refers to a tween by id; every call is a no-op once the tween has ended (completed or
// killed). Must not outlive its manager (that is, its Context).
class TweenHandleBase {
public:
    TweenHandleBase() = default;

    uint64_t id() const { return id_; }
    // Playing or paused: not yet completed or killed.
    bool active() const { return get() != nullptr; }
    explicit operator bool() const { return active(); }
    bool paused() const;
    bool started() const;
    double elapsed() const;
    double fullDuration() const;

    // Ends the tween; with complete, first jumps to the end (end values and onComplete).
    void Kill(bool complete = false);
    void Complete() { Kill(true); }
    void Pause();
    void Play();

protected:
    friend class TweenManager;
    friend class TweenSequence;
    TweenHandleBase(TweenManager* manager, uint64_t id) : manager_(manager), id_(id) {}
    Tween* get() const;
    // Settings are only taken by a tween that is not part of a sequence yet (a part's timing is
    // fixed when it is added).
    Tween* settable() const;

    TweenManager* manager_ = nullptr;
    uint64_t id_ = 0;
};

template <class Self>
class TweenSettings : public TweenHandleBase {
public:
    using TweenHandleBase::TweenHandleBase;

    Self& SetEase(Ease ease) { if (Tween* t = get()) t->ease_ = ease; return self(); }
    Self& SetDelay(float seconds) { if (Tween* t = settable()) t->delay_ = seconds > 0 ? seconds : 0; return self(); }
    // count 1 plays once; -1 loops for ever (not allowed inside a sequence).
    Self& SetLoops(int count, LoopType type = LoopType::Restart) {
        if (Tween* t = settable()) { t->loops_ = (count == 0 || count < -1) ? 1 : count; t->loopType_ = type; }
        return self();
    }
    // Unscaled tweens run on real frame time and keep going while the time scale is 0.
    Self& SetUnscaled(bool unscaled = true) { if (Tween* t = get()) t->unscaled_ = unscaled; return self(); }
    Self& OnStart(std::function<void()> fn) { if (Tween* t = get()) t->onStart_ = std::move(fn); return self(); }
    Self& OnUpdate(std::function<void()> fn) { if (Tween* t = get()) t->onUpdate_ = std::move(fn); return self(); }
    Self& OnComplete(std::function<void()> fn) { if (Tween* t = get()) t->onComplete_ = std::move(fn); return self(); }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

class TweenHandle final : public TweenSettings<TweenHandle> {
public:
    using TweenSettings::TweenSettings;
};

class TweenSequence final : public TweenSettings<TweenSequence> {
public:
    using TweenSettings::TweenSettings;

    // Parts move into the sequence (they stop playing on their own). A part must be fresh: not
    // started, not in another sequence, and with a finite loop count.
    TweenSequence& Append(const TweenHandleBase& part);
    // Starts with the part appended last.
    TweenSequence& Join(const TweenHandleBase& part);
    TweenSequence& Insert(float at, const TweenHandleBase& part);
    TweenSequence& AppendInterval(float seconds);
    TweenSequence& AppendCallback(std::function<void()> fn);
    TweenSequence& InsertCallback(float at, std::function<void()> fn);

private:
    bool Adopt(const TweenHandleBase& part, double start, bool append);
};

class TweenManager {
public:
    TweenManager() = default;
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // The context's manager, hooked to its frame on first use.
    static TweenManager& Of(Context& context);
    // Hooks a manager to a context's frame (Of does this); a second call is ignored.
    void Attach(Context& context);
    Context* context() const { return context_; }

    // Ease of new tweens.
    Ease defaultEase = Ease::OutQuad;

    // ---- values through getters and setters (target: the object whose death ends the tween)
    template <class T>
    TweenHandle To(Object* target, std::type_identity_t<TweenGetter<T>> getter, std::type_identity_t<TweenSetter<T>> setter, T to, float duration) {
        return Add(std::make_unique<ValueTween<T>>(std::move(getter), std::move(setter), to), target, duration);
    }
    template <class T>
    TweenHandle FromTo(Object* target, std::type_identity_t<TweenSetter<T>> setter, T from, std::type_identity_t<T> to, float duration) {
        return Add(std::make_unique<ValueTween<T>>(std::move(setter), from, to), target, duration);
    }
    TweenHandle Float(Object* target, TweenGetter<float> getter, TweenSetter<float> setter, float to, float duration) {
        return To<float>(target, std::move(getter), std::move(setter), to, duration);
    }
    // A 2D position through a setter (the UI's anchored positions).
    TweenHandle MoveAnchored(Object* target, TweenGetter<Vector2> getter, TweenSetter<Vector2> setter, Vector2 to, float duration) {
        return To<Vector2>(target, std::move(getter), std::move(setter), to, duration);
    }
    // An alpha value (a group's transparency).
    TweenHandle Fade(Object* target, TweenGetter<float> alpha, TweenSetter<float> setAlpha, float to, float duration) {
        return To<float>(target, std::move(alpha), std::move(setAlpha), to, duration);
    }
    // Only the alpha of a colour (a graphic's colour); the other channels are left as they are.
    TweenHandle FadeColor(Object* target, TweenGetter<Color> color, TweenSetter<Color> setColor, float alpha, float duration);
    TweenHandle ColorTo(Object* target, TweenGetter<Color> color, TweenSetter<Color> setColor, Color to, float duration) {
        return To<Color>(target, std::move(color), std::move(setColor), to, duration);
    }

    // ---- transforms (the transform is the target)
    TweenHandle Move(Transform* transform, Vector3 to, float duration);       // world position
    TweenHandle MoveLocal(Transform* transform, Vector3 to, float duration);  // local position
    TweenHandle Scale(Transform* transform, Vector3 to, float duration);      // local scale
    TweenHandle Scale(Transform* transform, float to, float duration) { return Scale(transform, Vector3(to, to, to), duration); }
    TweenHandle Rotate(Transform* transform, Quaternion to, float duration);       // world, the short way
    TweenHandle RotateLocal(Transform* transform, Quaternion to, float duration);  // local, the short way
    // Turns by Euler degrees in local space; beyond 180 too (a full spin is {0, 360, 0}).
    TweenHandle RotateBy(Transform* transform, Vector3 eulerDegrees, float duration);

    // ---- time only
    // Calls fn after `seconds` (the tween's onComplete). With a target, its death cancels it.
    TweenHandle DelayedCall(float seconds, std::function<void()> fn, Object* target = nullptr);
    TweenSequence Sequence(Object* target = nullptr);

    // ---- control by target (a sequence matches when any of its parts drives the object)
    // Returns how many tweens ended. With complete, each jumps to its end first.
    int Kill(const Object* target, bool complete = false);
    int Complete(const Object* target) { return Kill(target, true); }
    int Pause(const Object* target);
    int Play(const Object* target);
    bool IsTweening(const Object* target) const;
    void KillAll(bool complete = false);
    void PauseAll();
    void PlayAll();

    // Tweens playing or paused (parts of sequences not counted).
    size_t activeCount() const;

    // Advances every playing tween by this frame's time (the frame hook calls it).
    void Update();
    // The same with explicit deltas (scaled, unscaled).
    void Advance(float deltaTime, float unscaledDeltaTime);

private:
    friend class TweenHandleBase;
    friend class TweenSequence;

    TweenHandle Add(std::unique_ptr<Tween> tween, Object* target, float duration);
    void Register(Tween& tween, Object* target, float duration);
    Tween* Find(uint64_t id) const;
    void Forget(Tween& tween);  // drops ids of the tween and its parts
    void AdvanceAll(float deltaTime, float unscaledDeltaTime, int64_t frame);
    void KillTween(Tween& tween, bool complete);
    void CompleteTween(Tween& tween);
    void BeginPass() { ++passDepth_; }
    void EndPass();

    Context* context_ = nullptr;
    EventToken hook_;
    std::vector<std::unique_ptr<Tween>> tweens_;  // played by the manager; killed ones are removed between passes
    std::unordered_map<uint64_t, Tween*> byId_;   // every live tween, parts included
    uint64_t nextId_ = 1;
    int passDepth_ = 0;
    bool needsCompaction_ = false;
};

}  // namespace engine
