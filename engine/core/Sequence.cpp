/*
 * Runs coroutines in slices, one slice per wait. Start takes the coroutine frame out of its
 * Sequence, stores it in an Entry and resumes it; at a co_await, await_transform records in the
 * promise what to wait for, and ResumeAll later polls that record through Ready. live_ holds the
 * ids that have not ended, which is what waits on other sequences check. Ended entries stay in
 * entries_ until passDepth_ is back to zero, so indexes in use by a pass stay valid.
 */
#include "engine/core/Sequence.h"

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Context.h"

namespace engine {

namespace {
// Time comparisons allow for the rounding of summed frame deltas: a wait of 0.1 s at 1/60 s
// frames must wake on the sixth frame, not the seventh.
constexpr double kTimeSlack = 1e-6;
}

using Suspend = Sequence::promise_type::Suspend;

Suspend Sequence::promise_type::await_transform(NextFrame) {
    wait = {};
    wait.kind = SequenceWait::Kind::Frame;
    // Without this, a sequence started during Update could be resumed again by the same frame's
    // ResumeAll.
    wait.frame = context->time().frameCount + 1;
    return {false};
}

Suspend Sequence::promise_type::await_transform(Seconds s) {
    wait = {};
    wait.kind = SequenceWait::Kind::Time;
    wait.time = context->time().time + s.seconds;
    // The frame bound holds alongside the time, so a wait of zero seconds still gives up one
    // frame.
    wait.frame = context->time().frameCount + 1;
    return {false};
}

Suspend Sequence::promise_type::await_transform(SecondsRealtime s) {
    wait = {};
    wait.kind = SequenceWait::Kind::RealTime;
    wait.time = context->time().unscaledTime + s.seconds;
    wait.frame = context->time().frameCount + 1;
    return {false};
}

Suspend Sequence::promise_type::await_transform(Until u) {
    // Takes ownership before the early return, so the allocation is freed on that path too.
    std::unique_ptr<std::function<bool()>> condition(u.owned);
    if (!condition || !*condition || (*condition)()) return {true};
    wait = {};
    wait.kind = SequenceWait::Kind::Condition;
    wait.condition = std::move(*condition);
    wait.frame = context->time().frameCount + 1;
    return {false};
}

Suspend Sequence::promise_type::await_transform(SequenceHandle other) {
    // A default handle or an ended sequence is not in live_, so the awaiting code carries on
    // without suspending.
    if (!context->sequences().IsRunning(other)) return {true};
    wait = {};
    wait.kind = SequenceWait::Kind::Other;
    wait.other = other.id;
    wait.frame = context->time().frameCount + 1;
    return {false};
}

SequenceRunner::~SequenceRunner() {
    for (auto& e : entries_)
        if (e.handle) e.handle.destroy();
}

SequenceHandle SequenceRunner::Start(Component& owner, Sequence sequence) {
    if (!sequence.valid()) return {};
    if (!owner.gameObject().activeInHierarchy() || owner.destroyPending()) {
        context_.log().Warn("sequence not started: {} is inactive or being destroyed", owner.name());
        return {};  // the Sequence's destructor frees the frame
    }
    Entry e;
    e.id = nextId_++;
    e.owner = &owner;
    e.ownerRef = Ref<Component>(&owner);
    e.handle = sequence.Release();
    // Must be set before the first resume, because await_transform reads the clock and the runner
    // through it.
    e.handle.promise().context = &context_;
    live_.insert(e.id);
    entries_.push_back(std::move(e));
    const uint64_t id = entries_.back().id;
    // Runs at once up to its first wait.
    ++passDepth_;
    // The raised passDepth_ stops a nested Start or Stop inside the sequence from compacting
    // entries_ and shifting this index.
    Resume(entries_.size() - 1);
    --passDepth_;
    if (passDepth_ == 0) Compact();
    return SequenceHandle{id};
}

void SequenceRunner::Stop(SequenceHandle handle) {
    for (auto& e : entries_) {
        if (e.id == handle.id && !e.stopped) {
            e.stopped = true;
            live_.erase(e.id);
            // A coroutine must be suspended to be destroyed. One that stops itself is only marked
            // here, and Resume finishes it once control comes back.
            if (!e.running && e.handle) { e.handle.destroy(); e.handle = {}; }
        }
    }
    if (passDepth_ == 0) Compact();
}

void SequenceRunner::StopAll(const Component& owner) {
    bool any = false;
    for (auto& e : entries_) {
        if (e.owner == &owner && !e.stopped) {
            e.stopped = true;
            live_.erase(e.id);
            // A sequence that stops its own object is destroyed once it has suspended.
            if (!e.running && e.handle) { e.handle.destroy(); e.handle = {}; }
            any = true;
        }
    }
    if (any && passDepth_ == 0) Compact();
}

bool SequenceRunner::Ready(const Sequence::promise_type& p) const {
    const Time& t = context_.time();
    if (t.frameCount < p.wait.frame) return false;
    switch (p.wait.kind) {
        case SequenceWait::Kind::Frame: return true;
        case SequenceWait::Kind::Time: return t.time + kTimeSlack >= p.wait.time;
        case SequenceWait::Kind::RealTime: return t.unscaledTime + kTimeSlack >= p.wait.time;
        case SequenceWait::Kind::Condition: return !p.wait.condition || p.wait.condition();
        case SequenceWait::Kind::Other: return live_.count(p.wait.other) == 0;
    }
    return true;
}

void SequenceRunner::Resume(size_t index) {
    // A copy of the handle stays usable if the running sequence starts another and entries_
    // reallocates.
    Sequence::Handle h = entries_[index].handle;
    entries_[index].running = true;
    h.resume();
    // The vector may have grown while the sequence ran; index again.
    Entry& e = entries_[index];
    e.running = false;
    if (h.promise().error) {
        try {
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& ex) {
            // The sequence may have destroyed its own component, so the raw owner pointer is used
            // only while ownerRef still resolves.
            context_.log().Error("sequence on {} failed: {}", e.ownerRef ? e.owner->name() : "?", ex.what());
        } catch (...) {
            context_.log().Error("sequence failed with an unknown exception");
        }
        e.stopped = true;
    }
    if (h.done() || e.stopped) Finish(e);
}

void SequenceRunner::Finish(Entry& e) {
    live_.erase(e.id);
    e.stopped = true;
    if (e.handle) { e.handle.destroy(); e.handle = {}; }
}

void SequenceRunner::ResumeAll() {
    ++passDepth_;
    const size_t count = entries_.size();  // sequences started during the pass wait for the next
    for (size_t i = 0; i < count; ++i) {
        // Entries stopped earlier in this pass are still in the vector, with their frames already
        // destroyed.
        if (entries_[i].stopped || !entries_[i].handle) continue;
        Component* owner = entries_[i].ownerRef.get();
        // Deactivation ends the sequence for good; reactivating the object does not continue it.
        if (!owner || !owner->gameObject().activeInHierarchy()) {
            Finish(entries_[i]);
            continue;
        }
        if (!Ready(entries_[i].handle.promise())) continue;
        Resume(i);
    }
    --passDepth_;
    if (passDepth_ == 0) Compact();
}

void SequenceRunner::Compact() {
    // Both conditions matter: a sequence stopped while running keeps its handle until Resume has
    // finished with it.
    std::erase_if(entries_, [](const Entry& e) { return e.stopped && !e.handle; });
}

}  // namespace engine
