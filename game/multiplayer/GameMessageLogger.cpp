/*
 * LogMessage stores the text, draws it through Show and schedules the clear that empties it again,
 * while Awake and OnDestroy keep the context's current logger reachable through instance().
 */
#include "game/multiplayer/GameMessageLogger.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Font.h"
#include "engine/ui/UI.h"
#include "game/core/GameContext.h"

namespace game {

namespace {
constexpr const char* kClear = "clear";
struct LoggerState {
    engine::Ref<GameMessageLogger> instance;
};
LoggerState& S() { return CurrentContext().Static<LoggerState>(); }
}  // namespace

GameMessageLogger* GameMessageLogger::instance() { return S().instance.get(); }

void GameMessageLogger::Awake() { S().instance = this; }

void GameMessageLogger::OnDestroy() {
    // A later logger may have taken the slot in its own Awake, and its entry must stay.
    if (S().instance.get() == this) S().instance.Reset();
}

void GameMessageLogger::LogMessage(const std::string& msg) {
    logTest = msg;
    Show();
    // Drops the earlier notice's pending clear; otherwise a notice at 0 s would wipe one that came
    // at 2 s after only 1 s.
    CancelInvoke(kClear);
    Invoke(kClear, kShowSeconds, [this] {
        logTest.clear();
        Show();
    });
}

void GameMessageLogger::Show() {
    engine::ui::Text* t = label.get();
    if (!t) return;
    t->text = engine::ui::EscapeRichText(logTest);
    t->gameObject().SetActive(!logTest.empty());
}

}  // namespace game
