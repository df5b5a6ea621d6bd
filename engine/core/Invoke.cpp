/*
 * Keeps a list of timed calls and runs those that are due on the Context's clock. Cancelling only
 * marks an entry; the outermost Run erases marked entries at its end, so indexes and references
 * stay valid while callbacks add, cancel or even run the scheduler again.
 */
#include "engine/core/Invoke.h"

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/Context.h"

namespace engine {

namespace {
constexpr double kTimeSlack = 1e-6;
constexpr int kMaxRepeatsPerFrame = 16;  // a tiny period after a long stall must not spin
}

void InvokeScheduler::Add(Component& owner, std::string name, double delay, double period, std::function<void()> fn) {
    if (!fn) return;
    Entry e;
    e.owner = &owner;
    // The raw pointer identifies the owner in comparisons, while this reference lets Run notice
    // that the owner is gone.
    e.ownerRef = Ref<Component>(&owner);
    e.name = std::move(name);
    e.at = context_.time().time + std::max(0.0, delay);
    e.period = period;
    e.fn = std::move(fn);
    entries_.push_back(std::move(e));
}

void InvokeScheduler::Cancel(const Component& owner, std::string_view name) {
    for (auto& e : entries_)
        if (e.owner == &owner && e.name == name) e.cancelled = true;
}

void InvokeScheduler::CancelAll(const Component& owner) {
    for (auto& e : entries_)
        if (e.owner == &owner) e.cancelled = true;
}

bool InvokeScheduler::IsInvoking(const Component& owner, std::string_view name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return !e.cancelled && e.owner == &owner && e.name == name; });
}

bool InvokeScheduler::IsInvoking(const Component& owner) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return !e.cancelled && e.owner == &owner; });
}

size_t InvokeScheduler::pendingCount() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.cancelled; }));
}

void InvokeScheduler::Run() {
    ++runDepth_;
    const double now = context_.time().time;
    // Calls added by a callback lie past this count and wait for the next Run, even with zero
    // delay.
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& e = entries_[i];
        if (e.cancelled) continue;
        if (!e.ownerRef) { e.cancelled = true; continue; }
        int repeats = 0;
        while (!e.cancelled && e.ownerRef && e.at <= now + kTimeSlack && repeats < kMaxRepeatsPerFrame) {
            ++repeats;
            if (e.period < 0) e.cancelled = true;  // a one-shot is done before it runs, so it can re-arm itself
            auto fn = e.fn;                        // the call may cancel and so clear this entry
            fn();
            if (e.period >= 0 && !e.cancelled) {
                // The new time lies beyond now plus the slack, so the entry is not due again until
                // the clock moves on.
                if (e.period == 0) { e.at = now + kTimeSlack * 2; break; }
                // Stepping from the due time keeps the rhythm: with period 0.1, due at 1.0 and now
                // 1.25, it runs three times and is next due at 1.3.
                e.at += e.period;
            }
        }
    }
    --runDepth_;
    if (runDepth_ == 0) std::erase_if(entries_, [](const Entry& e) { return e.cancelled; });
}

}  // namespace engine
