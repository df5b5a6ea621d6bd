#pragma once
// The shop's screen: the tab buttons, the goods grid of ShopItemButton tiles, the price with the
// buy and apply buttons, the balance and the not-enough-money message. The logic is the
// ShopController's (game/shop); the preview character and the stands are the scene's.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/catalog/ShopItem.h"
#include "game/ui/ScreenManager.h"

namespace engine { class GameObject; class Transform; }
namespace engine::ui { class Button; class Image; class RawImage; class Text; }

namespace game {

class ShopController;
class IShopPreview;

// One tile of the goods grid.
class ShopItemButton : public engine::Component {
public:
    // The good's picture; none on a tile that shows the good's name instead.
    engine::Ref<engine::ui::RawImage> icon;
    engine::Ref<engine::GameObject> lockImg;
    engine::Ref<engine::ui::Text> openeingLevelText;
    engine::Ref<engine::ui::Text> nameLabel, priceLabel;
    engine::Ref<engine::GameObject> ownedMark, priceRow;

    // The lock shows while the good's opening level is at least the player's level (so at the
    // very level it opens the tile still shows it, though the good can be bought); an owned good
    // shows no lock. A missing good or icon is logged.
    void SetData(const ShopItem* item, int playerLevel);
    static bool ShowsLock(const ShopItem& item, int playerLevel);
};

// A good's name as the player reads it: "good_" + its id in the language tables, else the
// catalog's name.
std::string GoodName(const ShopItem& item);

class NotEnoughMoneyPanel : public engine::Component {
public:
    void OnOkClick();
};

class ShopScreen : public BaseScreen {
public:
    // Scene settings: where the camera looks from while the shop is open, where the preview
    // stands, the preview, and the menu's backdrop (hidden here: the scene shows through).
    engine::Ref<engine::Transform> cameraPoint, playerPoint;
    engine::Ref<engine::Transform> previewRoot;
    engine::Ref<engine::GameObject> menuBackground;
    engine::Ref<ShopController> controller;
    // The tab buttons, in ProductMode order, for their selected look.
    engine::Ref<engine::ui::Button> tabButtons[12];

    void OnShow() override;
    void OnHide() override;
    void OnFreeCoinsBtn();
    // The open tab's button stands out.
    void MarkTab();

protected:
    void Start() override;

private:
    void PlaceCamera(bool attach);
};

// Builds the shop screen and its controller into the menu canvas, and a shop button on the main
// menu. The scene links the preview and its points afterwards (ConnectShopPreview).
ShopScreen* AddShopScreen(engine::Transform* root, ScreenManager& sm);
void ConnectShopPreview(ShopScreen& screen, IShopPreview* preview, engine::Transform* previewRoot,
                        engine::Transform* cameraPoint, engine::Transform* playerPoint);

}  // namespace game
