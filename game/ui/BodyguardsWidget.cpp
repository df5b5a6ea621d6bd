/*
 * Keeps the bodyguard call as three flags, for the list, the call button and the icon, which
 * change together through Set and are mirrored onto whatever objects exist. Start fills the list
 * of bought bodyguards, clicks move between the states, and Update notices when the bodyguard is
 * gone. The tapper plays the same clicks through the public methods, waiting until the list is
 * ready.
 */
#include "game/ui/BodyguardsWidget.h"

#include <algorithm>

#include "engine/core/Context.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterMotor.h"
#include "game/match/GameController.h"
#include "game/zombies/Bodyguard.h"

namespace game {

namespace ui = engine::ui;

namespace {

// Looked up afresh on each use rather than kept, as the local character can be replaced; null
// without a game or a player.
CharacterMotor* Ours() {
    const GameController* gc = GameController::instance();
    return gc ? gc->OurPlayer.get() : nullptr;
}

}  // namespace

// The flags are set even when the objects are missing, so the state can be read without any
// buttons. Asking for the call button with an empty list leaves callShown_ false.
void BodyguardsWidget::Set(bool list, bool call, bool icon) {
    listShown_ = list;
    callShown_ = call && !listed.empty();  // nothing bought: nothing to call
    iconShown_ = icon;
    if (engine::GameObject* g = scroll.get()) g->SetActive(listShown_);
    if (engine::GameObject* g = callButton.get()) g->SetActive(callShown_);
    if (engine::GameObject* g = currentIcon.get()) g->SetActive(iconShown_);
}

void BodyguardsWidget::Start() {
    listed.clear();
    const DataModel* dm = DataModel::instance();
    engine::Transform* rows = content.get();
    if (dm) {
        for (const CatalogEntry& g : dm->Bodyguards) {
            if (!g.shopItem.IsBought()) continue;
            // Recorded before the check for rows, so the tapper can find a bought bodyguard even
            // when no buttons are built.
            listed.push_back(g.shopItem.id);
            if (!rows) continue;
            ui::Button* b = ui::CreateButton(rows, g.shopItem.name.empty() ? g.shopItem.id : g.shopItem.name,
                                             ui::ButtonStyle::Secondary, {220, 64}, 26);
            b->gameObject().transform().SetLocalScale({1, 1, 1});
            // The click owns a copy of the id and does not depend on the catalog entry.
            const std::string id = g.shopItem.id;
            b->onClick.Subscribe([this, id] { CallGuard(id); });
        }
    }
    // Comes after the list is filled, because Set reads listed to decide on the call button.
    Set(false, true, false);
    ready_ = true;
}

void BodyguardsWidget::Update() {
    // The bodyguard died or was removed: back to the call button.
    if (!guardOut_) return;
    CharacterMotor* me = Ours();
    // With no local character at all the bodyguard counts as gone too.
    if (me && BodyguardOf(*me)) return;
    guardOut_ = false;
    Set(listShown_, true, false);
}

// A toggle: an open list closes, a closed one opens unless a bodyguard is already out.
void BodyguardsWidget::OnClickMe() {
    if (listShown_) {
        Set(false, callShown_, iconShown_);
        return;
    }
    CharacterMotor* me = Ours();
    if (me) {
        if (Bodyguard* g = BodyguardOf(*me)) {
            context().log().Info("You already have a boduguard {}", g->gameObject().name());
            return;
        }
    }
    Set(true, callShown_, iconShown_);
}

void BodyguardsWidget::CallGuard(const std::string& guardId) {
    Set(false, callShown_, iconShown_);
    CharacterMotor* me = Ours();
    // The list is closed by now, so a refused call leaves the call button there for another try.
    if (!me || !game::CallBodyguard(*me, guardId)) return;
    guardOut_ = true;
    Set(false, false, true);
}

void BodyguardsWidget::CloseWidget() { Set(false, true, iconShown_); }

void BodyguardsWidget::DestroyCurrentBodyguard() {
    context().log().Info("DestroyCurrentBodyguard");
    // Qualified because the member of the same name would otherwise hide the free function.
    if (CharacterMotor* me = Ours()) game::DestroyCurrentBodyguard(*me);
    guardOut_ = false;
    Set(false, true, false);
}

void BodyguardTapper::Update() {
    CharacterMotor* me = Ours();
    // Each character is handled once; a new one after a respawn differs from tappedFor_ and gets
    // its own taps.
    if (!me || !me->IsAlive() || tappedFor_.get() == me) return;
    BodyguardsWidget* widget = context().FindObjectOfType<BodyguardsWidget>();
    if (!widget || !widget->ready()) return;
    // Marked after the widget is ready but before the bought check: waiting is retried every
    // frame, while the warning comes once per character.
    tappedFor_ = me;
    if (std::find(widget->listed.begin(), widget->listed.end(), guardId) == widget->listed.end()) {
        context().log().Warn("bodyguard \"{}\" is not bought: nobody is called", guardId);
        return;
    }
    widget->OnClickMe();
    // OnClickMe leaves the list closed when a bodyguard is already out or the list was open, and
    // then no row is tapped.
    if (widget->listShown()) widget->CallGuard(guardId);
}

BodyguardTapper* StartWithBodyguard(engine::Context& ctx, std::string guardId) {
    engine::Context::Scope scope(ctx);
    engine::GameObject* go = ctx.CreateGameObject("BodyguardTapper");
    ctx.DontDestroyOnLoad(go);
    auto* tapper = go->AddComponent<BodyguardTapper>();
    tapper->guardId = std::move(guardId);
    return tapper;
}

void BuildBodyguardsWidget(engine::Transform* parent, BodyguardsWidget& widget) {
    engine::GameObject* root = ui::CreateObject(parent, "BodyguardsWidget", {240, 84});
    ui::RectOf(*root)->Place({1, 1}, {-150, -150}, {240, 84});  // under the camera button
    // The clicks capture this pointer, so the widget has to outlive its buttons.
    BodyguardsWidget* w = &widget;
    ui::Button* call = ui::CreateIconButton(&root->transform(), ui::Icon::Star, ui::ButtonStyle::Secondary, 84);
    call->gameObject().SetName("CallBodyguardButton");
    ui::RectOf(call->gameObject())->Place({1, 0.5f}, {-50, 0}, {84, 84});
    call->onClick.Subscribe([w] { w->OnClickMe(); });
    w->callButton = &call->gameObject();
    ui::Button* icon = ui::CreateIconButton(&root->transform(), ui::Icon::Close, ui::ButtonStyle::Danger, 84);
    icon->gameObject().SetName("CurrentBodyguardIcon");
    ui::RectOf(icon->gameObject())->Place({1, 0.5f}, {-50, 0}, {84, 84});
    icon->onClick.Subscribe([w] { w->DestroyCurrentBodyguard(); });
    w->currentIcon = &icon->gameObject();
    ui::ScrollRect* list = ui::CreateScrollView(&root->transform(), {240, 300});
    list->gameObject().SetName("scroll");
    ui::RectOf(list->gameObject())->Place({1, 1}, {-120, -200}, {240, 300});
    w->scroll = &list->gameObject();
    if (ui::RectTransform* c = list->content.get()) w->content = &c->gameObject().transform();
    // Brings the new objects in line with the current flags; before Start these are all false, so
    // everything begins hidden.
    w->Set(w->listShown_, w->callShown_, w->iconShown_);
}

}  // namespace game
