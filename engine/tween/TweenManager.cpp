/*
 * Plays tweens once per frame and turns calls on handles into changes to the tweens the manager
 * owns. A handle carries only a manager pointer and an id, so its calls look the tween up in byId_
 * and do nothing once it has ended. Top-level tweens are owned by tweens_; adding one to a
 * sequence moves ownership there and leaves an empty slot. Ending a tween merely sets killed_, and
 * the memory goes when the outermost pass closes in EndPass. That is what lets callbacks create,
 * complete or kill tweens while a loop is still walking the list.
 */
#include "engine/tween/TweenManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {

// ---------------------------------------------------------------- handles

Tween* TweenHandleBase::get() const {
    if (!manager_ || id_ == 0) return nullptr;
    Tween* t = manager_->Find(id_);
    // A killed tween keeps its id until EndPass forgets it, so finding it is not enough. dead()
    // also rules out a part whose sequence was killed.
    return (t && !t->dead()) ? t : nullptr;
}

// Guards the settings that fix a tween's place in time: once it runs they would shift a moving
// playhead, and in a sequence the part's start is already set.
Tween* TweenHandleBase::settable() const {
    Tween* t = get();
    if (!t) return nullptr;
    if (t->nested() || t->started()) {
        if (manager_->context_) manager_->context_->log().Warn("tween {}: timing can only change before it starts or joins a sequence", id_);
        return nullptr;
    }
    return t;
}

bool TweenHandleBase::paused() const { Tween* t = get(); return t && t->paused_; }
bool TweenHandleBase::started() const { Tween* t = get(); return t && t->started(); }
double TweenHandleBase::elapsed() const { Tween* t = get(); return t ? t->elapsed() : 0.0; }
double TweenHandleBase::fullDuration() const { Tween* t = get(); return t ? t->FullDuration() : 0.0; }

void TweenHandleBase::Kill(bool complete) {
    Tween* t = get();
    if (!t) return;
    if (t->nested()) {
        if (manager_->context_) manager_->context_->log().Warn("tween {} is part of a sequence; kill the sequence instead", id_);
        return;
    }
    manager_->KillTween(*t, complete);
}

// Pause and Play do nothing, without a warning, on a part of a sequence, because the sequence
// moves that part's playhead.
void TweenHandleBase::Pause() { if (Tween* t = get(); t && !t->nested()) t->paused_ = true; }
void TweenHandleBase::Play() { if (Tween* t = get(); t && !t->nested()) t->paused_ = false; }

TweenSequence& TweenSequence::Append(const TweenHandleBase& part) {
    if (auto* seq = dynamic_cast<SequenceTween*>(get())) Adopt(part, seq->cursor_, true);
    return *this;
}

TweenSequence& TweenSequence::Join(const TweenHandleBase& part) {
    if (auto* seq = dynamic_cast<SequenceTween*>(get())) Adopt(part, seq->lastAppendStart_, false);
    return *this;
}

TweenSequence& TweenSequence::Insert(float at, const TweenHandleBase& part) {
    if (get()) Adopt(part, at > 0 ? at : 0, false);
    return *this;
}

TweenSequence& TweenSequence::AppendInterval(float seconds) {
    auto* seq = dynamic_cast<SequenceTween*>(settable());
    // Only the cursor moves: from 0.5, an interval of 0.2 puts the next Append at 0.7, while a
    // Join still goes to the last appended part.
    if (seq && seconds > 0) seq->cursor_ += seconds;
    return *this;
}

TweenSequence& TweenSequence::AppendCallback(std::function<void()> fn) {
    auto* seq = dynamic_cast<SequenceTween*>(get());
    return seq ? InsertCallback(static_cast<float>(seq->cursor_), std::move(fn)) : *this;
}

TweenSequence& TweenSequence::InsertCallback(float at, std::function<void()> fn) {
    auto* seq = dynamic_cast<SequenceTween*>(settable());
    if (!seq) return *this;
    auto part = std::make_unique<CallbackTween>();
    part->onComplete_ = std::move(fn);
    // The part gets an id here but never enters tweens_, since the sequence owns it from the start
    // and the manager must not play it by itself.
    manager_->Register(*part, nullptr, 0);
    seq->Add(at > 0 ? at : 0, std::move(part));
    return *this;
}

bool TweenSequence::Adopt(const TweenHandleBase& part, double start, bool append) {
    auto* seq = dynamic_cast<SequenceTween*>(settable());
    if (!seq) return false;
    Log* log = manager_->context_ ? &manager_->context_->log() : nullptr;
    Tween* p = part.get();
    const char* refusal = nullptr;
    // The null test has to come first, as the later ones read through p. Finding the same manager
    // matters because ownership is moved out of this manager's list below.
    if (!p || part.manager_ != manager_) refusal = "it has ended or belongs to another context";
    else if (p == seq) refusal = "a sequence cannot hold itself";
    else if (p->nested()) refusal = "it is already part of a sequence";
    else if (p->started()) refusal = "it has already started";
    else if (p->loops_ < 0) refusal = "endless loops cannot be part of a sequence";
    if (refusal) {
        if (log) log->Warn("sequence {}: part refused: {}", id_, refusal);
        return false;
    }
    auto& list = manager_->tweens_;
    auto it = std::find_if(list.begin(), list.end(), [p](const std::unique_ptr<Tween>& t) { return t.get() == p; });
    if (it == list.end()) return false;
    // Erasing the slot here would shift the later tweens, and a pass that is walking the list by
    // index, with this call coming from a callback, would skip one and run past the end.
    std::unique_ptr<Tween> owned = std::move(*it);  // the slot stays null until the next compaction
    manager_->needsCompaction_ = true;
    // Play() is ignored on a part, so a pause set before the move could not be lifted afterwards.
    owned->paused_ = false;
    seq->Add(start, std::move(owned));
    if (append) seq->lastAppendStart_ = start;
    return true;
}

// ---------------------------------------------------------------- manager

TweenManager::~TweenManager() {
    // The hook captures `this`, so it must not outlive the manager. A manager that was never
    // attached has nothing to undo.
    if (context_) context_->onAnimate.Unsubscribe(hook_);
}

TweenManager& TweenManager::Of(Context& context) {
    TweenManager& m = context.Static<TweenManager>();
    m.Attach(context);
    return m;
}

void TweenManager::Attach(Context& context) {
    if (context_) return;
    context_ = &context;
    hook_ = context.onAnimate.Subscribe([this] { Update(); });
}

void TweenManager::Register(Tween& tween, Object* target, float duration) {
    tween.manager_ = this;
    // Ids start at 1 and are not reused, so 0 can mean an empty handle and an old handle cannot
    // reach a newer tween.
    tween.id_ = nextId_++;
    // Negative, infinite and NaN durations become 0, which makes a ValueTween render its end value
    // straight away instead of dividing by zero.
    tween.duration_ = (duration > 0 && std::isfinite(duration)) ? duration : 0;
    tween.ease_ = defaultEase;
    tween.createdFrame_ = context_ ? context_->time().frameCount : 0;
    if (target) {
        // The flags record that a target was given, so a tween without one can be told from a
        // tween whose target has since been destroyed.
        tween.hasTarget_ = true;
        tween.target_ = Ref<Object>(target);
        if (auto* go = dynamic_cast<GameObject*>(target)) {
            tween.targetObject_ = Ref<GameObject>(go);
            tween.hasTargetObject_ = true;
        } else if (auto* c = dynamic_cast<Component*>(target)) {
            tween.targetObject_ = Ref<GameObject>(&c->gameObject());
            tween.hasTargetObject_ = true;
        }
    }
    byId_[tween.id_] = &tween;
}

TweenHandle TweenManager::Add(std::unique_ptr<Tween> tween, Object* target, float duration) {
    Register(*tween, target, duration);
    const uint64_t id = tween->id_;
    tweens_.push_back(std::move(tween));
    return TweenHandle(this, id);
}

Tween* TweenManager::Find(uint64_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

void TweenManager::Forget(Tween& tween) {
    // byId_ holds plain pointers, so this must run before the tween is freed. Parts need the
    // recursion because their ids sit in the same map.
    byId_.erase(tween.id_);
    if (auto* seq = dynamic_cast<SequenceTween*>(&tween))
        for (auto& it : seq->items_) Forget(*it.tween);
}

TweenHandle TweenManager::FadeColor(Object* target, TweenGetter<Color> color, TweenSetter<Color> setColor, float alpha, float duration) {
    auto get = [color] { return color().a; };
    // The colour is read again at each step, so changes other code makes to red, green or blue
    // during the fade are kept.
    auto set = [color, setColor](float a) {
        Color c = color();
        c.a = a;
        setColor(c);
    };
    return To<float>(target, get, set, alpha, duration);
}

TweenHandle TweenManager::Move(Transform* t, Vector3 to, float duration) {
    return To<Vector3>(t, [t] { return t->position(); }, [t](Vector3 v) { t->SetPosition(v); }, to, duration);
}

TweenHandle TweenManager::MoveLocal(Transform* t, Vector3 to, float duration) {
    return To<Vector3>(t, [t] { return t->localPosition(); }, [t](Vector3 v) { t->SetLocalPosition(v); }, to, duration);
}

TweenHandle TweenManager::Scale(Transform* t, Vector3 to, float duration) {
    return To<Vector3>(t, [t] { return t->localScale(); }, [t](Vector3 v) { t->SetLocalScale(v); }, to, duration);
}

TweenHandle TweenManager::Rotate(Transform* t, Quaternion to, float duration) {
    return To<Quaternion>(t, [t] { return t->rotation(); }, [t](Quaternion q) { t->SetRotation(q); }, to, duration);
}

TweenHandle TweenManager::RotateLocal(Transform* t, Quaternion to, float duration) {
    return To<Quaternion>(t, [t] { return t->localRotation(); }, [t](Quaternion q) { t->SetLocalRotation(q); }, to, duration);
}

TweenHandle TweenManager::RotateBy(Transform* t, Vector3 eulerDegrees, float duration) {
    // The start rotation is read when the tween starts; the Euler offset grows from zero.
    auto base = std::make_shared<Quaternion>(Quaternion::identity());
    // Interpolates the degrees rather than two quaternions, which would take the short way and see
    // 360 as no turn. Halfway through a linear {0, 360, 0} the offset is {0, 180, 0}, applied on
    // top of `base`.
    auto tween = std::make_unique<ValueTween<Vector3>>(
        [t, base](Vector3 e) { t->SetLocalRotation(*base * Quaternion::Euler(e)); }, Vector3::zero(), eulerDegrees);
    tween->onStartup = [t, base] { *base = t->localRotation(); };
    return Add(std::move(tween), t, duration);
}

TweenHandle TweenManager::DelayedCall(float seconds, std::function<void()> fn, Object* target) {
    // A zero-length tween ends as soon as its delay is over, so the delay is the whole wait.
    // Killing the handle cancels the call, and completing it runs fn early.
    TweenHandle h = Add(std::make_unique<CallbackTween>(), target, 0);
    h.SetDelay(seconds).OnComplete(std::move(fn));
    return h;
}

TweenSequence TweenManager::Sequence(Object* target) {
    // The duration of 0 is a placeholder, as a sequence takes its length from its parts. Parts
    // must be added before it starts, since Adopt goes through settable().
    TweenHandle h = Add(std::make_unique<SequenceTween>(), target, 0);
    return TweenSequence(this, h.id());
}

// ---------------------------------------------------------------- playing

void TweenManager::EndPass() {
    // Nested passes, such as a Kill from a callback, only lower the depth. The outermost one
    // cleans up, when no loop is using the list.
    if (--passDepth_ > 0 || !needsCompaction_) return;
    needsCompaction_ = false;
    std::vector<std::unique_ptr<Tween>> gone;
    for (auto& t : tweens_)
        if (t && t->killed_) gone.push_back(std::move(t));
    std::erase(tweens_, nullptr);
    for (auto& t : gone) Forget(*t);
    // `gone` frees them here; their callbacks may own captured state, nothing reaches back.
}

void TweenManager::Update() {
    if (!context_) return;
    const Time& time = context_->time();
    AdvanceAll(time.deltaTime, time.unscaledDeltaTime, time.frameCount);
}

// Frame -1 matches no creation frame, so tweens made just before this call move as well.
void TweenManager::Advance(float deltaTime, float unscaledDeltaTime) { AdvanceAll(deltaTime, unscaledDeltaTime, -1); }

void TweenManager::AdvanceAll(float deltaTime, float unscaledDeltaTime, int64_t frame) {
    BeginPass();
    const size_t count = tweens_.size();  // tweens made during the pass wait for the next one
    for (size_t i = 0; i < count; ++i) {
        // The tween itself stays put when a callback adds others and the vector reallocates, so
        // `t` remains valid; an iterator would not.
        Tween* t = tweens_[i].get();
        // A tween made during this frame waits for the next, so its first frame counts in full.
        if (!t || t->killed_ || t->createdFrame_ == frame) continue;
        // Checked before the pause test, so a paused tween whose target is gone is still removed.
        if (!t->TargetsAlive()) {
            t->killed_ = true;
            needsCompaction_ = true;
            continue;
        }
        if (t->paused_) continue;
        t->GoTo(t->elapsed_ + (t->unscaled_ ? unscaledDeltaTime : deltaTime));
        if (t->completeRequested_ && !t->killed_) CompleteTween(*t);
        if (t->finished() || t->killed_) {
            t->killed_ = true;
            needsCompaction_ = true;
        }
    }
    EndPass();
}

void TweenManager::CompleteTween(Tween& t) {
    if (t.killed_) return;
    if (t.busy_) {  // asked from one of its own callbacks: finish once the current move returns
        t.completeRequested_ = true;
        return;
    }
    t.completeRequested_ = false;
    if (!t.TargetsAlive()) {
        t.killed_ = true;
        needsCompaction_ = true;
        return;
    }
    double end = t.FullDuration();
    if (!std::isfinite(end)) {
        // Endless: the end of the pass it is in.
        const double d = t.LoopDuration();
        const double local = std::max(0.0, t.elapsed_ - t.delay_);
        // With delay 1, passes of 2 and elapsed 4.5, local is 3.5 and floor(1.75) + 1 gives 2
        // passes, so the end is 1 + 4 = 5. During the delay it is the end of the first pass.
        end = t.delay_ + (d > 0 ? (std::floor(local / d) + 1) * d : 0);
    }
    t.GoTo(end);
    // An endless tween has no final end for GoTo to reach, so it is marked done and its callback
    // fired here, unless a callback has killed it meanwhile.
    if (!t.killed_ && !t.finished()) {
        t.phase_ = Tween::Phase::Done;
        if (t.onComplete_) t.onComplete_();
    }
    t.killed_ = true;
    needsCompaction_ = true;
}

void TweenManager::KillTween(Tween& t, bool complete) {
    // The pass keeps `t` allocated. Without it, a Kill made inside onComplete would close the
    // outermost pass and free the tween while CompleteTween still uses it.
    BeginPass();
    if (complete) {
        CompleteTween(t);
    } else {
        t.killed_ = true;  // a move in progress sees it and stops
        needsCompaction_ = true;
    }
    EndPass();
}

int TweenManager::Kill(const Object* target, bool complete) {
    if (!target) return 0;
    int n = 0;
    BeginPass();
    // The count is fixed up front, so a tween that an onComplete starts on the same target
    // survives this call.
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        Tween* t = tweens_[i].get();
        if (!t || t->killed_ || !t->Targets(target)) continue;
        ++n;
        if (complete) {
            CompleteTween(*t);
        } else {
            t->killed_ = true;
            needsCompaction_ = true;
        }
    }
    EndPass();
    return n;
}

int TweenManager::Pause(const Object* target) {
    int n = 0;
    for (auto& t : tweens_)
        if (t && !t->killed_ && t->Targets(target)) { t->paused_ = true; ++n; }
    return n;
}

int TweenManager::Play(const Object* target) {
    int n = 0;
    for (auto& t : tweens_)
        if (t && !t->killed_ && t->Targets(target)) { t->paused_ = false; ++n; }
    return n;
}

bool TweenManager::IsTweening(const Object* target) const {
    for (auto& t : tweens_)
        if (t && !t->killed_ && t->Targets(target)) return true;
    return false;
}

void TweenManager::KillAll(bool complete) {
    BeginPass();
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        Tween* t = tweens_[i].get();
        if (!t || t->killed_) continue;
        if (complete) CompleteTween(*t);
        else t->killed_ = true;
        needsCompaction_ = true;
    }
    EndPass();
}

void TweenManager::PauseAll() { for (auto& t : tweens_) if (t) t->paused_ = true; }
void TweenManager::PlayAll() { for (auto& t : tweens_) if (t) t->paused_ = false; }

size_t TweenManager::activeCount() const {
    size_t n = 0;
    // The list's size would be too high, as it still holds killed tweens and the empty slots left
    // by Adopt.
    for (auto& t : tweens_) n += (t && !t->killed_) ? 1 : 0;
    return n;
}

}  // namespace engine
