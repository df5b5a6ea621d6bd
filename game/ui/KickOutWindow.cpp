/*
 * Lists the other players of a match and removes one of them through a call sent to the whole
 * room. A tap on a row reaches OnRowTapped, which on the master sends the view id to all members;
 * each member then runs KickPlayer, and only the one that owns that character shows the alert and
 * leaves after a short delay. While the window is shown, a repeating timer rebuilds the rows from
 * the game controller's player list. BuildPanels must run before the window or the alert can
 * appear.
 */
#include "game/ui/KickOutWindow.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/network/NetworkView.h"
#include "engine/ui/UI.h"
#include "game/character/CharacterMotor.h"
#include "game/localization/Localization.h"
#include "game/match/GameController.h"
#include "game/multiplayer/MultiplayerController.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Vector2;

namespace {
// The two timer names. Show cancels the first by name and so leaves a pending leave alone.
constexpr const char* kRebuild = "Rebuild";
constexpr const char* kLeave = "LeaveKicked";
constexpr Vector2 kCard{560, 520};
constexpr Vector2 kRow{480, 56};

std::string L(std::string_view key) { return LocalizatioManager::GetStringByKey(key); }
}  // namespace

// Registering in the constructor means the handler is there before the component can be given a
// call.
KickOutWindow::KickOutWindow() { RegisterRpc(kKickPlayer, &KickOutWindow::KickPlayer); }

// Drops both timers; the rebuild one holds a bare pointer to this window.
void KickOutWindow::OnDestroy() { CancelInvoke(); }

void KickOutWindow::BuildPanels(engine::Transform* root) {
    // A second call does nothing, so there is one card and one alert per window.
    if (window) return;
    ui::Theme& theme = ui::Theme::Of(context());
    // A dimmed layer that takes every finger; a tap beside the card closes it.
    GameObject* layer = ui::CreateObject(root, "KickOutWindow");
    ui::RectOf(*layer)->Stretch();
    auto* dim = layer->AddComponent<ui::Image>();
    dim->sprite = theme.white;
    dim->color = Color(0, 0, 0, 0.5f);
    window = layer;
    ui::Image* card = ui::CreatePanel(&layer->transform(), "Card", theme.panel, kCard);
    ui::RectOf(card->gameObject())->Place({0.5f, 0.5f}, {0, 0}, kCard);
    ui::Text* title = ui::CreateText(&card->transform(), L("kick_window_title"), 36, theme.text, ui::TextAnchor::MiddleCenter,
                                     true, {500, 50});
    ui::RectOf(title->gameObject())->Place({0.5f, 1}, {0, -22}, {500, 50});
    ui::Text* hint = ui::CreateText(&card->transform(), L("kick_window_hint"), 22, theme.textMuted, ui::TextAnchor::MiddleCenter,
                                    false, {500, 30});
    ui::RectOf(hint->gameObject())->Place({0.5f, 1}, {0, -74}, {500, 30});
    // Rows from the top of the list down; nine other players scroll.
    ui::ScrollRect* list = ui::CreateScrollView(&card->transform(), {kRow.x + 16, 300}, 8);
    ui::RectOf(list->gameObject())->Place({0.5f, 1}, {0, -112}, {kRow.x + 16, 300});
    // Without a content object the rows go straight under the scroll view.
    rowsContainer = list->content ? &list->content->transform() : &list->transform();
    ui::Button* close = ui::CreateButton(&card->transform(), L("close"), ui::ButtonStyle::Secondary, {220, 64}, 28);
    ui::RectOf(close->gameObject())->Place({0.5f, 0}, {0, 22}, {220, 64});
    engine::Ref<KickOutWindow> self = this;
    close->onClick.Subscribe([self] { if (self) self->Show(false); });
    layer->SetActive(false);

    // What the kicked member sees in the moment before it leaves.
    ui::Image* alert = ui::CreatePanel(root, "KickedMeAlert", theme.panel, {640, 160});
    ui::RectOf(alert->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {640, 160});
    ui::Text* text = ui::CreateText(&alert->transform(), L("me_was_kicked_msg"), 34, theme.text, ui::TextAnchor::MiddleCenter,
                                    true, {600, 120});
    ui::RectOf(text->gameObject())->Place({0.5f, 0.5f}, {0, 0}, {600, 120});
    kickedMeAlert = &alert->gameObject();
    alert->gameObject().SetActive(false);
}

// Shows or hides the card and runs the rebuild timer only while it is shown. The shown state is
// kept even when no panel has been built.
void KickOutWindow::Show(bool show) {
    shown_ = show;
    if (GameObject* w = window.get()) {
        w->SetActive(show);
        // Last among its siblings, so it is drawn over the rest of the canvas.
        if (show) w->transform().SetAsLastSibling();
    }
    // Cancelled on both paths: calling Show(true) twice must not leave two timers running.
    CancelInvoke(kRebuild);
    if (!show) return;
    // The timer first fires after 2 seconds, so the list is filled once right away.
    Rebuild();
    InvokeRepeating(kRebuild, kRebuildPeriod, kRebuildPeriod, [this] { Rebuild(); });
}

// The index is only the number shown to the player; the tap carries the view id, which still names
// the right character if the order changes.
KickOutListRow* KickOutWindow::MakeRow(int index, const std::string& name, int viewId) {
    engine::Transform* parent = rowsContainer.get();
    ui::Button* b = ui::CreateButton(parent, "", ui::ButtonStyle::Secondary, kRow, 26);
    GameObject& go = b->gameObject();
    go.SetName("KickRow" + std::to_string(index));
    go.transform().SetLocalScale({1, 1, 1});
    auto* row = go.AddComponent<KickOutListRow>();
    row->viewId = viewId;
    row->button = b;
    ui::Text* number = ui::CreateText(&go.transform(), std::to_string(index), 26, Color(1, 1, 1, 0.75f),
                                      ui::TextAnchor::MiddleCenter, true, {48, kRow.y});
    ui::RectOf(number->gameObject())->Place({0, 0.5f}, {8, 0}, {48, kRow.y});
    ui::Text* label = ui::CreateText(&go.transform(), name, 26, Color::white(), ui::TextAnchor::MiddleLeft, true, {400, kRow.y});
    label->supportRichText = false;  // a name is shown as typed
    ui::RectOf(label->gameObject())->Place({0, 0.5f}, {64, 0}, {400, kRow.y});
    row->indexText = number;
    row->playerNameText = label;
    engine::Ref<KickOutWindow> self = this;
    b->onClick.Subscribe([self, viewId] { if (self) self->OnRowTapped(viewId); });
    return row;
}

// Throws all rows away and makes new ones, so players who joined or left show up at the next
// round.
void KickOutWindow::Rebuild() {
    for (auto& r : rows_) {
        if (KickOutListRow* row = r.get()) {
            // Destroyed objects last until the frame's end; without its handler an old row can no
            // longer send a kick in that time.
            if (ui::Button* b = row->button.get()) b->onClick.Clear();
            context().Destroy(&row->gameObject());
        }
    }
    rows_.clear();
    const GameController* gc = GameController::instance();
    if (!gc || !rowsContainer) return;
    int index = 1;
    for (const auto& other : gc->OtherPlayers) {
        CharacterMotor* m = other.get();
        const engine::NetworkView* v = m ? m->view() : nullptr;
        // Views owned by this member are left out: its own character and the bots it runs cannot
        // be kicked from here.
        if (!v || v->isMine()) continue;
        // The number goes up only for a listed player, so skipped entries leave no gaps.
        rows_.emplace_back(MakeRow(index++, m->playerInfo.name, v->viewID()));
    }
}

void KickOutWindow::OnRowTapped(int viewId) {
    auto* net = engine::GetNetwork(context());
    // Asked at the moment of the tap, because the room's master can change while the list is open.
    if (!net || !net->client().IsMasterClient()) return;
    auto* view = GetComponent<engine::NetworkView>();
    if (!view) return;
    context().log().Info("kick {}", viewId);
    // Counts the calls sent, not the players who really left.
    ++kicksSent_;
    // Sent to all members, including this one; each decides in KickPlayer whether it is meant.
    view->RPC(kKickPlayer, net::RpcTarget::All, viewId);
}

void KickOutWindow::KickPlayer(int viewId, const engine::RpcInfo& info) {
    // The sender's own check proves nothing to the receiver, so the role is tested again here.
    if (!info.senderIsMaster) {
        context().log().Warn("kick RPC {} from member {}, not the master: ignored", viewId, info.sender);
        return;
    }
    context().log().Info("kick RPC {}", viewId);
    auto* net = engine::GetNetwork(context());
    engine::NetworkView* target = net ? net->FindView(viewId) : nullptr;
    // A missing network, view or character ends as null and the call is ignored, for example when
    // the player has already gone.
    const CharacterMotor* m = target ? target->GetComponent<CharacterMotor>() : nullptr;
    // Only the person whose own character it is leaves (not a bot this member runs).
    if (!m || !m->isLocalPlayer() || target->ownerActorNr() != net->client().LocalActor() || kickedMe_) return;
    // Set once and not cleared here, so a second kick call does not start the delay again.
    kickedMe_ = true;
    if (GameObject* a = kickedMeAlert.get()) {
        a->SetActive(true);
        a->transform().SetAsLastSibling();
    }
    // The delay of 1.14 s leaves the alert time to be read. The lambda captures nothing and looks
    // the controller up when it fires.
    Invoke(kLeave, kLeaveDelay, [] {
        if (MultiplayerController* mc = MultiplayerController::instance()) mc->LeaveKicked();
    });
}

}  // namespace game
