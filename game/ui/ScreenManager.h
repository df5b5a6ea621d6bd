#pragma once
// The menu's screen stack: full-screen panels shown one at a time. Showing a screen links it to
// the one it replaced, so "back" returns along the path the player took.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine { class Context; class GameObject; }

namespace game {

class ScreenManager;

// Base of every menu screen; sits on the screen's panel.
class BaseScreen : public engine::Component {
public:
    engine::Ref<BaseScreen> previousScreen;

    virtual void MoveToPreviousScreen();
    virtual void MoveToNextScreen() {}
    virtual void OnBackButtonClick();
    virtual void OnShow() {}
    virtual void OnHide() {}
    // Activates the panel at local (0, 0, 0), then OnShow.
    virtual void Show();
    // Deactivates the panel, then OnHide.
    virtual void Hide();
};

class ScreenManager : public engine::Component {
public:
    // The first manager of this context (the menu scene's).
    static ScreenManager* instance();
    // The active scene is the menu scene.
    static bool IsInMenuScene(engine::Context& ctx);

    engine::Ref<BaseScreen> currentScreen;
    // Set by the scene; screens this build has not made yet stay empty.
    engine::Ref<BaseScreen> mainMenuScreen, multiplayerConnectScreen, gameTypeSelectScreen, gameConnectionScreen,
        loadSavedGameScreen, highscoresScreen, settingsScreen, shopScreen, freeMoneyScreen, gamblingScreen,
        singleModeScreen;
    engine::Ref<engine::GameObject> loadingIndicator;

    void ShowScreen(BaseScreen* screen);
    void HideScreen(BaseScreen* screen);
    void ShowLoading(bool show);
    bool IsINMainMenu() const;

protected:
    void Awake() override;
    // Escape and a phone's back key go back as the screen's back arrow does.
    void Update() override;
    void OnDestroy() override;
};

}  // namespace game
