/*
 * Shows the local character's current weapon and ammo, and offers a list of owned weapons to
 * switch to. Weapon and ammo events refresh the labels through ShowLocalWeapon, with LateUpdate
 * catching a weapon whose event was missed. A press on the widget rebuilds and opens the list; a
 * pick raises SelectWeapon, whose handler from Start passes the id to the local character.
 */
#include "game/controls/WeaponSelectionWidget.h"

#include <algorithm>
#include <string>

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterEvents.h"
#include "game/character/CharacterMotor.h"
#include "game/core/MatchState.h"
#include "game/match/GameController.h"
#include "game/weapons/Weapons.h"

namespace game {

namespace ui = engine::ui;

namespace {
// Looked up afresh on each call, because the match controller's OurPlayer may be missing at first
// or change later. Null means no controller, no character or no weapon set.
const PlayerWeaponManager* LocalWeaponSet() {
    const GameController* gc = GameController::instance();
    const CharacterMotor* m = gc ? gc->OurPlayer.get() : nullptr;
    return m ? m->GetComponent<PlayerWeaponManager>() : nullptr;
}

struct WeaponWidgetStatics {
    engine::Ref<WeaponSelectionWidget> instance;
};

constexpr engine::Vector2 kListButtonSize{184, 64};
}  // namespace

WeaponSelectionWidget* WeaponSelectionWidget::instance() {
    engine::Context* ctx = engine::Context::Current();
    const WeaponWidgetStatics* s = ctx ? ctx->FindStatic<WeaponWidgetStatics>() : nullptr;
    return s ? s->instance.get() : nullptr;
}

void WeaponSelectionWidget::Awake() { context().Static<WeaponWidgetStatics>().instance = this; }

void WeaponSelectionWidget::OnDestroy() {
    // An object destroyed before its Start has no subscriptions, and its tokens were never set.
    if (subscribed_) {
        engine::Context::Scope scope(context());
        CharacterEvents& events = GetCharacterEvents(context());
        events.AmmoChanged.Unsubscribe(ammoToken_);
        events.WeaponChanged.Unsubscribe(changedToken_);
        subscribed_ = false;
    }
    auto& s = context().Static<WeaponWidgetStatics>();
    if (s.instance.get() == this) s.instance.Reset();
}

void WeaponSelectionWidget::Start() {
    // A choice from the list goes to the local character's weapon set.
    SelectWeapon.Subscribe([](const std::string& id) {
        // The character is looked up at the time of the pick; without one the choice is dropped.
        GameController* gc = GameController::instance();
        if (CharacterMotor* m = gc ? gc->OurPlayer.get() : nullptr) m->SelectWeapon(id);
    });
    if (engine::GameObject* s = scroll.get()) s->SetActive(false);
    // This hides the whole widget in that mode, but the rest of Start still runs and the labels
    // keep following the events.
    if (GetMatchState(context()).gameType == GameMode::FunPhysics) gameObject().SetActive(false);
    // Bots on this member raise the same events: only the local character's weapon is shown.
    auto local = [](const CharacterMotor* m) {
        const GameController* gc = GameController::instance();
        return gc && m && gc->OurPlayer.get() == m;
    };
    CharacterEvents& events = GetCharacterEvents(context());
    ammoToken_ = events.AmmoChanged.Subscribe([this, local](CharacterMotor* m, int, int) {
        if (local(m)) ShowLocalWeapon();
    });
    changedToken_ = events.WeaponChanged.Subscribe([this, local](CharacterMotor* m, const std::string&) {
        if (local(m)) ShowLocalWeapon();
    });
    subscribed_ = true;
    ShowLocalWeapon();
}

void WeaponSelectionWidget::LateUpdate() {
    // The first weapon is taken out as the character is made, which can be before the match
    // names it the local one: those events were dropped, so catch up once it is known.
    const PlayerWeaponManager* set = LocalWeaponSet();
    // Only a change of the weapon object is caught here; a change of its ammo count relies on the
    // events.
    const BaseWeaponScript* current = set ? set->CurrentWeapon.get() : nullptr;
    if (current != shownWeapon_.get()) ShowLocalWeapon();
}

void WeaponSelectionWidget::ShowLocalWeapon() {
    const PlayerWeaponManager* set = LocalWeaponSet();
    BaseWeaponScript* w = set ? set->CurrentWeapon.get() : nullptr;
    // Stored even when null: otherwise LateUpdate would see a difference on each frame after the
    // weapon is gone.
    shownWeapon_ = w;
    std::string ammo, reserve;
    if (w) {
        // A swung weapon or one without a magazine never runs out.
        if (w->data.melee || w->data.magazineCapacity == 0) {
            ammo = "\u221E";
        } else {
            // Negative counts show as 0. A weapon with 12 rounds loaded and 90 in reserve reads
            // "12" and "/ 90"; with no weapon all the labels are blank.
            ammo = std::to_string(std::max(0, w->ammo));
            reserve = "/ " + std::to_string(std::max(0, w->totalAmmoCount));
        }
    }
    if (auto* t = ammoCountLabel.get()) t->text = ammo;
    if (auto* t = totalLabel.get()) t->text = reserve;
    if (auto* t = magazineCapacityLabel.get()) t->text = w ? std::to_string(std::max(0, w->magazineCapacity)) : "";
}

std::string WeaponSelectionWidget::ammoText() const {
    const auto* t = ammoCountLabel.get();
    return t ? t->text : std::string();
}

std::string WeaponSelectionWidget::reserveText() const {
    const auto* t = totalLabel.get();
    return t ? t->text : std::string();
}

// Writes the numbers as given, with no clamping and no slash before the reserve. The next
// ShowLocalWeapon replaces them.
void WeaponSelectionWidget::SetAmmoCount(int ammoCount, int magazineCount, int totalAmmoCount) {
    if (auto* t = ammoCountLabel.get()) t->text = std::to_string(ammoCount);
    if (auto* t = magazineCapacityLabel.get()) t->text = std::to_string(magazineCount);
    if (auto* t = totalLabel.get()) t->text = std::to_string(totalAmmoCount);
}

void WeaponSelectionWidget::SetWeaponIcon(ui::SpritePtr icon) {
    if (auto* i = weaponIcon.get()) i->sprite = std::move(icon);
}

std::vector<OwnedWeapon> WeaponSelectionWidget::OwnedWeapons() const {
    // When set, this callback replaces both sources below, even if it returns an empty list.
    if (activeGuns) return activeGuns();
    std::vector<OwnedWeapon> owned;
    // The weapons the local character holds; before it exists, what the catalog says is owned.
    if (const PlayerWeaponManager* set = LocalWeaponSet(); set && !set->ActiveGuns.empty()) {
        // References to weapons that no longer exist are skipped, so the result can be shorter
        // than ActiveGuns.
        for (const auto& r : set->ActiveGuns)
            if (const BaseWeaponScript* w = r.get()) owned.push_back({w->ID(), w->shopItem.name, nullptr});
        return owned;
    }
    // Reached when there is no local weapon set or it is still empty.
    if (const DataModel* dm = DataModel::instance())
        for (const WeaponEntry& w : dm->Weapons)
            if (w.shopItem.IsBought()) owned.push_back({w.shopItem.id, w.shopItem.name, nullptr});
    return owned;
}

bool WeaponSelectionWidget::isListOpen() const {
    const engine::GameObject* s = scroll.get();
    // A missing panel counts as closed.
    return s && s->activeSelf();
}

void WeaponSelectionWidget::CloseList() {
    if (engine::GameObject* s = scroll.get()) s->SetActive(false);
}

void WeaponSelectionWidget::OnClickMe() {
    // The button stays where it is while the list is open, so the same press closes it again.
    if (isListOpen()) {
        CloseList();
        return;
    }
    // Rebuilt on each opening, so weapons gained or lost since the last time are reflected.
    UpdateBoughtGunsList();
    if (btns.empty()) return;  // a blank panel would only be in the way
    if (engine::GameObject* s = scroll.get()) s->SetActive(true);
    // Comes after the panel is switched on, so the layout it forces includes the open list.
    FitListToRows();
}

void WeaponSelectionWidget::FitListToRows() {
    engine::GameObject* s = scroll.get();
    engine::Transform* content = scollContent.get();
    // A listMaxHeight of zero or less turns fitting off and leaves the panel at its own height.
    if (!(listMaxHeight > 0) || !s || !content) return;
    ui::RectTransform* panel = s->GetComponent<ui::RectTransform>();
    ui::RectTransform* rows = content->gameObject().GetComponent<ui::RectTransform>();
    if (!panel || !rows) return;
    // The rows were only just created, so their sizes are not usable until the layout has run.
    ui::Canvas::ForceUpdateCanvases(context());
    // The rows' height plus the panel's margin around them.
    const float margin = panel->size().y - (content->parent() ? ui::RectOf(content->parent()->gameObject())->size().y : 0);
    // A panel 300 high around a 280 high parent of the rows has a margin of 20. Rows of 192 in
    // total then want 212; rows of 640 want 660 and are cut to a listMaxHeight of 400.
    const float wanted = std::min(listMaxHeight, rows->size().y + std::max(0.0f, margin));
    panel->sizeDelta = {panel->sizeDelta.x, wanted};
}

// Throws away the old buttons and makes one for each owned weapon, in the order of OwnedWeapons.
// Buttons come from the template callback if one is set, otherwise from the built-in style, which
// needs a parent.
void WeaponSelectionWidget::UpdateBoughtGunsList() {
    for (auto& b : btns) {
        if (ui::Button* p = b.get()) {
            // Out of the layout now; the object itself goes at the frame's end.
            p->gameObject().SetActive(false);
            context().Destroy(&p->gameObject());
        }
    }
    btns.clear();
    engine::Transform* parent = scollContent.get();
    for (const OwnedWeapon& w : OwnedWeapons()) {
        ui::Button* b = nullptr;
        if (weaponSelectionButtonTemplate) {
            b = weaponSelectionButtonTemplate(parent, w);
        } else if (parent) {
            // A weapon without a name is labelled with its id.
            b = ui::CreateButton(parent, w.name.empty() ? w.id : w.name, ui::ButtonStyle::Secondary, kListButtonSize, 24);
            if (w.icon) {
                ui::Image* icon = ui::CreateImage(&b->transform(), "Icon", w.icon, engine::Color::white(), {48, 48});
                // The icon lies over the button and must not take the press meant for it.
                icon->raycastTarget = false;
                ui::RectOf(icon->gameObject())->Place({0, 0.5f}, {8, 0}, {48, 48});
            }
        }
        // The callback may decline a weapon by returning null; it then gets no entry in btns.
        if (!b) continue;
        b->transform().SetLocalScale({1, 1, 1});
        // The handler needs its own copy: w belongs to a temporary list that is gone once the loop
        // ends.
        const std::string id = w.id;
        b->onClick.Subscribe([this, id] {
            SelectWeapon.Raise(id);
            // Closing only hides the panel, so the button whose click is being handled is not
            // destroyed here.
            CloseList();
        });
        btns.emplace_back(b);
    }
}

// The index counts from 0 in the current OwnedWeapons order, whether or not the list is open. An
// index past the end does nothing.
void WeaponSelectionWidget::SelectOwnedWeapon(size_t index) {
    const std::vector<OwnedWeapon> owned = OwnedWeapons();
    if (index >= owned.size()) return;
    SelectWeapon.Raise(owned[index].id);
    CloseList();
}

}  // namespace game
