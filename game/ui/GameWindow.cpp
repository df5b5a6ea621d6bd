#include "game/ui/GameWindow.h"

#include "engine/core/Context.h"
#include "game/core/Prefs.h"

namespace game {

namespace {
struct GameWindowStatics {
    engine::Ref<GameWindow> instance;
};
GameWindowStatics& S() { return CurrentContext().Static<GameWindowStatics>(); }
}  // namespace

GameWindow* GameWindow::instance() { return S().instance.get(); }

void GameWindow::Awake() {
    S().instance = this;
    if (GameController* gc = GameController::instance()) gc->window = this;
}

void GameWindow::OnDestroy() {
    if (S().instance.get() == this) S().instance.Reset();
    if (GameController* gc = GameController::instance(); gc && gc->window == this) gc->window = nullptr;
}

}  // namespace game
