/*
 * Drives the shop from one value, productMode: the goods listed, the preview call, the camera
 * station and the stored selection key all follow from it. Clicking a tile makes that good the
 * selection, which the buy and apply handlers then act on. Trying a good on writes no selection;
 * the key is written when an owned or just bought good is applied. A tab change has to drop the
 * old selection, because an id is stored under the key of whichever tab is open. Balance changes
 * arrive through an event held from Start to OnDestroy.
 */
#include "game/shop/ShopController.h"

#include "engine/core/Context.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/UI.h"
#include "game/catalog/DataModel.h"
#include "game/persistence/Prefs.h"
#include "game/persistence/StorageController.h"
#include "game/shop/LocalStore.h"

namespace game {

namespace ui = engine::ui;

namespace {
// Kept per context, so controllers in different contexts do not replace each other.
struct ShopStatics {
    engine::Ref<ShopController> instance;
};

// Works for any list whose elements have a shopItem; the goods are copied in list order.
template <class List>
void AddShopItems(const List& list, std::vector<ShopItem>& out) {
    for (const auto& e : list) out.push_back(e.shopItem);
}

// A category the catalog does not have adds nothing, so its tab is simply empty.
void AddCategory(const DataModel& dm, InventoryCategoryType type, std::vector<ShopItem>& out) {
    if (const InventoryCategory* c = dm.GetInvCategory(type))
        for (const InventoryItemInfo& it : c->items)
            if (it.hasShopItem) out.push_back(it.shopItem);
}
}  // namespace

// The views point at string literals and stay valid for good. A value outside the enum, such as
// 12, gets an empty key.
std::string_view ProductModeKey(ProductMode mode) {
    switch (mode) {
        case ProductMode::WeaponsCat1: return "shop_tab_guns";
        case ProductMode::Skins: return "shop_tab_skins";
        case ProductMode::Hats: return "shop_tab_hats";
        case ProductMode::Shoes: return "shop_tab_shoes";
        case ProductMode::Eyes: return "shop_tab_eyes";
        case ProductMode::Smiles: return "shop_tab_smiles";
        case ProductMode::Vehicles: return "shop_tab_vehicles";
        case ProductMode::Pets: return "shop_tab_pets";
        case ProductMode::OtherVehicles: return "shop_tab_aircraft";
        case ProductMode::WeaponsCat2: return "shop_tab_heavy";
        case ProductMode::Bodyguards: return "shop_tab_guards";
        case ProductMode::Skins2: return "shop_tab_skins2";
    }
    return {};
}

bool IsStandTab(ProductMode mode) {
    return mode == ProductMode::Vehicles || mode == ProductMode::Pets || mode == ProductMode::OtherVehicles ||
           mode == ProductMode::Bodyguards;
}

std::vector<ShopItem> ShopGoods(const DataModel& dm, ProductMode mode) {
    std::vector<ShopItem> out;
    switch (mode) {
        case ProductMode::WeaponsCat1:
        case ProductMode::WeaponsCat2: {
            // Both weapon tabs draw on the one Weapons list, so each weapon is picked by its own
            // menu category.
            const WeaponMenuCategory cat =
                mode == ProductMode::WeaponsCat1 ? WeaponMenuCategory::Cat1 : WeaponMenuCategory::Cat2;
            for (const WeaponEntry& w : dm.Weapons)
                if (w.weaponMenuCategory == cat) out.push_back(w.shopItem);
            break;
        }
        case ProductMode::Skins: AddShopItems(dm.Skins, out); break;
        case ProductMode::Skins2: AddShopItems(dm.Skins2, out); break;
        case ProductMode::Hats: AddShopItems(dm.Hats, out); break;
        case ProductMode::Shoes: AddShopItems(dm.Shoes, out); break;
        case ProductMode::Eyes: AddShopItems(dm.Eyes, out); break;
        case ProductMode::Smiles: AddShopItems(dm.Smiles, out); break;
        case ProductMode::Vehicles:
            for (const InventoryItemInfo& it : dm.Vehicles())
                if (it.hasShopItem) out.push_back(it.shopItem);
            break;
        case ProductMode::Pets: AddCategory(dm, InventoryCategoryType::Pets, out); break;
        case ProductMode::OtherVehicles: AddCategory(dm, InventoryCategoryType::OtherVehicles, out); break;
        case ProductMode::Bodyguards: AddShopItems(dm.Bodyguards, out); break;
    }
    return out;
}

// Bought is tested first: a good that is both bought and locked counts as Owned and can still be
// applied.
GoodState StateOf(const ShopItem& item) {
    if (item.IsBought()) return GoodState::Owned;
    return item.IsLocked() ? GoodState::Locked : GoodState::ForSale;
}

// Paired tabs share a key: applying a good from WeaponsCat2 replaces the gun chosen in
// WeaponsCat1, and the two skin tabs replace each other's choice in the same way.
std::string_view ShopController::SelectionKey(ProductMode mode) {
    switch (mode) {
        case ProductMode::WeaponsCat1:
        case ProductMode::WeaponsCat2: return keys::SelectedGun;
        case ProductMode::Skins:
        case ProductMode::Skins2: return keys::SelectedSkin;
        case ProductMode::Hats: return keys::SelectedHat;
        case ProductMode::Shoes: return keys::SelectedShoes;
        case ProductMode::Eyes: return keys::SelectedEyes;
        case ProductMode::Smiles: return keys::SelectedSmile;
        default: return {};
    }
}

// Looks the statics up without assuming they exist, so asking before any controller has awoken
// gives null.
ShopController* ShopController::instance() {
    ShopStatics* s = CurrentContext().FindStatic<ShopStatics>();
    return s ? s->instance.get() : nullptr;
}

// The latest controller to awake becomes the instance.
void ShopController::Awake() { context().Static<ShopStatics>().instance = this; }

void ShopController::Start() {
    // The handler captures this, so the token is kept for OnDestroy to unsubscribe with.
    balanceChanged_ = LocalStore::CurrencyBalanceChanged().Subscribe([this](int balance) { WriteBalance(balance); });
    subscribed_ = true;
    UpdateScrollViewContent();
    ShowBuyApply(false, false);
    // On a first launch dressing is left to CheckIsFirstLaunch, which stores the default
    // selections before it dresses the character.
    if (!StorageController::IsFirstLaunch() && playerShopPreview) playerShopPreview->WealLastClothing();
}

void ShopController::OnDestroy() {
    // The flag covers a controller destroyed before its Start, which holds no token to give back.
    if (subscribed_) LocalStore::CurrencyBalanceChanged().Unsubscribe(balanceChanged_);
    subscribed_ = false;
    auto& s = context().Static<ShopStatics>();
    // A newer controller may have taken the place already; its entry must survive this one's end.
    if (s.instance.get() == this) s.instance.Reset();
}

void ShopController::WriteBalance(int balance) {
    // A balance never set yet (-1) is nothing to spend.
    if (ui::Text* t = BalanceLabel.get()) t->text = std::to_string(balance == -1 ? 0 : balance);
}

// The locked label is turned off on every call, so code that wants it visible has to turn it on
// after calling this.
void ShopController::ShowBuyApply(bool buy, bool apply) {
    if (ui::Button* b = BuyButton.get()) b->gameObject().SetActive(buy);
    if (ui::Button* b = ApplyButton.get()) b->gameObject().SetActive(apply);
    if (ui::Text* t = LockedLabel.get()) t->gameObject().SetActive(false);
}

void ShopController::CheckIsFirstLaunch() {
    if (StorageController::IsFirstLaunch()) {
        if (const DataModel* dm = DataModel::instance()) {
            // Each default only when its list has one: an empty list leaves its key alone.
            if (!dm->Weapons.empty()) StorageController::SetSelectedGun(dm->Weapons.front().shopItem.id);
            // Stored through the same selections the tabs apply to, so the first good of each list
            // is what WealLastClothing finds below.
            if (!dm->Hats.empty()) StorageController::SetSelectedHat(dm->Hats.front().shopItem.id);
            if (!dm->Shoes.empty()) StorageController::SetSelectedShoes(dm->Shoes.front().shopItem.id);
            if (!dm->Eyes.empty()) StorageController::SetSelectedEyes(dm->Eyes.front().shopItem.id);
            if (!dm->Smiles.empty()) StorageController::SetSelectedSmile(dm->Smiles.front().shopItem.id);
            // The two skin lists share one selection, so a single default is stored for them, from
            // Skins2.
            if (!dm->Skins2.empty()) StorageController::SetSelectedSkin(dm->Skins2.front().shopItem.id);
        }
        // Cleared after the defaults are stored: a later call skips them, leaves the player's own
        // choices alone and just dresses the character.
        StorageController::SetIsFirstLaunch(false);
    }
    if (playerShopPreview) playerShopPreview->WealLastClothing();
}

void ShopController::RefreshBalanceAndButtons() {
    WriteBalance(LocalStore::currencyBalance());
    if (!hasSelection) return;
    const bool bought = lastSelectedShopItem.IsBought();
    ShowBuyApply(!bought, bought);
    // Only an owned good becomes a selection.
    if (bought) ApplyBought();
}

// Rebuilds the list for productMode, which the caller sets first. It hides the buttons and empties
// the name but leaves hasSelection alone; OnBtnChangeMode resets that itself.
void ShopController::UpdateScrollViewContent() {
    for (auto& tile : shopItemButtons) {
        if (engine::GameObject* g = tile.get()) {
            // Out of the layout now; the object itself goes at the frame's end.
            g->SetActive(false);
            context().Destroy(g);
        }
    }
    shopItemButtons.clear();
    tempList.clear();
    if (const DataModel* dm = DataModel::instance()) tempList = ShopGoods(*dm, productMode);
    engine::Transform* parent = scrollViewContent.get();
    if (parent && tileTemplate) {
        for (const ShopItem& item : tempList) {
            engine::GameObject* tile = tileTemplate(parent, item);
            // A good whose tile could not be made is skipped, so shopItemButtons can be shorter
            // than tempList and the two must not be matched by index.
            if (!tile) continue;
            tile->transform().SetLocalScale({1, 1, 1});
            // The click keeps its own copy of the good, since tempList is cleared and refilled at
            // the next tab change.
            if (auto* b = tile->GetComponent<ui::Button>())
                b->onClick.Subscribe([this, item] { OnShopItemButtonClick(item); });
            shopItemButtons.emplace_back(tile);
        }
    }
    ShowBuyApply(false, false);
    WriteBalance(LocalStore::currencyBalance());
    if (ui::Text* t = NameLabel.get()) t->text.clear();
}

// Vehicles, pets and other vehicles share one stand and bodyguards have another. On the Pets tab,
// for example, the guard model goes and the stand model stays; on Hats both go.
void ShopController::RemoveForeignModels() {
    if (!playerShopPreview) return;
    const bool keepStand = productMode == ProductMode::Vehicles || productMode == ProductMode::Pets ||
                           productMode == ProductMode::OtherVehicles;
    const bool keepGuard = productMode == ProductMode::Bodyguards;
    if (!keepStand) playerShopPreview->RemoveStandModel();
    if (!keepGuard) playerShopPreview->RemoveGuardModel();
}

// The rotation jumps at once while the position glides over kCameraMoveSeconds. Without a station
// or a main camera the view stays where it is.
void ShopController::MoveCameraToStation() {
    engine::Transform* station = productMode == ProductMode::Bodyguards ? guardCameraStation.get()
                                 : (productMode == ProductMode::Vehicles || productMode == ProductMode::Pets ||
                                    productMode == ProductMode::OtherVehicles)
                                     ? vehicleCameraStation.get()
                                     : generalCameraStation.get();
    engine::Camera* cam = engine::Camera::main(context());
    if (!station || !cam) return;
    cam->transform().SetRotation(station->rotation());
    engine::TweenManager::Of(context()).Move(&cam->transform(), station->position(), kCameraMoveSeconds);
}

void ShopController::OnBtnChangeMode(int mode) {
    // The number comes from a button, so it is checked before the cast: -1 or 12 names no tab and
    // changes nothing.
    if (mode < 0 || mode >= kProductModeCount) return;
    productMode = static_cast<ProductMode>(mode);
    // Without this, a hat selected before switching to Shoes could still be applied, and its id
    // would be stored as the selected shoes.
    hasSelection = false;
    UpdateScrollViewContent();
    // Undoes whatever was tried on in the previous tab by dressing in the stored selections again.
    if (playerShopPreview) playerShopPreview->WealLastClothing();
    RemoveForeignModels();
    MoveCameraToStation();
    const bool stand = IsStandTab(productMode);
    // A tab with no goods has nothing to show at once.
    if (stand && !tempList.empty()) OnShopItemButtonClick(tempList.front());
    if (engine::GameObject* c = carsCamera.get()) c->SetActive(stand);
}

// Locked goods and ones too dear to buy are previewed as well; the state decides which button
// appears. Safe to call with an element of tempList, because nothing here refills that list.
void ShopController::OnShopItemButtonClick(const ShopItem& item) {
    lastSelectedShopItem = item;
    hasSelection = true;
    if (IShopPreview* p = playerShopPreview) {
        switch (productMode) {
            case ProductMode::WeaponsCat1:
            case ProductMode::WeaponsCat2: p->WearWeapons(item.id); break;
            case ProductMode::Skins:
            case ProductMode::Skins2: p->ApplySkin(item.id); break;
            case ProductMode::Hats: p->WearHat(item.id); break;
            case ProductMode::Shoes: p->WearShoes(item.id); break;
            case ProductMode::Eyes: p->WearEyes(item.id); break;
            case ProductMode::Smiles: p->WearSmile(item.id); break;
            case ProductMode::Vehicles:
            case ProductMode::OtherVehicles: p->DisplayVehicle(item); break;
            case ProductMode::Pets: p->DisplayPet(item); break;
            case ProductMode::Bodyguards: p->DisplayBodyguard(item); break;
        }
    }
    // Runs after the new model is displayed and keeps the kind that belongs to the open tab.
    RemoveForeignModels();
    if (ui::Text* t = PriceLabel.get()) t->text = std::to_string(item.price);
    if (ui::Text* t = NameLabel.get()) t->text = nameOf ? nameOf(item) : item.name;
    switch (StateOf(item)) {
        case GoodState::Owned:
            ShowBuyApply(false, true);
            // ApplyBought leaves "Applied" on this label, so the normal wording is put back for
            // each newly clicked good.
            if (ui::Text* t = ApplyBtnLabel.get()) t->text = applyText;
            break;
        case GoodState::ForSale: ShowBuyApply(true, false); break;
        case GoodState::Locked:
            ShowBuyApply(false, false);
            if (ui::Text* t = LockedLabel.get()) {
                t->text = lockedText ? lockedText(item.openingLevel) : std::to_string(item.openingLevel);
                // Has to follow ShowBuyApply, which hides this label.
                t->gameObject().SetActive(true);
            }
            break;
    }
    MoveCameraToStation();
}

// Does not check ownership itself: callers make sure the good is bought. On a stand tab the key is
// empty, so nothing is stored and just the label changes.
void ShopController::ApplyBought() {
    if (!hasSelection) return;
    const std::string_view key = SelectionKey(productMode);
    if (!key.empty()) prefs::SetString(key, lastSelectedShopItem.id);
    if (ui::Text* t = ApplyBtnLabel.get()) t->text = kAppliedText;
}

void ShopController::OmApplyBtnClick() {
    // Only what the player owns can be worn.
    if (!hasSelection || !lastSelectedShopItem.IsBought()) return;
    ApplyBought();
}

void ShopController::OmBuyBtnClick() {
    if (!hasSelection) return;
    // Owned or locked goods are not for sale: a stray second tap must not charge again.
    if (StateOf(lastSelectedShopItem) != GoodState::ForSale) return;
    // The coins, the good and its selection reach the disk as one.
    prefs::Batch purchase;
    // The good is known to be for sale here, so a refusal means too few coins: with 30 coins and a
    // price of 40 the panel opens and the selection stays as it was.
    if (!LocalStore::Purchase(lastSelectedShopItem)) {
        if (engine::GameObject* p = NotEnoughMoneyPanel.get()) p->SetActive(true);
        return;
    }
    // Stays inside the batch's scope, so the new selection is written along with the purchase.
    ApplyBought();
    ShowBuyApply(false, true);
}

// Clears both stands whatever tab is open, where RemoveForeignModels would keep the open tab's
// model.
void ShopController::OnLeaveShop() {
    if (!playerShopPreview) return;
    playerShopPreview->RemoveStandModel();
    playerShopPreview->RemoveGuardModel();
}

// Drops anything tried on but not applied.
void ShopController::WearLast() {
    if (playerShopPreview) playerShopPreview->WealLastClothing();
}

}  // namespace game
