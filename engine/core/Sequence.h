#pragma once
// Timed sequences: C++20 coroutines owned by a component, resumed once per frame after Update.
//
//   Sequence Blink() {
//       while (true) { light->SetEnabled(!light->enabled()); co_await Seconds{0.5f}; }
//   }
//   StartSequence(Blink());
//
// A sequence runs at once up to its first co_await. It stops when its component is destroyed or
// its object is deactivated, and it never resumes into a dead object.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Component;
class Context;

struct NextFrame {};
struct Seconds { float seconds; };           // scaled time; always at least one frame
struct SecondsRealtime { float seconds; };   // unscaled time
// `co_await Until{[&] { return done; }}`.
// g++ 12 mishandles temporaries with destructors inside a co_await expression (it destroys the
// wrong copy, or none), so nothing here may have one: the condition must capture by reference
// (keep shared state in a named local of the sequence), and it travels as a raw allocation that
// the awaiting promise takes over at once.
struct Until {
    template <class F>
    Until(F condition) : owned(new std::function<bool()>(std::move(condition))) {
        static_assert(std::is_trivially_destructible_v<F>,
                      "Until: capture by reference; a by-value capture with a destructor leaks under g++ 12");
    }
    std::function<bool()>* owned;  // freed by the promise that awaits it
};

struct SequenceHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(SequenceHandle a, SequenceHandle b) { return a.id == b.id; }
};

struct SequenceWait {
    enum class Kind { Frame, Time, RealTime, Condition, Other };
    Kind kind = Kind::Frame;
    int64_t frame = 0;   // resume once frameCount reaches it
    double time = 0;     // resume once (scaled or unscaled) time reaches it
    std::function<bool()> condition;
    uint64_t other = 0;  // resume once that sequence has ended
};

class Sequence {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        Context* context = nullptr;
        SequenceWait wait;
        std::exception_ptr error;

        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        struct Suspend {
            bool ready = false;
            bool await_ready() const noexcept { return ready; }
            void await_suspend(Handle) const noexcept {}
            void await_resume() const noexcept {}
        };
        Suspend await_transform(NextFrame);
        Suspend await_transform(Seconds s);
        Suspend await_transform(SecondsRealtime s);
        Suspend await_transform(Until u);
        Suspend await_transform(SequenceHandle other);
    };

    Sequence() = default;
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) { Reset(); handle_ = std::exchange(o.handle_, {}); }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { Reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Sequence(Handle h) : handle_(h) {}
    void Reset() { if (handle_) handle_.destroy(); handle_ = {}; }
    Handle handle_{};
};

// Owned by the Context; components reach it through StartSequence/StopSequence.
class SequenceRunner {
public:
    explicit SequenceRunner(Context& context) : context_(context) {}
    ~SequenceRunner();
    SequenceRunner(const SequenceRunner&) = delete;
    SequenceRunner& operator=(const SequenceRunner&) = delete;

    SequenceHandle Start(Component& owner, Sequence sequence);
    void Stop(SequenceHandle handle);
    void StopAll(const Component& owner);
    bool IsRunning(SequenceHandle handle) const { return live_.count(handle.id) != 0; }
    size_t runningCount() const { return live_.size(); }

    // Once per frame, after Update.
    void ResumeAll();

private:
    struct Entry {
        uint64_t id = 0;
        const Component* owner = nullptr;
        Ref<Component> ownerRef;
        Sequence::Handle handle{};
        bool stopped = false;
        bool running = false;
    };
    bool Ready(const Sequence::promise_type& p) const;
    // Resumes the entry at index; returns false when it has ended.
    void Resume(size_t index);
    void Finish(Entry& e);
    void Compact();

    Context& context_;
    std::vector<Entry> entries_;
    std::unordered_set<uint64_t> live_;
    uint64_t nextId_ = 1;
    int passDepth_ = 0;
};

}  // namespace engine
