// The menu's shop through its real buttons on a small catalog: the states of a good (locked, for
// sale, owned) on its tile and its buttons, buying with enough and too few coins, applying, the
// first launch's defaults, the stand tabs, and what the shop refuses or skips.
#include <gtest/gtest.h>

#include <string>

#include "engine/store/ContextStore.h"
#include "game/catalog/DataModel.h"
#include "game/character/PlayerClothingManager.h"
#include "game/content/PlayerShopPreview.h"
#include "game/content/StartupScenes.h"
#include "game/content/VehicleTemplates.h"
#include "game/content/WearableLooks.h"
#include "game/persistence/AnaliticsManager.h"
#include "game/persistence/StorageController.h"
#include "game/shop/LocalStore.h"
#include "game/shop/ShopController.h"
#include "engine/network/NetworkView.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "game/ui/ShopScreen.h"
#include "game/zombies/BodyguardTemplates.h"
#include "tests/game/GameTestUtil.h"
#include "tests/ui/UIFixture.h"

namespace {

using namespace uitest;
using game::GoodState;
using game::ProductMode;
using game::ShopItem;

ShopItem Good(const std::string& id, int price, int openingLevel, bool free = false) {
    return ShopItem{.id = id, .name = id, .icon = "icon_" + id, .price = price, .isFreeGood = free,
                    .openingLevel = openingLevel, .experience = 7};
}

game::CatalogEntry Entry(ShopItem item, std::string templateName) { return {std::move(item), std::move(templateName)}; }

// Level 1 after the first start (1 experience point): hat_edge opens at exactly that level.
std::shared_ptr<const game::CatalogContent> SmallCatalog(bool withCars = false) {
    auto c = std::make_shared<game::CatalogContent>();
    c->Hats = {Entry(Good("hat_none", 0, 0, true), "Hat_hat_none"), Entry(Good("hat_cap", 100, 0), "Hat_hat_cap"),
               Entry(Good("hat_cowboy", 101, 0), "Hat_hat_cowboy"), Entry(Good("hat_crown", 50, 5), "Hat_hat_crown"),
               Entry(Good("hat_edge", 20, 1), "Hat_hat_tophat")};
    c->Shoes = {Entry(Good("shoes_sneakers", 0, 0, true), "Shoes_shoes_sneakers")};
    c->Eyes = {Entry(Good("eyes_round", 0, 0, true), "Eyes_eyes_round")};
    c->Smiles = {Entry(Good("smile_happy", 0, 0, true), "Smile_smile_happy")};
    c->Skins = {game::SkinData{.shopItem = Good("skin_sunny", 0, 0, true)}};
    c->Skins2 = {game::SkinData{.shopItem = Good("skin_classic", 0, 0, true)}};
    c->Weapons = {game::WeaponEntry{.shopItem = Good("pistol", 0, 0, true), .templateName = "Weapon_pistol"}};
    c->Bodyguards = {Entry(Good("guard_bruno", 0, 0, true), "Bodyguard_guard_bruno"),
                     Entry(Good("guard_ninja", 300, 0), "Bodyguard_guard_ninja")};
    // The vehicle tab's category (index 1), without goods unless asked; no pets or aircraft at all.
    c->InventoryCategories.push_back({.id = 0, .categoryType = game::InventoryCategoryType::Props});
    game::InventoryCategory cars{.id = 1, .categoryType = game::InventoryCategoryType::Vehicles};
    if (withCars) {
        for (auto [object, item] : {std::pair{"Hatchback", Good("car_hatchback", 0, 0, true)},
                                    std::pair{"PoliceCar", Good("car_police", 300, 0)}})
            cars.items.push_back({.objectName = object, .hasShopItem = true, .shopItem = item});
        cars.items.push_back({.objectName = "WoodenBox"});  // no shop record: not a good
    }
    c->InventoryCategories.push_back(cars);
    return c;
}

class ShopTest : public UITest {
protected:
    void Start(std::shared_ptr<const game::CatalogContent> catalog = SmallCatalog()) {
        engine::AttachSettingsStore(ctx_, engine::SettingsStore::OpenInMemory(ctx_.log()));
        game::AnaliticsManager::SetService(ctx_, std::make_unique<game_test::RecordingAnalytics>(events));
        game::RegisterWearableLooks(ctx_, TT_DATA_DIR);
        game::RegisterBodyguardTemplates(ctx_);
        game::RegisterVehicleTemplates(ctx_, TT_DATA_DIR);
        for (auto& [key, value] : presets) store().SetString(key, value);
        for (auto& [key, value] : presetInts) store().SetInt(key, value);
        game::RegisterStartupScenes(ctx_, {std::move(catalog), false});
        ctx_.LoadScene(game::kLoadingSceneName);
        for (int i = 0; i < 60 && ctx_.activeSceneName() != game::kMainMenuSceneName; ++i) Step();
        ASSERT_EQ(ctx_.activeSceneName(), game::kMainMenuSceneName);
        Step(2);
        sm = game::ScreenManager::instance();
        shop = game::ShopController::instance();
        preview = ctx_.FindObjectOfType<game::PlayerShopPreview>();
        ASSERT_TRUE(sm && shop && preview);
    }
    engine::SettingsStore& store() { return *engine::GetSettingsStore(ctx_); }
    Vector2 Center(const std::string& name) {
        Layout();
        GameObject* g = ctx_.Find(name);
        EXPECT_NE(g, nullptr) << name;
        return g ? RectOf(*g)->screenRect().center() : Vector2{};
    }
    bool Shown(const std::string& name) {
        GameObject* g = ctx_.Find(name);
        return g && g->activeInHierarchy();
    }
    void OpenShop() {
        Tap(Center("ShopButton"));
        ASSERT_EQ(sm->currentScreen.get(), sm->shopScreen.get());
    }
    void OpenTab(ProductMode mode) {
        Tap(Center("Tab_" + std::string(game::ProductModeKey(mode))));
        ASSERT_EQ(shop->productMode, mode);
    }
    void TapGood(const std::string& id) { Tap(Center("Good_" + id)); }
    bool TileLock(const std::string& id) {
        GameObject* tile = ctx_.Find("Good_" + id);
        auto* b = tile ? tile->GetComponent<game::ShopItemButton>() : nullptr;
        return b && b->lockImg->activeSelf();
    }
    std::string HatWorn() {
        GameObject* hat = preview->playerClothingManager->Hat.get();
        return hat ? hat->name() : "";
    }

    std::vector<game_test::RecordedEvent> events;
    std::vector<std::pair<std::string, std::string>> presets;
    std::vector<std::pair<std::string, int>> presetInts;
    game::ScreenManager* sm = nullptr;
    game::ShopController* shop = nullptr;
    game::PlayerShopPreview* preview = nullptr;
};

TEST_F(ShopTest, FirstLaunchStoresTheSixDefaultsOnceAndDressesThePreview) {
    Start();
    EXPECT_EQ(store().GetInt("IsFirstLaunch"), 1);
    EXPECT_EQ(store().GetString("SelectedGun"), "pistol");
    EXPECT_EQ(store().GetString("SelectedSkin"), "skin_classic");
    EXPECT_EQ(store().GetString("SelectedHat"), "hat_none");
    EXPECT_EQ(store().GetString("SelectedShoes"), "shoes_sneakers");
    EXPECT_EQ(store().GetString("SelectedEyes"), "eyes_round");
    EXPECT_EQ(store().GetString("SelectedSmile"), "smile_happy");
    EXPECT_NE(HatWorn().find("Hat_hat_none"), std::string::npos) << HatWorn();

    // A second call finds the flag cleared: it only dresses the preview.
    store().SetString("SelectedHat", "hat_cap");
    shop->CheckIsFirstLaunch();
    Step();
    EXPECT_EQ(store().GetString("SelectedHat"), "hat_cap");
    EXPECT_NE(HatWorn().find("Hat_hat_cap"), std::string::npos) << HatWorn();
}

// Locked: not bought and below its level; for sale; owned (free or bought). The tile's lock has
// its own rule: it shows up to and including the opening level, so at that very level the tile
// shows a lock and the good can still be bought.
TEST_F(ShopTest, EachGoodShowsItsStateOnItsTileAndItsButtons) {
    Start();
    store().SetInt("hat_cowboy_", 1);
    OpenShop();
    OpenTab(ProductMode::Hats);
    struct Case {
        const char* id;
        GoodState state;
        bool tileLock, buy, apply;
    };
    const Case cases[] = {
        {"hat_none", GoodState::Owned, false, false, true},
        {"hat_cap", GoodState::ForSale, false, true, false},
        {"hat_cowboy", GoodState::Owned, false, false, true},
        {"hat_crown", GoodState::Locked, true, false, false},
        {"hat_edge", GoodState::ForSale, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TapGood(c.id);
        EXPECT_EQ(game::StateOf(shop->lastSelectedShopItem), c.state);
        EXPECT_EQ(TileLock(c.id), c.tileLock);
        EXPECT_EQ(Shown("BuyButton"), c.buy);
        EXPECT_EQ(Shown("ApplyButton"), c.apply);
        EXPECT_EQ(Shown("LockedLabel"), c.state == GoodState::Locked);
        if (c.apply) {
            EXPECT_EQ(shop->ApplyBtnLabel->text, "Apply");
        }
        if (c.state == GoodState::Locked) {
            EXPECT_EQ(shop->LockedLabel->text, "Opens at level 5");
        }
        EXPECT_EQ(shop->PriceLabel->text, std::to_string(shop->lastSelectedShopItem.price));
    }
}

TEST_F(ShopTest, BuyingTakesTheWholePriceOrShowsNotEnoughMoney) {
    Start();
    store().SetInt("Currency", 100);
    const int exp = game::DataModel::PlayerExp();
    OpenShop();
    OpenTab(ProductMode::Hats);

    // 101 of 100 coins: the panel, nothing spent, nothing owned; OK hides it.
    TapGood("hat_cowboy");
    Tap(Center("BuyButton"));
    EXPECT_TRUE(Shown("NotEnoughMoneyPanel"));
    EXPECT_EQ(store().GetInt("Currency"), 100);
    EXPECT_FALSE(store().HasKey("hat_cowboy_"));
    Tap(Center("NotEnoughMoneyOkButton"));
    EXPECT_FALSE(Shown("NotEnoughMoneyPanel"));

    // 100 of 100: bought, applied, its experience and the event; the balance label follows.
    TapGood("hat_cap");
    Tap(Center("BuyButton"));
    EXPECT_FALSE(Shown("NotEnoughMoneyPanel"));
    EXPECT_EQ(store().GetInt("Currency"), 0);
    EXPECT_EQ(store().GetInt("hat_cap_"), 1);
    EXPECT_EQ(store().GetString("SelectedHat"), "hat_cap");
    EXPECT_EQ(game::DataModel::PlayerExp(), exp + 7);
    EXPECT_EQ(shop->BalanceLabel->text, "0");
    EXPECT_FALSE(Shown("BuyButton"));
    EXPECT_TRUE(Shown("ApplyButton"));
    EXPECT_EQ(shop->ApplyBtnLabel->text, "Applied");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "BuyGood");
    ASSERT_EQ(events.back().params.size(), 1u);
    EXPECT_EQ(events.back().params[0].first, "goodId");
    EXPECT_EQ(std::get<std::string>(events.back().params[0].second), "hat_cap");
}

// A stray buy of a good already owned, or of one still locked, charges nothing.
TEST_F(ShopTest, OwnedAndLockedGoodsAreNeverCharged) {
    Start();
    store().SetInt("Currency", 500);
    store().SetInt("hat_cap_", 1);
    OpenShop();
    OpenTab(ProductMode::Hats);
    for (const char* id : {"hat_cap", "hat_none", "hat_crown"}) {
        SCOPED_TRACE(id);
        TapGood(id);
        shop->OmBuyBtnClick();
        EXPECT_EQ(store().GetInt("Currency"), 500);
        EXPECT_FALSE(Shown("NotEnoughMoneyPanel"));
        EXPECT_FALSE(game::LocalStore::BuyItem(shop->lastSelectedShopItem));
        EXPECT_EQ(store().GetInt("Currency"), 500);
    }
    EXPECT_FALSE(store().HasKey("hat_crown_"));
    EXPECT_TRUE(events.empty() || events.back().name != "BuyGood");
}

// Applying stores the open tab's selection. Trying a hat on and leaving without applying puts the
// stored hat back on.
TEST_F(ShopTest, ApplyingStoresTheSelectionAndLeavingUndoesWhatWasOnlyTried) {
    Start();
    store().SetInt("hat_cowboy_", 1);
    OpenShop();
    OpenTab(ProductMode::Hats);
    TapGood("hat_cowboy");
    Tap(Center("ApplyButton"));
    EXPECT_EQ(store().GetString("SelectedHat"), "hat_cowboy");
    EXPECT_EQ(shop->ApplyBtnLabel->text, "Applied");

    TapGood("hat_cap");  // tried on, not bought
    EXPECT_NE(HatWorn().find("Hat_hat_cap"), std::string::npos) << HatWorn();
    Tap(Center("BackButton"));
    ASSERT_EQ(sm->currentScreen.get(), sm->mainMenuScreen.get());
    Step();
    EXPECT_NE(HatWorn().find("Hat_hat_cowboy"), std::string::npos) << HatWorn();
    EXPECT_EQ(store().GetString("SelectedHat"), "hat_cowboy");
}

// A stand tab selects its first good at once and shows it as a still model under the extra
// camera; other tabs take it away again.
TEST_F(ShopTest, TheBodyguardTabShowsItsFirstGuardStillOnTheStand) {
    Start();
    OpenShop();
    EXPECT_FALSE(shop->carsCamera->activeSelf());
    OpenTab(ProductMode::Bodyguards);
    EXPECT_EQ(shop->lastSelectedShopItem.id, "guard_bruno");
    EXPECT_TRUE(shop->carsCamera->activeSelf());
    GameObject* guard = preview->guardHolder.get();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->layer(), game::kShopStandLayer);
    Step(30);
    // Nothing of it moves, thinks or is streamed.
    EXPECT_EQ(guard->transform().localPosition(), Vector3::zero());
    for (const auto& c : guard->components())
        if (auto* view = dynamic_cast<engine::NetworkView*>(c.get())) {
            EXPECT_FALSE(view->enabled());
        }

    const engine::Ref<GameObject> oldGuard = guard;
    TapGood("guard_ninja");
    EXPECT_TRUE(Shown("BuyButton"));
    EXPECT_TRUE(!oldGuard || !oldGuard->activeSelf()) << "the old guard is gone";
    OpenTab(ProductMode::Hats);
    EXPECT_FALSE(shop->carsCamera->activeSelf());
    EXPECT_EQ(preview->guardHolder.get(), nullptr);
}

// The car tab selects and shows its first car at once; applying a car stores no selection and
// still says so. Inventory items without a shop record are not goods.
TEST_F(ShopTest, TheCarTabShowsItsFirstCarAndApplyingOneStoresNothing) {
    Start(SmallCatalog(true));
    OpenShop();
    OpenTab(ProductMode::Vehicles);
    ASSERT_EQ(shop->tempList.size(), 2u);
    EXPECT_EQ(shop->lastSelectedShopItem.id, "car_hatchback");
    GameObject* car = preview->shopCarHolder.get();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->layer(), game::kShopStandLayer);
    Step(30);
    EXPECT_EQ(car->transform().localPosition(), Vector3::zero()) << "it neither drives nor falls";
    for (auto* body : car->GetComponentsInChildren<engine::Rigidbody>()) EXPECT_TRUE(body->isKinematic());

    std::vector<std::string> before;
    for (const char* key : {"SelectedGun", "SelectedSkin", "SelectedHat", "SelectedShoes", "SelectedEyes", "SelectedSmile"})
        before.push_back(store().GetString(key));
    Tap(Center("ApplyButton"));
    EXPECT_EQ(shop->ApplyBtnLabel->text, "Applied");
    std::vector<std::string> after;
    for (const char* key : {"SelectedGun", "SelectedSkin", "SelectedHat", "SelectedShoes", "SelectedEyes", "SelectedSmile"})
        after.push_back(store().GetString(key));
    EXPECT_EQ(after, before);

    const engine::Ref<GameObject> firstCar = car;
    TapGood("car_police");
    EXPECT_TRUE(Shown("BuyButton"));
    EXPECT_TRUE(!firstCar || !firstCar->activeSelf()) << "the first car made room";
    EXPECT_NE(preview->shopCarHolder.get(), nullptr);
}

// Stand tabs without goods, or without their category, select nothing (and index nothing).
// A tile shows its good's picture, taken once in the frame the tab opens, from a still copy that
// is cleared away the next frame; a good with nothing to show keeps its name.
TEST_F(ShopTest, TilesShowPicturesOfTheirGoodsOrTheirNames) {
    Start();
    OpenShop();
    OpenTab(ProductMode::Hats);
    auto tile = [&](const char* id) { return ctx_.Find(std::string("Good_") + id)->GetComponent<game::ShopItemButton>(); };
    ASSERT_TRUE(tile("hat_cap") && tile("hat_none"));
    EXPECT_TRUE(tile("hat_cap")->icon && tile("hat_cap")->icon->texture);
    EXPECT_FALSE(tile("hat_cap")->nameLabel);
    EXPECT_FALSE(tile("hat_none")->icon) << "the empty hat draws nothing";
    EXPECT_EQ(tile("hat_none")->nameLabel->text, "No hat");
    Step(2);
    EXPECT_EQ(ctx_.Find("IconSpot_hat_cap"), nullptr);
    EXPECT_EQ(ctx_.Find("IconCamera_hat_cap"), nullptr);
    // Taken once: back on the tab, the same pictures.
    auto* studio = ctx_.FindObjectOfType<game::ShopIconStudio>();
    ASSERT_NE(studio, nullptr);
    const size_t taken = studio->pictures();
    const auto picture = tile("hat_cap")->icon->texture;
    OpenTab(ProductMode::Eyes);
    OpenTab(ProductMode::Hats);
    EXPECT_EQ(tile("hat_cap")->icon->texture, picture);
    EXPECT_EQ(studio->pictures(), taken + 1) << "only the eyes' one picture is new";
}

// The main menu shows the stage with the preview, as the shop does; other screens keep the flat
// backdrop. Leaving the shop while the camera is still moving to a tab's station leaves the
// camera where the main menu puts it.
TEST_F(ShopTest, TheMainMenuShowsThePreviewAndTheCameraSettlesThereAfterTheShop) {
    Start();
    auto* screen = dynamic_cast<game::ShopScreen*>(sm->shopScreen.get());
    ASSERT_NE(screen, nullptr);
    GameObject* backdrop = screen->menuBackground.get();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_FALSE(backdrop->activeSelf());
    Tap(Center("SingleGameButton"));
    ASSERT_EQ(sm->currentScreen.get(), sm->singleModeScreen.get());
    EXPECT_TRUE(backdrop->activeSelf());
    sm->singleModeScreen->OnBackButtonClick();
    Step();
    EXPECT_FALSE(backdrop->activeSelf());

    engine::Camera* cam = engine::Camera::main(ctx_);
    GameObject* menuPoint = ctx_.Find("MainMenuCameraPoint");
    ASSERT_TRUE(cam && menuPoint);
    OpenShop();
    EXPECT_FALSE(backdrop->activeSelf());
    OpenTab(ProductMode::Bodyguards);  // the camera sets off for the bodyguards' station
    sm->shopScreen->OnBackButtonClick();
    Step(40);
    EXPECT_LT((cam->transform().position() - menuPoint->transform().position()).magnitude(), 1e-3f);
    EXPECT_EQ(cam->transform().parent(), nullptr);
}

// (The small catalog's vehicle category is empty; it has no pet or aircraft category at all.)
TEST_F(ShopTest, AStandTabWithoutGoodsSelectsNothing) {
    Start();
    OpenShop();
    for (ProductMode mode : {ProductMode::Vehicles, ProductMode::Pets, ProductMode::OtherVehicles}) {
        SCOPED_TRACE(static_cast<int>(mode));
        OpenTab(mode);
        EXPECT_TRUE(shop->tempList.empty());
        EXPECT_FALSE(shop->hasSelection);
        EXPECT_FALSE(Shown("BuyButton"));
        EXPECT_FALSE(Shown("ApplyButton"));
        EXPECT_EQ(preview->shopCarHolder.get(), nullptr);
    }
}

// A stored selection the catalog no longer has is passed over: no crash, no other item guessed.
TEST_F(ShopTest, StoredSelectionsMissingFromTheCatalogAreSkipped) {
    // Not the first launch: the stored selections are worn as they are.
    presets = {{"SelectedHat", "hat_gone"}, {"SelectedSkin", "skin_gone"}, {"SelectedGun", "gun_gone"}};
    presetInts = {{"IsFirstLaunch", 1}};
    Start();
    EXPECT_EQ(HatWorn(), "");
    EXPECT_FALSE(preview->playerClothingManager->currentSkin().has_value()) << "no other skin guessed";
    EXPECT_EQ(preview->playerClothingManager->currentWeapon(), nullptr);
    EXPECT_EQ(store().GetString("SelectedHat"), "hat_gone");

    // An item that was worn stays on when its selection goes stale.
    store().SetString("SelectedHat", "hat_cap");
    shop->WearLast();
    Step();
    ASSERT_NE(HatWorn().find("Hat_hat_cap"), std::string::npos) << HatWorn();
    store().SetString("SelectedHat", "hat_gone");
    shop->WearLast();
    Step();
    EXPECT_NE(HatWorn().find("Hat_hat_cap"), std::string::npos) << HatWorn();
}

}  // namespace
