#pragma once
// The loading overlay of the start scene: shown until the catalog has loaded.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "game/core/UiState.h"

namespace game {

class LoadingScene : public engine::Component {
public:
    UiText state;
    UiText persent;
    UiText gameLoadingText{"", false};
    UiPanel myWindow;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnTemplatesLoaded();
    void OnProgress(int val);

    engine::EventToken loadedToken_;
    engine::EventToken progressToken_;
};

// Goes on from the start scene to the menu once the catalog has loaded.
class StartupFlow : public engine::Component {
public:
    static constexpr const char* kMenuScene = "MainMenu";

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::EventToken loadedToken_;
};

}  // namespace game
