#pragma once
// The settings store of a Context: one per running game, reached through the context's statics.
// Attached, it saves by itself at the end of frames (SettingsStore::AutoSave on the context's
// unscaled clock), so progress reaches the disk when it changes, not only when the game exits.
#include <memory>

#include "engine/core/Context.h"
#include "engine/store/SettingsStore.h"

namespace engine {

struct SettingsStoreSlot {
    std::unique_ptr<SettingsStore> store;
    EventToken frameEnd;
};

// Null until the game attaches one.
inline SettingsStore* GetSettingsStore(Context& ctx) {
    auto* slot = ctx.FindStatic<SettingsStoreSlot>();
    return slot ? slot->store.get() : nullptr;
}

inline void AttachSettingsStore(Context& ctx, std::unique_ptr<SettingsStore> store) {
    auto& slot = ctx.Static<SettingsStoreSlot>();
    slot.store = std::move(store);
    if (!slot.frameEnd) {
        slot.frameEnd = ctx.onFrameEnd.Subscribe([&ctx] {
            if (SettingsStore* s = GetSettingsStore(ctx)) s->AutoSave(ctx.time().unscaledTime);
        });
    }
}

// Saves now (the window lost focus, the app goes to the background or is asked to stop). A store
// that cannot save was reported when it opened and is left quiet here; false when a save failed.
inline bool SaveSettingsStore(Context& ctx) {
    SettingsStore* s = GetSettingsStore(ctx);
    return !s || !s->IsPersistent() || s->Save();
}

}  // namespace engine
