/*
 * Registers builders for two scenes, the loading scene and the main menu; no scene object is made
 * until the context runs one. The loading builder creates the managers, then the overlay and the
 * startup flow, from the settings passed in. The menu builder takes nothing from those settings.
 */
#include "game/content/StartupScenes.h"

#include "engine/core/Context.h"
#include "game/catalog/DataModel.h"
#include "game/content/LoadingScene.h"
#include "game/shop/LocalStore.h"
#include "game/persistence/StorageController.h"
#include "game/localization/Localization.h"
#include "game/multiplayer/MultiplayerController.h"
#include "game/services/Ads.h"
#include "game/ui/HouseAds.h"
#include "game/ui/MainMenu.h"
#include "game/ui/ShopScreen.h"
#include "game/content/PlayerShopPreview.h"

namespace game {

using engine::GameObject;

void RegisterStartupScenes(engine::Context& ctx, StartupConfig config) {
    // The builder outlives this call, so it keeps the config through a shared pointer. It only
    // reads from it, so a second run finds the same values.
    auto shared = std::make_shared<StartupConfig>(std::move(config));
    ctx.RegisterScene(kLoadingSceneName, [shared](engine::Context& c) {
        auto* storage = c.CreateGameObject("StorageController")->AddComponent<StorageController>();
        storage->isDevelopmentBuild = shared->isDevelopmentBuild;
        storage->devPurchaseId = shared->devPurchaseId;
        // The model gets its own copy of the catalog; the shared one stays unchanged.
        c.CreateGameObject("DataModel")->AddComponent<DataModel>(shared->catalog ? *shared->catalog : CatalogContent{});
        c.CreateGameObject("MultiplayerController")->AddComponent<MultiplayerController>();
        // Both languages draw with the UI's default face for now (EnFont and RuFont left null):
        // DejaVu Sans covers Cyrillic.
        c.CreateGameObject("LocalizatioManager")->AddComponent<LocalizatioManager>();
        // Adverts: our own house provider behind the adapter (docs/ads.md).
        GameObject* ads = c.CreateGameObject("AdsController");
        auto* mediation = ads->AddComponent<MediationAdsController>();
        // The adapter takes ownership of the provider here, before the AdsController is linked to
        // it.
        mediation->SetProvider(std::make_unique<HouseAdsProvider>(c));
        ads->AddComponent<AdsController>()->mediation = mediation;
        c.CreateGameObject("LoadingScene")->AddComponent<LoadingScene>();
        c.CreateGameObject("StartupFlow")->AddComponent<StartupFlow>();
    });
    ctx.RegisterScene(kMainMenuSceneName, [](engine::Context& c) {
        c.CreateGameObject("LocalStore")->AddComponent<LocalStore>();
        ScreenManager* sm = BuildMainMenu(c);
        // The stage is linked to the shop screen, so the menu must be built first. If the screen
        // is null or of another type, the cast gives null and the menu has no stage.
        if (auto* shop = dynamic_cast<ShopScreen*>(sm->shopScreen.get())) BuildShopStage(c, *shop);
    });
}

}  // namespace game
