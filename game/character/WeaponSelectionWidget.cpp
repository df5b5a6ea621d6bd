/*
 * Runs the weapon button and its pop-up list, with one current widget registered per context. A
 * click rebuilds the list from activeGuns, shows it and hides the button's own graphics; a pick
 * raises SelectWeapon with the shop id, closes the list and brings the graphics back. The
 * ammunition and icon setters skip labels that are not assigned.
 */
#include "game/character/WeaponSelectionWidget.h"

#include <string>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Widgets.h"
#include "game/core/MatchState.h"

namespace game {

namespace {
struct WeaponWidgetStatics {
    engine::Ref<WeaponSelectionWidget> instance;
};
}  // namespace

// Null when there is no current context, before a widget has awoken, or after the registered one
// is destroyed.
WeaponSelectionWidget* WeaponSelectionWidget::instance() {
    engine::Context* ctx = engine::Context::Current();
    const WeaponWidgetStatics* s = ctx ? ctx->FindStatic<WeaponWidgetStatics>() : nullptr;
    return s ? s->instance.get() : nullptr;
}

void WeaponSelectionWidget::Awake() { context().Static<WeaponWidgetStatics>().instance = this; }

void WeaponSelectionWidget::OnDestroy() {
    auto& s = context().Static<WeaponWidgetStatics>();
    // A newer widget may have registered since; destroying the older one must not clear that
    // entry.
    if (s.instance.get() == this) s.instance.Reset();
}

void WeaponSelectionWidget::Start() {
    if (engine::GameObject* s = scroll.get()) s->SetActive(false);
    if (GetMatchState(context()).gameType == GameMode::FunPhysics) gameObject().SetActive(false);
}

void WeaponSelectionWidget::SetAmmoCount(int ammoCount, int magazineCount, int totalAmmoCount) {
    if (auto* t = ammoCountLabel.get()) t->text = std::to_string(ammoCount);
    if (auto* t = magazineCapacityLabel.get()) t->text = std::to_string(magazineCount);
    if (auto* t = totalLabel.get()) t->text = std::to_string(totalAmmoCount);
}

void WeaponSelectionWidget::SetWeaponIcon(engine::ui::SpritePtr icon) {
    if (auto* i = weaponIcon.get()) i->sprite = std::move(icon);
}

void WeaponSelectionWidget::ShowOwnButton(bool show) {
    if (engine::ui::Button* b = ownButton.get())
        if (auto* g = b->targetGraphic.get()) g->SetEnabled(show);
    if (auto* i = weaponIcon.get()) i->SetEnabled(show);
}

void WeaponSelectionWidget::OnClickMe() {
    UpdateBoughtGunsList();
    if (engine::GameObject* s = scroll.get()) s->SetActive(true);
    ShowOwnButton(false);
}

void WeaponSelectionWidget::UpdateBoughtGunsList() {
    for (auto& b : btns)
        if (engine::ui::Button* p = b.get()) context().Destroy(&p->gameObject());
    // Cleared before the activeGuns check, so without a supplier the list ends up empty rather
    // than holding references to destroyed buttons.
    btns.clear();
    if (!activeGuns) return;
    engine::Transform* parent = scollContent.get();
    for (const OwnedWeapon& w : activeGuns()) {
        engine::ui::Button* b = weaponSelectionButtonTemplate
                                    ? weaponSelectionButtonTemplate(parent)
                                    : engine::ui::CreateButton(parent, "", engine::ui::ButtonStyle::Secondary, {120, 84});
        if (!b) continue;
        b->transform().SetLocalScale({1, 1, 1});
        if (auto* img = b->GetComponentInChildren<engine::ui::Image>()) img->sprite = w.icon;
        // Copied out because the handler runs long after the vector returned by activeGuns, and w
        // with it, is gone.
        const int id = w.shopId;
        b->onClick.Subscribe([this, id] {
            // Listeners run while the list is still open; it closes once they return.
            SelectWeapon.Raise(id);
            if (engine::GameObject* s = scroll.get()) s->SetActive(false);
            ShowOwnButton(true);
        });
        btns.emplace_back(b);
    }
}

}  // namespace game
