#pragma once
// Delayed and repeating calls by name, owned by components.
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace engine {

class Component;
class Context;

class InvokeScheduler {
public:
    explicit InvokeScheduler(Context& context) : context_(context) {}

    // period < 0: once. A repeating call with period 0 runs once per frame.
    void Add(Component& owner, std::string name, double delay, double period, std::function<void()> fn);
    void Cancel(const Component& owner, std::string_view name);
    void CancelAll(const Component& owner);
    bool IsInvoking(const Component& owner, std::string_view name) const;
    bool IsInvoking(const Component& owner) const;
    size_t pendingCount() const;

    // Once per frame, on scaled time.
    void Run();

private:
    struct Entry {
        const Component* owner = nullptr;
        Ref<Component> ownerRef;
        std::string name;
        double at = 0;
        double period = -1;
        std::function<void()> fn;
        bool cancelled = false;
    };

    Context& context_;
    std::deque<Entry> entries_;  // a deque: calls may add calls while we hold references
    int runDepth_ = 0;
};

}  // namespace engine
