// The start-up flow: start scene, managers that survive scene loads, the overlay, the menu.
#include <gtest/gtest.h>

#include "game/catalog/CatalogLoader.h"
#include "game/catalog/DataModel.h"
#include "game/content/LoadingScene.h"
#include "game/shop/LocalStore.h"
#include "game/content/StartupScenes.h"
#include "game/persistence/StorageController.h"
#include "tests/game/GameTestUtil.h"

namespace {

using game::DataModel;
using game::StorageController;

class StartupTest : public ::testing::Test, protected game_test::GameContext {
protected:
    // Hands the test catalog and the build flag to the start-up scenes, then asks for the loading
    // scene. The caller has to run frames to get any further.
    void Register(bool devBuild = false) {
        auto loaded = game::LoadCatalogDir(game_test::DataPath("catalog"));
        ASSERT_TRUE(loaded.ok());
        game::RegisterStartupScenes(ctx(), {std::make_shared<const game::CatalogContent>(loaded.content), devBuild});
        ctx().LoadScene(game::kLoadingSceneName);
    }
    // Frames until the menu is up (bounded).
    int RunUntilMenu() {
        // Gives the number of frames used, from 1 up, or -1 if the menu has not appeared after 50.
        // Callers therefore test for a result above 0.
        for (int i = 1; i <= 50; ++i) {
            ctx().RunFrames(1);
            if (ctx().activeSceneName() == game::kMainMenuSceneName) return i;
        }
        return -1;
    }
};

TEST_F(StartupTest, StartSceneGoesToTheMenuOnceTheCatalogHasLoaded) {
    Register();
    // One frame brings up the start scene and its overlay but must not yet move on to the menu.
    ctx().RunFrames(1);
    ASSERT_EQ(ctx().activeSceneName(), "LoadingScene");
    auto* overlay = ctx().FindObjectOfType<game::LoadingScene>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->myWindow.visible);
    // Taken while the overlay is alive: the scene change destroys it, and from then on only the
    // Ref may be asked, not the raw pointer.
    engine::Ref<game::LoadingScene> overlayRef(overlay);

    DataModel::LoagingProgress().Raise(42);
    // No frame runs between the raise and this check, so the overlay has to update its text inside
    // the event.
    EXPECT_EQ(overlay->persent.text, "42%");

    EXPECT_GT(RunUntilMenu(), 0);
    EXPECT_TRUE(DataModel::isTemplatesLoaded());
    EXPECT_FALSE(overlayRef);  // the start scene's objects are gone
    ASSERT_NE(StorageController::instance(), nullptr);
    ASSERT_NE(DataModel::instance(), nullptr);
    ASSERT_NE(game::LocalStore::instance(), nullptr);
    // Gives the menu's store time to make its first-start grants, which the values below depend
    // on.
    ctx().RunFrames(2);
    EXPECT_EQ(game::LocalStore::currencyBalance(), 30);
    EXPECT_EQ(store().GetInt("PlayerExp"), 1);
    EXPECT_EQ(store().GetInt("IsVibroAllowed"), 1);
    EXPECT_EQ(store().GetString("SelectedArenaId"), "Location1");
    // This lower-case key is a different entry from the "IsFirstLaunch" that StorageController
    // writes.
    EXPECT_EQ(store().GetInt("isFirstLaunch"), -1);
}

TEST_F(StartupTest, OverlayHidesItselfWhenLoadingEnds) {
    game::DataModel* dm = ctx().CreateGameObject("DataModel")->AddComponent<DataModel>();
    auto* overlay = ctx().CreateGameObject("Overlay")->AddComponent<game::LoadingScene>();
    // No scenes are registered here, so the data model loads by itself and the overlay is switched
    // off without a scene change to remove it.
    ctx().RunFrames(8);
    EXPECT_TRUE(DataModel::isTemplatesLoaded());
    EXPECT_FALSE(overlay->gameObject().activeSelf());
    EXPECT_FALSE(overlay->state.visible);
    EXPECT_TRUE(overlay->gameLoadingText.visible);
    // A later visit finds the catalog loaded and stays out of the way.
    auto* again = ctx().CreateGameObject("Overlay2")->AddComponent<game::LoadingScene>();
    // Checked straight after AddComponent with no frame in between, so the overlay must switch
    // itself off while it is being added.
    EXPECT_FALSE(again->gameObject().activeSelf());
    EXPECT_FALSE(again->myWindow.visible);
    (void)dm;
}

TEST_F(StartupTest, ManagersSurviveSceneLoadsAndSecondCopiesDestroyThemselves) {
    Register();
    ASSERT_GT(RunUntilMenu(), 0);
    // The addresses are kept to show that the first copies remain, not merely that some copy
    // exists.
    StorageController* sc = StorageController::instance();
    DataModel* dm = DataModel::instance();
    // Back to the start scene, as a map opened without the catalog would do.
    ctx().LoadScene(game::kLoadingSceneName);
    ctx().RunFrames(3);
    EXPECT_EQ(StorageController::instance(), sc);
    EXPECT_EQ(DataModel::instance(), dm);
    // The reloaded start scene brings its own managers, and after three frames those must be gone,
    // leaving one of each.
    EXPECT_EQ(ctx().FindObjectsOfType<StorageController>().size(), 1u);
    EXPECT_EQ(ctx().FindObjectsOfType<DataModel>().size(), 1u);
    EXPECT_EQ(ctx().activeSceneName(), "MainMenu");  // the loaded catalog sends it straight on
}

TEST_F(StartupTest, DevelopmentBuildReachesTheStoreThroughTheStartScene) {
    Register(true);
    ASSERT_GT(RunUntilMenu(), 0);
    ctx().RunFrames(2);
    EXPECT_TRUE(StorageController::instance()->isDevelopmentBuild);
    // The bonus comes on top of the first-start grant, 30 + 2099 = 2129 coins, which shows that
    // the flag given to Register got as far as LocalStore.
    EXPECT_EQ(game::LocalStore::currencyBalance(), 30 + 2099);
    EXPECT_EQ(DataModel::PlayerExp(), 1 + 9000);
}

}  // namespace
