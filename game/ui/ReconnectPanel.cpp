/*
 * Shows a card with a countdown while the multiplayer controller is trying to get back into a
 * room. Start subscribes to the controller's two reconnect events, which both end in Show, and
 * Update rewrites the text when the whole number of seconds changes. BuildPanel makes the card and
 * takes its first visibility from `shown`.
 */
#include "game/ui/ReconnectPanel.h"

#include <cmath>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/localization/Localization.h"
#include "game/multiplayer/MultiplayerController.h"

namespace game {

namespace ui = engine::ui;

void ReconnectPanel::Start() {
    MultiplayerController* mc = MultiplayerController::instance();
    if (!mc) return;
    startedToken_ = mc->ReconnectStarted.Subscribe([this] { Show(true); });
    finishedToken_ = mc->ReconnectFinished.Subscribe([this](bool) { Show(false); });
    subscribed_ = true;
    // A reconnect already under way raised its start event before the subscription above, so its
    // state is read directly.
    if (mc->reconnecting()) Show(true);
}

void ReconnectPanel::OnDestroy() {
    if (!subscribed_) return;
    if (MultiplayerController* mc = MultiplayerController::instance()) {
        mc->ReconnectStarted.Unsubscribe(startedToken_);
        mc->ReconnectFinished.Unsubscribe(finishedToken_);
    }
}

void ReconnectPanel::BuildPanel(engine::Transform* root) {
    if (panel) return;
    ui::Theme& theme = ui::Theme::Of(context());
    ui::Image* card = ui::CreatePanel(root, "ReconnectPanel", theme.panel, {560, 120});
    ui::RectOf(card->gameObject())->Place({0.5f, 1}, {0, -90}, {560, 120});
    ui::Text* t = ui::CreateText(&card->transform(), "", 32, theme.text, ui::TextAnchor::MiddleCenter, true, {520, 100});
    ui::RectOf(t->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {520, 100});
    panel = &card->gameObject();
    label = t;
    card->gameObject().SetActive(shown);
}

void ReconnectPanel::Show(bool show) {
    if (show && !shown) ++shows;
    shown = show;
    // Forgets the last number, so the Update call below writes the text even when the count has
    // not changed.
    shownSeconds_ = -1;
    if (engine::GameObject* p = panel.get()) {
        p->SetActive(show);
        if (show) p->transform().SetAsLastSibling();
    }
    Update();
}

void ReconnectPanel::Update() {
    if (!shown) return;
    const MultiplayerController* mc = MultiplayerController::instance();
    // Rounded up: 4.2 seconds left reads 5. Without a controller the count is 0.
    const int seconds = mc ? static_cast<int>(std::ceil(mc->reconnectSecondsLeft())) : 0;
    if (seconds == shownSeconds_) return;
    shownSeconds_ = seconds;
    if (ui::Text* t = label.get())
        t->text = LocalizatioManager::GetStringByKey("reconnecting") + "\n" + std::to_string(seconds) + " s";
}

}  // namespace game
