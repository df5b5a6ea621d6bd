#pragma once
// Identity of engine objects and the weak handle game code holds them by.
//
// Every GameObject and Component takes a slot in its Context's registry. A Ref remembers the slot
// and the slot's generation; when the object is destroyed (at the end of the frame), the slot's
// generation moves on and every Ref to it reads as null from then on. A Ref must not outlive the
// Context its object belonged to.
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

class Context;

class ObjectRegistry {
public:
    struct Slot {
        class Object* object = nullptr;
        uint32_t generation = 1;
    };

    // Returns the slot index; writes the slot's generation.
    uint32_t Add(Object* object, uint32_t& generation);
    void Remove(uint32_t index);
    bool Alive(uint32_t index, uint32_t generation) const {
        return index < slots_.size() && slots_[index].generation == generation;
    }
    Object* Get(uint32_t index, uint32_t generation) const {
        return Alive(index, generation) ? slots_[index].object : nullptr;
    }
    size_t LiveCount() const { return slots_.size() - free_.size(); }

private:
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

class Object {
public:
    virtual ~Object() = default;

    Context& context() const { return *context_; }
    // Stable for the object's life and unique within its Context.
    uint64_t instanceId() const { return (static_cast<uint64_t>(generation_) << 32) | index_; }
    // True from Destroy() until the end of the frame that removes the object.
    bool destroyPending() const { return destroyPending_; }

protected:
    Object() = default;
    // A copy is a new object: it gets its own identity when it joins a Context.
    Object(const Object&) {}
    Object& operator=(const Object&) = delete;

private:
    friend class Context;
    template <class T> friend class Ref;
    Context* context_ = nullptr;
    const ObjectRegistry* registry_ = nullptr;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
    bool destroyPending_ = false;
};

// Weak, generation-checked handle. Reads as null once its object is gone.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {  // NOLINT: implicit on purpose, like assigning an object reference
        if (object) {
            const Object* o = object;
            ptr_ = object;
            registry_ = o->registry_;
            index_ = o->index_;
            generation_ = o->generation_;
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const {
        return (registry_ && registry_->Alive(index_, generation_)) ? ptr_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    // Cast to a derived or related type; null when the object is not one.
    template <class U> Ref<U> As() const { return Ref<U>(dynamic_cast<U*>(get())); }

    void Reset() { *this = Ref(); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    T* ptr_ = nullptr;
    const ObjectRegistry* registry_ = nullptr;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

}  // namespace engine
