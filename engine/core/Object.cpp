/*
 * Hands out registry slots, reusing freed ones first; Remove advances the generation so handles
 * holding the old one stop matching.
 */
#include "engine/core/Object.h"

namespace engine {

uint32_t ObjectRegistry::Add(Object* object, uint32_t& generation) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[index].object = object;
    generation = slots_[index].generation;
    return index;
}

void ObjectRegistry::Remove(uint32_t index) {
    if (index >= slots_.size()) return;
    Slot& slot = slots_[index];
    slot.object = nullptr;
    // Generation 0 is what a default Ref holds; never hand it out.
    if (++slot.generation == 0) slot.generation = 1;
    // Remove an index once per Add; a repeat would list the slot twice and let two objects share
    // it.
    free_.push_back(index);
}

}  // namespace engine
