#include "game/ui/ScreenManager.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"
#include "game/persistence/Prefs.h"
#include "game/core/GameTypes.h"

namespace game {

namespace {
struct ScreenManagerStatics {
    engine::Ref<ScreenManager> instance;
};
}  // namespace

// ---- BaseScreen

void BaseScreen::MoveToPreviousScreen() {
    if (ScreenManager* sm = ScreenManager::instance()) sm->HideScreen(this);
}

void BaseScreen::OnBackButtonClick() { MoveToPreviousScreen(); }

void BaseScreen::Show() {
    gameObject().SetActive(true);
    // Back in its place: a UI panel's place is its anchored position (its local position is
    // where the layout puts the pivot, not zero); anything else goes to its parent's origin.
    if (auto* rect = gameObject().GetComponent<engine::ui::RectTransform>()) rect->anchoredPosition = {0, 0};
    else transform().SetLocalPosition({0, 0, 0});
    OnShow();
}

void BaseScreen::Hide() {
    gameObject().SetActive(false);
    OnHide();
}

// ---- ScreenManager

ScreenManager* ScreenManager::instance() { return CurrentContext().Static<ScreenManagerStatics>().instance.get(); }

bool ScreenManager::IsInMenuScene(engine::Context& ctx) { return ctx.activeSceneName() == kMainMenuSceneName; }

void ScreenManager::Awake() {
    auto& s = context().Static<ScreenManagerStatics>();
    if (!s.instance) s.instance = this;
}

void ScreenManager::OnDestroy() {
    auto& s = context().Static<ScreenManagerStatics>();
    if (s.instance.get() == this) s.instance.Reset();
}

void ScreenManager::Update() {
    const engine::Input& in = engine::Input::Of(context());
    if (!in.GetKeyUp(engine::KeyCode::Escape) && !in.GetKeyUp(engine::KeyCode::Back)) return;
    // The busy overlay covers the back arrow as well: while a game is being made, stay.
    if (const engine::GameObject* l = loadingIndicator.get(); l && l->activeSelf()) return;
    // The first screen has no back arrow; HideScreen keeps it where it is.
    if (BaseScreen* s = currentScreen.get()) s->OnBackButtonClick();
}

void ScreenManager::ShowScreen(BaseScreen* screen) {
    if (!screen) return;
    screen->previousScreen = currentScreen;
    if (BaseScreen* cur = currentScreen.get(); cur && cur != screen) cur->Hide();
    screen->Show();
    currentScreen = screen;
    context().log().Info("menu: {} shown", screen->gameObject().name());
}

void ScreenManager::HideScreen(BaseScreen* screen) {
    if (!screen) return;
    BaseScreen* previous = screen->previousScreen.get();
    // The first screen has nowhere to go back to: it stays, rather than leaving an empty menu.
    if (!previous) return;
    screen->Hide();
    previous->Show();
    currentScreen = previous;
    context().log().Info("menu: back to {}", previous->gameObject().name());
}

void ScreenManager::ShowLoading(bool show) {
    if (engine::GameObject* g = loadingIndicator.get()) g->SetActive(show);
}

bool ScreenManager::IsINMainMenu() const { return currentScreen && currentScreen.get() == mainMenuScreen.get(); }

}  // namespace game
