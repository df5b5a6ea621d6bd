/*
 * Runs the start scene while the catalog loads: an overlay shows the progress and hides when
 * loading ends, and a separate flow component moves on to the menu. Both test the loaded flag
 * first and subscribe only while it is unset, then drop their subscriptions on destruction.
 */
#include "game/content/LoadingScene.h"

#include <fmt/core.h>

#include "engine/core/Context.h"
#include "game/catalog/DataModel.h"

namespace game {

void LoadingScene::Awake() {
    if (DataModel::isTemplatesLoaded(context())) {
        gameObject().SetActive(false);
        return;
    }
    myWindow.visible = true;
    loadedToken_ = DataModel::TemplatesLoaded(context()).Subscribe([this] { OnTemplatesLoaded(); });
    progressToken_ = DataModel::LoagingProgress(context()).Subscribe([this](int v) { OnProgress(v); });
}

void LoadingScene::OnTemplatesLoaded() {
    gameObject().SetActive(false);
    state.visible = false;
    gameLoadingText.visible = true;
}

void LoadingScene::OnProgress(int val) { persent.text = fmt::format("{}%", val); }

void LoadingScene::OnDestroy() {
    // When Awake returned early, both tokens are still default-constructed here, as nothing was
    // subscribed.
    DataModel::TemplatesLoaded(context()).Unsubscribe(loadedToken_);
    DataModel::LoagingProgress(context()).Unsubscribe(progressToken_);
}

void StartupFlow::Start() {
    if (DataModel::isTemplatesLoaded(context())) {
        context().LoadScene(kMenuScene);
        return;
    }
    loadedToken_ = DataModel::TemplatesLoaded(context()).Subscribe([this] { context().LoadScene(kMenuScene); });
}

void StartupFlow::OnDestroy() { DataModel::TemplatesLoaded(context()).Unsubscribe(loadedToken_); }

}  // namespace game
