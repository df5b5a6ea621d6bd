/*
 * Runs the in-match build menu and, in the physics mode, keeps the number of bodies down. The menu
 * makes one tab per catalog category; a tab's click rebuilds the tile grid, and a tile's click has
 * the local player's PlayerInventaryManager create the object while a lock covers the window for a
 * moment. The catalog and the UI references are checked before use, so a missing one skips its
 * step. The second widget counts rigid bodies on a timer and, past a limit, removes half of the
 * local player's own unselected objects.
 */
#include "game/ui/InventaryWidget.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/network/NetworkService.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/UI.h"
#include "game/catalog/DataModel.h"
#include "game/character/CharacterMotor.h"
#include "game/core/MatchState.h"
#include "game/match/GameController.h"
#include "game/sandbox/InventoryObject.h"
#include "game/sandbox/PlayerInventaryManager.h"
#include "game/ui/ItemIcons.h"

namespace game {

namespace ui = engine::ui;

// Only records the name; the picture on the tile is the texture CreateItems assigns.
void InventaryItemButton::SetIcon(const std::string& name) { iconName = name; }
void InventaryItemButton::SetTitle(const std::string& text) {
    if (ui::Text* t = title.get()) t->text = text;
}
// Locking goes one way: nothing here hides the padlock again, so a tile loses it when CreateItems
// builds the grid anew.
void InventaryItemButton::SetLocked() {
    if (engine::GameObject* l = lockImg.get()) l->SetActive(true);
}
bool InventaryItemButton::locked() const {
    const engine::GameObject* l = lockImg.get();
    return l && l->activeSelf();
}

namespace {

// The fallback when no template callback is set: a low text button for a tab, or a taller one with
// a picture for an object.
InventaryItemButton* DefaultTile(engine::Transform* parent, bool picture = false) {
    const engine::Vector2 size = picture ? engine::Vector2{116, 104} : engine::Vector2{116, 52};
    ui::Button* b = ui::CreateButton(parent, "", ui::ButtonStyle::Neutral, size, 15);
    auto* tile = b->gameObject().AddComponent<InventaryItemButton>();
    tile->button = b;
    tile->title = b->gameObject().GetComponentInChildren<ui::Text>(true);  // the window may be closed
    if (picture) {
        // The object's picture on top, its name under it.
        if (ui::Text* t = tile->title.get()) ui::RectOf(t->gameObject())->Place({0.5f, 0}, {0, 8}, {112, 24});
        ui::Image* icon = ui::CreateImage(&b->transform(), "Icon", nullptr, engine::Color::white(), {70, 70});
        ui::RectOf(icon->gameObject())->Place({0.5f, 1}, {0, -4}, {70, 70});
        icon->preserveAspect = true;
        // Lets taps on the picture reach the button beneath it.
        icon->raycastTarget = false;
        tile->icon = icon;
    }
    ui::Image* lock = ui::CreateIcon(&b->transform(), ui::Icon::Lock, 28);
    ui::RectOf(lock->gameObject())->Place({1, 1}, {-4, -4}, {28, 28});
    // Starts hidden, as SetLocked can only turn it on.
    lock->gameObject().SetActive(false);
    tile->lockImg = &lock->gameObject();
    return tile;
}

// An entry with no shop item is free for everyone and never locked.
bool Locked(const InventoryItemInfo& item) { return item.hasShopItem && !item.shopItem.IsBought(); }

}  // namespace

// The name passed to ItemIcon follows the same rule as in CreateItems, the template name or else
// the object name, so the pictures prepared here are the ones the tiles ask for. The tabs and the
// first grid are built before the window is hidden.
void InventaryWidget::Start() {
    // Every object's picture is drawn now, with the window, not at the first tap on a tab.
    if (const DataModel* dm = DataModel::instance())
        for (const InventoryCategory& cat : dm->InventoryCategories)
            for (const InventoryItemInfo& info : cat.items)
                ItemIcon(context(), info._templateName.empty() ? info.objectName : info._templateName);
    CreateTabs();
    CloseWidget();
}

// Can be called again: the old tabs go first. Without a catalog or a container it stops there and
// leaves the tile grid as it was.
void InventaryWidget::CreateTabs() {
    for (auto& t : tabs)
        if (InventaryItemButton* b = t.get()) context().Destroy(&b->gameObject());
    tabs.clear();
    const DataModel* dm = DataModel::instance();
    engine::Transform* parent = categoriesTabsContainer.get();
    if (!dm || !parent) return;
    for (const InventoryCategory& cat : dm->InventoryCategories) {
        InventaryItemButton* tab = TabTemplate ? TabTemplate(parent) : DefaultTile(parent);
        if (!tab) continue;
        tab->transform().SetLocalScale({1, 1, 1});
        tab->SetIcon(cat.icon);
        tab->SetTitle(cat.name);
        // The click keeps the type and looks the category up afresh, so a tab holds no pointer
        // into the catalog's list.
        const InventoryCategoryType type = cat.categoryType;
        if (ui::Button* b = tab->button.get())
            b->onClick.Subscribe([this, type] {
                if (const DataModel* d = DataModel::instance())
                    if (const InventoryCategory* c = d->GetInvCategory(type)) CreateItems(*c);
            });
        tabs.emplace_back(tab);
    }
    if (!dm->InventoryCategories.empty()) CreateItems(dm->InventoryCategories.front());
}

void InventaryWidget::CreateItems(const InventoryCategory& category) {
    for (auto& t : items) {
        if (InventaryItemButton* b = t.get()) {
            // The old tile lives on until the frame ends, so its handler is dropped now to keep a
            // late click from creating an object.
            if (ui::Button* btn = b->button.get()) btn->onClick.Clear();
            b->gameObject().SetActive(false);  // out of the grid now, gone at the frame's end
            context().Destroy(&b->gameObject());
        }
    }
    items.clear();
    shownCategory = category.categoryType;
    engine::Transform* parent = itemsContainer.get();
    if (!parent) return;
    for (const InventoryItemInfo& info : category.items) {
        InventaryItemButton* tile = TileTemplate ? TileTemplate(parent) : DefaultTile(parent, true);
        if (!tile) continue;
        tile->transform().SetLocalScale({1, 1, 1});
        // The shop's icon name wins when there is one; otherwise the entry's own is used.
        tile->SetIcon(info.hasShopItem && !info.shopItem.icon.empty() ? info.shopItem.icon : info.itemIcon);
        if (ui::Image* icon = tile->icon.get()) {
            icon->texture = ItemIcon(context(), info._templateName.empty() ? info.objectName : info._templateName);
            // With no picture the image is hidden, as it would otherwise draw as a plain white
            // square.
            icon->gameObject().SetActive(icon->texture != nullptr);
        }
        tile->SetTitle(info.objectName);
        if (Locked(info)) tile->SetLocked();
        // The handler holds its own copy of the entry, so it does not depend on the category
        // reference after this call. Locked tiles are subscribed too; OnItemClick turns them away.
        if (ui::Button* b = tile->button.get()) b->onClick.Subscribe([this, info] { OnItemClick(info); });
        items.emplace_back(tile);
    }
}

void InventaryWidget::OnItemClick(const InventoryItemInfo& item) {
    if (Locked(item)) return;
    GameController* gc = GameController::instance();
    CharacterMotor* ours = gc ? gc->OurPlayer.get() : nullptr;
    // Before the character exists (a team to choose, still connecting) there is nobody to build.
    if (!ours) return;
    if (auto* hands = ours->GetComponent<PlayerInventaryManager>()) hands->CreateItem(item._templateName.empty() ? item.objectName : item._templateName);
    const bool pet = item.category == InventoryCategoryType::Pets;
    if (engine::GameObject* lock = loadingLock.get()) lock->SetActive(true);
    // The timer captures a reference to the lock, not this widget, and checks it when it fires, in
    // case the lock has gone by then.
    engine::Ref<engine::GameObject> lockRef = loadingLock;
    Invoke("HideLock", pet ? kPetLockTime : kLockTime, [lockRef] {
        if (engine::GameObject* l = lockRef.get()) l->SetActive(false);
    });
    // A pet has its own lock time and also closes the window, while other objects leave it open
    // for the next pick.
    if (pet) CloseWidget();
}

// A toggle despite its name: a second call hides the window again. CloseWidget is the call that
// surely closes it.
void InventaryWidget::Show() {
    if (engine::GameObject* w = window.get()) w->SetActive(!w->activeSelf());
}

void InventaryWidget::CloseWidget() {
    if (engine::GameObject* w = window.get()) w->SetActive(false);
}

// Sets the window and the button that calls it together, so passing true opens the window as well.
void InventaryWidget::ShawAllInventoryWidgetUI(bool show) {
    ShawInventoryCallBtn(show);
    if (engine::GameObject* w = window.get()) w->SetActive(show);
}

void InventaryWidget::ShawInventoryCallBtn(bool show) {
    if (engine::GameObject* b = mainCallBtn.get()) b->SetActive(show);
}

bool InventaryWidget::opened() const {
    const engine::GameObject* w = window.get();
    return w && w->activeSelf();
}

bool InventaryWidget::lockShown() const {
    const engine::GameObject* l = loadingLock.get();
    return l && l->activeSelf();
}

// ---------------------------------------------------------------- the physics playground

void FunPhysicsWidget::Start() {
    // In any other mode the object switches itself off and no timer is started.
    if (GetMatchState(context()).gameType != GameMode::FunPhysics) {
        gameObject().SetActive(false);
        return;
    }
    InvokeRepeating("CheckBodies", 1.0f, 5.0f, [this] { CheckBodies(); });
}

void FunPhysicsWidget::CheckBodies() {
    // Counts every rigid body in the scene, not just the objects OnCleanAllBtn may remove. Exactly
    // kMaxBodies is still allowed.
    lastCount = static_cast<int>(context().FindObjectsOfType<engine::Rigidbody>().size());
    context().log().Debug("COUNT RB = {}", lastCount);
    if (lastCount > kMaxBodies) OnCleanAllBtn();
}

void FunPhysicsWidget::OnCleanAllBtn() {
    engine::NetworkService* net = engine::GetNetwork(context());
    std::vector<InventoryObject*> removable;
    for (engine::Rigidbody* body : context().FindObjectsOfType<engine::Rigidbody>()) {
        InventoryObject* o = body->GetComponent<InventoryObject>();
        // Skips bodies that are not inventory objects, those someone holds selected, and those
        // owned by other players.
        if (o && !o->isSelected() && o->isMine()) removable.push_back(o);
    }
    // Takes every second one, so about half stay: of five, entries 0, 2 and 4 go and two remain,
    // and a single one goes. If the count is still too high, the next check thins them again.
    for (size_t i = 0; i < removable.size(); i += 2) {
        engine::GameObject& go = removable[i]->gameObject();
        // A networked object is removed through the network service, so that the other players'
        // copies go too; the rest are destroyed locally.
        if (net && removable[i]->networkView) net->Destroy(&go);
        else context().Destroy(&go);
    }
}

}  // namespace game
