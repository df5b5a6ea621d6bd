#pragma once
// The menu's shop: goods by tab, trying them on the preview character or showing them on a
// stand, buying them for coins and applying them as the stored selections. One lives in the menu
// scene; the screen (game/ui/ShopScreen) builds its controls and the scene (game/content) its
// preview, stands and cameras, reached through IShopPreview.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "game/catalog/Catalog.h"
#include "game/shop/IShopController.h"

namespace engine { class GameObject; class Texture; class Transform; }
namespace engine::ui { class Button; class Text; }

namespace game {

class DataModel;

// The shop's tabs. The numbers are the tab buttons' arguments.
enum class ProductMode : int {
    WeaponsCat1 = 0, Skins = 1, Hats = 2, Shoes = 3, Eyes = 4, Smiles = 5, Vehicles = 6, Pets = 7,
    OtherVehicles = 8, WeaponsCat2 = 9, Bodyguards = 10, Skins2 = 11,
};
inline constexpr int kProductModeCount = 12;

// The order the tab buttons show them in: like goods side by side.
inline constexpr ProductMode kShopTabOrder[kProductModeCount] = {
    ProductMode::Skins2, ProductMode::Skins, ProductMode::Hats, ProductMode::Eyes, ProductMode::Smiles,
    ProductMode::Shoes, ProductMode::WeaponsCat1, ProductMode::WeaponsCat2, ProductMode::Vehicles,
    ProductMode::OtherVehicles, ProductMode::Pets, ProductMode::Bodyguards,
};

// The localization key of a tab's label ("shop_tab_hats", ...).
std::string_view ProductModeKey(ProductMode mode);
// True for the tabs whose goods stand on a display stand (vehicles, pets, bodyguards).
bool IsStandTab(ProductMode mode);

// The goods of a tab in catalogue order (the weapons of the catalog stand for the preview's
// weapon set). Inventory items without a shop record are not goods.
std::vector<ShopItem> ShopGoods(const DataModel& dm, ProductMode mode);

// Which of its states a good is in.
enum class GoodState { Locked, ForSale, Owned };
GoodState StateOf(const ShopItem& item);

// What the shop needs of the preview character and the stands. The scene implements it.
class IShopPreview {
public:
    virtual ~IShopPreview() = default;
    virtual void WearWeapons(const std::string& id) = 0;
    virtual void ApplySkin(const std::string& id) = 0;
    virtual void WearHat(const std::string& id) = 0;
    virtual void WearShoes(const std::string& id) = 0;
    virtual void WearEyes(const std::string& id) = 0;
    virtual void WearSmile(const std::string& id) = 0;
    // Dresses in the six stored selections, skipping any the catalog no longer has.
    virtual void WealLastClothing() = 0;
    // Local, inert copies of a good's model on its stand; a good without a model shows nothing.
    virtual void DisplayVehicle(const ShopItem& item) = 0;
    virtual void DisplayPet(const ShopItem& item) = 0;
    virtual void DisplayBodyguard(const ShopItem& item) = 0;
    // Removing a model shows the preview character again.
    virtual void RemoveStandModel() = 0;
    virtual void RemoveGuardModel() = 0;
    virtual bool HasStandModel() const = 0;
    virtual bool HasGuardModel() const = 0;
    // The shop's animation state: "ActionID" and "RunDir" 1.
    virtual void SenAnimStateForShop() = 0;
};

// Pictures of the goods for their tiles; the scene makes them. The picture may be filled in by the
// end of the frame it is asked for; null when the good has no model to show.
class IShopIcons {
public:
    virtual ~IShopIcons() = default;
    virtual std::shared_ptr<engine::Texture> IconFor(const ShopItem& item, ProductMode mode) = 0;
};

class ShopController : public engine::Component, public IShopController {
public:
    // The "Applied" label after an apply (fixed text, not translated).
    static constexpr const char* kAppliedText = "Applied";
    static constexpr float kCameraMoveSeconds = 0.4f;

    // The live controller of this context, or null.
    static ShopController* instance();

    ProductMode productMode = ProductMode::Skins2;

    // ---- scene settings
    engine::Ref<engine::Transform> scrollViewContent;
    // Builds and fills one tile of a good under the list area; its click is the tile's Button.
    std::function<engine::GameObject*(engine::Transform* parent, const ShopItem& item)> tileTemplate;
    IShopPreview* playerShopPreview = nullptr;  // the scene's, alive as long as the scene
    IShopIcons* shopIcons = nullptr;            // the same
    engine::Ref<engine::ui::Button> BuyButton, ApplyButton;
    engine::Ref<engine::ui::Text> BalanceLabel, PriceLabel, ApplyBtnLabel;
    // The selected good's name over the buttons (empty while none is), as nameOf gives it.
    engine::Ref<engine::ui::Text> NameLabel;
    std::function<std::string(const ShopItem&)> nameOf;
    // Shown instead of both buttons while a locked good is selected, with lockedText's words.
    engine::Ref<engine::ui::Text> LockedLabel;
    std::function<std::string(int openingLevel)> lockedText;
    engine::Ref<engine::GameObject> NotEnoughMoneyPanel;
    // The apply button's label while an owned good is selected; the screen puts the localized
    // "apply" here.
    std::string applyText = "Apply";
    engine::Ref<engine::GameObject> carsCamera;
    engine::Ref<engine::Transform> guardCameraStation, vehicleCameraStation, generalCameraStation;

    // ---- the open tab
    std::vector<engine::Ref<engine::GameObject>> shopItemButtons;
    std::vector<ShopItem> tempList;
    bool hasSelection = false;
    ShopItem lastSelectedShopItem;

    // ---- bound to controls
    void OnBtnChangeMode(int mode);
    void OnShopItemButtonClick(const ShopItem& item);
    void OmBuyBtnClick();
    void OmApplyBtnClick();

    // ---- called by the coin store and the screen
    void CheckIsFirstLaunch();
    void ApplyFirstLaunchDefaults() override { CheckIsFirstLaunch(); }
    void RefreshBalanceAndButtons() override;
    void OnLeaveShop();
    void WearLast();
    void MoveCameraToStation();

    // The stored selection key a tab applies to; empty for the stand tabs.
    static std::string_view SelectionKey(ProductMode mode);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void UpdateScrollViewContent();
    void ApplyBought();
    void RemoveForeignModels();
    void ShowBuyApply(bool buy, bool apply);
    void WriteBalance(int balance);

    engine::EventToken balanceChanged_;
    bool subscribed_ = false;
};

}  // namespace game
