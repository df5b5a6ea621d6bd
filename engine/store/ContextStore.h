#pragma once
// The settings store of a Context: one per running game, reached through the context's statics.
#include <memory>

#include "engine/core/Context.h"
#include "engine/store/SettingsStore.h"

namespace engine {

struct SettingsStoreSlot {
    std::unique_ptr<SettingsStore> store;
};

inline void AttachSettingsStore(Context& ctx, std::unique_ptr<SettingsStore> store) {
    ctx.Static<SettingsStoreSlot>().store = std::move(store);
}

// Null until the game attaches one.
inline SettingsStore* GetSettingsStore(Context& ctx) {
    auto* slot = ctx.FindStatic<SettingsStoreSlot>();
    return slot ? slot->store.get() : nullptr;
}

}  // namespace engine
