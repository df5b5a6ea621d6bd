#pragma once
// Multicast callbacks with subscription tokens. Subscribing or unsubscribing while the event is
// being raised is safe: a handler added during a raise is first called by the next raise, and a
// handler removed during a raise is not called again, even later in the same raise.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

struct EventToken {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(EventToken a, EventToken b) { return a.id == b.id; }
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    EventToken Subscribe(Handler handler) {
        auto entry = std::make_shared<Entry>();
        entry->id = nextId_++;
        entry->fn = std::move(handler);
        entries_.push_back(entry);
        return EventToken{entry->id};
    }

    // Clears the token; unknown or empty tokens are ignored.
    void Unsubscribe(EventToken& token) {
        for (auto& e : entries_) {
            if (e->id == token.id && e->live) {
                e->live = false;
                needsCompaction_ = true;
                break;
            }
        }
        token = EventToken{};
        if (raiseDepth_ == 0) Compact();
    }

    void Clear() {
        for (auto& e : entries_) e->live = false;
        needsCompaction_ = true;
        if (raiseDepth_ == 0) Compact();
    }

    template <class... CallArgs>
    void Raise(CallArgs&&... args) {
        ++raiseDepth_;
        const size_t count = entries_.size();
        for (size_t i = 0; i < count; ++i) {
            std::shared_ptr<Entry> entry = entries_[i];  // keeps the handler alive if it unsubscribes itself
            if (entry->live) entry->fn(args...);
        }
        if (--raiseDepth_ == 0 && needsCompaction_) Compact();
    }
    template <class... CallArgs>
    void operator()(CallArgs&&... args) { Raise(std::forward<CallArgs>(args)...); }

    size_t subscriberCount() const {
        size_t n = 0;
        for (auto& e : entries_) n += e->live ? 1 : 0;
        return n;
    }
    bool empty() const { return subscriberCount() == 0; }

private:
    struct Entry {
        uint64_t id = 0;
        bool live = true;
        Handler fn;
    };

    void Compact() {
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return !e->live; });
        needsCompaction_ = false;
    }

    std::vector<std::shared_ptr<Entry>> entries_;
    uint64_t nextId_ = 1;
    int raiseDepth_ = 0;
    bool needsCompaction_ = false;
};

}  // namespace engine
