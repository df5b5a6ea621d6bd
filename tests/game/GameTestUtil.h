/*
 * Builds the surroundings a single-player game test needs: a context with a fixed seed and a 0.02
 * s step, settings kept in memory, and an analytics service that appends each event to a vector
 * the test can read. The scope member makes that context the current one, so static game calls
 * reach it.
 */
#pragma once
// A headless game context with an in-memory settings store, current for the test's body.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "engine/store/ContextStore.h"
#include "game/persistence/AnaliticsManager.h"

namespace game_test {

// A folder of the source tree's data/ ("catalog", "words").
inline std::string DataPath(const char* sub) { return (std::filesystem::path(TT_DATA_DIR) / sub).string(); }

struct RecordedEvent {
    std::string name;
    game::AnalyticsParams params;
};

class RecordingAnalytics final : public game::IAnalyticsService {
public:
    explicit RecordingAnalytics(std::vector<RecordedEvent>& out) : out_(out) {}
    void CustomEvent(std::string_view name, const game::AnalyticsParams& params) override {
        out_.push_back({std::string(name), params});
    }

private:
    std::vector<RecordedEvent>& out_;
};

class GameContext {
public:
    GameContext() : ctx_({.seed = 1, .virtualDt = 0.02}), scope_(ctx_) {
        ctx_.log().SetStderr(false);
        engine::AttachSettingsStore(ctx_, engine::SettingsStore::OpenInMemory(ctx_.log()));
        game::AnaliticsManager::SetService(ctx_, std::make_unique<RecordingAnalytics>(events));
    }
    engine::Context& ctx() { return ctx_; }
    engine::SettingsStore& store() { return *engine::GetSettingsStore(ctx_); }

    // Declared before ctx_ so that it is destroyed after it: the recorder handed over in the
    // constructor keeps a reference to this vector.
    std::vector<RecordedEvent> events;

private:
    engine::Context ctx_;
    engine::Context::Scope scope_;
};

}  // namespace game_test
