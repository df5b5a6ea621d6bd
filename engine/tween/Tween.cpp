#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
// Float frame deltas summed in doubles land a hair short of round durations.
constexpr double kSlack = 1e-6;
// A pass walked per loop wrap; beyond this many wraps in one move the middle passes are skipped.
constexpr int64_t kMaxWrapsPerMove = 64;

// Clears `flag` on scope exit, restoring what it was.
struct BusyScope {
    explicit BusyScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = previous_; }
    bool& flag_;
    bool previous_;
};
}  // namespace

double Tween::FullDuration() const {
    // Endless loops of nothing would never end: such a tween ends after its delay.
    if (loops_ < 0) return LoopDuration() > 0 ? std::numeric_limits<double>::infinity() : delay_;
    return delay_ + loops_ * LoopDuration();
}

bool Tween::OwnTargetAlive() const {
    if (!hasTarget_) return true;
    const Object* t = target_.get();
    if (!t || t->destroyPending()) return false;
    if (hasTargetObject_) {
        const GameObject* go = targetObject_.get();
        if (!go) return false;
        // Destroying a parent takes the children with it at frame end; treat them as gone now.
        for (const Transform* tr = &go->transform(); tr; tr = tr->parent())
            if (tr->gameObject().destroyPending()) return false;
    }
    return true;
}

bool Tween::TargetsAlive() const { return OwnTargetAlive(); }

// An object's tweens include those of its components.
bool Tween::Targets(const Object* object) const {
    if (!hasTarget_ || !object) return false;
    return target_.get() == object || (hasTargetObject_ && targetObject_.get() == object);
}

Tween* Tween::root() {
    Tween* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Tween::dead() const {
    for (const Tween* t = this; t; t = t->parent_)
        if (t->killed_) return true;
    return false;
}

double Tween::PosAt(double elapsed, int64_t* loopIndex) const {
    const double d = LoopDuration();
    double local = elapsed - delay_;
    if (local < 0) local = 0;
    int64_t k = 0;
    double in = 0;
    if (d <= 0) {
        k = loops_ > 0 ? loops_ - 1 : 0;
    } else {
        const double passes = std::floor(local / d);
        if (loops_ > 0 && passes >= loops_) {
            k = loops_ - 1;
            in = d;
        } else {
            k = passes >= static_cast<double>(std::numeric_limits<int64_t>::max() / 2)
                    ? std::numeric_limits<int64_t>::max() / 2
                    : static_cast<int64_t>(passes);
            in = local - passes * d;
            if (in > d) in = d;
        }
    }
    if (loopIndex) *loopIndex = k;
    return (loopType_ == LoopType::Yoyo && (k % 2) == 1) ? d - in : in;
}

void Tween::RenderSpan(double, double to) { Render(PosAt(to)); }

void Tween::GoTo(double e, bool forward) {
    const double full = FullDuration();
    if (e + kSlack >= full) e = full;
    if (e < 0) e = 0;
    BusyScope busy(busy_);
    const double prev = elapsed_;
    elapsed_ = e;
    if (!forward) {
        if (!initialized_) return;
        if (e <= delay_ + kSlack) {
            RenderSpan(prev, delay_);
            phase_ = Phase::Before;
        } else {
            RenderSpan(prev, e);
            phase_ = Phase::Running;
        }
        return;
    }
    if (phase_ == Phase::Done) return;
    double from = prev;
    if (phase_ == Phase::Before) {
        if (e + kSlack < delay_) return;
        phase_ = Phase::Running;
        if (!initialized_) {
            initialized_ = true;
            Startup();
        }
        if (onStart_) onStart_();
        if (dead()) return;
        from = std::max(prev, static_cast<double>(delay_));
    }
    RenderSpan(from, e);
    if (dead()) return;
    if (onUpdate_) onUpdate_();
    if (dead()) return;
    if (e >= full) {
        phase_ = Phase::Done;
        if (onComplete_) onComplete_();
    }
}

// ---------------------------------------------------------------- sequences

double SequenceTween::LoopDuration() const { return cursor_; }

bool SequenceTween::TargetsAlive() const {
    if (!OwnTargetAlive()) return false;
    for (const Item& it : items_)
        if (!it.tween->TargetsAlive()) return false;
    return true;
}

bool SequenceTween::Targets(const Object* object) const {
    if (Tween::Targets(object)) return true;
    for (const Item& it : items_)
        if (it.tween->Targets(object)) return true;
    return false;
}

void SequenceTween::Add(double start, std::unique_ptr<Tween> part) {
    const double end = start + part->FullDuration();
    part->parent_ = this;
    auto at = std::upper_bound(items_.begin(), items_.end(), start, [](double s, const Item& it) { return s < it.start; });
    items_.insert(at, Item{start, std::move(part)});
    cursor_ = std::max(cursor_, end);
}

void SequenceTween::Render(double pos) { SeekParts(pos_, pos); }

void SequenceTween::SeekParts(double from, double to) {
    Tween* top = root();
    if (to >= from) {
        for (Item& it : items_) {
            if (to < it.start - kSlack) break;  // sorted: the rest start later
            if (!top->TargetsAlive()) { top->killed_ = true; return; }
            it.tween->GoTo(to - it.start, true);
            if (dead()) return;
        }
    } else {
        for (size_t i = items_.size(); i-- > 0;) {
            Item& it = items_[i];
            if (from < it.start - kSlack) continue;  // not reached in this pass
            if (!top->TargetsAlive()) { top->killed_ = true; return; }
            it.tween->GoTo(std::max(0.0, to - it.start), false);
            if (dead()) return;
        }
    }
    pos_ = to;
}

void SequenceTween::RenderSpan(double from, double to) {
    if (to < from) {  // moved back by an enclosing sequence
        SeekParts(pos_, PosAt(to));
        return;
    }
    const double d = LoopDuration();
    const bool yoyo = loopType_ == LoopType::Yoyo;
    auto startPos = [&](int64_t k) { return (yoyo && k % 2 == 1) ? d : 0.0; };
    auto endPos = [&](int64_t k) { return (yoyo && k % 2 == 1) ? 0.0 : d; };
    int64_t la = 0, lb = 0;
    PosAt(from, &la);
    const double target = PosAt(to, &lb);
    if (la == lb) {
        SeekParts(pos_, target);
        return;
    }
    SeekParts(pos_, endPos(la));
    int64_t k = la + 1;
    if (lb - la > kMaxWrapsPerMove) k = lb;  // a huge step over tiny passes: skip to the last one
    for (; k <= lb; ++k) {
        if (dead()) return;
        // Restart rewinds every part (latest first, so the earliest start values win).
        if (pos_ != startPos(k)) SeekParts(pos_, startPos(k));
        if (dead()) return;
        SeekParts(pos_, k == lb ? target : endPos(k));
    }
}

}  // namespace engine
