/*
 * Passes the game's reads and writes to the settings store of the current context, looked up again
 * on each call. With no store, reads give the caller's default, HasKey and Save answer false, and
 * the setters log the key they drop.
 */
#include "game/persistence/Prefs.h"

#include "engine/core/Context.h"
#include "engine/store/ContextStore.h"

namespace game {

namespace prefs {
namespace {

engine::SettingsStore* Store() { return engine::GetSettingsStore(CurrentContext()); }

void Dropped(std::string_view key) {
    CurrentContext().log().Warn("no settings store: the write of '{}' is dropped", key);
}

}  // namespace

int GetInt(std::string_view key, int def) {
    auto* s = Store();
    return s ? s->GetInt(key, def) : def;
}

std::string GetString(std::string_view key, std::string_view def) {
    auto* s = Store();
    return s ? s->GetString(key, def) : std::string(def);
}

bool HasKey(std::string_view key) {
    auto* s = Store();
    return s && s->HasKey(key);
}

void SetInt(std::string_view key, int value) {
    if (auto* s = Store()) s->SetInt(key, value);
    else Dropped(key);
}

void SetString(std::string_view key, std::string_view value) {
    if (auto* s = Store()) s->SetString(key, value);
    else Dropped(key);
}

bool Save() {
    auto* s = Store();
    return s ? s->Save() : false;
}

// Remembers the store the batch was opened on, so the destructor ends it on that same store even
// if the current context has changed since.
Batch::Batch() : store_(Store()) {
    if (store_) store_->BeginBatch();
}

Batch::~Batch() {
    if (store_) store_->EndBatch();
}

}  // namespace prefs
}  // namespace game
