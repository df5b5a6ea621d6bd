/*
 * Mirrors the local chat's typing state into the input line each frame, touching the objects when
 * something has changed.
 */
#include "game/ui/ChatWidget.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UI.h"
#include "game/localization/Localization.h"
#include "game/multiplayer/ChatController.h"

namespace game {

void ChatWidget::Update() {
    const ChatController* chat = ChatController::local();
    const bool open = chat && chat->keyboardOpen();
    if (open != inputShown) {
        inputShown = open;
        if (engine::GameObject* g = inputLine.get()) g->SetActive(open);
    }
    if (!open) return;
    const std::string typed = chat->typedText();
    // A blinking caret after what is typed; the placeholder while nothing is.
    const bool caret = static_cast<int64_t>(context().time().unscaledTime * 2) % 2 == 0;
    // The caret switches every half second of unscaled time: 3.2 s gives 6, even, so it shows; 3.7
    // s gives 7, so it is hidden.
    std::string shown = typed.empty() ? LocalizatioManager::GetStringByKey("chat_placeholder") : typed + (caret ? "|" : "");
    // Between caret flips and keystrokes the text is equal, and the label is left alone.
    if (shown == shownInput) return;
    shownInput = std::move(shown);
    if (engine::ui::Text* t = inputText.get()) {
        t->supportRichText = false;  // typed text is shown as typed
        t->text = shownInput;
        t->color.a = typed.empty() ? 0.6f : 1.0f;
    }
}

}  // namespace game
